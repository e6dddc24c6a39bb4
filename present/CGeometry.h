// A small generated clump: the flat front face of a terrain shape, black for the cursor's
// highlights or in the water tile's material for the water fronts. The model manager keeps them;
// model references instance clones of them.
#pragma once
#include <cstdint>
#include "engine/world/RpClump.h"
#include "engine/world/RpMaterial.h"

class CGeometry {
public:
    static bool PluginAttach();  // before the engine is opened

    CGeometry();
    virtual ~CGeometry();
    virtual void Release();
    virtual bool Initialise();
    // The shape's outline at depth lane 0, 1 unit nearer the camera, in a black material.
    virtual bool CreateGeometryFront(int32_t shape);
    // The shape's upper surface as a flat quad across the cell's depth, from lane 0 (1 unit
    // nearer) to lane 7 (1 unit farther), 1 unit above it, in the same black material.
    virtual bool CreateGeometryFrontKind1(int32_t shape);
    // The same outline at lane 0 in the given material (its reference is taken).
    virtual bool CreateGeometryFrontKind2(int32_t shape, RpMaterial* material);

    // n vertices in strip order: triangle i is (i, i + 1, i + 2) for even i, (i + 1, i, i + 2)
    // for odd i.
    bool CreateGeometry(int32_t count, const RwV3d* vertices, RpMaterial* material, const RwV3d& normal);
    RpClump* GetClumpClone() const;  // the caller owns it
    RpClump* GetRwClump() const { return m_pClump; }
    RpAtomic* GetRwAtomic() const { return m_pAtomic; }

private:
    bool CreateFront(int32_t shape, float zOffset, RpMaterial* material);
    // RpMaterialCreate with the fronts' black colour and surface; null on failure.
    static RpMaterial* CreateBlackMaterial();

    RwFrame*  m_pClumpFrame;
    RpClump*  m_pClump;
    RwFrame*  m_pAtomicFrame;
    RpAtomic* m_pAtomic;
};
