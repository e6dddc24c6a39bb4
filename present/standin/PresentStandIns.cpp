// Stand-ins for the presentation layer until it arrives: objects that succeed and stay empty,
// each call recorded (app/standin/StandInLog.h) so tests can check order and inject failures.
#include "app/standin/StandInLog.h"
#include "present/CAtomic.h"
#include "present/CClump.h"
#include "present/CGeometry.h"
#include "present/CLevelCamera.h"
#include "present/CModelManager.h"
#include "present/CSoundManager.h"
#include "present/CSoundReference.h"
#include "present/LoadPNGTexture.h"

// --- cameras
CCamera::CCamera() : CCamera("CCamera") {}

CCamera::CCamera(const char* recordName)
    : m_pRecordName(recordName), m_pCamera(nullptr), m_pWorld(nullptr), m_position{0.0f, 0.0f, 0.0f},
      m_at{0.0f, 0.0f, 1.0f} {}

CCamera::~CCamera() {
    if (m_pCamera != nullptr) {
        RwCameraDestroy(m_pCamera);
    }
}

std::string CCamera::Record(const char* operation) const { return std::string(m_pRecordName) + "::" + operation; }

bool CCamera::Initialise(RpWorld* world, int32_t flag) {
    (void)flag;
    m_pWorld = world;
    m_pCamera = RwCameraCreate();
    return StandInCall(Record("Initialise").c_str()) && m_pCamera != nullptr;
}

void CCamera::SetViewWindow(float width, float height) {
    (void)width;
    (void)height;
    StandInCall(Record("SetViewWindow").c_str());
}

bool CCamera::Clear() { return StandInCall(Record("Clear").c_str()); }
bool CCamera::BeginUpdate() { return StandInCall(Record("BeginUpdate").c_str()); }
void CCamera::EndUpdate() { StandInCall(Record("EndUpdate").c_str()); }
void CCamera::ShowRaster() { StandInCall(Record("ShowRaster").c_str()); }
void CCamera::RemoveFromWorld() {
    StandInCall(Record("RemoveFromWorld").c_str());
    m_pWorld = nullptr;
}
void CCamera::SetPosition(float x, float y, float z) {
    StandInCall(Record("SetPosition").c_str());
    m_position = {x, y, z};
}

CLevelCamera::CLevelCamera()
    : CCamera("CLevelCamera"), m_fFramingSize(0.0f), m_fLookOffsetX(0.0f), m_fLookOffsetY(0.0f), m_uEditorMove{},
      m_pLevel(nullptr), m_bMenuView(false), m_bOverview(false), m_bFreeCamera(false) {}

CLevelCamera::~CLevelCamera() {}

bool CLevelCamera::Initialise(RpWorld* world, int32_t flag, CLevel* level) {
    m_pLevel = level;
    return CCamera::Initialise(world, flag);
}

void CLevelCamera::Update(float dt) { (void)dt; }
void CLevelCamera::SetMenuView(bool on) {
    StandInCall("CLevelCamera::SetMenuView");
    m_bMenuView = on;
}
void CLevelCamera::SetOverview(bool on) { m_bOverview = on; }
void CLevelCamera::SetTarget(float x, float y, float z) {
    (void)x;
    (void)y;
    (void)z;
}
void CLevelCamera::ToggleFreeCamera() { m_bFreeCamera = !m_bFreeCamera; }

// --- models and textures
CModelManager::CModelManager() {}
CModelManager::~CModelManager() {}
bool CModelManager::Initialise() { return StandInCall("CModelManager::Initialise"); }
bool CModelManager::LoadTextureDictionary(const char* path, int32_t guiDictionary) {
    (void)path;
    (void)guiDictionary;
    return StandInCall("CModelManager::LoadTextureDictionary");
}
void CModelManager::AddTextureToGUITextureDictionary(RwTexture* texture) {
    (void)texture;
    StandInCall("CModelManager::AddTextureToGUITextureDictionary");
}
void CModelManager::AddTextureToLevelTextureDictionary(RwTexture* texture) { (void)texture; }

RwTexture* LoadPNGTexture(const char* path, const char* textureName) {
    (void)path;
    (void)textureName;
    StandInCall("LoadPNGTexture");
    return nullptr;  // as for a missing file
}

void CAtomic::ReleaseRenderList() {}
bool CAtomic::PluginAttach() { return StandInCall("CAtomic::PluginAttach"); }
void CAtomic::RenderDeferred() { StandInCall("CAtomic::RenderDeferred"); }
void CAtomic::ReleaseVertexShaders() { StandInCall("CAtomic::ReleaseVertexShaders"); }
void CAtomic::ReleasePipelines() { StandInCall("CAtomic::ReleasePipelines"); }
bool CClump::PluginAttach() { return StandInCall("CClump::PluginAttach"); }
bool CGeometry::PluginAttach() { return StandInCall("CGeometry::PluginAttach"); }

// --- sound
CSoundReference::CSoundReference(const char* name) : m_name(name), m_bPlaying(false) {}
CSoundReference::~CSoundReference() {}
void CSoundReference::Update(float dt, const RwV3d* position) {
    (void)dt;
    (void)position;
}
void CSoundReference::PlayOnce(const RwV3d* position) {
    (void)position;
    m_bPlaying = true;
}
void CSoundReference::PlayLooped(const RwV3d* position) {
    (void)position;
    m_bPlaying = true;
}
void CSoundReference::PlayLoopedNoPosition() {
    StandInCall((m_name + "::PlayLoopedNoPosition").c_str());
    m_bPlaying = true;
}
void CSoundReference::StopSound() {
    if (m_bPlaying) {
        StandInCall((m_name + "::StopSound").c_str());
    }
    m_bPlaying = false;
}

namespace {

CSoundReference* CreateMusic(const char* name) {
    return StandInCall((std::string("CSoundManager::Create") + name).c_str()) ? new CSoundReference(name) : nullptr;
}

}  // namespace

CSoundManager::CSoundManager() {}
CSoundManager::~CSoundManager() {}
bool CSoundManager::Initialise() { return StandInCall("CSoundManager::Initialise"); }
void CSoundManager::Update(float dt) { (void)dt; }
CSoundReference* CSoundManager::CreateTitleMusic() { return CreateMusic("TitleMusic"); }
CSoundReference* CSoundManager::CreateIntroMusic() { return CreateMusic("IntroMusic"); }
CSoundReference* CSoundManager::CreateOutroMusic() { return CreateMusic("OutroMusic"); }
CSoundReference* CSoundManager::CreateFinishedMusic() { return CreateMusic("FinishedMusic"); }
CSoundReference* CSoundManager::CreateLevelMusic(uint32_t theme) {
    return theme >= 1 && theme <= 4 ? CreateMusic("LevelMusic") : nullptr;
}
