/*
 * Builds, runs and tears down the application object that owns the world, cameras, lights, level,
 * managers and state machine. Initialise creates these pieces in a fixed order and returns false
 * at the first failure. The pieces built so far stay in their fields for Release, and FailStart
 * records the data file to blame. Each frame, Update advances the state machine, pad, GUI, sound
 * and input with the clock's delta. Render then draws the world, the deferred atomics, the level
 * while it is active, and the GUI over them. Release takes everything apart, nulling each pointer
 * as it goes.
 */
#include "app/CWoolrun.h"

#include "app/Framework.h"
#include "app/Log.h"
#include "app/states/CStateWoolrunCongrats.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunIntro.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelEditorDoz2.h"
#include "game/editor/CDoz2.h"
#include "app/states/CStateWoolrunLevelIntro.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunProfile.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/toolkit2d/Rt2d.h"
#include "game/abilities/CStateGateBuild.h"
#include "game/abilities/CStateGateClosed.h"
#include "game/abilities/CStateGateClosing.h"
#include "game/abilities/CStateGateOpen.h"
#include "game/abilities/CStateGateOpening.h"
#include "game/abilities/CStateTNTBuild.h"
#include "game/abilities/CStateTNTExploding.h"
#include "game/abilities/CStateTNTFuseGoing.h"
#include "game/common/CClock.h"
#include "game/common/CEventManager.h"
#include "game/input/CPlayerInput.h"
#include "game/input/CWNProfile.h"
#include "game/input/CXInputController.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUICongrats.h"
#include "gui/screens/CGUIControllerHelp.h"
#include "gui/screens/CGUICredits.h"
#include "gui/screens/CGUIIntro.h"
#include "gui/screens/CGUILevelIntro.h"
#include "gui/screens/CGUILevelLoading.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUILevelSummaryScreen.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUIPaused.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/CGUITitleScreen.h"
#include "present/CAtomic.h"
#include "present/CLevelCamera.h"
#include "present/CModelManager.h"
#include "present/CSoundManager.h"
#include "present/CSoundReference.h"
#include "present/LoadPNGTexture.h"

namespace {

// Cel shading needs the constants of the skinned vertex shader.
const DWORD kCelShadingShaderConstants = 256;

// Every picture of the interface comes from it.
const char* const kGUIDictionary = "data/texturedictionaries/guipitxd.rws";

// Nulling the pointer lets later null checks in Update, Render and Release see that the object is
// gone.
template <class T>
void DeleteAndClear(T*& object) {
    delete object;
    object = nullptr;
}

// Missing tracks are skipped, so callers need no checks of their own.
void StopMusic(CSoundReference* music) {
    if (music != nullptr) {
        music->StopSound();
    }
}

void PlayMusic(CSoundReference* music) {
    if (music != nullptr) {
        music->PlayLoopedNoPosition();
    }
}

// value 0.0 to 1.0 as a motor speed; outside that range it is held at the nearer end.
uint16_t MotorSpeed(float value) {
    // Written as !(value > 0) so that NaN also gives 0.
    if (!(value > 0.0f)) {
        return 0;
    }
    // 1.0 or more gives 65535; 0.5 gives 0.5 × 65535 = 32767.5, which is truncated to 32767.
    return value >= 1.0f ? 65535 : static_cast<uint16_t>(value * 65535.0f);
}

}  // namespace

// m_uNumPointLights is 1 here and fixes the size of the point-light array. Cel shading starts on
// until Initialise checks the device.
CWoolrun::CWoolrun()
    : m_uNumLevels(0), m_pDirectionalLight(nullptr), m_uNumPointLights(1), m_pPointLights(nullptr),
      m_pProfile(nullptr), m_pWorld(nullptr), m_pStateMachine(nullptr), m_pPlayerInput(nullptr),
      m_pController(nullptr), m_pLevelCamera(nullptr), m_pInterfaceCamera(nullptr), m_uLevelIndex(0),
      m_pLevel(nullptr), m_uHeight(0), m_uWidth(0), m_pCharset(nullptr), m_uEditorMode(0),
      m_pSoundManager(nullptr), m_pEventManager(nullptr), m_pClock(nullptr), m_hWindow(nullptr),
      m_pGUIManager(nullptr), m_pModelManager(nullptr), m_pAmbientLight(nullptr),
      m_ambientColour{255, 127, 127, 255}, m_uCelShading(1), m_pTitleMusic(nullptr),
      m_pLevelIntroMusic(nullptr), m_pOutroMusic(nullptr), m_pFinishedMusic(nullptr) {}

