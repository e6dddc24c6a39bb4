// A charge of TNT Redovu Rev sets on the grid point in front of him. It builds (2 s), lights a
// 3 s fuse shown as a HUD countdown, then explodes: it cuts a fixed pattern of 24 cells out of the
// terrain through the level's dig manager, the level's blast catches every character near it, the
// explosion grows and vanishes, and the charge takes itself out of play (the level deletes it).
// Its life runs on a state machine: Build, FuseGoing, Exploding. A mine cuts the same blast.
#pragma once

#include "game/abilities/CAbility.h"
#include "game/abilities/CEdgeObject.h"

#include <cstdint>

class CGridArea;
class CGridManager;
class CGridPoint;
class CTNTExplosion;
class CTimer;
template <class T>
class CStateMachine;

class CTNT : public CEdgeObject, public CAbility {
public:
    // Model slots.
    enum : int32_t { kSlotBuild = 0, kSlotBurning = 1, kSlotGhost = 2, kSlotCount = 3 };
    enum : int32_t { kSoundPlace = 0, kSoundFuse = 1, kSoundExplosion = 2 };

    CTNT();
    ~CTNT() override;
    // The explosion, the fuse (and its HUD icon) and the state machine, then both bases.
    bool Release() override;
    // Edge type 6, ability type 6. A real charge gets its fuse (HUD icon 1), its explosion and a
    // state machine started in Build; a ghost gets nothing of these.
    bool Initialise(int32_t bPreview) override;
    void Render() override;  // the explosion's particles
    void Update(float dt) override;
    void UpdateState(float dt) override;  // the current state's Execute; never for a ghost
    bool LoadModelReferences() override;
    bool InitialiseSounds() override;

    static CTNT* Place(int32_t bPreview);
    static CTNT* Build() { return Place(0); }
    static CTNT* ShowPreview() { return Place(1); }
    // A real charge joins the point and starts its fuse (3 s; it counts only once built).
    bool PutOnPoint(CGridPoint* point, bool preview);

    // --- what the states do
    // The burning charge replaces the build model and the fuse may count.
    void StartFuse();
    // Cuts the blast, starts the explosion at the point and lets the level's blast catch the
    // characters near it.
    void Explode();
    // The fuse's icon leaves the HUD, the charge leaves its point, releases itself and waits in
    // the level's removal queue. Nothing may touch the charge's parts afterwards.
    void Expire();
    bool IsExpired() const { return m_iExpired != 0; }

    CTimer* GetFuse() const { return m_pFuse; }
    CTNTExplosion* GetExplosion() const { return m_pExplosion; }
    CStateMachine<CTNT>* GetStateMachine() const { return m_pStateMachine; }

    // --- the blast pattern
    // Cuts the blast pattern around the point: the cell holding the point (taken at depth lane 3)
    // is (x, y); the pattern reaches three cells up, two down and six across, widening toward the
    // side away from the point. A point on a left corner of its cell mirrors the pattern. Cells
    // outside the grid or without diggable terrain are left alone, and so is the centre cell when
    // the point lies on the bottom line of the grid.
    static void MarkBlastArea(const CGridPoint* point);
    // Cuts one cell of the pattern: CutCell of the cell at (column, row) of the level's grid.
    static void ExplodeCell(int32_t column, int32_t row, int32_t shape);
    // The level's dig manager cuts the cell as a TNT cut; nothing without a cell.
    static void CutCell(CGridArea* area, int32_t shape);
    // The left-right mirror of a terrain shape: 0<->1, 2<->3 ... 10<->11, 12 stays; -1 for 13 and
    // anything that is no shape.
    static int32_t MirrorShape(int32_t shape);

private:
    CTimer*              m_pFuse;
    int32_t              m_iExpired;
    CTNTExplosion*       m_pExplosion;
    CStateMachine<CTNT>* m_pStateMachine;
};
