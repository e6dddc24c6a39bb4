// Stand-in, replaced by the presentation layer (present/).
// Stand-ins for the presentation layer until it arrives: objects that succeed and stay empty,
// each call recorded (app/standin/StandInLog.h) so tests can check order and inject failures.
#include "app/CWoolrun.h"
#include "app/standin/StandInLog.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "present/CAtomic.h"
#include "present/CClump.h"
#include "present/CGeometry.h"
#include "present/CLevelCamera.h"
#include "present/CModelManager.h"
#include "present/LoadPNGTexture.h"

#include <cstdio>

// --- cameras
CCamera::CCamera() : CCamera("CCamera") {}

// recordName prefixes every recorded call, for example "CLevelCamera::Clear". Before Initialise,
// GetPosition and GetAt answer from m_position and m_at.
CCamera::CCamera(const char* recordName)
    : m_pRecordName(recordName), m_pCamera(nullptr), m_pZRaster(nullptr), m_pWorld(nullptr),
      m_position{0.0f, 0.0f, 0.0f}, m_at{0.0f, 0.0f, 1.0f} {}

namespace {
// Every camera draws into one colour raster of the window's client size.
RwRaster* s_sharedRaster = nullptr;
// The number of engine cameras alive; the last one destroyed also destroys the shared raster.
int s_liveCameras = 0;
}  // namespace

// The frame is read before it is detached. The rasters are unset before the camera is destroyed,
// so destroying the camera leaves the shared raster to the count below. A camera whose Initialise
// failed after creation still counts down here.
CCamera::~CCamera() {
    if (m_pCamera != nullptr) {
        RwFrame* frame = RwCameraGetFrame(m_pCamera);
        RwCameraSetRaster(m_pCamera, nullptr);
        RwCameraSetZRaster(m_pCamera, nullptr);
        RwCameraSetFrame(m_pCamera, nullptr);
        RwCameraDestroy(m_pCamera);
        if (frame != nullptr) RwFrameDestroy(frame);
        if (--s_liveCameras == 0 && s_sharedRaster != nullptr) {
            RwRasterDestroy(s_sharedRaster);
            s_sharedRaster = nullptr;
        }
    }
    // The z raster belongs to this camera alone.
    if (m_pZRaster != nullptr) RwRasterDestroy(m_pZRaster);
}

// Once an engine camera with a frame exists, the frame's matrix is the truth; m_position is only
// the fallback.
const RwV3d* CCamera::GetPosition() const {
    RwFrame* frame = m_pCamera != nullptr ? RwCameraGetFrame(m_pCamera) : nullptr;
    return frame != nullptr ? &RwFrameGetMatrix(frame)->pos : &m_position;
}

const RwV3d* CCamera::GetAt() const {
    RwFrame* frame = m_pCamera != nullptr ? RwCameraGetFrame(m_pCamera) : nullptr;
    return frame != nullptr ? &RwFrameGetMatrix(frame)->at : &m_at;
}

std::string CCamera::Record(const char* operation) const { return std::string(m_pRecordName) + "::" + operation; }

