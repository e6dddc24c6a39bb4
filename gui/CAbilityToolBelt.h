// The HUD's tool belt: how many of each ability Redovu Rev has left, and which one is selected.
// Indices: 0 fence, 1 TNT, 2 hay stack, 3 dig vertical, 4 dig diagonal, 5 dig horizontal,
// 6 steps, 7 sheep launcher, 8 gate.
#pragma once

#include <cstdint>

class CAbilityToolBelt {
public:
    static const uint32_t kNumAbilities = 9;
    static const uint8_t kUnlimited = 255;

    CAbilityToolBelt();
    virtual ~CAbilityToolBelt();

    uint8_t GetAbilityCount(uint32_t index) const;  // 0 for an index past the belt
    void SetAbilityCount(uint32_t index, uint8_t count);
    void UseAbility(uint32_t index);  // one fewer, unless unlimited or none left
    // Cyclic, skipping abilities with none left; the selection stays when every count is 0.
    void SelectNext();
    void SelectPrevious();
    uint32_t GetSelected() const { return m_uSelected; }

private:
    void Select(int32_t step);

    uint8_t  m_counts[kNumAbilities];
    uint32_t m_uSelected;
};
