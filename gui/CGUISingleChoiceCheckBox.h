// An option row: a label (normal or highlighted) with an on/off tick to its right. Its four
// sprites: 0 label, 1 highlighted label, 2 tick shown when ticked, 3 tick shown when not.
#pragma once

#include "gui/CGUIComponent.h"

class CGUISingleChoiceCheckBox : public CGUIComponent {
public:
    CGUISingleChoiceCheckBox();
    ~CGUISingleChoiceCheckBox() override;

    bool Initialise(const char* label, const char* highlightedLabel, const char* tickOn, const char* tickOff,
                    float x, float y, bool ticked);
    void SetPosition(float x, float y);  // label at (x, y), tick right of it
    void Toggle();                       // only while highlighted
    bool IsTicked() const { return m_bTicked; }
    void SetTicked(bool ticked) { m_bTicked = ticked; }
    float GetTotalWidth() const { return m_fTotalWidth; }
    float GetTotalHeight() const { return m_fTotalHeight; }

    bool Release() override;
    void Render() override;

private:
    bool  m_bTicked;
    float m_fTotalWidth;
    float m_fTotalHeight;
};