// The camera and its frame are made before the call is recorded, so a failure injected there still
// leaves them for the destructor to free.
bool CCamera::Initialise(RpWorld* world, int32_t flag) {
    m_pWorld = world;
    m_pCamera = RwCameraCreate();
    if (m_pCamera != nullptr) ++s_liveCameras;  // the destructor counts it down
    RwFrame* frame = m_pCamera != nullptr ? RwFrameCreate() : nullptr;
    if (frame != nullptr) {
        RwCameraSetFrame(m_pCamera, frame);  // at the origin, facing +z
    }
    if (!StandInCall(Record("Initialise").c_str()) || frame == nullptr) return false;
    // The client size the application was given; 1024 x 768 without one, so a pixel of the
    // client area still gives a ray (editor picking).
    const CWoolrun* application = CWoolrun::PeekInstance();
    const bool sized = application != nullptr && application->GetWidth() > 0 && application->GetHeight() > 0;
    const RwInt32 width = sized ? static_cast<RwInt32>(application->GetWidth()) : 1024;
    const RwInt32 height = sized ? static_cast<RwInt32>(application->GetHeight()) : 768;
    // Only the first camera makes the shared raster, at its own size; later cameras reuse it even
    // if the client size has changed.
    if (s_sharedRaster == nullptr) s_sharedRaster = RwRasterCreate(width, height, 0, rwRASTERTYPECAMERA);
    if (s_sharedRaster == nullptr) {
        std::fprintf(stderr, "FAILED: CCamera::InitialiseRasters() - Could not create the camera raster\n");
        return false;
    }
    RwCameraSetRaster(m_pCamera, s_sharedRaster);
    // A nonzero flag gives this camera its own z buffer of the same size.
    if (flag) {
        m_pZRaster = RwRasterCreate(width, height, 0, rwRASTERTYPEZBUFFER);
        if (m_pZRaster == nullptr) {
            std::fprintf(stderr, "FAILED: CCamera::InitialiseRasters() - Could not create the z buffer raster\n");
            return false;
        }
        RwCameraSetZRaster(m_pCamera, m_pZRaster);
    }
    return true;
}

void CCamera::SetViewWindow(float width, float height) {
    (void)width;
    (void)height;
    StandInCall(Record("SetViewWindow").c_str());
}

// Succeeds with no engine camera, so a camera whose Initialise failed early can still be driven.
bool CCamera::Clear() {
    if (!StandInCall(Record("Clear").c_str())) return false;
    const RwRGBA black = {0, 0, 0, 0};
    return m_pCamera == nullptr || RwCameraClear(m_pCamera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ) != nullptr;
}
bool CCamera::BeginUpdate() {
    if (!StandInCall(Record("BeginUpdate").c_str())) return false;
    return m_pCamera == nullptr || RwCameraBeginUpdate(m_pCamera) != nullptr;
}
// The engine update is ended only when this camera is the engine's current camera, so EndUpdate
// after a failed or missing BeginUpdate does nothing.
void CCamera::EndUpdate() {
    StandInCall(Record("EndUpdate").c_str());
    if (m_pCamera != nullptr && RwEngineInstance->curCamera == m_pCamera) RwCameraEndUpdate(m_pCamera);
}
void CCamera::ShowRaster() {
    StandInCall(Record("ShowRaster").c_str());
    const CWoolrun* application = CWoolrun::PeekInstance();
    // With no application, the raster is shown with no window.
    if (m_pCamera != nullptr) RwCameraShowRaster(m_pCamera, application != nullptr ? application->GetWindow() : nullptr, 0);
}
// Only the world pointer is dropped; the engine camera is untouched.
void CCamera::RemoveFromWorld() {
    StandInCall(Record("RemoveFromWorld").c_str());
    m_pWorld = nullptr;
}
void CCamera::SetPosition(float x, float y, float z) {
    StandInCall(Record("SetPosition").c_str());
    m_position = {x, y, z};
    // The frame's position is written directly, and RwFrameUpdateObjects makes the engine take the
    // change.
    if (RwFrame* frame = m_pCamera != nullptr ? RwCameraGetFrame(m_pCamera) : nullptr) {
        RwFrameGetMatrix(frame)->pos = m_position;
        RwFrameUpdateObjects(frame);
    }
}

CLevelCamera::CLevelCamera()
    : CCamera("CLevelCamera"), m_fFramingSize(0.0f), m_fLookOffsetX(0.0f), m_fLookOffsetY(0.0f), m_uEditorMove{},
      m_pLevel(nullptr), m_bMenuView(false), m_bOverview(false), m_bFreeCamera(false) {}

CLevelCamera::~CLevelCamera() {}

