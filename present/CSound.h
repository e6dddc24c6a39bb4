// One loaded sound effect or music stream, owned by the sound manager.
#pragma once

#include <cstdint>

namespace FMOD {
class Sound;
class System;
}  // namespace FMOD

// A sound-layer call's result as the game reads it: 11 and 33 are warnings it treats as success.
bool SoundCallSucceeded(int result);

class CSound {
public:
    enum Kind : uint32_t { kNone = 0, kEffect = 1, kMusic = 2 };

    CSound();
    virtual ~CSound();
    virtual void Release();
    // An effect decoded once (2D for the interface, else 3D), or a music stream.
    virtual bool InitialiseSfx(FMOD::System* system, const char* path, bool twoDimensional);
    virtual bool InitialiseMfx(FMOD::System* system, const char* path);

    FMOD::Sound* GetSound() const { return m_pSound; }
    uint32_t GetKind() const { return m_uKind; }

private:
    bool Initialise(FMOD::System* system, const char* path, bool twoDimensional);

    FMOD::Sound* m_pSound;  // owned
    uint32_t     m_uKind;
};
