// GUI screen: the briefing before a level starts. The level's number and name, its mission, the
// share of the sheep it requires, its time limit and the nine abilities with their counts, and a
// play button that starts the level.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <cstdint>

class CGUIButton;
class CGUIFont;
class CHUDAbilityIcon;
class CLevel;

class CGUILevelIntro : public CGUIFrameRoot, public CSingleton<CGUILevelIntro> {
public:
    static constexpr uint32_t kNumAbilities = 9;

    CGUILevelIntro();
    ~CGUILevelIntro() override;
    bool Initialise();
    bool Release() override;  // the nine icons, then the frame
    // The texts and the ability counts of the loaded level (nothing without one).
    void SetLevelInfo(CLevel* level);

    CGUIFont* GetLevelNumberText() const { return m_pLevelNumber; }
    CGUIFont* GetLevelNameText() const { return m_pLevelName; }
    CGUIFont* GetDescriptionText() const { return m_pDescription; }
    CGUIFont* GetRequirementText() const { return m_pRequirement; }
    CGUIFont* GetTimeLimitText() const { return m_pTimeLimit; }
    CHUDAbilityIcon* GetAbilityIcon(uint32_t i) const { return i < kNumAbilities ? m_pAbilityIcons[i] : nullptr; }
    CGUIButton* GetPlayButton() const { return m_pPlay; }

private:
    CGUIFont*        m_pLevelNumber;  // the five value texts are children
    CGUIFont*        m_pLevelName;
    CGUIFont*        m_pDescription;
    CGUIFont*        m_pRequirement;
    CGUIFont*        m_pTimeLimit;
    CHUDAbilityIcon* m_pAbilityIcons[kNumAbilities];  // owned; their sprites and texts are children
    CGUIButton*      m_pPlay;                         // a child
};
