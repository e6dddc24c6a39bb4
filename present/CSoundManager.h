// The sound system: music and sound references for the game.
#pragma once

#include <cstdint>

class CSoundReference;

class CSoundManager {
public:
    CSoundManager();
    virtual ~CSoundManager();
    virtual bool Initialise();
    virtual void Update(float dt);

    // Each answers a new reference owned by the caller, or null.
    CSoundReference* CreateTitleMusic();
    CSoundReference* CreateIntroMusic();
    CSoundReference* CreateOutroMusic();
    CSoundReference* CreateFinishedMusic();
    CSoundReference* CreateLevelMusic(uint32_t theme);  // themes 1-4; null for any other
};
