// The base of every placeable ability (fence, gate, hay stack, sheep launcher, steps, TNT): the
// level's ability manager keys and updates them by their id.
#pragma once

#include <cstdint>

enum : int32_t {
    kAbilityFence = 1,
    kAbilityGate = 2,
    kAbilitySteps = 3,
    kAbilityHayStack = 4,
    kAbilitySheepLauncher = 5,
    kAbilityTNT = 6,
};

class CAbility {
public:
    CAbility();
    virtual ~CAbility();
    uint32_t GetEntityId() const { return m_uId; }
    virtual void Render();
    virtual void UpdateState(float dt);
    virtual void UpdateAnimations(float dt);
    virtual void Update(float dt);

    // Stores the ability type. Not virtual here: the edge objects' Initialise(bPreview) has the
    // same signature and must not override it.
    bool Initialise(int32_t abilityType);
    int32_t GetAbilityType() const { return m_iAbilityType; }
    bool IsHayStack() const { return m_iAbilityType == kAbilityHayStack; }
    bool IsSheepLauncher() const { return m_iAbilityType == kAbilitySheepLauncher; }

private:
    uint32_t m_uId;
    int32_t  m_iAbilityType;
    static uint32_t s_uIdCounter;
};
