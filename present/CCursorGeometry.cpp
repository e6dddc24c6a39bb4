/*
 * Builds, shows and hides one cursor highlight. CreateCameraFaceTriStripGeometry wraps the model
 * manager's cursor front for the shape in a new model reference placed at the cell's centre. Show
 * and Hide then add the reference to the world or remove it, each acting only on a change of
 * state, and Show restarts the time that Update accumulates.
 */
#include "present/CCursorGeometry.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"

CCursorGeometry::CCursorGeometry()
    : m_pReference(nullptr), m_bCreated(false), m_bInWorld(false), m_iColumn(0), m_iRow(0), m_iShape(0),
      m_fTime(0.0f), m_bFadingIn(false) {}

CCursorGeometry::~CCursorGeometry() { CCursorGeometry::Release(); }

void CCursorGeometry::Release() {
    delete m_pReference;  // out of the world with its clone
    m_pReference = nullptr;
    m_bCreated = m_bInWorld = m_bFadingIn = false;
    m_fTime = 0.0f;
}

bool CCursorGeometry::Initialise() {
    m_bCreated = false;
    return true;
}

bool CCursorGeometry::CreateCameraFaceTriStripGeometry(const CGridArea* area, int32_t shape) {
    const char* const where = "CCursorGeometry::CreateCameraFaceTriStripGeometry()";
    CWoolrun* application = CWoolrun::PeekInstance();
    CModelManager* models = application != nullptr ? application->GetModelManager() : nullptr;
    CGeometry* front = models != nullptr ? models->GetCursorFrontGeometry(shape) : nullptr;
    // A second create, for another cell, replaces the reference, so only one is ever held.
    delete m_pReference;
    m_pReference = new CModelReference();
    // On failure the new reference is dropped, so no reference is held.
    if (area == nullptr || !m_pReference->Initialise(front)) {
        delete m_pReference;
        m_pReference = nullptr;
        return LogFailure(where, "FAILED: Could not create front geometry.");
    }
    m_iColumn = area->GetX();
    m_iRow = area->GetY();
    m_iShape = shape;
    const RwV3d centre = CGridManager::GetGridAreaCentre(m_iColumn, m_iRow);
    m_pReference->SetPosition(&centre);
    m_bCreated = true;
    return true;
}

void CCursorGeometry::Show() {
    // The guard keeps a repeated Show from adding the reference twice or restarting its time.
    if (!m_bCreated || m_bInWorld) return;
    m_pReference->AddToWorld();
    m_bInWorld = true;
    m_bFadingIn = true;
    m_fTime = 0.0f;
}

void CCursorGeometry::Hide() {
    if (!m_bCreated || !m_bInWorld) return;
    m_pReference->RemoveFromWorld();
    m_bInWorld = false;
}

void CCursorGeometry::Update(float dt) { m_fTime += dt; }
