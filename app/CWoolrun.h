// The application: owns the world, cameras and lights, the level, the managers, the clock, the
// pad, the player input, the GUI, the current profile and the application's state machine; runs
// one frame as Update then Render, and loads levels. Reached everywhere through GetInstance.
#pragma once

#include <windows.h>
#include "engine/core/RtCharset.h"
#include "engine/core/RwCamera.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"
#include "game/common/CSingleton.h"
#include "game/common/CStateMachine.h"

#include <cstdint>
#include <string>

class CCamera;
class CClock;
class CEventManager;
class CGUIFrameRoot;
class CGUIManager;
class CLevel;
class CLevelCamera;
class CModelManager;
class CPlayerInput;
class CSoundManager;
class CSoundReference;
class CWNProfile;
class CXInputController;

class CWoolrun : public CSingleton<CWoolrun> {
public:
    CWoolrun();
    ~CWoolrun() override;
    virtual void Release();
    virtual bool Initialise(HWND window, uint32_t width, uint32_t height);
    // After a failed Initialise: the data file, missing or damaged, that stopped it (empty when
    // no file was to blame).
    const std::string& GetStartFailure() const { return m_startFailure; }
    virtual void Render();
    virtual void Update();
    virtual bool DestroySingletons();

    bool LoadLevel();
    bool InitialiseSounds();
    bool InitialiseBaseGameObjects();

    void SetLevelFileName(const std::string& name) { m_levelFileName = name; }
    const std::string& GetLevelFileName() const { return m_levelFileName; }
    void SetLevelHint(const std::string& hint) { m_levelHint = hint; }
    const std::string& GetLevelHint() const { return m_levelHint; }
    void SetLevelIndex(uint32_t index) { m_uLevelIndex = index; }
    void SetNumLevels(uint32_t count) { m_uNumLevels = count; }
    uint32_t GetNumLevels() const { return m_uNumLevels; }

    void SetEditorMode(bool on);
    bool IsEditorMode() const { return m_uEditorMode != 0; }
    // For pixel tests of the 3D picture: while set, Render draws no interface over the level.
    static void SetInterfaceHidden(bool hidden);
    void SetProfile(CWNProfile* profile);  // takes ownership; deletes the previous one
    CWNProfile* GetProfile() const { return m_pProfile; }
    void Quit();

    void ChangeStateToLevelPaused();
    void ChangeStateToLevelActive();

    void SetAmbientLight(uint8_t red, uint8_t green, uint8_t blue);
    const RwRGBA& GetAmbientColour() const { return m_ambientColour; }
    RpLight* GetPointLight() const { return m_pPointLights != nullptr ? m_pPointLights[0] : nullptr; }

    void SetLeftMotor(float value);
    void SetRightMotor(float value);
    void StopVibration();  // both motors off

    // Asks the GUI for a screen; the change runs behind the curtain.
    void ShowScreen(CGUIFrameRoot* screen);

    void PlayTitleMusic();
    void PlayLevelIntroMusic();
    void PlayOutroMusic();
    void PlayFinishedMusic();
    void StopTitleMusic();
    void StopLevelIntroMusic();
    void StopOutroMusic();
    void StopFinishedMusic();

    CStateMachine<CWoolrun>* GetStateMachine() const { return m_pStateMachine; }
    CLevel* GetLevel() const { return m_pLevel; }
    CLevelCamera* GetLevelCamera() const { return m_pLevelCamera; }
    CCamera* GetInterfaceCamera() const { return m_pInterfaceCamera; }
    CGUIManager* GetGUIManager() const { return m_pGUIManager; }
    CModelManager* GetModelManager() const { return m_pModelManager; }
    CSoundManager* GetSoundManager() const { return m_pSoundManager; }
    CEventManager* GetEventManager() const { return m_pEventManager; }
    CClock* GetClock() const { return m_pClock; }
    CXInputController* GetController() const { return m_pController; }
    CPlayerInput* GetPlayerInput() const { return m_pPlayerInput; }
    RpWorld* GetWorld() const { return m_pWorld; }
    HWND GetWindow() const { return m_hWindow; }
    uint32_t GetWidth() const { return m_uWidth; }
    uint32_t GetHeight() const { return m_uHeight; }
    bool IsCelShading() const { return m_uCelShading != 0; }

private:
    bool CreateWorld();
    bool CreateCamera();
    bool CreateLights();
    bool CreateSceneLights();
    void DestroyLight(RpLight*& light);
    void SetMotors(uint16_t left, uint16_t right);
    // Keeps the file that stopped the start, logs the line and returns false.
    bool FailStart(const std::string& file, const char* logLine);

    uint32_t                 m_uNumLevels;
    RpLight*                 m_pDirectionalLight;
    uint32_t                 m_uNumPointLights;
    RpLight**                m_pPointLights;
    CWNProfile*              m_pProfile;
    RpWorld*                 m_pWorld;
    CStateMachine<CWoolrun>* m_pStateMachine;
    CPlayerInput*            m_pPlayerInput;
    CXInputController*       m_pController;
    CLevelCamera*            m_pLevelCamera;
    CCamera*                 m_pInterfaceCamera;
    std::string              m_levelFileName;
    std::string              m_startFailure;
    uint32_t                 m_uLevelIndex;
    CLevel*                  m_pLevel;
    uint32_t                 m_uHeight;
    uint32_t                 m_uWidth;
    RtCharset*               m_pCharset;
    uint32_t                 m_uEditorMode;
    CSoundManager*           m_pSoundManager;
    CEventManager*           m_pEventManager;
    CClock*                  m_pClock;
    HWND                     m_hWindow;
    CGUIManager*             m_pGUIManager;
    CModelManager*           m_pModelManager;
    RpLight*                 m_pAmbientLight;
    RwRGBA                   m_ambientColour;
    uint32_t                 m_uCelShading;
    std::string              m_levelHint;
    CSoundReference*         m_pTitleMusic;
    CSoundReference*         m_pLevelIntroMusic;
    CSoundReference*         m_pOutroMusic;
    CSoundReference*         m_pFinishedMusic;
};
