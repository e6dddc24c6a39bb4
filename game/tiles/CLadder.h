// A ladder that Redovu Rev climbs (tile code 243, and 173 beside its terrain).
#pragma once

#include "game/tiles/CTileObject.h"

class CLadder : public CTileObject {
public:
    CLadder();
    ~CLadder() override;
    virtual bool Initialise();  // model id 243; not diggable
};
