// Digging: the cuts that Redovu Rev's digs, TNT and mines make through the terrain, run over time.
// Owned by the level. A cut replaces a cell's terrain with what remains of it and keeps the removed
// piece as a record that shrinks away (2 s; a TNT piece starts 1.75 s in, so it goes after
// 0.25 s). Once every running piece has gone, the characters are put back on the ground, all at
// once.
#pragma once

#include "engine/core/RwCamera.h"

#include <cstdint>
#include <vector>

class CGridArea;
class CLevel;
class CTerrain;

class CDigManager {
public:
    // One removed piece.
    struct Record {
        CTerrain* piece;  // owned
        RwV3d     position;  // the cell's reference position
        float     time;
        int32_t   horizontal;  // cut while Redovu Rev dug sideways: shrinks sideways
        int32_t   facingLeft;  // Redovu Rev faced left when it was cut
        int32_t   done;
    };

    explicit CDigManager(CLevel* level);
    virtual ~CDigManager();
    virtual bool Release();  // every piece and record
    virtual bool Initialise();
    virtual void Render();  // the pieces
    virtual void Update(float dt);

    // Cuts cutShape (12: the whole cell) out of the cell's terrain; nothing unless the cell holds
    // diggable terrain. fromTNT makes the removed piece vanish after a quarter second.
    void CutArea(CGridArea* area, int32_t cutShape, int32_t fromTNT);
    // Leaves newShape (-1: nothing) of the terrain in its cell and keeps the rest as a shrinking
    // piece. False when the piece can't be made: the old terrain is then deleted, no record kept.
    // Records are never lost: the table grows past its usual 50.
    bool Dig(CTerrain* terrain, int32_t newShape, int32_t fromTNT);

    uint32_t GetNumRecords() const { return static_cast<uint32_t>(m_records.size()); }
    const Record* GetRecord(uint32_t i) const { return i < m_records.size() ? &m_records[i] : nullptr; }

private:
    void DeleteRecords();

    std::vector<Record> m_records;
    CLevel*             m_pLevel;
};

// The cut of a cell on the level's manager: CutArea(area, shape, fromTNT); nothing without one.
void DigCell(CGridArea* area, int32_t shape, int32_t fromTNT = 0);

// Redovu Rev's three digs. A preview highlights on the level's cursor the cells the dig would cut
// (once: while highlights show, another preview answers 0); a real dig hides the highlights and
// cuts. Each answers 1 when it ran, 0 when it did nothing.
int32_t DigVertical(int32_t bPreview);
int32_t DigHorizontal(int32_t bPreview);
int32_t DigDiagonal(int32_t bPreview);
inline int32_t DigVerticalDo() { return DigVertical(0); }
inline int32_t DigVerticalPreview() { return DigVertical(1); }
inline int32_t DigHorizontalDo() { return DigHorizontal(0); }
inline int32_t DigHorizontalPreview() { return DigHorizontal(1); }
inline int32_t DigDiagonalDo() { return DigDiagonal(0); }
inline int32_t DigDiagonalPreview() { return DigDiagonal(1); }
