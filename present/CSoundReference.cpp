/*
 * Wraps one voice of a CSound for its owner. PlayOnce, PlayLooped and PlayLoopedNoPosition check
 * the manager's effects or music switch and go through Start. Start asks PlaySound for a new
 * paused voice, which is routed to a channel group and given the stored volume and position, then
 * sets the voice's loop mode and unpauses it. Update and SetPosition keep the voice's 3D position
 * following the owner afterwards. Release and the destructor stop the voice and forget it.
 */
#include "present/CSoundReference.h"

#include "app/Log.h"
#include "present/CSound.h"
#include "present/CSoundManager.h"

#include <fmod.hpp>

namespace {

// The position used whenever a caller gives none.
const RwV3d kOrigin = {0.0f, 0.0f, 0.0f};

FMOD_VECTOR Vector(const RwV3d& v) { return FMOD_VECTOR{v.x, v.y, v.z}; }

}  // namespace

// A volume below zero means none has been set, so PlaySound leaves a new voice's volume as the
// layer made it.
CSoundReference::CSoundReference(const char* name)
    : m_pChannel(nullptr), m_pSound(nullptr), m_uPlayMode(kNotPlayed), m_lastPosition(kOrigin), m_position(kOrigin),
      m_velocity(kOrigin), m_uLevelSound(0), m_fVolume(-1.0f), m_name(name != nullptr ? name : ""),
      m_pManager(nullptr) {}

CSoundReference::~CSoundReference() { Release(); }

void CSoundReference::Release() {
    StopSound();
    m_pChannel = nullptr;
    m_pSound = nullptr;
    m_uPlayMode = kNotPlayed;
    m_lastPosition = m_position = m_velocity = kOrigin;
    m_uLevelSound = 0;
}

// Always succeeds. For sounds that aren't music, levelSound picks the "sfxlevel" group over
// "sfxgui" at each play.
bool CSoundReference::Initialise(CSound* sound, bool levelSound) {
    SetSound(sound);
    m_uLevelSound = levelSound ? 1 : 0;
    return true;
}

void CSoundReference::SetSound(CSound* sound) { m_pSound = sound; }

bool CSoundReference::PlaySound(const RwV3d* position) {
    // A reference whose sound could not be made plays nothing.
    if (m_pSound == nullptr || m_pSound->GetSound() == nullptr) {
        return false;
    }
    FMOD::System* system = nullptr;
    m_pSound->GetSound()->getSystemObject(&system);
    FMOD::Channel* channel = nullptr;
    // The voice is created paused so its group, volume and position are all set before anything is
    // heard; Start unpauses it.
    if (system == nullptr ||
        !SoundCallSucceeded(system->playSound(FMOD_CHANNEL_FREE, m_pSound->GetSound(), true, &channel)) ||
        channel == nullptr) {
        return LogFailureText("FAILED: CSoundReference::PlaySound() - Could not play sound");
    }
    m_pChannel = channel;
    if (m_pManager != nullptr) {
        // Music goes to the music group whatever the level flag says, and other sounds go to the
        // level or interface group. Without a manager, no group is set.
        FMOD::ChannelGroup* group = m_pSound->GetKind() == CSound::kMusic ? m_pManager->GetMusicGroup()
                                    : m_uLevelSound != 0                 ? m_pManager->GetLevelGroup()
                                                                         : m_pManager->GetInterfaceGroup();
        if (group != nullptr) {
            m_pChannel->setChannelGroup(group);
        }
    }
    if (m_fVolume >= 0.0f) {
        m_pChannel->setVolume(m_fVolume);  // music's volume, set before its first play
    }
    // Velocity and last position restart here so the first Update after a play measures from the
    // play position, not from an older one.
    m_velocity = kOrigin;
    m_lastPosition = *position;
    SetPosition(position);
    return true;
}

void CSoundReference::Start(uint32_t playMode, bool switchOn, const RwV3d* position) {
    m_uPlayMode = playMode;
    if (switchOn) {
        PlaySound(position);
    }
    // The channel of the last play, if any: none yet means there is nothing to start.
    if (m_pChannel != nullptr) {
        // Looped voices repeat until StopSound or Release; kOnce voices end by themselves.
        m_pChannel->setMode(playMode == kLooped ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
        m_pChannel->setPaused(false);
    }
}

void CSoundReference::PlayOnce(const RwV3d* position) {
    Start(kOnce, m_pManager == nullptr || m_pManager->AreEffectsOn(), position != nullptr ? position : &kOrigin);
}

void CSoundReference::PlayLooped(const RwV3d* position) {
    Start(kLooped, m_pManager == nullptr || m_pManager->AreEffectsOn(), position != nullptr ? position : &kOrigin);
}

void CSoundReference::PlayOnceAtOrigin() { PlayOnce(&kOrigin); }
void CSoundReference::PlayLoopedAtOrigin() { PlayLooped(&kOrigin); }

void CSoundReference::PlayLoopedNoPosition() {
    // Unlike the effect plays, this one obeys the music switch.
    Start(kLooped, m_pManager == nullptr || m_pManager->IsMusicOn(), &kOrigin);
}

bool CSoundReference::IsPlaying() const {
    // Never played: not playing. The layer answers false for a voice that has ended.
    bool playing = false;
    if (m_pChannel != nullptr) {
        m_pChannel->isPlaying(&playing);
    }
    return playing;
}

// Always returns true. A failed stop only logs a warning, and a voice that has already ended is
// not stopped again.
bool CSoundReference::StopSound() {
    if (IsPlaying() && !SoundCallSucceeded(m_pChannel->stop())) {
        LogMessage(kLogWarning, "CSound::StopSound()", "FAILED: Could not stop sound");
    }
    return true;
}

void CSoundReference::SetVolume(float volume) {
    // Kept so that a voice made by a later play gets the same volume.
    m_fVolume = volume;
    if (m_pChannel != nullptr) {
        m_pChannel->setVolume(volume);
    }
}

void CSoundReference::SetPaused(bool paused) {
    if (m_pChannel != nullptr) {
        m_pChannel->setPaused(paused);
    }
}

void CSoundReference::SetPosition(const RwV3d* position) {
    m_position = *position;
    if (m_pChannel != nullptr) {
        const FMOD_VECTOR at = Vector(m_position);
        const FMOD_VECTOR velocity = Vector(m_velocity);
        m_pChannel->set3DAttributes(&at, &velocity);
    }
}

void CSoundReference::Update(float dt, const RwV3d* position) {
    // No position is tracked while the voice is silent, so m_lastPosition keeps the value from the
    // last play or update.
    if (position == nullptr || !IsPlaying()) {
        return;
    }
    // Velocity feeds only Doppler, which is off; kept as the game has always computed it.
    m_velocity.x = (position->x - m_lastPosition.x) * dt;
    m_velocity.y = (position->y - m_lastPosition.y) * dt;
    m_velocity.z = (position->z - m_lastPosition.z) * dt;
    m_lastPosition = *position;
    SetPosition(position);
}

void CSoundReference::UpdateAtOrigin(float dt) { Update(dt, &kOrigin); }
