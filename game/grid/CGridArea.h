// One cell of the grid: column x, row y, its reference position P (the middle of its top edge;
// the cell spans 40 units below it) and its six corner points, shared with its neighbours.
//
// A cell owns what stands in it, one object per slot: the tile object (terrain, moving platform,
// steps), the water, the object (goal, goal marker, mine or pen), the ladder and the ability (the
// hay stack or sheep launcher, a tile object too). Setting a slot deletes the object it held
// before; Take... hands the object over without deleting it.
#pragma once

#include "engine/core/RwCamera.h"

#include <cstdint>

class CGridManager;
class CGridPoint;
class CLadder;
class CTileObject;
class CWater;

class CGridArea {
public:
    explicit CGridArea(CGridManager* grid);
    virtual ~CGridArea();
    virtual bool Release();  // deletes the tile object, water, ladder, ability and object
    virtual void Set(int32_t x, int32_t y, const RwV3d* position);
    // Takes the six corner points from the grid's lattice and places each at its corner offset.
    virtual bool Initialise();
    virtual void Render();
    // Deletes a mine marked for removal, then updates the object. Moving platforms are updated by
    // the grid.
    virtual void Update(float dt);

    int32_t GetX() const { return m_iX; }
    int32_t GetY() const { return m_iY; }
    const RwV3d* GetPosition() const { return &m_position; }
    CGridManager* GetGrid() const { return m_pGrid; }

    // Corner offsets from P: 0 (+20, 0), 1 (-20, 0), 2 (+20, -20), 3 (-20, -20), 4 (+20, -40),
    // 5 (-20, -40); any other index gives the centre (0, -20).
    static RwV3d GetCornerPosition(int32_t corner, const RwV3d* position);
    CGridPoint* GetCorner(int32_t corner) const;  // null before Initialise or past 0-5
    int32_t GetCornerIndex(const CGridPoint* point) const;  // -1 when the point is no corner of this cell

    CTileObject* GetTileObject() const { return m_pTileObject; }
    // The tile object; failing that, for character kinds 2-5 (sheep and enemies), the goal's piece
    // that a goal or goal marker in the object slot stands for.
    CTileObject* GetTileObject(int32_t kind) const;
    CWater* GetWater() const { return m_pWater; }
    CTileObject* GetObject() const { return m_pObject; }
    CLadder* GetLadder() const { return m_pLadder; }
    CTileObject* GetAbility() const { return m_pAbility; }

    // Each takes ownership, sets the object's cell to this one and deletes a different object
    // the slot held.
    void SetTileObject(CTileObject* object);
    void SetWater(CWater* water);
    void SetObject(CTileObject* object);
    void SetLadder(CLadder* ladder);
    void SetAbility(CTileObject* ability);
    // Each empties the slot and hands its object to the caller (a moving platform leaving, a
    // dug terrain).
    CTileObject* TakeTileObject();
    CTileObject* TakeObject();
    CTileObject* TakeAbility();

    void SetRemoveMine(bool remove) { m_uRemoveMine = remove ? 1 : 0; }
    bool IsMineToBeRemoved() const { return m_uRemoveMine != 0; }

private:
    CGridManager* m_pGrid;
    CTileObject*  m_pTileObject;
    CWater*       m_pWater;
    CTileObject*  m_pObject;
    CLadder*      m_pLadder;
    CTileObject*  m_pAbility;
    int32_t       m_iX;
    int32_t       m_iY;
    RwV3d         m_position;
    CGridPoint*   m_apCorners[6];
    uint32_t      m_uRemoveMine;
};