// The same Release runs whether the instance is destroyed after a full start or after a failed
// one.
CWoolrun::~CWoolrun() { Release(); }

bool CWoolrun::Initialise(HWND window, uint32_t width, uint32_t height) {
    m_hWindow = window;
    m_uWidth = width;
    m_uHeight = height;
    // Any level name set earlier is replaced by "default.wnl", and the failure from an earlier
    // attempt is cleared.
    m_levelFileName = "default.wnl";
    m_startFailure.clear();
    // The level object must exist before CreateCamera, which hands it to the level camera.
    m_pLevel = new CLevel();
    // Decided before anything loads a model: the intro state loads its level below.
    const RwD3D9Caps* caps = RwD3D9GetCaps();
    // A device reporting, for example, 96 vertex shader constants turns cel shading off; with no
    // caps it stays on.
    if (caps != nullptr && caps->MaxVertexShaderConst < kCelShadingShaderConstants) {
        m_uCelShading = 0;
    }

    // Each failure below returns at once. Pieces already built stay in their fields, and Release
    // frees every one that is non-null.
    if (!CreateWorld()) {
        return LogFailureText("FAILED: CWoolrun::Initialise -> CreateWorld()");
    }
    if (!CreateCamera()) {
        return LogFailureText("FAILED: CWoolrun::Initialise -> CreateCamera()");
    }
    m_pInterfaceCamera = new CCamera();
    // The interface camera shares the world with the level camera and gets a 1 by 1 view window.
    m_pInterfaceCamera->Initialise(m_pWorld, 1);
    m_pInterfaceCamera->SetViewWindow(1.0f, 1.0f);
    if (!CreateLights()) {
        return LogFailureText("FAILED: CWoolrun::Initialise -> CreateLights()");
    }
    // This failure is returned without a log line of its own.
    if (!CreateSceneLights()) {
        return false;
    }

    m_pModelManager = new CModelManager();
    if (!m_pModelManager->Initialise()) {
        return LogFailure("CWoolrun::Initialise()", "FAILED: Could not initialise model manager");
    }
    // A missing GUI dictionary goes through FailStart, so the player is shown its path.
    if (!m_pModelManager->LoadTextureDictionary(kGUIDictionary, 1)) {
        return FailStart(kGUIDictionary, "FAILED: GUI: : : : : Could not load texture dictionary");
    }
    RwTexture* subtitle = LoadPNGTexture("./data/textures/subtitle.png", "subtitle.png");
    // The subtitle picture is optional: if it fails to load, it is left out without any failure.
    if (subtitle != nullptr) {
        m_pModelManager->AddTextureToGUITextureDictionary(subtitle);
    }
    if (!InitialiseBaseGameObjects()) {
        return LogFailureText("FAILED: CWoolrun::Initialise() - Error initialising a base engine object");
    }

    // The state machine comes after the model manager and GUI screens, because the intro state it
    // starts in loads a level.
    m_pStateMachine = new CStateMachine<CWoolrun>(this);
    m_pStateMachine->StartInState(CStateWoolrunIntro::GetInstance());

    CGUIControllerHelp::GetInstance()->Initialise();
    CGUILevelSelection::GetInstance()->Initialise();

    const RwRGBA foreground = {255, 255, 255, 255};
    const RwRGBA background = {0, 0, 0, 0};
    // The character set is made last, so its failure comes after everything else has been built.
    m_pCharset = RtCharsetCreate(&foreground, &background);
    if (m_pCharset == nullptr) {
        return LogFailureText("FAILED: CWoolrun::Initialise() - Raster character set creation");
    }
    return true;
}

bool CWoolrun::FailStart(const std::string& file, const char* logLine) {
    m_startFailure = file;
    return LogFailureText(logLine);
}