// The level is stored before the base initialises, so it is kept even when Initialise fails.
bool CLevelCamera::Initialise(RpWorld* world, int32_t flag, CLevel* level) {
    m_pLevel = level;
    if (!CCamera::Initialise(world, flag)) {
        return false;
    }
    // The shared raster has the window's size, so a pixel of the client area gives a ray (editor
    // picking); the far plane reaches the sky.
    // Where a level is watched from: in front of the playing field, facing +z.
    m_position = {0.0f, 0.0f, -1000.0f};
    // The base returned true only with a frame attached, so the frame can be used without a check.
    RwFrameGetMatrix(RwCameraGetFrame(m_pCamera))->pos = m_position;
    RwFrameUpdateObjects(RwCameraGetFrame(m_pCamera));
    RwCameraSetNearClipPlane(m_pCamera, 1.0f);
    RwCameraSetFarClipPlane(m_pCamera, 10000.0f);
    return true;
}

// The camera never moves by itself: Update, SetOverview and SetTarget only store or ignore their
// input.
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
void CLevelCamera::ToggleFreeCamera() {
    StandInCall("CLevelCamera::ToggleFreeCamera");
    m_bFreeCamera = !m_bFreeCamera;
}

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
// Unlike the GUI dictionary, adding to the level dictionary is not recorded.
void CModelManager::AddTextureToLevelTextureDictionary(RwTexture* texture) { (void)texture; }

// A recorded call that always returns null, so callers take their missing-file path.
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

// --- tile models, model references, animation managers, particles and level sounds
// Models and geometries are cached per id as the real manager does, so callers can compare what
// they were given; the caches live until released or the program ends.
#include "present/CAnimationDMorphManager.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModel.h"
#include "present/CModelReference.h"
#include "present/CParticleReference.h"

#include <cmath>
#include <map>
#include <memory>

namespace {

// Every clip lasts one second at speed 1; StartClip scales the speed to the requested duration.
const float kStandInClipLength = 1.0f;  // every clip of the stand-in lasts one second

// The caches of models and geometries by id (or name and index).
struct Caches {
    // Decoration and sky models live here as well, under base plus index, so ReleaseLevelModels
    // frees them with the tiles.
    std::map<int32_t, std::unique_ptr<CModel>> tiles;  // with decorations and sky under their model ids
    std::map<int32_t, std::unique_ptr<CModel>> effects;
    std::map<std::string, std::unique_ptr<CModel>> characters;
    std::map<std::string, std::unique_ptr<CModel>> abilities;
    std::map<int32_t, std::unique_ptr<CModel>> tools;
    // Only ReleaseFrontGeometries empties this cache; ReleaseLevelModels leaves it alone.
    std::map<int32_t, std::unique_ptr<CGeometry>> fronts;
};

// A function-local static, so the caches are built on first use and live until the program ends.
Caches& Cache() {
    static Caches caches;
    return caches;
}

// The cache's object for the key, made on first use (a model named `name`).
template <typename Key, typename T, typename... Name>
T* Cached(std::map<Key, std::unique_ptr<T>>& cache, const Key& key, const Name&... name) {
    // operator[] inserts an empty pointer for a new key, and that pointer is then filled. Repeated
    // calls with one key therefore return the same object, and later names are ignored.
    std::unique_ptr<T>& object = cache[key];
    if (object == nullptr) {
        object = std::make_unique<T>(name...);
    }
    return object.get();
}

// A failed recorded call returns null without touching the cache. Otherwise, for example,
// GetTileModel(3) gives a model named "CModelManager::GetTileModel 3", and every later call for 3
// gives the same pointer.
CModel* CachedModel(std::map<int32_t, std::unique_ptr<CModel>>& cache, int32_t id, const char* call) {
    return StandInCall(call) ? Cached(cache, id, std::string(call) + " " + std::to_string(id)) : nullptr;
}

// Emitters are not cached: each call makes a new one that the caller owns and must delete.
CParticleReference* NewEmitter(const char* call, const char* effect) {
    return StandInCall(call) ? new CParticleReference(effect) : nullptr;
}

}  // namespace

CModel::CModel(const std::string& name) : m_name(name) {}
CModel::~CModel() {}

CGeometry::CGeometry() {}
CGeometry::~CGeometry() {}

