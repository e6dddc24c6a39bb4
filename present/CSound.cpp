/*
 * Wraps one sound-layer sound. The two public initialisers record the kind and then share
 * Initialise, which opens a stream for music and creates a whole sound otherwise.
 */
#include "present/CSound.h"

#include "app/Log.h"

#include <fmod.hpp>

// FMOD_OK is 0, and any other result except 11 and 33 counts as failure.
bool SoundCallSucceeded(int result) { return result == FMOD_OK || result == 11 || result == 33; }

CSound::CSound() : m_pSound(nullptr), m_uKind(kNone) {}

CSound::~CSound() { Release(); }

void CSound::Release() {
    if (m_pSound != nullptr) {
        m_pSound->release();
        m_pSound = nullptr;
    }
    m_uKind = kNone;
}

bool CSound::InitialiseSfx(FMOD::System* system, const char* path, bool twoDimensional) {
    // Set before Initialise, which branches on it, and left set even when loading fails.
    m_uKind = kEffect;
    if (!Initialise(system, path, twoDimensional)) {
        return LogFailureText("FAILED: CSound::InitialiseSfx() - Could not initialise sound");
    }
    return true;
}

bool CSound::InitialiseMfx(FMOD::System* system, const char* path) {
    m_uKind = kMusic;
    if (!Initialise(system, path, true)) {
        return LogFailureText("FAILED: CSound::InitialiseMfx() - Could not initialise stream");
    }
    return true;
}

bool CSound::Initialise(FMOD::System* system, const char* path, bool twoDimensional) {
    const FMOD_MODE mode = (twoDimensional ? FMOD_2D : FMOD_3D) | FMOD_HARDWARE;
    if (m_uKind == kMusic) {
        // Music is always opened 2D, whatever twoDimensional says.
        if (!SoundCallSucceeded(system->createStream(path, FMOD_2D | FMOD_HARDWARE, nullptr, &m_pSound))) {
            m_pSound = nullptr;
            return LogFailureText("FAILED: CSound::Initialise() - Could not create stream");
        }
    } else if (!SoundCallSucceeded(system->createSound(path, mode, nullptr, &m_pSound))) {
        m_pSound = nullptr;
        return LogFailureText("FAILED: CSound::Initialise() - Could not create sound");
    }
    // 100 and 10,000 units: the distance factor is 1.0.
    m_pSound->set3DMinMaxDistance(100.0f, 10000.0f);
    return true;
}
