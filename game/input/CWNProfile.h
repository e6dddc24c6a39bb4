// A player profile: the levels unlocked and best times of one player.
#pragma once

class CWNProfile {
public:
    CWNProfile();
    virtual ~CWNProfile();
};