CModel* CModelManager::GetTileModel(int32_t code) {
    return CachedModel(Cache().tiles, code, "CModelManager::GetTileModel");
}
// Two calls are recorded: the indexed one here and the plain one inside CachedModel. A failure of
// either gives null.
CModel* CModelManager::GetFightCloudModel(int32_t index) {
    // Also recorded with the index, so a test can make one of the fight cloud's models fail.
    const std::string indexed = "CModelManager::GetFightCloudModel " + std::to_string(index);
    return StandInCall(indexed.c_str()) ? CachedModel(Cache().effects, index, "CModelManager::GetFightCloudModel")
                                        : nullptr;
}
// The plain call is recorded before the null check, so a null name still records it. Models are
// keyed by name and index, so one name under two indices gives two models.
CModel* CModelManager::GetCharacterModel(int32_t index, const char* name) {
    if (!StandInCall("CModelManager::GetCharacterModel") || name == nullptr) {
        return nullptr;
    }
    const std::string key = std::string(name) + " " + std::to_string(index);
    return Cached(Cache().characters, key, "CModelManager::GetCharacterModel " + key);
}
// The key is built with an empty name when name is null, so the recorded call for a null name at
// index 5 ends in " 5" and then returns null.
CModel* CModelManager::GetAbilityModel(const char* name, int32_t index) {
    // Recorded with the name and index, so a test can make one model of one ability fail.
    const std::string key = std::string(name != nullptr ? name : "") + " " + std::to_string(index);
    if (!StandInCall(("CModelManager::GetAbilityModel " + key).c_str()) || name == nullptr) {
        return nullptr;
    }
    return Cached(Cache().abilities, key, "CModelManager::GetAbilityModel " + key);
}
CModel* CModelManager::GetToolModel(int32_t kind) {
    return CachedModel(Cache().tools, kind, "CModelManager::GetToolModel");
}
// Geometries are built with no arguments and cached by shape.
CGeometry* CModelManager::GetWaterFrontGeometry(int32_t shape) {
    return StandInCall("CModelManager::GetWaterFrontGeometry") ? Cached(Cache().fronts, shape) : nullptr;
}
CParticleReference* CModelManager::GetTNTParticleEmitter() {
    return NewEmitter("CModelManager::GetTNTParticleEmitter", "tnt");
}
CParticleReference* CModelManager::GetDigParticleEmitter() {
    return NewEmitter("CModelManager::GetDigParticleEmitter", "dig");
}
CParticleReference* CModelManager::GetSplashParticleEmitter() {
    return NewEmitter("CModelManager::GetSplashParticleEmitter", "splash");
}
CParticleReference* CModelManager::GetFightCloudParticleEmitter() {
    return NewEmitter("CModelManager::GetFightCloudParticleEmitter", "fightcloud");
}
CParticleReference* CModelManager::GetFightMusicParticleEmitter() {
    return NewEmitter("CModelManager::GetFightMusicParticleEmitter", "fightmusic");
}
CParticleReference* CModelManager::GetFightStarParticleEmitter() {
    return NewEmitter("CModelManager::GetFightStarParticleEmitter", "fightstar");
}
// Every model handed out from these caches is destroyed here, so any reference still holding one
// must not use it afterwards.
void CModelManager::ReleaseLevelModels() {
    Cache().tiles.clear();
    Cache().effects.clear();
    Cache().characters.clear();
    Cache().abilities.clear();
    Cache().tools.clear();
}
void CModelManager::ReleaseFrontGeometries() { Cache().fronts.clear(); }
// Nothing to free, since each emitter is owned by its caller.
void CModelManager::ReleaseParticleEmitters() {}

// Unit scale, no rotation and full alpha, outside the world and with no clump until Initialise
// builds one.
CModelReference::CModelReference()
    : m_uPendingUpdate(0), m_pModel(nullptr), m_pGeometry(nullptr), m_position{0.0f, 0.0f, 0.0f},
      m_scale{1.0f, 1.0f, 1.0f}, m_fRotationY(0.0f), m_fRotationX(0.0f), m_fRotationZ(0.0f), m_uAlpha(255),
      m_bInWorld(false), m_bCelShaded(false), m_pRootFrame(nullptr), m_pClump(nullptr) {}
