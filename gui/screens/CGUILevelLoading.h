// GUI screen: shown while a level loads. Over the pad picture, the level's hint line with the
// icon its leading tag picks ("[FENCE]" the fence's, and so on; none: "icon_dez"), the gold loading
// title while the level loads, and a next button to the briefing once it has loaded.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <cstddef>
#include <string>

class CGUIButton;
class CGUIFont;
class CGUISprite;

class CGUILevelLoading : public CGUIFrameRoot, public CSingleton<CGUILevelLoading> {
public:
    CGUILevelLoading();
    ~CGUILevelLoading() override;
    bool Initialise();
    bool Release() override;  // the button, the icon and the title, then the frame

    // The hint line and its icon from the application's level hint (CWoolrun::GetLevelHint).
    void SetHintText();
    void SetLoadResult(bool result) { m_bLoadResult = result; }
    bool GetLoadResult() const { return m_bLoadResult; }
    // Once the level has loaded: the next button (made once, kept for every later load) joins the
    // screen; the loading title goes.
    void ShowNextButton();
    bool IsNextButtonShown() const { return m_bNextShown; }

    void Update(float dt) override;
    void Render() override;  // the frame, the hint icon, the title while loading
    void OnHide() override;  // the button leaves the screen until the next load

    // The line shown (tag removed, trailing blanks cut) and the pieces, for tests.
    std::string GetHintText() const;
    CGUIFont* GetHintLine() const { return m_pHintText; }
    CGUISprite* GetHintIcon() const { return m_pHintIcon; }
    CGUIButton* GetNextButton() const { return m_pNextButton; }
    CGUISprite* GetLoadingTitle() const { return m_pLoadingTitle; }

    // The hint tags in the order they are tried, and the icon each picks.
    struct HintTag {
        const char* tag;
        const char* icon;
    };
    static const HintTag kHintTags[];
    static const size_t kNumHintTags;
    static constexpr const char* kUntaggedIcon = "icon_dez";
    // A hint split into the icon its tag picks and the line shown after the tag.
    static void SplitHint(const std::string& hint, std::string* icon, std::string* line);

private:
    bool        m_bNextShown;
    bool        m_bLoadResult;
    CGUIFont*   m_pHintText;      // a child
    CGUISprite* m_pHintIcon;      // owned, drawn after the children
    CGUIButton* m_pNextButton;    // owned; a child only while shown
    CGUISprite* m_pLoadingTitle;  // owned, drawn while loading
};
