/*
 * Holds a decoration's model index, scale, rotation and position, and the one model reference that
 * shows them in the world. ReadRecord fills the stored fields, CreateModel builds the reference
 * from them and adds it to the world, and WriteRecord reads back the model's current values, so
 * changes made to the model are what gets saved. DeleteModel takes the reference out of the world
 * before deleting it, and both the destructor and ReleaseDecoration go through it.
 */
#include "game/level/CDecoration.h"

#include "game/common/BinaryFile.h"
#include "present/CModelReference.h"

// Unit scale, no rotation and the origin until a record or the editor sets them.
CDecoration::CDecoration()
    : m_pModel(nullptr), m_uModelIndex(0), m_scale{1.0f, 1.0f, 1.0f}, m_rotation{0.0f, 0.0f, 0.0f},
      m_position{0.0f, 0.0f, 0.0f} {}

CDecoration::~CDecoration() { DeleteModel(); }

// The model's own position, not m_position, so it follows the model's moves; null before
// CreateModel.
RwV3d* CDecoration::GetPosition() const { return m_pModel != nullptr ? m_pModel->GetPosition() : nullptr; }

void CDecoration::Hide() {
    if (m_pModel != nullptr) {
        m_pModel->RemoveFromWorld();
    }
}

void CDecoration::Show() {
    if (m_pModel != nullptr) {
        m_pModel->AddToWorld();
    }
}

bool CDecoration::ReadRecord(RtFile* stream, uint8_t* recordIndex) {
    uint8_t index = 0;
    // Read into locals first, so a short read leaves the stored fields and recordIndex untouched.
    float fields[9] = {};
    if (!ReadU8(stream, &index)) {
        return false;
    }
    for (float& field : fields) {
        if (!Read32LE(stream, &field)) {
            return false;
        }
    }
    *recordIndex = index;
    // Scale, rotation and position, three floats each: 1 + 9 × 4 = 37 bytes a record.
    m_scale = {fields[0], fields[1], fields[2]};
    m_rotation = {fields[3], fields[4], fields[5]};
    m_position = {fields[6], fields[7], fields[8]};
    return true;
}

bool CDecoration::WriteRecord(RtFile* stream) const {
    RwV3d scale = m_scale;
    RwV3d rotation = m_rotation;
    RwV3d position = m_position;
    if (m_pModel != nullptr) {
        const CModelReference* model = m_pModel;
        // With a model its live values win over the fields read at load, so moves, turns and
        // scaling made on it are saved.
        scale = *model->GetScale();
        rotation = {model->GetRotationX(), model->GetRotationY(), model->GetRotationZ()};
        position = *model->GetPosition();
    }
    const float fields[9] = {scale.x,    scale.y,    scale.z,    rotation.x, rotation.y,
                             rotation.z, position.x, position.y, position.z};
    if (!WriteU8(stream, m_uModelIndex)) {
        return false;
    }
    for (float field : fields) {
        if (!Write32LE(stream, field)) {
            return false;
        }
    }
    return true;
}

bool CDecoration::CreateModel(CModel* model) {
    // Any earlier reference goes first, so calling this twice never leaves two models in the
    // world.
    DeleteModel();
    if (model == nullptr) {
        return false;
    }
    m_pModel = new CModelReference();
    if (!m_pModel->Initialise(model)) {
        // A reference that fails to initialise is deleted at once, leaving m_pModel null.
        DeleteModel();
        return false;
    }
    m_pModel->AddToWorld();
    m_pModel->AddPosition(&m_position);
    m_pModel->SetRotationX(m_rotation.x);
    m_pModel->SetRotationY(m_rotation.y);
    m_pModel->SetRotationZ(m_rotation.z);
    m_pModel->SetScale(m_scale.x, m_scale.y, m_scale.z);
    return true;
}

void CDecoration::DeleteModel() {
    if (m_pModel != nullptr) {
        m_pModel->RemoveFromWorld();
        delete m_pModel;
        m_pModel = nullptr;
    }
}

void CDecoration::ReleaseDecoration() {
    DeleteModel();
    // Unlike the destructor, also resets the index, so the object writes index 0 until
    // SetModelIndex runs again.
    m_uModelIndex = 0;
}