CModelReference::~CModelReference() { DestroyClumps(); }

// The model is stored even when the call fails or the model is null, but clumps are built only on
// success; CreateClumps then builds a box only for a model marked solid.
bool CModelReference::Initialise(CModel* model) {
    m_pModel = model;
    if (!StandInCall("CModelReference::Initialise") || model == nullptr) {
        return false;
    }
    CreateClumps(model);
    return true;
}
// A geometry reference gets no clump, so the editor can't pick it.
bool CModelReference::Initialise(CGeometry* geometry) {
    m_pGeometry = geometry;
    return StandInCall("CModelReference::Initialise") && geometry != nullptr;
}
void CModelReference::Update(float dt) { (void)dt; }
bool CModelReference::InitialiseCelShading() {
    m_bCelShaded = StandInCall("CModelReference::InitialiseCelShading");
    return m_bCelShaded;
}
// Each setter below stores its value and rebuilds the root frame's matrix at once, so the clump
// always matches the stored transform.
void CModelReference::SetPosition(const RwV3d* position) {
    m_position = *position;
    UpdateFrame();
}
void CModelReference::AddPosition(const RwV3d* offset) {
    m_position.x += offset->x;
    m_position.y += offset->y;
    m_position.z += offset->z;
    UpdateFrame();
}
void CModelReference::SetScale(float x, float y, float z) {
    m_scale = {x, y, z};
    UpdateFrame();
}
void CModelReference::SetRotationX(float degrees) {
    m_fRotationX = degrees;
    UpdateFrame();
}
void CModelReference::SetRotationY(float degrees) {
    m_fRotationY = degrees;
    UpdateFrame();
}
void CModelReference::SetRotationZ(float degrees) {
    m_fRotationZ = degrees;
    UpdateFrame();
}
void CModelReference::AddRotationX(float degrees) {
    m_fRotationX += degrees;
    UpdateFrame();
}
void CModelReference::AddRotationY(float degrees) {
    m_fRotationY += degrees;
    UpdateFrame();
}
// Alpha is only stored; nothing is drawn with it.
void CModelReference::SetAlpha(uint8_t alpha) { m_uAlpha = alpha; }

// Render and Update only count their calls, so a test can check how often each was made.
CParticleReference::CParticleReference(const char* effectName)
    : m_effectName(effectName), m_bEmitting(false), m_uRenderCount(0), m_uUpdateCount(0) {}
CParticleReference::~CParticleReference() {}
void CParticleReference::Render() { ++m_uRenderCount; }
void CParticleReference::Update(float dt) {
    (void)dt;
    ++m_uUpdateCount;
}
void CParticleReference::StartEmitting() { m_bEmitting = true; }
void CParticleReference::StopEmitting() { m_bEmitting = false; }

// A manager starts stopped, with clip 0 and speed 1.
CAnimationManager::CAnimationManager()
    : m_fTime(0.0f), m_pModel(nullptr), m_iClip(0), m_bLooped(false), m_bStopped(true), m_bFinished(false),
      m_uSecondEndFlag(0), m_fSpeed(1.0f) {}
