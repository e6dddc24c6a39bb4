// One world instance of a model (or of a front geometry), owned by the gameplay object that
// creates it: its own clones of the model's clumps under one root frame, a transform kept as
// scale, rotations about y, x and z and a position, and the model's bone hierarchy bound to the
// clones. The model stays the manager's and must outlive the reference.
#pragma once
#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include <cstdint>

class CClump;
class CGeometry;
class CModel;
struct RpHAnimHierarchy;
struct RpMaterial;

class CModelReference {
public:
    CModelReference();
    virtual ~CModelReference();
    virtual void Release();
    virtual bool Initialise(CGeometry* geometry);  // one clone of the geometry, no hierarchy
    virtual bool Initialise(CModel* model);        // clones of every clump, with the hierarchy
    virtual void Render() {}
    virtual void Update(float dt) { (void)dt; }

    bool InitialiseCelShading();  // on every clone; false at the first that fails
    void AddToWorld();             // harmless when already in the world
    void RemoveFromWorld();        // harmless when not in it
    bool IsInWorld() const { return m_bInWorld; }

    // Setters store the value and rebuild the root frame unless hold is set.
    void SetPosition(const RwV3d* position);
    void AddPosition(const RwV3d* offset);
    void SetScale(float x, float y, float z);
    void SetRotationX(float degrees);  // absolute
    void SetRotationY(float degrees);
    void SetRotationZ(float degrees);
    void AddRotationX(float degrees);
    void AddRotationY(float degrees);
    void SetHold(bool hold) { m_bHold = hold; }
    // Scale, then rotations about y, x and z, then the position: the root frame's new matrix.
    void UpdateFrame();

    RwV3d* GetPosition() { return &m_position; }
    const RwV3d* GetPosition() const { return &m_position; }
    const RwV3d* GetScale() const { return &m_scale; }
    float GetRotationX() const { return m_fRotationX; }
    float GetRotationY() const { return m_fRotationY; }
    float GetRotationZ() const { return m_fRotationZ; }
    bool IsTransformDirty() const { return m_bTransformDirty; }
    RwFrame* GetRootFrame() const { return m_pRootFrame; }
    RwMatrix* GetMatrix() const { return m_pMatrix; }

    void SetAlpha(uint8_t alpha);  // every material of every clone
    uint8_t GetAlpha() const { return m_uAlpha; }
    RpMaterial* GetMaterial(uint32_t clump, uint32_t atomic, int32_t material) const;

    CModel* GetModel() const { return m_pModel; }
    CGeometry* GetGeometry() const { return m_pGeometry; }
    RpHAnimHierarchy* GetHierarchy() const { return m_pHierarchy; }
    bool IsCelShaded() const { return m_bCelShaded; }
    bool HoldsClump(const CClump* clump) const;  // one of its clones
    uint32_t GetNumClumps() const { return m_uNumClumps; }
    CClump* GetClump(uint32_t i) const;  // null past the end

    // Set by a clone's clump callback when the world's pass over the clumps in the camera
    // frustum reaches it; the owner passes it to its animation manager's Advance and clears it.
    uint32_t m_uPendingUpdate;

protected:
    // The root frame and `count` clones from the model (or the geometry).
    bool CreateClumps(CModel* model, CGeometry* geometry, const char* rootFailure, const char* clumpFailure);
    bool CreateAnimationHierarchy();
    void TransformChanged();

    CModel*           m_pModel;
    CGeometry*        m_pGeometry;
    RwMatrix*         m_pMatrix;
    RwFrame*          m_pRootFrame;
    RpHAnimHierarchy* m_pHierarchy;
    CClump**          m_ppClumps;
    uint32_t          m_uNumClumps;
    float             m_fRotationY;
    float             m_fRotationX;
    float             m_fRotationZ;
    RwV3d             m_scale;
    RwV3d             m_position;
    bool              m_bTransformDirty;
    bool              m_bHold;
    bool              m_bInWorld;
    bool              m_bCelShaded;
    uint8_t           m_uAlpha;
};
