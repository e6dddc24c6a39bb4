// The player's input: key and pad events become the farmer's actions and menu moves.
#pragma once

#include "game/common/IEventHandler.h"

class CPlayerInput : public IEventHandler {
public:
    CPlayerInput();
    ~CPlayerInput() override;
    void HandleEvent(const CEvent& event) override;
    virtual void Release();
    virtual bool Initialise();
    virtual void Update(float dt);
};