CAnimationManager::~CAnimationManager() {}
bool CAnimationManager::Initialise() { return StandInCall("CAnimationManager::Initialise"); }
bool CAnimationManager::AttachAnimations(CModelReference* model) {
    m_pModel = model;
    return StandInCall("CAnimationManager::AttachAnimations") && model != nullptr;
}
// pendingUpdate is ignored; time advances only through UpdateAnimation.
void CAnimationManager::Advance(float dt, uint32_t pendingUpdate) {
    (void)pendingUpdate;
    UpdateAnimation(dt);
}
void CAnimationManager::UpdateAnimation(float dt) {
    if (m_bStopped) {
        return;
    }
    // For example, a clip started for 2 seconds has speed 0.5. After dt 1 the time is 0.5; after
    // another 1.2 it reaches 1.1.
    m_fTime += dt * m_fSpeed;
    if (m_fTime < kStandInClipLength) {
        return;
    }
    if (m_bLooped) {
        m_fTime = std::fmod(m_fTime, kStandInClipLength);  // a long step may pass several cycles
    } else {
        // For a clip played once, time is clamped at the end, and the manager reports it finished
        // and no longer playing.
        m_fTime = kStandInClipLength;
        m_bFinished = true;
        m_bStopped = true;
    }
}
void CAnimationManager::StartClip(int32_t clip, float seconds, bool looped) {
    m_iClip = clip;
    m_bLooped = looped;
    m_bStopped = false;
    m_bFinished = false;
    m_fTime = 0.0f;
    // The speed makes the one-second clip last `seconds`. A zero or negative duration falls back
    // to speed 1.
    m_fSpeed = seconds > 0.0f ? kStandInClipLength / seconds : 1.0f;
}
// Asking again for the clip already playing leaves it running instead of restarting it.
void CAnimationManager::PlayOnce(int32_t clip, float seconds) {
    if (!IsCurrent(clip)) {
        StartClip(clip, seconds, false);
    }
}
// The default for a single play lasts three seconds; the looped default below lasts one.
void CAnimationManager::PlayOnceDefault(int32_t clip) { PlayOnce(clip, 3.0f); }
// A clip already playing once is restarted from zero as a looped one.
void CAnimationManager::PlayLooped(int32_t clip, float seconds) {
    if (!IsCurrent(clip) || !m_bLooped) {
        StartClip(clip, seconds, true);
    }
}
void CAnimationManager::PlayLoopedDefault(int32_t clip) { PlayLooped(clip, 1.0f); }
// Time and the finished flag are kept, so HasPlayedPast still answers for where the clip stopped.
void CAnimationManager::Stop() { m_bStopped = true; }
bool CAnimationManager::IsPlaying() const { return !m_bStopped; }
bool CAnimationManager::IsCurrent(int32_t clip) const { return !m_bStopped && m_iClip == clip; }
bool CAnimationManager::IsFinished() const { return m_bFinished; }
void CAnimationManager::SetSecondEndFlag(uint32_t value) { m_uSecondEndFlag = value; }
// Overrides the speed StartClip derived, until the next clip starts.
void CAnimationManager::SetSpeed(float speed) { m_fSpeed = speed; }
// Clip 0 counts as having no length.
float CAnimationManager::GetClipLength() const { return m_iClip != 0 ? kStandInClipLength : 0.0f; }
bool CAnimationManager::HasPlayedPast(float fraction) const {
    const float length = GetClipLength();
    // A clip with no length counts as played past any fraction. Otherwise, time 0.6 against
    // fraction 0.5 gives true.
    return length <= 0.0f || m_fTime / length > fraction;
}

CAnimationHierarchicalManager::CAnimationHierarchicalManager() {}
CAnimationHierarchicalManager::~CAnimationHierarchicalManager() {}
CAnimationDMorphManager::CAnimationDMorphManager() {}
CAnimationDMorphManager::~CAnimationDMorphManager() {}

// --- the level cursor: its visibility, its highlights and the ghost it owns
#include "game/abilities/CAbility.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "present/CCursor.h"