bool CWoolrun::CreateWorld() {
    // The bounding box is a cube 6000 units across, centred on the origin.
    RwBBox box = {{3000.0f, 3000.0f, 3000.0f}, {-3000.0f, -3000.0f, -3000.0f}};
    m_pWorld = RpWorldCreate(&box);
    return m_pWorld != nullptr;
}

bool CWoolrun::CreateCamera() {
    m_pLevelCamera = new CLevelCamera();
    // The level camera gets the world and the level object made in Initialise.
    if (!m_pLevelCamera->Initialise(m_pWorld, TRUE, m_pLevel)) {
        return LogFailureText("CLevel::CreateCamera() -> !m_pLevelCamera->Initialise(TRUE)");
    }
    return true;
}

bool CWoolrun::CreateLights() {
    m_pAmbientLight = RpLightCreate(rpLIGHTAMBIENT);
    if (m_pAmbientLight == nullptr) {
        return false;
    }
    RpLightSetFlags(m_pAmbientLight, rpLIGHTLIGHTATOMICS);
    // Bytes become 0 to 1 reals: the default 127 becomes about 0.498.
    const RwRGBAReal colour = {m_ambientColour.red / 255.0f, m_ambientColour.green / 255.0f,
                               m_ambientColour.blue / 255.0f, m_ambientColour.alpha / 255.0f};
    RpLightSetColour(m_pAmbientLight, &colour);
    RpWorldAddLight(m_pWorld, m_pAmbientLight);
    return true;
}

bool CWoolrun::CreateSceneLights() {
    const RwRGBAReal white = {1.0f, 1.0f, 1.0f, 1.0f};
    m_pDirectionalLight = RpLightCreate(rpLIGHTDIRECTIONAL);
    if (m_pDirectionalLight == nullptr) {
        return false;
    }
    // If the frame fails, the light is already in m_pDirectionalLight, so Release still destroys
    // it.
    RwFrame* frame = RwFrameCreate();
    if (frame == nullptr) {
        return false;
    }
    RpLightSetFrame(m_pDirectionalLight, frame);
    RpLightSetFlags(m_pDirectionalLight, rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD);
    RpLightSetColour(m_pDirectionalLight, &white);
    RpWorldAddLight(m_pWorld, m_pDirectionalLight);

    // The trailing () fills the array with nulls. A creation that fails partway leaves the
    // remaining entries null, and DestroyLight skips them.
    m_pPointLights = new RpLight*[m_uNumPointLights]();
    for (uint32_t i = 0; i < m_uNumPointLights; ++i) {
        RpLight* light = RpLightCreate(rpLIGHTPOINT);
        if (light == nullptr) {
            return false;
        }
        m_pPointLights[i] = light;
        RwFrame* pointFrame = RwFrameCreate();
        if (pointFrame == nullptr) {
            return false;
        }
        // Every point light starts at the same fixed position.
        const RwV3d position = {-100.0f, 0.0f, -1000.0f};
        RwFrameTranslate(pointFrame, &position, rwCOMBINEREPLACE);
        RpLightSetFrame(light, pointFrame);
        RpLightSetFlags(light, rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD);
        RpWorldAddLight(m_pWorld, light);
    }
    return true;
}

bool CWoolrun::InitialiseBaseGameObjects() {
    m_pSoundManager = new CSoundManager();
    if (!m_pSoundManager->Initialise()) {
        return LogFailureText("FAILED: CWoolrun::InitialiseBaseGameObjects() - Could not initialise Sound Manager");
    }
    if (!InitialiseSounds()) {
        return LogFailureText("FAILED: CWoolrun::InitialiseBaseGameObjects() - Error initialising the game sounds");
    }
    m_pEventManager = new CEventManager();
    if (!m_pEventManager->Initialise()) {
        return LogFailureText("FAILED: CWoolrun::InitialiseBaseGameObjects() - Event Manager initialise");
    }
    m_pClock = new CClock();
    if (!m_pClock->Initialise()) {
        return LogFailureText("FAILED: CWoolrun::InitialiseBaseGameObjects() - Game clock initialise");
    }
    // The value is discarded; this call happens once before any Update reads the delta.
    m_pClock->GetDeltaSeconds();
    m_pController = new CXInputController(m_pEventManager);
    m_pController->Initialise();
    // Both motors start at 0.
    m_pController->SetVibration(0, 0, 0);
    m_pPlayerInput = new CPlayerInput(m_pEventManager);
    m_pPlayerInput->Initialise();
    m_pGUIManager = new CGUIManager();
    // The GUI's failure is blamed on the GUI dictionary file.
    if (!m_pGUIManager->Initialise()) {
        // A dictionary that is missing, or lacks a picture the interface starts with.
        return FailStart(kGUIDictionary, "FAILED: CWoolrun::InitialiseBaseGameObjects() - GUI could not be initialised");
    }
    CGUIIntro::GetInstance()->Initialise();
    CGUITitleScreen::GetInstance()->Initialise();
    CGUIProfile::GetInstance()->Initialise();
    CGUILevelLoading::GetInstance()->Initialise();
    CGUILevelSummaryScreen::GetInstance()->Initialise();
    CGUIOptions::GetInstance()->Initialise();
    CGUICredits::GetInstance()->Initialise();
    CGUICongrats::GetInstance()->Initialise();
    CGUILevelIntro::GetInstance()->Initialise();
    // The intro screen becomes the current frame, matching the intro state the machine starts in.
    m_pGUIManager->SetCurrentFrame(CGUIIntro::GetInstance());
    return true;
}

