// A gate Redovu Rev builds on the grid point in front of him: two leaves, one on each side of the
// point in depth, opened and closed on their own. Leaf A (side 0) is the front leaf and guards the
// lane at depth 0 and above; leaf B (side 1) guards the negative lane. A leaf blocks the sheep and
// enemies of its lane only while it is closed (not while the gate builds or the leaf swings);
// Redovu Rev never walks through a gate.
#pragma once

#include "game/abilities/CAbility.h"
#include "game/abilities/CEdgeObject.h"

class CGateChild;

class CGate : public CEdgeObject, public CAbility {
public:
    // Model slots: the build model, each side's open and closed leaf, the ghost.
    enum : int32_t {
        kSlotBuild = 0,
        kSlotOpenB = 1,
        kSlotClosedB = 2,
        kSlotOpenA = 3,
        kSlotClosedA = 4,
        kSlotGhost = 5,
        kSlotCount = 6,
    };

    CGate();
    ~CGate() override;
    bool Release() override;  // the leaves, then both bases
    // Edge type 5, ability type 2. A real gate gets both leaves, waiting in Build.
    bool Initialise(int32_t bPreview) override;
    void Render() override;
    // When the build clip has played, the build model goes and both leaves close (B, then A).
    void Update(float dt) override;
    void UpdateState(float dt) override;  // the leaves, A then B; never for a ghost
    bool LoadModelReferences() override;
    bool InitialiseSounds() override;

    static CGate* Place(int32_t bPreview);
    static CGate* Build() { return Place(0); }
    static CGate* ShowPreview() { return Place(1); }
    bool PutOnPoint(CGridPoint* point, bool preview);

    // Each plays the open-close sound, opens a leaf that is not open and answers 1, or closes it
    // and answers 0. A leaf that is swinging only plays the sound.
    int32_t ToggleLeafA();
    int32_t ToggleLeafB();
    bool IsLeafAOpen() const;
    bool IsLeafAClosed() const;
    bool IsLeafBOpen() const;
    bool IsLeafBClosed() const;
    CGateChild* GetLeafA() const { return m_pLeafA; }
    CGateChild* GetLeafB() const { return m_pLeafB; }

    // The model slot of a leaf: side 1 open 1, closed 2; side 0 open 3, closed 4.
    static int32_t GetLeafSlot(int32_t side, bool open);

private:
    int32_t Toggle(CGateChild* leaf);

    CGateChild* m_pLeafB;
    CGateChild* m_pLeafA;
};
