// The base of every placeable ability (fence, gate, hay stack, sheep launcher, steps, TNT): the
// level's ability manager keys and updates them by their id.
#pragma once

#include <cstdint>

class CAbility {
public:
    CAbility();
    virtual ~CAbility();
    uint32_t GetEntityId() const { return m_uId; }
    virtual void Render();
    virtual void UpdateState(float dt);
    virtual void UpdateAnimations(float dt);
    virtual void Update(float dt);

private:
    uint32_t m_uId;
    static uint32_t s_uIdCounter;
};
