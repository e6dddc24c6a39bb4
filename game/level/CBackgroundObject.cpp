/*
 * Creates a background decoration from its stored record or, for the editor, in front of the level
 * camera, and gives it the background model of its index.
 */
#include "game/level/CBackgroundObject.h"

#include "app/CWoolrun.h"
#include "present/CLevelCamera.h"
#include "present/CModelManager.h"

namespace {

// A decoration dropped into the editor appears this far in front of the level camera.
const float kDropDistance = 50.0f;

}  // namespace

CBackgroundObject::CBackgroundObject() : m_uRecordIndex(0) {}

CBackgroundObject::~CBackgroundObject() { Release(); }

void CBackgroundObject::Release() { ReleaseDecoration(); }

bool CBackgroundObject::Create(uint8_t index, RtFile* stream) {
    CWoolrun* application = CWoolrun::GetInstance();
    if (stream != nullptr) {
        // The record's own index replaces the argument, so index is ignored when reading.
        if (!ReadRecord(stream, &m_uRecordIndex)) {
            return false;
        }
        index = m_uRecordIndex;
    } else {
        // Without a level camera the new decoration stays at the origin.
        m_position = {0.0f, 0.0f, 0.0f};
        if (CLevelCamera* camera = application->GetLevelCamera()) {
            const RwV3d* at = camera->GetAt();
            const RwV3d* from = camera->GetPosition();
            // Steps 50 units along the camera's at vector: from (0, 10, 0) looking along (0, 0, 1)
            // it lands at (0, 10, 50).
            m_position = {from->x + kDropDistance * at->x, from->y + kDropDistance * at->y,
                          from->z + kDropDistance * at->z};
        }
        m_rotation = {0.0f, 0.0f, 0.0f};
        m_scale = {1.0f, 1.0f, 1.0f};
    }
    // Set before the model is made, so the index WriteRecord saves matches the model shown.
    SetModelIndex(index);
    CModelManager* models = application->GetModelManager();
    // No model manager fails with no model made; CreateModel also fails on a null model from the
    // manager.
    return models != nullptr && CreateModel(models->GetBackgroundDecorationModel(index));
}