// The cursor starts hidden, with no highlights and no ghost ability.
CCursor::CCursor() : m_bVisible(false), m_pDemoAbility(nullptr) {}
// The qualified call runs this class's Release even from the destructor of a derived class.
CCursor::~CCursor() { CCursor::Release(); }
// The member is cleared before the ghost is deleted, so it never points at a deleted ability.
bool CCursor::Release() {
    ClearHighlights();
    CAbility* ghost = m_pDemoAbility;
    m_pDemoAbility = nullptr;
    delete ghost;
    return true;
}
bool CCursor::Initialise() { return StandInCall("CCursor::Initialise"); }
void CCursor::Update(float dt) { (void)dt; }
void CCursor::SetVisible(bool visible) { m_bVisible = visible; }
// Only areas holding a tile object are highlighted. Each highlight keeps the area's column, row
// and shape.
void CCursor::HighlightGridArea(CGridArea* area, int32_t shape) {
    if (area != nullptr && area->GetTileObject() != nullptr) {
        m_highlights.push_back({area->GetX(), area->GetY(), shape});
    }
}
// Without a current level, grid or area at that spot, nothing is highlighted.
void CCursor::HighlightGridAreaAt(int32_t column, int32_t row, int32_t shape) {
    CLevel* level = CLevel::GetCurrent();
    CGridManager* grid = level != nullptr ? level->GetGrid() : nullptr;
    HighlightGridArea(grid != nullptr ? grid->GetGridArea(column, row) : nullptr, shape);
}
// Clearing the highlights also hides the cursor.
void CCursor::ClearHighlights() {
    m_highlights.clear();
    SetVisible(false);
}
// The cursor takes ownership of the new ghost and deletes the old one. Attaching the ghost already
// held is a no-op, so it isn't deleted while still in use.
void CCursor::AttachDemoAbility(CAbility* ghost) {
    if (ghost == m_pDemoAbility) {
        return;
    }
    CAbility* old = m_pDemoAbility;
    m_pDemoAbility = ghost;
    delete old;
}
// The ghost is kept and only its model is hidden.
void CCursor::HideDemoAbility() {
    if (m_pDemoAbility != nullptr) {
        m_pDemoAbility->HideCurrentModel();
    }
}

// --- the level's texture dictionaries, decorations and sky: decoration and sky models share the
// tile models' cache under their model ids, so they go with the level's models
#include "app/Log.h"

namespace {

// Decoration and sky ids are base plus index in the tiles cache; for example, placeable index 3 is
// stored under id 258.
const int32_t kPlaceableModelBase = 255;
const int32_t kBackgroundModelBase = 511;
const int32_t kSkyModelBase = 959;

}  // namespace

// A recorded failure is reported through LogFailureText, whose result is returned.
bool CModelManager::LoadTextureDictionaries() {
    if (!StandInCall("CModelManager::LoadTextureDictionaries")) {
        return LogFailureText(
            "FAILED: CModelManager::LoadTextureDictionaries() - Could not load theme texture dictionary");
    }
    return true;
}
// Nothing is destroyed; the call is only recorded.
void CModelManager::DestroyLevelTextureDictionary() { StandInCall("CModelManager::DestroyLevelTextureDictionary"); }
namespace {

// Recorded with and without its index, so a test can make one model or every model fail; the
// model has a body the editor can pick.
CModel* DecorationModel(int32_t base, int32_t index, const char* call) {
    // The indexed call is recorded first. On failure the plain call is also recorded before
    // returning null, so the plain call is recorded on both paths.
    if (!StandInCall((std::string(call) + " " + std::to_string(index)).c_str())) {
        StandInCall(call);
        return nullptr;
    }
    CModel* model = CachedModel(Cache().tiles, base + index, call);
    if (model != nullptr) {
        // Marking the model solid makes CModelReference::CreateClumps give its references a box
        // the editor can pick.
        model->SetSolid(true);
    }
    return model;
}

}  // namespace

CModel* CModelManager::GetPlaceableDecorationModel(int32_t index) {
    return DecorationModel(kPlaceableModelBase, index, "CModelManager::GetPlaceableDecorationModel");
}
CModel* CModelManager::GetBackgroundDecorationModel(int32_t index) {
    return DecorationModel(kBackgroundModelBase, index, "CModelManager::GetBackgroundDecorationModel");
}
// Sky models are not marked solid here, so references to them get no clump.
CModel* CModelManager::GetSkyModel(int32_t index) {
    return CachedModel(Cache().tiles, kSkyModelBase + index, "CModelManager::GetSkyModel");
}
