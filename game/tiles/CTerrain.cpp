/*
 * Handles terrain tiles. A tile code gives the model and the shape: code modulo 32 for codes below
 * 224, or shape 12 for the moving platform's code. Codes below 128 can be dug. Diggable terrain
 * outside demo levels may take a dig particle emitter, which is positioned, turned and started
 * during digging. The static helpers answer questions about shapes 0 to 13: their corner lists,
 * class, slope, fill, and the shape left after a cut.
 */
#include "game/tiles/CTerrain.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/level/CLevel.h"
#include "present/CModelManager.h"
#include "present/CParticleReference.h"

#include <string>

namespace {

const int32_t kShapeCount = 14;

// Only the first count entries are corners, and unused slots hold -1.
struct ShapeCorners {
    int32_t count;
    int32_t corners[4];
};

// The corners a terrain of each shape keeps.
const ShapeCorners kTerrainCorners[kShapeCount] = {
    {3, {0, 1, 5, -1}}, {3, {0, 1, 4, -1}}, {3, {0, 1, 3, -1}}, {3, {0, 1, 2, -1}}, {4, {0, 1, 2, 5}},
    {4, {0, 1, 3, 4}},  {3, {4, 5, 1, -1}}, {3, {4, 5, 0, -1}}, {3, {4, 5, 3, -1}}, {3, {4, 5, 2, -1}},
    {4, {4, 5, 2, 1}},  {4, {4, 5, 3, 0}},  {4, {0, 1, 4, 5}},  {4, {0, 1, 4, 5}},
};

// The outline the presentation builds each shape's front faces from: the corners of the mirror
// shape, in outline order.
const ShapeCorners kOutlineCorners[kShapeCount] = {
    {3, {0, 1, 4, -1}}, {3, {0, 1, 5, -1}}, {3, {0, 1, 2, -1}}, {3, {0, 1, 3, -1}}, {4, {3, 4, 1, 0}},
    {4, {0, 1, 2, 5}},  {3, {0, 5, 4, -1}}, {3, {1, 5, 4, -1}}, {3, {5, 4, 2, -1}}, {3, {3, 5, 4, -1}},
    {4, {0, 3, 4, 5}},  {4, {1, 5, 2, 4}},  {4, {1, 5, 0, 4}},  {4, {1, 5, 0, 4}},
};

// Corner pairs (left end, right end).
const int32_t kSurfaceCorners[kShapeCount][2] = {
    {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {4, 1}, {0, 5}, {4, 3}, {2, 5}, {2, 1}, {0, 3}, {0, 1}, {0, 1},
};
const int32_t kUndersideCorners[kShapeCount][2] = {
    {0, 5}, {4, 1}, {0, 3}, {2, 1}, {2, 5}, {4, 3}, {4, 5}, {4, 5}, {4, 5}, {4, 5}, {4, 5}, {4, 5}, {4, 5}, {4, 5},
};

bool IsShape(int32_t shape) { return shape >= 0 && shape < kShapeCount; }

bool IsInDemoLevel() {
    CLevel* level = CWoolrun::GetInstance()->GetLevel();
    return level != nullptr && level->IsDemoLevel();
}

}  // namespace

// The shape is -1 until Initialise succeeds.
CTerrain::CTerrain()
    : m_iShape(-1), m_pDigParticles(nullptr), m_uEffectOn(0) {}

CTerrain::~CTerrain() { CTerrain::Release(); }

void CTerrain::DeleteDigParticles() {
    delete m_pDigParticles;
    m_pDigParticles = nullptr;
}

bool CTerrain::Release() {
    StopDigEffect();
    m_iShape = -1;
    DeleteDigParticles();
    return CTileObject::Release();
}

// For example, code 134 gives shape 6, a ramp that cannot be dug. Code 45 gives shape 13, which
// can be dug. Code 46 gives 14, which fails.
bool CTerrain::Initialise(int32_t code) {
    if (!SetModelId(code)) {
        return LogFailureText("FAILED: CTerrain::Initialise() - Could not initialise TileObject");
    }
    const int32_t shape = GetShapeFromCode(code);
    if (shape < 0) {
        return LogFailure("CTerrain::Initialise()",
                          ("FAILED: Tile code " + std::to_string(code) + " has no terrain shape").c_str());
    }
    SetDiggable(code < 128);
    m_iShape = shape;
    return true;
}

int32_t CTerrain::GetCornerCount() const { return IsShape(m_iShape) ? kTerrainCorners[m_iShape].count : 0; }

// Returns -1 outside the kept corners or when no shape is set.
int32_t CTerrain::GetCorner(int32_t i) const {
    return i >= 0 && i < GetCornerCount() ? kTerrainCorners[m_iShape].corners[i] : -1;
}

void CTerrain::Render() {
    if (m_pDigParticles != nullptr) {
        m_pDigParticles->Render();
    }
}

void CTerrain::Update(float dt) {
    CTileObject::Update(dt);
    if (m_pDigParticles != nullptr) {
        m_pDigParticles->Update(dt);
    }
}

// A missing emitter is not an error for terrain that cannot be dug or in a demo level. The emitter
// taken from the model manager is deleted by this terrain on Release or on the next call.
bool CTerrain::InitialiseParticleEmitter(const RwV3d* position) {
    if (!IsDiggable() || IsInDemoLevel()) {
        return true;
    }
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    CParticleReference* emitter = models != nullptr ? models->GetDigParticleEmitter() : nullptr;
    if (emitter == nullptr) {
        return LogFailure("CTerrain::InitialiseParticleEmitter()", "FAILED: Dig H Particle Reference not created.");
    }
    DeleteDigParticles();
    m_pDigParticles = emitter;
    m_pDigParticles->SetPosition(position);
    return true;
}

void CTerrain::StartDigEffect(bool sideways, bool farmerFacingRight) {
    // Marked on even without an emitter.
    m_uEffectOn = 1;
    if (m_pDigParticles == nullptr) {
        return;
    }
    // The emitter is not turned for digging down, and is turned ±90 for sideways digging.
    m_pDigParticles->SetRotationZ(!sideways ? 0.0f : farmerFacingRight ? 90.0f : -90.0f);
    m_pDigParticles->StartEmitting();
}

void CTerrain::StopDigEffect() {
    m_uEffectOn = 0;
    if (m_pDigParticles != nullptr) {
        m_pDigParticles->StopEmitting();
    }
}

int32_t CTerrain::GetShapeFromCode(int32_t code) {
    // Checked before the range test because 253 lies above it.
    if (code == kModelIdMovingPlatform) {
        return 12;
    }
    if (code < 0 || code >= 224) {
        return -1;
    }
    // Remainders 14 to 31 have no shape. For example, code 100 gives shape 4.
    const int32_t shape = code % 32;
    return IsShape(shape) ? shape : -1;
}

int32_t CTerrain::GetShapeCornerCount(int32_t shape) { return IsShape(shape) ? kOutlineCorners[shape].count : 0; }

int32_t CTerrain::GetShapeCorner(int32_t shape, int32_t i) {
    if (!IsShape(shape) || i < 0 || i >= kOutlineCorners[shape].count) {
        return -1;
    }
    return kOutlineCorners[shape].corners[i];
}

int32_t CTerrain::GetSurfaceCorner(int32_t shape, int32_t left) {
    // A nonzero left takes the pair's first corner, and zero takes the second.
    return IsShape(shape) ? kSurfaceCorners[shape][left != 0 ? 0 : 1] : -1;
}

int32_t CTerrain::GetUndersideCorner(int32_t shape, int32_t left) {
    return IsShape(shape) ? kUndersideCorners[shape][left != 0 ? 0 : 1] : -1;
}

int32_t CTerrain::GetComplementShape(int32_t shape) {
    // The pairs are 0↔7, 1↔6, 2↔11, 3↔10, 4↔9 and 5↔8. -1 gives 12 and 12 gives -1. Shape 13 and
    // any other value come back unchanged.
    static const int32_t kComplement[kShapeCount - 1] = {7, 6, 11, 10, 9, 8, 1, 0, 5, 4, 3, 2, -1};
    if (shape == -1) {
        return 12;
    }
    return shape >= 0 && shape <= 12 ? kComplement[shape] : shape;
}

bool CTerrain::IsEvenShape(int32_t shape) { return shape >= 0 && shape <= 10 && shape % 2 == 0; }
bool CTerrain::IsOddShape(int32_t shape) { return shape >= 1 && shape <= 11 && shape % 2 == 1; }
bool CTerrain::IsEmptyShape(int32_t shape) { return shape == -1; }
bool CTerrain::IsQuarterShape(int32_t shape) { return shape == 2 || shape == 3 || shape == 8 || shape == 9; }
bool CTerrain::IsHalfShape(int32_t shape) { return shape == 0 || shape == 1 || shape == 6 || shape == 7; }
bool CTerrain::IsThreeQuarterShape(int32_t shape) { return shape == 4 || shape == 5 || shape == 10 || shape == 11; }
bool CTerrain::IsFullShape(int32_t shape) { return shape == 12 || shape == 13; }
bool CTerrain::IsRampShape(int32_t shape) { return shape >= 6 && shape <= 11; }
bool CTerrain::HasSolidTop(int32_t shape) { return (shape >= 0 && shape <= 5) || IsFullShape(shape); }

float CTerrain::GetSlopeAngle(int32_t shape) {
    float angle = 0.0f;
    if (shape == 6 || shape == 7) {
        angle = 45.0f;
    } else if (shape >= 8 && shape <= 11) {
        angle = 22.5f;
    }
    // Even shapes slope negatively. For example, 8 gives -22.5, 7 gives 45, and shapes that are
    // not ramps give 0.
    return IsEvenShape(shape) ? -angle : angle;
}

float CTerrain::GetFillHeight(int32_t shape) {
    if (shape == 8 || shape == 9) {
        return 10.0f;
    }
    if (shape == 6 || shape == 7) {
        return 20.0f;
    }
    if (shape == 10 || shape == 11) {
        return 30.0f;
    }
    // Solid-top, full and empty shapes all give 40.
    return 40.0f;
}

float CTerrain::GetFillFraction(int32_t shape) {
    if (IsQuarterShape(shape)) {
        return 0.25f;
    }
    if (IsHalfShape(shape)) {
        return 0.5f;
    }
    if (IsThreeQuarterShape(shape)) {
        return 0.75f;
    }
    return IsFullShape(shape) ? 1.0f : 0.0f;
}

int32_t CTerrain::GetDugTileCode(int32_t shape, int32_t diggable, int32_t base) {
    if (!IsShape(shape)) {
        // Anything that is not a shape, including -1, gives 240.
        return 240;
    }
    // Matches Initialise's rule that codes of 128 and up cannot be dug. For example, base 0, shape
    // 6, not diggable gives 134.
    return diggable != 0 ? base + shape : base + shape + 128;
}

// For example, full shape 12 cut by 7 keeps 0 (the complement of 7). A quarter shape survives only
// the empty cut. A three-quarter shape cut by a quarter is rebuilt at 0.75 fill: 10 cut by 3 gives
// 10.
int32_t CTerrain::CutShape(int32_t shape, int32_t cutShape) {
    const int32_t rest = GetComplementShape(cutShape);
    if (shape == rest) {
        return shape;
    }
    if (IsFullShape(shape)) {
        return rest;
    }
    if (IsQuarterShape(shape)) {
        return cutShape == -1 ? shape : -1;
    }
    if (IsHalfShape(shape)) {
        return IsHalfShape(cutShape) || IsThreeQuarterShape(cutShape) || IsFullShape(cutShape) ? -1 : shape;
    }
    if (IsThreeQuarterShape(shape)) {
        if (IsThreeQuarterShape(cutShape) || IsFullShape(cutShape)) {
            return -1;
        }
        if (IsQuarterShape(cutShape)) {
            return DigShape(HasSolidTop(shape), IsEvenShape(shape), 0.75f);
        }
    }
    return shape;
}

int32_t DigShape(int32_t solidTop, int32_t even, float fill) {
    // Rows by fill; columns (solid top, even), (solid top, odd), (ramp, even), (ramp, odd).
    static const int32_t kShapes[3][4] = {{2, 3, 8, 9}, {0, 1, 6, 7}, {4, 5, 10, 11}};
    int32_t row = -1;
    // Exact comparisons, so any fill other than these three gives -1.
    if (fill == 0.25f) {
        row = 0;
    } else if (fill == 0.5f) {
        row = 1;
    } else if (fill == 0.75f) {
        row = 2;
    }
    if (row < 0) {
        return -1;
    }
    // For example, (0, 0, 0.5) takes row 1, column 3, giving 7.
    return kShapes[row][(solidTop != 0 ? 0 : 2) + (even != 0 ? 0 : 1)];
}
