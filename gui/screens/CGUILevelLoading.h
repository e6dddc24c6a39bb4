// GUI screen: shown while a level loads.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <string>

class CGUILevelLoading : public CGUIFrameRoot, public CSingleton<CGUILevelLoading> {
public:
    bool Initialise();
    void SetHintText();  // takes the application's level hint
    bool GetLoadResult() const { return m_bLoadResult; }
    void SetLoadResult(bool result) { m_bLoadResult = result; }
    void ShowNextButton();  // created once
    bool IsNextButtonShown() const { return m_bNext; }
    const std::string& GetHintText() const { return m_hint; }
    void PressSelected() override;  // next, once loaded: the level's briefing

private:
    bool m_bLoadResult = false;
    bool m_bNext = false;
    std::string m_hint;
};
