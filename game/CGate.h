// A gate on a grid point: two leaves, one on each side of the point in depth, each opened and
// closed on its own. Leaf A is the front leaf (the side of depth 0 and above), leaf B the back
// leaf. Characters other than Redovu Rev pass a gate where the leaf on their side is open.
#pragma once

#include "game/CAbility.h"
#include "game/CEdgeObject.h"

class CGate : public CEdgeObject, public CAbility {
public:
    CGate();
    ~CGate() override;
    bool Release() override;
    bool Initialise(int32_t bPreview) override;  // edge type 5, ability type 2, both leaves closed
    void Render() override;
    void Update(float dt) override;

    // Each opens a leaf that is not open and answers 1, or closes it and answers 0.
    virtual int32_t ToggleLeafA();
    virtual int32_t ToggleLeafB();
    bool IsLeafAOpen() const;
    bool IsLeafAClosed() const;
    bool IsLeafBOpen() const;
    bool IsLeafBClosed() const;

private:
    int32_t m_iLeafAOpen;
    int32_t m_iLeafBOpen;
};
