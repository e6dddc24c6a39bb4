// A gate for the farmer's tests: an edge object of the gate's type whose leaves open and close
// at once when toggled, counting the toggles. Leaf A is the front leaf.
#pragma once

#include "game/CGate.h"

class TestGate : public CGate {
public:
    TestGate() { m_iEdgeType = kEdgeTypeGate; }
    int32_t ToggleLeafA() override {
        frontToggles += 1;
        frontOpen = !frontOpen;
        return frontOpen ? 1 : 0;
    }
    int32_t ToggleLeafB() override {
        backToggles += 1;
        backOpen = !backOpen;
        return backOpen ? 1 : 0;
    }

    bool frontOpen = false;
    bool backOpen = false;
    int frontToggles = 0;
    int backToggles = 0;
};
