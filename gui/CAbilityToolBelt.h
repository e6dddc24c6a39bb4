// The HUD's tool belt: how many of each ability Redovu Rev has left (255: unlimited), and which
// one is selected. Indices: 0 fence, 1 TNT, 2 hay stack, 3 dig vertical, 4 dig diagonal, 5 dig
// horizontal, 6 steps, 7 sheep launcher, 8 gate. The abilities take one from a count each time
// one is placed.
#pragma once

#include <cstdint>

class CAbilityToolBelt {
public:
    static constexpr uint32_t kNumAbilities = 9;
    static constexpr uint8_t kUnlimited = 255;
    static constexpr int32_t kNone = -1;  // the selection when every count is 0

    CAbilityToolBelt();
    virtual ~CAbilityToolBelt();

    uint8_t GetAbilityCount(uint32_t index) const;  // 0 for an index past the belt
    bool IsUnlimited(uint32_t index) const { return GetAbilityCount(index) == kUnlimited; }
    void SetAbilityCount(uint32_t index, uint8_t count);
    // One fewer, unless unlimited (255 never changes) or none left; the last one used moves the
    // selection on past every empty ability.
    void UseAbility(uint32_t index);
    // Cyclic, skipping abilities with none left, each step playing the scroll sound; the
    // selection becomes none when every count is 0.
    void SelectNext();
    void SelectPrevious();
    void SetSelected(int32_t index) { m_iSelected = index; }
    int32_t GetSelected() const { return m_iSelected; }
    // Redovu Rev into the build or dig state of the selected ability, only while he is idle. The
    // select sound plays even when he is busy; nothing at all when every count is 0.
    void ActivateSelected();
    // The ghost of the selected ability on the cursor: the ability's preview, or the dig's.
    void ShowSelectedAbilityDemo();

private:
    void Select(int32_t step);
    bool IsAllEmpty() const;

    uint8_t m_counts[kNumAbilities];
    int32_t m_iSelected;
};
