// One world instance of a model (or of a single geometry), owned by the gameplay object that
// creates it. Position, scale and rotations are kept as fields: gameplay and the level editor
// read them back.
#pragma once

#include "app/standin/EngineStandIns.h"

#include <cstdint>

class CClump;
class CGeometry;
class CModel;

class CModelReference {
public:
    CModelReference();
    virtual ~CModelReference();
    virtual bool Initialise(CModel* model);        // builds its clumps from the model
    virtual bool Initialise(CGeometry* geometry);  // one clump of that geometry
    virtual void Update(float dt);

    bool InitialiseCelShading();  // on every clump of the instance
    void AddToWorld();             // harmless when already in the world
    void RemoveFromWorld();        // harmless when not in it
    bool IsInWorld() const { return m_bInWorld; }

    void SetPosition(const RwV3d* position);
    void AddPosition(const RwV3d* offset);
    RwV3d* GetPosition() { return &m_position; }  // writable: the translation
    const RwV3d* GetPosition() const { return &m_position; }

    void SetScale(float x, float y, float z);
    const RwV3d* GetScale() const { return &m_scale; }
    void SetRotationX(float degrees);  // absolute
    void SetRotationY(float degrees);
    void SetRotationZ(float degrees);
    void AddRotationX(float degrees);
    void AddRotationY(float degrees);
    float GetRotationX() const { return m_fRotationX; }
    float GetRotationY() const { return m_fRotationY; }
    float GetRotationZ() const { return m_fRotationZ; }

    void SetAlpha(uint8_t alpha);  // every material of the instance
    uint8_t GetAlpha() const { return m_uAlpha; }

    CModel* GetModel() const { return m_pModel; }
    CGeometry* GetGeometry() const { return m_pGeometry; }
    bool IsCelShaded() const { return m_bCelShaded; }
    bool HoldsClump(const CClump* clump) const;  // one of its clones
    uint32_t GetNumClumps() const;
    CClump* GetClump(uint32_t i) const;  // null past the end

    // Set when the instance's animation is due; the owner passes it to its animation manager's
    // Advance and then clears it.
    uint32_t m_uPendingUpdate;

private:
    // The root frame's matrix from scale, rotations about y, x and z, and position, in that order.
    void UpdateFrame();
    void CreateClumps(CModel* model);
    void DestroyClumps();

    CModel*    m_pModel;
    CGeometry* m_pGeometry;
    RwV3d      m_position;
    RwV3d      m_scale;
    float      m_fRotationY;
    float      m_fRotationX;
    float      m_fRotationZ;
    uint8_t    m_uAlpha;
    bool       m_bInWorld;
    bool       m_bCelShaded;
    RwFrame*   m_pRootFrame;  // with the clone of a model that has a body
    CClump*    m_pClump;
};
