// One sound or piece of music, owned by whoever asked the sound manager for it.
#pragma once

#include "engine/core/RwCamera.h"

#include <string>

class CSoundReference {
public:
    explicit CSoundReference(const char* name);
    virtual ~CSoundReference();
    virtual void Update(float dt, const RwV3d* position);

    void PlayOnce(const RwV3d* position);
    void PlayLooped(const RwV3d* position);
    void PlayLoopedNoPosition();
    bool IsPlaying() const { return m_bPlaying; }
    void StopSound();

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    bool        m_bPlaying;
};
