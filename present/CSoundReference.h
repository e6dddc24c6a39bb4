// One playing voice of a sound, owned by a gameplay object, the HUD, the GUI or the
// application. The sound and the channel belong to the sound manager and the sound layer.
#pragma once

#include "engine/core/RwCamera.h"

#include <cstdint>
#include <string>

class CSound;
class CSoundManager;

namespace FMOD {
class Channel;
}

class CSoundReference {
public:
    enum PlayMode : uint32_t { kNotPlayed = 0, kOnce = 1, kLooped = 2 };

    explicit CSoundReference(const char* name = "");
    virtual ~CSoundReference();
    virtual void Release();
    // `sound` may be null: the reference then plays nothing. Level sounds play in "sfxlevel".
    virtual bool Initialise(CSound* sound, bool levelSound);
    virtual void SetSound(CSound* sound);
    virtual void UpdateAtOrigin(float dt);
    virtual void Update(float dt, const RwV3d* position);

    void PlayOnce(const RwV3d* position);
    void PlayLooped(const RwV3d* position);
    void PlayOnceAtOrigin();
    void PlayLoopedAtOrigin();
    void PlayLoopedNoPosition();  // music
    bool IsPlaying() const;       // false before the first play and once the voice has ended
    bool StopSound();
    // Kept for the next play when nothing plays yet: music is made at its volume before it plays.
    void SetVolume(float volume);
    void SetPaused(bool paused);
    void SetPosition(const RwV3d* position);

    const std::string& GetName() const { return m_name; }
    CSound* GetSound() const { return m_pSound; }

private:
    friend class CSoundManager;  // gives each reference its manager: switches and groups

    bool PlaySound(const RwV3d* position);
    void Start(uint32_t playMode, bool switchOn, const RwV3d* position);

    FMOD::Channel* m_pChannel;  // not owned
    CSound*        m_pSound;    // not owned
    uint32_t       m_uPlayMode;
    RwV3d          m_lastPosition;
    RwV3d          m_position;
    RwV3d          m_velocity;
    uint32_t       m_uLevelSound;
    float          m_fVolume;  // < 0: none set
    std::string    m_name;
    CSoundManager* m_pManager;  // the switches and groups; null: always on, no group
};
