/*
 * Builds and owns the level's two sky models, a cylinder and a wedge, each fetched from the model
 * manager by index, scaled up evenly and placed at a height taken from the level's grid.
 * Initialise first releases any earlier models, works out the floor height, then makes the wedge
 * and after it the cylinder; a failure logs and returns false, leaving whatever was already made
 * for Release or the destructor to delete. Update only spins the cylinder about Y, and Hide and
 * Show take both models out of the world or put them back without deleting them.
 */
#include "game/level/CSkyBox.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"

namespace {

const float kSkyScale = 200.0f;
const uint32_t kSkyCylinderModel = 1;
const uint32_t kWedgeModel = 2;

// A sky model of the theme, scaled and placed at the floor; null when it can't be made.
CModelReference* CreateSkyModel(uint32_t index, float floorHeight) {
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    CModel* model = models != nullptr ? models->GetSkyModel(index) : nullptr;
    if (model == nullptr) {
        return nullptr;
    }
    // A reference whose Initialise fails is deleted here, so the caller gets either a placed,
    // world-added reference or null.
    CModelReference* reference = new CModelReference();
    if (!reference->Initialise(model)) {
        delete reference;
        return nullptr;
    }
    // One factor on all three axes keeps the model's proportions at 200 times its own size.
    reference->SetScale(kSkyScale, kSkyScale, kSkyScale);
    const RwV3d position = {0.0f, floorHeight, 0.0f};
    reference->SetPosition(&position);
    // Added to the world here, so a new sky box is visible without a Show call.
    reference->AddToWorld();
    return reference;
}

// Takes the owner's pointer by reference and nulls it, so a second Release, from Initialise or the
// destructor, finds null and does nothing.
void DeleteSkyModel(CModelReference*& model) {
    if (model != nullptr) {
        model->RemoveFromWorld();
        delete model;
        model = nullptr;
    }
}

}  // namespace

CSkyBox::CSkyBox() : m_pSkyCylinder(nullptr), m_pWedge(nullptr), m_fFloorHeight(0.0f) {}

CSkyBox::~CSkyBox() { Release(); }

void CSkyBox::Release() {
    DeleteSkyModel(m_pSkyCylinder);
    DeleteSkyModel(m_pWedge);
}

bool CSkyBox::Initialise() {
    // Releasing first means a repeated Initialise replaces the earlier models instead of leaking
    // them.
    Release();
    CLevel* level = CWoolrun::GetInstance()->GetLevel();
    const CGridManager* grid = level != nullptr ? level->GetGrid() : nullptr;
    if (grid == nullptr) {
        return LogFailure("CSkyBox::Initialise()", "no grid");
    }
    // The bottom edge of the grid.
    m_fFloorHeight = -(static_cast<float>(grid->GetHeight()) * 0.5f * 40.0f);
    // A grid 12 high gives -(12 × 0.5 × 40) = -240, the height both models are placed at.
    m_pWedge = CreateSkyModel(kWedgeModel, m_fFloorHeight);
    if (m_pWedge == nullptr) {
        return LogFailure("CSkyBox::Initialise()", "m_pWedge Failed");
    }
    // Made only after the wedge succeeds; if this fails the wedge stays in the world until
    // Release.
    m_pSkyCylinder = CreateSkyModel(kSkyCylinderModel, m_fFloorHeight);
    if (m_pSkyCylinder == nullptr) {
        return LogFailure("CSkyBox::Initialise()", "m_pSkyCylinder Failed");
    }
    return true;
}

void CSkyBox::Update(float dt) {
    if (m_pSkyCylinder != nullptr) {
        // dt goes straight in as the rotation step, so the turn follows elapsed time, not frame
        // count; it keeps turning while hidden.
        m_pSkyCylinder->AddRotationY(dt);
    }
}

void CSkyBox::Hide() {
    if (m_pSkyCylinder != nullptr) {
        m_pSkyCylinder->RemoveFromWorld();
    }
    if (m_pWedge != nullptr) {
        m_pWedge->RemoveFromWorld();
    }
}

void CSkyBox::Show() {
    if (m_pSkyCylinder != nullptr) {
        m_pSkyCylinder->AddToWorld();
    }
    if (m_pWedge != nullptr) {
        m_pWedge->AddToWorld();
    }
}