bool CWoolrun::InitialiseSounds() {
    // Tracks are made in order, and the first one missing stops the rest. Its path comes from
    // CSoundManager::GetMusicPath.
    m_pTitleMusic = m_pSoundManager->CreateTitleMusic();
    if (m_pTitleMusic == nullptr) {
        return FailStart(CSoundManager::GetMusicPath(CSoundManager::kTitleMusic),
                         "FAILED: CWoolrun::InitialiseSounds() - m_pTitleMusic");
    }
    m_pLevelIntroMusic = m_pSoundManager->CreateIntroMusic();
    if (m_pLevelIntroMusic == nullptr) {
        return FailStart(CSoundManager::GetMusicPath(CSoundManager::kIntroMusic),
                         "FAILED: CWoolrun::InitialiseSounds() - m_pLevelIntroMusic");
    }
    m_pOutroMusic = m_pSoundManager->CreateOutroMusic();
    if (m_pOutroMusic == nullptr) {
        return FailStart(CSoundManager::GetMusicPath(CSoundManager::kOutroMusic),
                         "FAILED: CWoolrun::InitialiseSounds() - sound_music_outro.mp3");
    }
    m_pFinishedMusic = m_pSoundManager->CreateFinishedMusic();
    if (m_pFinishedMusic == nullptr) {
        return FailStart(CSoundManager::GetMusicPath(CSoundManager::kFinishedMusic),
                         "FAILED: CWoolrun::InitialiseSounds() - sound_music_finished.mp3");
    }
    return true;
}

void CWoolrun::Update() {
    // Every piece is checked: after a failed Initialise the program stops, but a frame must never
    // reach through a piece that was not made.
    const float dt = m_pClock != nullptr ? m_pClock->GetDeltaSeconds() : 0.0f;
    if (m_pStateMachine != nullptr) {
        // The state machine runs first, before the pad, GUI, sound and input see this frame's
        // delta.
        m_pStateMachine->Update();
    }
    if (m_pController != nullptr) {
        m_pController->Update(dt);
    }
    if (m_pGUIManager != nullptr) {
        m_pGUIManager->Update(dt);
    }
    if (m_pSoundManager != nullptr) {
        m_pSoundManager->Update(dt);
    }
    if (m_pPlayerInput != nullptr) {
        m_pPlayerInput->Update(dt);
    }
    if (m_pLevelCamera != nullptr) {
        RpWorldForAllClumpsInCameraFrustum(m_pLevelCamera->GetRwCamera(), nullptr);
    }
    if (m_pGUIManager != nullptr && m_pStateMachine != nullptr && m_pStateMachine->GetCurrentState() != nullptr) {
        // Debug text slot 0 shows the name of the current state.
        m_pGUIManager->SetDebugText(0, "WN State: " + m_pStateMachine->GetCurrentState()->name);
    }
}

namespace {
// Lives at file scope, so the flag is shared by every instance and survives Release.
bool s_bInterfaceHidden = false;
}  // namespace

void CWoolrun::SetInterfaceHidden(bool hidden) { s_bInterfaceHidden = hidden; }

