// GUI screen: shown while a level loads.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUILevelLoading : public CGUIFrameRoot, public CSingleton<CGUILevelLoading> {
public:
    bool Initialise() override;
    void SetHintText();  // takes the application's level hint
    bool GetLoadResult() const { return m_bLoadResult; }
    void SetLoadResult(bool result) { m_bLoadResult = result; }
    void ShowNextButton();  // created once

private:
    bool m_bLoadResult = false;
};
