// A terrain tile: fills its cell wholly or in part with one of fourteen shapes drawn over the
// cell's six corner points (0 top left, 1 top right, 2 middle left, 3 middle right, 4 bottom
// left, 5 bottom right; left is the side toward column x - 1).
//
// Tile codes 0-223 are terrain with shape code mod 32; remainders 14-31 have no shape and are
// refused. Code 253 (the moving platform) is shape 12. Codes below 128 are diggable. The code
// stays the model id.
//
//   0-5    hang from a solid top edge (the floor of the cell above)
//   6-11   ramps standing on the bottom edge
//   12, 13 the full cell
// Shapes 2k and 2k + 1 mirror each other. Shape -1 means no terrain.
#pragma once

#include "game/tiles/CTileObject.h"

#include <cstdint>

class CParticleReference;

class CTerrain : public CTileObject {
public:
    CTerrain();
    ~CTerrain() override;
    bool Release() override;
    virtual bool Initialise(int32_t code);  // false for codes without a shape
    void Render() override;                 // the dig dust
    void Update(float dt) override;
    // The dig dust of diggable terrain outside the demo level, at the position.
    virtual bool InitialiseParticleEmitter(const RwV3d* position);

    // Turned about Z by -90 degrees for a sideways dig with the farmer facing left (facing flag
    // clear), 90 degrees facing right, 0 otherwise.
    void StartDigEffect(bool sideways, bool farmerFacingRight);
    void StopDigEffect();  // and clears the particles
    bool IsDigEffectOn() const { return m_uEffectOn != 0; }
    CParticleReference* GetDigParticles() const { return m_pDigParticles; }

    int32_t GetShape() const { return m_iShape; }
    int32_t GetCornerCount() const;      // 0 without a shape
    int32_t GetCorner(int32_t i) const;  // -1 past the shape's corners
    float GetFill() const { return GetFillFraction(m_iShape); }

    // The shape functions on this terrain's shape.
    int32_t GetSurfaceCorner(int32_t left) const { return GetSurfaceCorner(m_iShape, left); }
    int32_t GetUndersideCorner(int32_t left) const { return GetUndersideCorner(m_iShape, left); }
    float GetSlopeAngle() const { return GetSlopeAngle(m_iShape); }
    float GetFillHeight() const { return GetFillHeight(m_iShape); }
    bool IsEvenShape() const { return IsEvenShape(m_iShape); }
    bool IsOddShape() const { return IsOddShape(m_iShape); }
    bool IsQuarterShape() const { return IsQuarterShape(m_iShape); }
    bool IsHalfShape() const { return IsHalfShape(m_iShape); }
    bool IsThreeQuarterShape() const { return IsThreeQuarterShape(m_iShape); }
    bool IsFullShape() const { return IsFullShape(m_iShape); }
    bool IsRampShape() const { return IsRampShape(m_iShape); }
    bool HasSolidTop() const { return HasSolidTop(m_iShape); }

    // --- shape functions
    static int32_t GetShapeFromCode(int32_t code);  // -1 when the code has no shape
    static int32_t GetShapeCornerCount(int32_t shape);
    static int32_t GetShapeCorner(int32_t shape, int32_t i);          // outline corner i, -1 past it
    static int32_t GetSurfaceCorner(int32_t shape, int32_t left);     // end of the upper surface
    static int32_t GetUndersideCorner(int32_t shape, int32_t left);   // end of the lower surface
    static int32_t GetComplementShape(int32_t shape);
    static bool IsEvenShape(int32_t shape);
    static bool IsOddShape(int32_t shape);
    static bool IsEmptyShape(int32_t shape);
    static bool IsQuarterShape(int32_t shape);
    static bool IsHalfShape(int32_t shape);
    static bool IsThreeQuarterShape(int32_t shape);
    static bool IsFullShape(int32_t shape);
    static bool IsRampShape(int32_t shape);
    static bool HasSolidTop(int32_t shape);
    static float GetSlopeAngle(int32_t shape);
    static float GetFillHeight(int32_t shape);
    static float GetFillFraction(int32_t shape);
    static int32_t GetDugTileCode(int32_t shape, int32_t diggable, int32_t base);  // 240: nothing left
    static int32_t CutShape(int32_t shape, int32_t cutShape);  // what remains after the cut

private:
    void DeleteDigParticles();

    int32_t             m_iShape;
    CParticleReference* m_pDigParticles;
    uint32_t            m_uEffectOn;
};

// The terrain shape a cut leaves: by fill 0.25, 0.5 or 0.75, with or without a solid top, even or
// odd. -1 for any other fill.
int32_t DigShape(int32_t solidTop, int32_t even, float fill);