void CWoolrun::Render() {
    // With either camera missing, not even the raster is shown.
    if (m_pLevelCamera == nullptr || m_pInterfaceCamera == nullptr) {
        return;
    }
    // Rt2d is bound to the interface camera each frame, before anything is drawn.
    Rt2dDeviceBindCamera(m_pInterfaceCamera->GetRwCamera());
    m_pLevelCamera->Clear();
    if (m_pLevelCamera->BeginUpdate()) {
        RpWorldRender(m_pWorld);
        // Deferred atomics are drawn after the world they are collected from.
        CAtomic::RenderDeferred();
        if (m_pStateMachine != nullptr && m_pStateMachine->IsInState<CStateWoolrunLevelActive>()) {
            // The level draws itself only while the machine is in the level-active state.
            m_pLevel->Render();
        }
        m_pLevelCamera->EndUpdate();
        // The interface's layers lie 0.1, 2 and 10 units in front of its perspective camera,
        // where they sort against the level's perspective depths. A parallel level camera (the
        // menu view of the intro, the overview) writes depths linear over its 0.1 to 100000
        // units instead, in front of every layer: the interface would vanish behind the scene.
        if (m_pLevelCamera->IsParallel()) {
            m_pInterfaceCamera->ClearDepth();
        }
        // While hidden, the level is still shown; only the GUI pass is skipped.
        if (!s_bInterfaceHidden && m_pInterfaceCamera->BeginUpdate()) {
            // The push and pop keep the GUI's 2D transforms from carrying into the next frame.
            Rt2dMatrixStackPush();
            if (m_pGUIManager != nullptr) {
                m_pGUIManager->Render();
            }
            Rt2dMatrixStackPop();
            m_pInterfaceCamera->EndUpdate();
        }
    }
    // The interface camera draws into the same raster: one show covers both.
    m_pLevelCamera->ShowRaster();
}

// Loads the level named by m_levelFileName at m_uLevelIndex. The Vod1 file is required; the Doz2
// file may fail. Sets camera framing, builds the sky box and level, and in editor mode adds the
// editor and enters the editor state.
bool CWoolrun::LoadLevel() {
    if (m_pLevel == nullptr) {
        return LogFailureText("FAILED: CWoolrun::LoadLevel() - Level initialise");
    }
    // A level that fails to load leaves nothing half-built behind.
    if (!m_pLevel->Initialise(m_uLevelIndex)) {
        m_pLevel->Release();
        return LogFailureText("FAILED: CWoolrun::LoadLevel() - Level initialise");
    }
    if (!m_pLevel->ParseLevelFile(m_levelFileName)) {
        m_pLevel->Release();
        return LogFailureText("FAILED: CWoolrun::LoadLevel() - Could not parse Vod1 level file");
    }
    if (!m_pLevel->ParseDoz2LevelFile(m_levelFileName)) {
        // The failure is logged, but its return value is ignored and loading goes on.
        LogFailureText("FAILED: CWoolrun::LoadLevel() - Could not parse Doz2 level file");  // decorations are optional
    }
    if (m_pLevelCamera != nullptr) {
        // Framing follows the grid: a grid 20 wide frames 15 units.
        m_pLevelCamera->m_fFramingSize = static_cast<float>(m_pLevel->GetGridWidth()) * 0.75f;
    }
    m_pLevel->CreateSkyBox();
    m_pLevel->CreateLevel();
    if (m_uEditorMode != 0) {
        // Every level loaded in editor mode has its editor: releasing the last level took its
        // editor with it, so a level chosen through the menus would otherwise have none.
        m_pLevel->CreateEditor();
        m_pLevel->GetEditor()->SetLevelFileName(m_levelFileName);
    }
    if (m_uEditorMode != 0 && m_pStateMachine != nullptr) {
        // Straight into the editor: the old state is left without its Exit.
        m_pStateMachine->StartInState(CStateWoolrunLevelEditorDoz2::GetInstance());
    }
    return true;
}

