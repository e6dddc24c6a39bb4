// The goal, the shearing shed (tile code 249). Beside its model it holds three terrain pieces,
// never shown, that sheep and enemies walk on: a full block in its own cell and a ramp rising
// toward it in each neighbouring cell. The pieces stand in private cells the goal owns;
// characters reach them through the goal markers in the neighbouring cells
// (CGridArea::GetTileObject).
#pragma once

#include "game/tiles/CTileObject.h"

class CGridArea;
class CGridManager;
class CTerrain;

class CGoal : public CTileObject {
public:
    CGoal();
    ~CGoal() override;
    bool Release() override;    // deletes the private cells with their pieces
    virtual bool Initialise();  // model id 249; not diggable; its sounds
    void Update(float dt) override;
    bool InitialiseSounds() override;

    // Pieces for the goal's cell and its left and right neighbours on the grid; the goal must
    // have a playing cell on each side.
    bool CreatePieces(CGridManager* grid);
    CTerrain* GetLeftPiece() const { return m_pLeftPiece; }
    CTerrain* GetRightPiece() const { return m_pRightPiece; }
    CTerrain* GetMiddlePiece() const { return m_pMiddlePiece; }

    void Close();  // plays the closing animation over one second
    bool IsClosed() const { return m_uClosed != 0; }
    bool IsClosing() const { return m_uClosing != 0; }

private:
    CTerrain* CreatePiece(CGridManager* grid, int32_t x, int32_t y, int32_t code, CGridArea** cell);
    void DeletePieces();

    CTerrain*  m_pLeftPiece;
    CTerrain*  m_pRightPiece;
    CTerrain*  m_pMiddlePiece;
    CGridArea* m_pLeftCell;
    CGridArea* m_pRightCell;
    CGridArea* m_pMiddleCell;
    uint32_t   m_uClosed;
    uint32_t   m_uClosing;
};
