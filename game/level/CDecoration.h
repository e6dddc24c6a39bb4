// Scenery that plays no part in the game: background decorations (hills, buildings, trees behind
// the playing field) and placeable decorations. The level keeps them in two lists and reads them
// from the level's decoration file (.wnb); the level editor adjusts the background ones.
#pragma once

#include "app/standin/EngineStandIns.h"

#include <cstdint>

struct RtFile;
class CModel;
class CModelReference;

class CDecoration {
public:
    // A stored decoration: u8 model index, then scale x, y, z, rotation about x, y, z (degrees)
    // and position x, y, z, nine little-endian floats.
    static const uint32_t kRecordSize = 37;

    CDecoration();
    virtual ~CDecoration();
    virtual void Release() = 0;
    virtual void SetModelIndex(uint8_t index) { m_uModelIndex = index; }
    virtual void Render() {}

    uint8_t GetModelIndex() const { return m_uModelIndex; }
    CModelReference* GetModel() const { return m_pModel; }
    RwV3d* GetPosition() const;  // the model's position; null without a model
    const RwV3d& GetScale() const { return m_scale; }
    const RwV3d& GetRotation() const { return m_rotation; }  // degrees about x, y, z

    // Its record as the editor leaves it: the model index, then the model's current scale,
    // rotations and position (the stored fields without a model); false on a failed write.
    bool WriteRecord(RtFile* stream) const;

    void Hide();  // out of the world
    void Show();  // back in

protected:
    // One record into the fields and recordIndex; a short read fails and changes nothing.
    bool ReadRecord(RtFile* stream, uint8_t* recordIndex);
    // A model reference of the given model, added to the world, moved by the position, turned by
    // the rotation and scaled; false (and no model) when it can't be made.
    bool CreateModel(CModel* model);
    void DeleteModel();
    void ReleaseDecoration();  // the model deleted, the model index cleared

    CModelReference* m_pModel;
    uint8_t          m_uModelIndex;
    RwV3d            m_scale;
    RwV3d            m_rotation;
    RwV3d            m_position;
};
