/*
 * Builds a placeable decoration either from its stored record in the decoration file or at a
 * default place and scale, then gives it the model of its index from the application's model
 * manager.
 */
#include "game/level/CPlaceableObject.h"

#include "app/CWoolrun.h"
#include "present/CModelManager.h"

CPlaceableObject::CPlaceableObject() : m_uRecordIndex(0) {}

CPlaceableObject::~CPlaceableObject() { Release(); }

void CPlaceableObject::Release() { ReleaseDecoration(); }

bool CPlaceableObject::Create(uint8_t index, RtFile* stream) {
    if (stream != nullptr) {
        // Stored placeables come back as they were saved, as background ones do.
        if (!ReadRecord(stream, &m_uRecordIndex)) {
            return false;
        }
        // The saved index overrides the caller's, so the model matches the record.
        index = m_uRecordIndex;
    } else {
        m_scale = {100.0f, 100.0f, 100.0f};
        m_rotation = {0.0f, 0.0f, 0.0f};
        m_position = {5.0f, 5.0f, -10.0f};
    }
    SetModelIndex(index);
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    // False when the application has no model manager.
    return models != nullptr && CreateModel(models->GetPlaceableDecorationModel(index));
}
