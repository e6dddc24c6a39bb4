// The sound system: the sound layer's system, its three channel groups ("sfxgui" for the
// interface, "sfxlevel" for the level, "mfx" for music), every loaded effect and music stream,
// the listener and the music and effects switches. One for the application's life.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/RwCamera.h"

class CSound;
class CSoundReference;

namespace FMOD {
class ChannelGroup;
class System;
}  // namespace FMOD

class CSoundManager {
public:
    // Effect families: the folder category and the first global effect id of each.
    enum Category : int32_t {
        kFence = 0, kGate, kHayStack, kSheepLauncher, kStep, kTNT, kEnemyFall, kEnemyRebound, kDazedeDez, kSheep,
        kGUI, kHUD, kGoal, kMine, kMovingPlatform, kCategory15, kPen,
    };
    static const int32_t kFirstEnemyId = 11;  // the faller's and rebounder's ids, 8 each
    static const int32_t kNumMusic = 8;
    // The menus' and the level ends' music, by GetMusicPath index.
    static const int32_t kIntroMusic = 4;
    static const int32_t kOutroMusic = 5;
    static const int32_t kTitleMusic = 6;
    static const int32_t kFinishedMusic = 7;

    CSoundManager();
    virtual ~CSoundManager();
    virtual void Release();
    virtual bool Initialise();
    virtual bool Update(float dt);  // the listener follows the level camera; the layer updates

    // The options' switches (both on from the start). Effects off: new effect plays stay silent.
    // Music off: the music group is muted at once and new music plays stay silent.
    void SetEffectsOn(bool on) { m_bEffectsOn = on; }
    bool AreEffectsOn() const { return m_bEffectsOn; }
    void SetMusicOn(bool on);
    bool IsMusicOn() const { return m_bMusicOn; }
    void StopLevelSounds();                      // every voice of "sfxlevel"
    void ReleaseSfx(int32_t first, int32_t count);  // forgets effects first .. first + count - 1
    void ReleaseEnemySounds();                   // the theme's faller and rebounder effects

    // Music: a new reference owned by the caller, or null when the stream can't be made.
    CSoundReference* CreateTitleMusic();
    CSoundReference* CreateIntroMusic();
    CSoundReference* CreateOutroMusic();
    CSoundReference* CreateFinishedMusic();
    CSoundReference* CreateLevelMusic(uint32_t theme);  // themes 1-4; null for any other

    // One per entry of a class's sound table: a new reference owned by the caller, or null when
    // the sound can't be made (the caller logs and keeps an empty entry).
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
    CSoundReference* CreateGUISound(int32_t index, const char* name);  // 2D, in "sfxgui"
    CSoundReference* CreateHUDSound(int32_t index, const char* name);  // 2D, in "sfxgui"

    // "data/audio/soundfx/<folder><name>.wav"; the enemies' folder is the current level's theme.
    static std::string GetSfxPath(int32_t category, const char* name);
    // "data/audio/musicfx/<name>.mp3"; no name beyond index 7.
    static std::string GetMusicPath(int32_t index);
    // The GetMusicPath index of a theme's ambience (themes 1-4); -1 for any other.
    static int32_t GetLevelMusicIndex(uint32_t theme);

    FMOD::ChannelGroup* GetInterfaceGroup() const { return m_pSfxGui; }
    FMOD::ChannelGroup* GetLevelGroup() const { return m_pSfxLevel; }
    FMOD::ChannelGroup* GetMusicGroup() const { return m_pMfx; }
    const RwV3d& GetListenerPosition() const { return m_lastListener; }
    size_t GetEffectCount() const { return m_effects.size(); }
    bool HasEffect(int32_t id) const { return m_effects.count(id) != 0; }

private:
    bool InitialisePlugins();
    bool InitialiseChannelGroups();
    CSound* CreateSfx(int32_t category, int32_t id, const char* name, bool twoDimensional);
    CSound* CreateMfx(int32_t index);
    CSoundReference* CreateFamilySound(int32_t category, int32_t index, const char* name);
    CSoundReference* CreateMusic(int32_t index, float volume);

    FMOD::System*            m_pSystem;  // owned
    FMOD::ChannelGroup*      m_pSfxGui;
    FMOD::ChannelGroup*      m_pSfxLevel;
    FMOD::ChannelGroup*      m_pMfx;
    RwV3d                    m_lastListener;
    std::map<int32_t, CSound*> m_effects;  // by global effect id, owned
    std::map<int32_t, CSound*> m_music;    // by music index, owned
    bool                     m_bMusicOn;
    bool                     m_bEffectsOn;
};
