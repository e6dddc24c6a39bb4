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

    // The options' sound-effects switch (on from the start): objects made while it is off stay
    // silent.
    void SetEffectsOn(bool on) { m_bEffectsOn = on; }
    bool AreEffectsOn() const { return m_bEffectsOn; }

    // Each answers a new reference owned by the caller, or null.
    CSoundReference* CreateTitleMusic();
    CSoundReference* CreateIntroMusic();
    CSoundReference* CreateOutroMusic();
    CSoundReference* CreateFinishedMusic();
    CSoundReference* CreateLevelMusic(uint32_t theme);  // themes 1-4; null for any other

    // --- 3D sounds of the level, one per entry of a class's sound table: a new reference owned
    // by the caller, or null when the sound can't be made.
    CSoundReference* CreateDazedeDezSound(int32_t index, const char* name);
    CSoundReference* CreateSheepSound(int32_t index, const char* name);
    CSoundReference* CreateEnemyFallSound(int32_t index, const char* name);
    CSoundReference* CreateEnemyReboundSound(int32_t index, const char* name);
    CSoundReference* CreateFenceSound(int32_t index, const char* name);
    CSoundReference* CreateGateSound(int32_t index, const char* name);
    CSoundReference* CreateHayStackSound(int32_t index, const char* name);
    CSoundReference* CreateSheepLauncherSound(int32_t index, const char* name);
    CSoundReference* CreateStepSound(int32_t index, const char* name);
    CSoundReference* CreateTNTSound(int32_t index, const char* name);
    CSoundReference* CreateGoalSound(int32_t index, const char* name);
    CSoundReference* CreateMineSound(int32_t index, const char* name);
    CSoundReference* CreateMovingPlatformSound(int32_t index, const char* name);
    CSoundReference* CreatePenSound(int32_t index, const char* name);

private:
    bool m_bEffectsOn;
};
