// GUI screen: choosing or creating a player profile.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <cstdint>
#include <string>

class CGUIProfile : public CGUIFrameRoot, public CSingleton<CGUIProfile> {
public:
    bool Initialise();
    void SetShowBackButton(bool show) { m_bBack = show; }
    bool IsBackButtonShown() const { return m_bBack; }
    static uint32_t CountProfileFiles();  // data/profiles/*.wnp

    // Makes the profile of that file ("ABC.wnp") current; false when it does not load.
    bool Choose(const std::string& fileName);
    // A new profile of that name, saved at once and made current; false when it can't be saved.
    bool Create(const std::string& name);
    // The listed profile files, in listing order; the menu moves walk them.
    void SelectNext() override { ++m_uSelected; }
    void SelectPrevious() override { m_uSelected = m_uSelected > 0 ? m_uSelected - 1 : 0; }
    // Chooses the selected file when no profile is current; then on to the level choice.
    void PressSelected() override;
    void Back() override;  // to the state before, when the back button is shown

private:
    bool m_bBack = true;
    uint32_t m_uSelected = 0;
};
