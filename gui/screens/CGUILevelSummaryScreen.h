// GUI screen: the end of every level. It states the result, counts the level's statistics up one
// after the other on twelve stat icons, records the result in the current profile and offers the
// way on: next after a win, restart or quit after a loss. Redovu Rev stands beside it.
//
// Counting phases: the sheep (icons 0-4); then, after a win, wool (7), cash (8), drinks (9), the
// cash less 5 dollars a drink (8 again, counted down), and the totals (10, 11). Counting waits
// while the curtain moves; a press hurries the count-ups.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <cstdint>

class CAnimationHierarchicalManager;
class CGUIButton;
class CGUIFont;
class CGUIStatIcon;
class CLevel;
class CModelReference;

class CGUILevelSummaryScreen : public CGUIFrameRoot, public CSingleton<CGUILevelSummaryScreen> {
public:
    CGUILevelSummaryScreen();
    ~CGUILevelSummaryScreen() override;
    bool Initialise();
    bool Release() override;
    // Starts over for the finished level: its counts are taken now.
    void SetLevelResult(CLevel* level);
    void Update(float dt) override;
    void PressSelected() override;  // hurries the counting, then presses the selected button
    void OnShow() override;
    void OnHide() override;

    static const int kIcons = 12;
    enum Icon {
        kRequired, kSaved, kBlackRequired, kBlackSaved, kDied, kTime, kBest, kWool, kCash, kDrinks, kTotalWool,
        kTotalCash
    };

    uint32_t GetResult() const { return m_uResult; }
    bool IsWon() const { return m_bWon; }
    bool IsFinished() const { return m_bFinished; }
    int32_t GetPhase() const { return m_iPhase; }
    int32_t GetShownValue(int i) const { return i >= 0 && i < kIcons ? m_iShown[i] : 0; }
    int32_t GetTargetValue(int i) const { return i >= 0 && i < kIcons ? m_iTarget[i] : 0; }
    CGUIStatIcon* GetStatIcon(int i) const { return i >= 0 && i < kIcons ? m_pIcons[i] : nullptr; }
    CGUIFont* GetResultText() const { return m_pResultText; }
    CGUIButton* GetNextButton() const { return m_pNextButton; }
    CGUIButton* GetRestartButton() const { return m_pRestartButton; }
    CGUIButton* GetQuitButton() const { return m_pQuitButton; }
    CModelReference* GetModel() const { return m_pModel; }

private:
    void BuildScreen();
    void CreateDazedeDezModel();
    void PlaceModel();
    void RemoveButtons();
    void FillStatistics(CLevel* level);
    bool CountStep(float dt);  // true when the phase is done
    void NextPhase();
    void StartPhase(int32_t phase);
    void BuildButtons();
    void SaveResults();
    void ShowResultText();
    void ShowValue(int i);
    bool IsCurtainMoving() const;

    CModelReference*               m_pModel;
    CAnimationHierarchicalManager* m_pAnimation;
    CGUIFont*                      m_pResultText;  // a child
    CGUIStatIcon*                  m_pIcons[kIcons];
    int32_t                        m_iShown[kIcons];
    int32_t                        m_iTarget[kIcons];
    int32_t                        m_iPhase;
    int32_t                        m_iPhaseStart;  // the shown value when the phase began
    float                          m_fStepTimer;
    bool                           m_bCashSettled;
    bool                           m_bFinished;
    bool                           m_bWon;
    uint32_t                       m_uResult;
    bool                           m_bButtonsBuilt;
    CGUIButton*                    m_pRestartButton;  // children while shown
    CGUIButton*                    m_pNextButton;
    CGUIButton*                    m_pQuitButton;
    bool                           m_bHurry;
    // What the profile is given when counting ends, taken from the level when it finished.
    uint32_t                       m_uLevelIndex;
    float                          m_fTimeTaken;
    uint32_t                       m_uDrinks;
};
