/*
 * Drives an in-level editor for background decorations from keyboard and mouse events. Initialise
 * registers the object with the application's event manager for five event types, and Release,
 * also run by the destructor, unregisters it. Between those calls, HandleEvent picks a decoration
 * on a mouse press, tracks the cursor, and sets or clears held-key flags. Each Update applies the
 * held keys to the selected decoration's model, scaled by the level's delta time, and shows its
 * position on debug lines. Single key presses save the level file, step through the decorations or
 * toggle the free camera.
 */
#include "game/editor/CDoz2.h"

#include "app/CWoolrun.h"
#include "engine/world/RpAtomic.h"
#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"
#include "game/level/CBackgroundObject.h"
#include "game/level/CLevel.h"
#include "game/level/CSkyBox.h"
#include "gui/CGUIManager.h"
#include "gui/StringConversion.h"
#include "present/CClump.h"
#include "present/CLevelCamera.h"
#include "present/CModelReference.h"

#include <cstring>

namespace {

// The five event types the editor listens to.
const uint32_t kEventTypes[] = {kEventKeyDown, kEventKeyUp, kEventMouseButtonDown, kEventMouseButtonUp,
                                kEventMouseMove};

enum class Field { kScale, kRotationX, kRotationY, kRotationZ, kPositionX, kPositionY, kPositionZ };

// The held keys, in the order their adjustments are applied each frame: units per second.
struct HeldKey {
    // Key codes are compared with these lowercase character values.
    char key;
    Field field;
    float rate;
};
// At a level delta time of 0.02 s, holding 's' grows the scale by 0.1 per axis, and holding 'x'
// moves the model 5 units along x.
const HeldKey kHeldKeys[CDoz2::kNumHeldKeys] = {
    {'s', Field::kScale, 5.0f},        {'a', Field::kScale, -5.0f},
    {'i', Field::kRotationX, 90.0f},   {'u', Field::kRotationX, -90.0f},
    {'p', Field::kRotationY, 90.0f},   {'o', Field::kRotationY, -90.0f},
    {'y', Field::kRotationZ, 90.0f},   {'t', Field::kRotationZ, -90.0f},
    {'x', Field::kPositionX, 250.0f},  {'z', Field::kPositionX, -250.0f},
    {'v', Field::kPositionY, 250.0f},  {'c', Field::kPositionY, -250.0f},
    {'n', Field::kPositionZ, 250.0f},  {'b', Field::kPositionZ, -250.0f},
};

const char kKeySave = 'l';
const char kKeyNext = 'm';
const char kKeyFreeCamera = 'd';

// Debug lines of the selected decoration.
const uint32_t kDebugLineFirst = 4;

const char* const kPlaceableFolder = "placeable_decoration_objects";
const char* const kBackgroundFolder = "background_decoration_objects";

// Turns stay within 0-360 degrees.
float Wrap(float degrees) {
    // A single 360 is added or taken away: 359 + 2 gives 1, and -1 gives 359.
    if (degrees < 0.0f) {
        return degrees + 360.0f;
    }
    if (degrees > 360.0f) {
        return degrees - 360.0f;
    }
    return degrees;
}

// The row of kHeldKeys for a key, or -1 when the key is not a held key.
int32_t HeldKeyIndex(uint32_t key) {
    for (uint32_t i = 0; i < CDoz2::kNumHeldKeys; ++i) {
        if (key == static_cast<uint32_t>(kHeldKeys[i].key)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// A pick: the nearest triangle hit along the ray, and the atomic it belongs to.
struct PickSearch {
    RpAtomic* atomic = nullptr;   // the one whose triangles are being tested
    RpAtomic* nearest = nullptr;
    // The largest float, so the first hit is always nearer.
    float distance = 3.4028235e38f;
};

RpCollisionTriangle* OnTriangle(RpIntersection* intersection, RpCollisionTriangle* triangle, RwReal distance,
                                void* data) {
    (void)intersection;
    // Credits the hit to the atomic that OnAtomic recorded, keeping only the closest distance
    // seen.
    PickSearch* search = static_cast<PickSearch*>(data);
    if (distance < search->distance) {
        search->distance = distance;
        search->nearest = search->atomic;
    }
    // Returning the triangle, not null, lets RenderWare go on to the next one.
    return triangle;
}

RpAtomic* OnAtomic(RpIntersection* intersection, RpWorldSector* sector, RpAtomic* atomic, RwReal distance,
                   void* data) {
    (void)sector;
    (void)distance;
    PickSearch* search = static_cast<PickSearch*>(data);
    // Recorded before the triangle walk so that OnTriangle knows which atomic each hit belongs to.
    search->atomic = atomic;
    RpCollisionAtomicForAllTriangles(atomic, intersection, OnTriangle, search);
    return atomic;
}

}  // namespace

CDoz2::CDoz2(CLevel* level)
    : m_pLevel(level), m_pPickedAtomic(nullptr), m_uSelection(0), m_pSelected(nullptr), m_fMouseX(0.0f),
      m_fMouseY(0.0f), m_uHeld{}, m_bListening(false) {}

CDoz2::~CDoz2() { Release(); }

bool CDoz2::Initialise() {
    m_name = "default";
    CEventManager* events = CWoolrun::GetInstance()->GetEventManager();
    // m_bListening stops a second Initialise from registering the same handler twice.
    if (events != nullptr && !m_bListening) {
        for (uint32_t type : kEventTypes) {
            events->RegisterEventHandler(type, this);
        }
        m_bListening = true;
    }
    return true;
}

void CDoz2::Release() {
    if (!m_bListening) {
        return;
    }
    m_bListening = false;
    // PeekInstance, so releasing during shutdown never creates a new application.
    CWoolrun* application = CWoolrun::PeekInstance();
    CEventManager* events = application != nullptr ? application->GetEventManager() : nullptr;
    if (events != nullptr) {
        for (uint32_t type : kEventTypes) {
            events->UnregisterEventHandler(type, this);
        }
    }
}

void CDoz2::Render() {}

void CDoz2::HandleEvent(const CEvent& event) {
    switch (event.type) {
    case kEventMouseButtonDown:
        // Any button picks; the button code is not read.
        Pick();
        break;
    case kEventMouseButtonUp:
        m_pPickedAtomic = nullptr;  // the selection stays
        break;
    case kEventMouseMove: {
        const CMouseMoveEvent& move = static_cast<const CMouseMoveEvent&>(event);
        // The last cursor position is kept for the ray of the next pick.
        m_fMouseX = move.x;
        m_fMouseY = move.y;
        break;
    }
    case kEventKeyDown:
        OnKeyDown(static_cast<const CKeyDownEvent&>(event).code);
        break;
    case kEventKeyUp: {
        const int32_t held = HeldKeyIndex(static_cast<const CKeyUpEvent&>(event).code);
        if (held >= 0) {
            m_uHeld[held] = 0;
        }
        break;
    }
    default:
        break;
    }
}

void CDoz2::OnKeyDown(uint32_t key) {
    const int32_t held = HeldKeyIndex(key);
    if (held >= 0) {
        // A held key only sets its flag here; the matching key-up in HandleEvent clears it.
        m_uHeld[held] = 1;
        return;
    }
    switch (key) {
    case kKeySave:
        m_pLevel->SaveDoz2LevelFile();
        break;
    case kKeyNext: {
        // With no background decorations there is nothing to select (the index would run past
        // the list).
        const uint32_t count = m_pLevel->GetNumBackgroundObjects();
        if (count == 0) {
            m_uSelection = 0;
            m_pSelected = nullptr;
            break;
        }
        // Wraps at the end: with three decorations, selection 2 goes to 0. From the start value 0,
        // the first press selects 1.
        m_uSelection = m_uSelection + 1 >= count ? 0 : m_uSelection + 1;
        m_pSelected = m_pLevel->GetBackgroundObject(m_uSelection);
        break;
    }
    case kKeyFreeCamera:
        if (CLevelCamera* camera = CWoolrun::GetInstance()->GetLevelCamera()) {
            camera->ToggleFreeCamera();
        }
        break;
    default:
        break;
    }
}

void CDoz2::Pick() {
    CWoolrun* application = CWoolrun::GetInstance();
    CLevelCamera* camera = application->GetLevelCamera();
    RpWorld* world = application->GetWorld();
    // Cleared before anything can fail, so a click with no camera, no world or no hit leaves
    // nothing selected.
    m_pPickedAtomic = nullptr;
    m_pSelected = nullptr;
    if (camera == nullptr || camera->GetRwCamera() == nullptr || world == nullptr) {
        return;
    }
    RwFrameSyncDirtyList();  // the camera's frustum follows its frame
    RpIntersection intersection;
    const RwV2d pixel = {m_fMouseX, m_fMouseY};
    // Turns the cursor pixel into a line from the camera into the world.
    if (RwCameraCalcPixelRay(camera->GetRwCamera(), &intersection.t.line, &pixel) == nullptr) {
        return;
    }
    intersection.type = rpINTERSECTLINE;
    PickSearch search;
    // Tests the line against every atomic it crosses; the callbacks keep the nearest triangle hit
    // in search.
    RpCollisionWorldForAllIntersections(world, &intersection, OnAtomic, &search);
    m_pPickedAtomic = search.nearest;
    m_pSelected = FindDecorationOf(m_pPickedAtomic);
}

CBackgroundObject* CDoz2::FindDecorationOf(RpAtomic* atomic) const {
    // Maps the atomic to its RenderWare clump and then to the game's CClump, then searches the
    // level's background objects linearly for the model holding that clump. Anything that is not a
    // background decoration gives null.
    RpClump* rwClump = atomic != nullptr ? RpAtomicGetClump(atomic) : nullptr;
    CClump* clump = rwClump != nullptr ? CClump::GetFromRwClump(rwClump) : nullptr;
    if (clump == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < m_pLevel->GetNumBackgroundObjects(); ++i) {
        CBackgroundObject* decoration = m_pLevel->GetBackgroundObject(i);
        const CModelReference* model = decoration->GetModel();
        if (model != nullptr && model->HoldsClump(clump)) {
            return decoration;
        }
    }
    return nullptr;
}

void CDoz2::Update(float dt) {
    (void)dt;  // held keys follow the level's time, which may run fast or stand still
    if (m_pSelected != nullptr) {
        WriteDebugLines();
    }
    // Adjustments run in kHeldKeys order, so holding 's' and 'a' together applies both and they
    // cancel out.
    const float d = m_pLevel->GetDeltaTime();
    for (uint32_t i = 0; i < kNumHeldKeys; ++i) {
        if (m_uHeld[i] != 0) {
            Adjust(i, d);
        }
    }
}

void CDoz2::WriteDebugLines() const {
    CGUIManager* gui = CWoolrun::GetInstance()->GetGUIManager();
    CModelReference* model = m_pSelected->GetModel();
    if (gui == nullptr || model == nullptr) {
        return;
    }
    const RwV3d* position = model->GetPosition();
    // Writes debug lines kDebugLineFirst to kDebugLineFirst + 4, that is 4 to 8.
    gui->SetDebugText(kDebugLineFirst, "Decoration Selected: " + UIntToString(m_pSelected->GetModelIndex()));
    gui->SetDebugText(kDebugLineFirst + 1, "pX: " + FloatToString(position->x));
    gui->SetDebugText(kDebugLineFirst + 2, "pY: " + FloatToString(position->y));
    gui->SetDebugText(kDebugLineFirst + 3, "pZ: " + FloatToString(position->z));
    gui->SetDebugText(kDebugLineFirst + 4, "rY: " + FloatToString(model->GetRotationY()));
}

void CDoz2::Adjust(uint32_t key, float d) {
    CModelReference* model = m_pSelected != nullptr ? m_pSelected->GetModel() : nullptr;
    if (model == nullptr) {
        return;
    }
    const HeldKey& held = kHeldKeys[key];
    const float step = held.rate * d;
    // Read before the switch; only the position cases reach SetPosition, while scale and rotation
    // return early.
    RwV3d position = *model->GetPosition();
    switch (held.field) {
    case Field::kScale: {
        const RwV3d* scale = model->GetScale();
        model->SetScale(scale->x + step, scale->y + step, scale->z + step);
        return;
    }
    case Field::kRotationX:
        model->SetRotationX(Wrap(model->GetRotationX() + step));
        return;
    case Field::kRotationY:
        model->SetRotationY(Wrap(model->GetRotationY() + step));
        return;
    case Field::kRotationZ:
        model->SetRotationZ(Wrap(model->GetRotationZ() + step));
        return;
    case Field::kPositionX:
        position.x += step;
        break;
    case Field::kPositionY: {
        position.y += step;
        // A level whose sky box could not be made has no floor to keep above.
        const CSkyBox* sky = m_pLevel->GetSkyBox();
        if (sky != nullptr && position.y < sky->GetFloorHeight()) {
            // Holding 'c' stops at the sky box's floor height instead of passing below it.
            position.y = sky->GetFloorHeight();
        }
        break;
    }
    case Field::kPositionZ:
        position.z += step;
        break;
    }
    model->SetPosition(&position);
}

int32_t CDoz2::GetModelNumberFromPath(const char* path) {
    if (path == nullptr) {
        return -1;
    }
    // Only a backslash separates folders; a path without one is read from its first character.
    const char* slash = std::strrchr(path, '\\');
    const char* name = slash != nullptr ? slash + 1 : path;
    // Up to three characters, read as a decimal number with an optional sign.
    char digits[4] = {0};
    // strncpy stops at the name's end and digits[3] stays zero, so the copy is always terminated.
    std::strncpy(digits, name, 3);
    const char* p = digits;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return -1;
    }
    int32_t number = 0;
    // Digits end at the first non-digit: "012_tree" gives 12, "7ab" gives 7, and "abc" has already
    // given -1.
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + (*p - '0');
    }
    if (negative || number > 255) {
        return -1;  // a byte would wrap it onto another model: "300" would be 44
    }
    return number;
}

// The folder name may sit anywhere in the path and must match in case.
bool CDoz2::IsPlaceablePath(const char* path) { return path != nullptr && std::strstr(path, kPlaceableFolder) != nullptr; }

bool CDoz2::IsBackgroundPath(const char* path) {
    return path != nullptr && std::strstr(path, kBackgroundFolder) != nullptr;
}