// Detaches the frame before destroying it, then destroys the light and nulls the caller's pointer.
// A null light returns at once.
void CWoolrun::DestroyLight(RpLight*& light) {
    if (light == nullptr) {
        return;
    }
    if (m_pWorld != nullptr) {
        RpWorldRemoveLight(m_pWorld, light);
    }
    RwFrame* frame = RpLightGetFrame(light);
    RpLightSetFrame(light, nullptr);
    if (frame != nullptr) {
        RwFrameDestroy(frame);
    }
    RpLightDestroy(light);
    light = nullptr;
}

void CWoolrun::Release() {
    // Singletons go first; then the level, which goes before the lights, cameras and world it
    // lives in.
    DestroySingletons();
    DeleteAndClear(m_pLevel);
    if (m_pPointLights != nullptr) {
        for (uint32_t i = 0; i < m_uNumPointLights; ++i) {
            DestroyLight(m_pPointLights[i]);
        }
        // The array is freed only after each light in it has been destroyed.
        delete[] m_pPointLights;
        m_pPointLights = nullptr;
    }
    DestroyLight(m_pDirectionalLight);
    DeleteAndClear(m_pPlayerInput);
    if (m_pInterfaceCamera != nullptr) {
        m_pInterfaceCamera->RemoveFromWorld();
        DeleteAndClear(m_pInterfaceCamera);
    }
    if (m_pLevelCamera != nullptr) {
        m_pLevelCamera->RemoveFromWorld();
        DeleteAndClear(m_pLevelCamera);
    }
    DeleteAndClear(m_pStateMachine);
    DeleteAndClear(m_pController);
    DeleteAndClear(m_pClock);
    DeleteAndClear(m_pGUIManager);
    DeleteAndClear(m_pEventManager);
    // Music references are deleted before the sound manager that created them.
    DeleteAndClear(m_pTitleMusic);
    DeleteAndClear(m_pLevelIntroMusic);
    DeleteAndClear(m_pOutroMusic);
    DeleteAndClear(m_pFinishedMusic);
    DeleteAndClear(m_pSoundManager);
    DeleteAndClear(m_pModelManager);
    DeleteAndClear(m_pProfile);
    CAtomic::ReleaseVertexShaders();
    CAtomic::ReleasePipelines();
    if (m_pAmbientLight != nullptr) {
        if (m_pWorld != nullptr) {
            RpWorldRemoveLight(m_pWorld, m_pAmbientLight);
        }
        RpLightDestroy(m_pAmbientLight);
        m_pAmbientLight = nullptr;
    }
    if (m_pCharset != nullptr) {
        RtCharsetDestroy(m_pCharset);
        m_pCharset = nullptr;
    }
    if (m_pWorld != nullptr) {
        // The world is destroyed last, after every light and camera has been taken out of it.
        RpWorldDestroy(m_pWorld);
        m_pWorld = nullptr;
    }
    // The colour, window and cel-shading values are reset.
    m_ambientColour = {127, 127, 127, 255};
    m_hWindow = nullptr;
    m_uCelShading = 1;
}

// Always returns true.
bool CWoolrun::DestroySingletons() {
    // The gate-leaf and TNT states join this list when those objects arrive.
    CGUIIntro::DestroyInstance();
    CGUITitleScreen::DestroyInstance();
    CGUIProfile::DestroyInstance();
    CGUILevelLoading::DestroyInstance();
    CGUILevelSummaryScreen::DestroyInstance();
    CGUIOptions::DestroyInstance();
    CGUICredits::DestroyInstance();
    CGUICongrats::DestroyInstance();
    CGUILevelIntro::DestroyInstance();
    CGUIControllerHelp::DestroyInstance();
    CGUILevelSelection::DestroyInstance();
    CGUIPaused::DestroyInstance();
    CStateWoolrunIntro::DestroyInstance();
    CStateWoolrunMainMenu::DestroyInstance();
    CStateWoolrunLevelSelection::DestroyInstance();
    CStateWoolrunLevelLoading::DestroyInstance();
    CStateWoolrunLevelPaused::DestroyInstance();
    CStateWoolrunProfile::DestroyInstance();
    CStateWoolrunController::DestroyInstance();
    CStateWoolrunLevelIntro::DestroyInstance();
    CStateWoolrunLevelActive::DestroyInstance();
    CStateWoolrunLevelSummary::DestroyInstance();
    CStateWoolrunLevelEditorDoz2::DestroyInstance();
    CStateWoolrunOptions::DestroyInstance();
    CStateWoolrunCredits::DestroyInstance();
    CStateWoolrunCongrats::DestroyInstance();
    CStateGateBuild::DestroyInstance();
    CStateGateClosed::DestroyInstance();
    CStateGateOpening::DestroyInstance();
    CStateGateOpen::DestroyInstance();
    CStateGateClosing::DestroyInstance();
    CStateTNTBuild::DestroyInstance();
    CStateTNTFuseGoing::DestroyInstance();
    CStateTNTExploding::DestroyInstance();
    return true;
}

