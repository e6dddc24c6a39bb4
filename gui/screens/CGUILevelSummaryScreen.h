// GUI screen: the result of a level.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <cstdint>

class CLevel;

class CGUILevelSummaryScreen : public CGUIFrameRoot, public CSingleton<CGUILevelSummaryScreen> {
public:
    bool Initialise();
    // Takes the finished level's result and records it in the current profile, saved at once.
    void SetLevelResult(CLevel* level);
    uint32_t GetResult() const { return m_uResult; }
    void PressNext();     // after a win: the level choice
    void PressRestart();  // after a loss: the same level again
    void PressQuit();     // after a loss: the level choice
    void PressSelected() override;  // next after a win, restart after a loss
    void Back() override;           // quit

private:
    uint32_t m_uResult = 0;
};