void CWoolrun::SetEditorMode(bool on) {
    // Any true gives 1 and false gives 0, which IsEditorMode reads back.
    m_uEditorMode = on ? 1u : 0u;
    if (m_pLevel != nullptr) {
        // If a level object exists, CreateEditor is called on it whatever the value of on.
        m_pLevel->CreateEditor();
    }
}

void CWoolrun::SetProfile(CWNProfile* profile) {
    // Passing the current profile again keeps it. Passing null deletes the current profile and
    // leaves none.
    if (profile != m_pProfile) {
        delete m_pProfile;
    }
    m_pProfile = profile;
}

void CWoolrun::Quit() { FrameworkSetQuit(); }

void CWoolrun::ChangeStateToLevelPaused() {
    // These switch states through ChangeState.
    m_pStateMachine->ChangeState(CStateWoolrunLevelPaused::GetInstance());
}

void CWoolrun::ChangeStateToLevelActive() {
    m_pStateMachine->ChangeState(CStateWoolrunLevelActive::GetInstance());
}

void CWoolrun::SetAmbientLight(uint8_t red, uint8_t green, uint8_t blue) {
    m_ambientColour.red = red;
    m_ambientColour.green = green;
    m_ambientColour.blue = blue;
    if (m_pAmbientLight != nullptr) {
        // Alpha keeps its stored value; only the three given channels change.
        const RwRGBAReal colour = {red / 255.0f, green / 255.0f, blue / 255.0f, m_ambientColour.alpha / 255.0f};
        RpLightSetColour(m_pAmbientLight, &colour);
    }
}

void CWoolrun::SetMotors(uint16_t left, uint16_t right) {
    if (m_pController != nullptr) {
        m_pController->SetVibration(0, left, right);
    }
}

void CWoolrun::SetLeftMotor(float value) {
    if (m_pController != nullptr) {
        // The right motor's current speed is read back, so only the left one changes.
        SetMotors(MotorSpeed(value), m_pController->GetRightMotorSpeed());
    }
}

void CWoolrun::SetRightMotor(float value) {
    if (m_pController != nullptr) {
        // The left motor's current speed is read back, so only the right one changes.
        SetMotors(m_pController->GetLeftMotorSpeed(), MotorSpeed(value));
    }
}

void CWoolrun::StopVibration() {
    // Two separate vibration calls, one per motor.
    SetLeftMotor(0.0f);
    SetRightMotor(0.0f);
}

void CWoolrun::ShowScreen(CGUIFrameRoot* screen) {
    // With no GUI manager, the request is dropped.
    if (m_pGUIManager != nullptr) {
        m_pGUIManager->RequestFrame(screen);
    }
}

void CWoolrun::PlayTitleMusic() {
    // The title track is started only if it is not already playing, so repeated calls do not
    // restart it; the other tracks have no such check.
    if (m_pTitleMusic != nullptr && !m_pTitleMusic->IsPlaying()) {
        m_pTitleMusic->PlayLoopedNoPosition();
    }
}

void CWoolrun::PlayLevelIntroMusic() { PlayMusic(m_pLevelIntroMusic); }
void CWoolrun::PlayOutroMusic() { PlayMusic(m_pOutroMusic); }
void CWoolrun::PlayFinishedMusic() { PlayMusic(m_pFinishedMusic); }
void CWoolrun::StopTitleMusic() { StopMusic(m_pTitleMusic); }
void CWoolrun::StopLevelIntroMusic() { StopMusic(m_pLevelIntroMusic); }
void CWoolrun::StopOutroMusic() { StopMusic(m_pOutroMusic); }
void CWoolrun::StopFinishedMusic() { StopMusic(m_pFinishedMusic); }
