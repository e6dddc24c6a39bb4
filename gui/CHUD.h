// The in-game HUD: the tool belt, the goal status icon and the column of countdown icons (the
// level's time limit, pens, TNT fuses). The level's abilities chunk makes it.
#pragma once

#include "gui/CGUIFrameRoot.h"

#include <cstdint>
#include <deque>

struct RtFile;
class CAbilityToolBelt;
class CGUIStatIcon;

// A screen of its own: shown, it runs the level (unpaused, its music on, fast forward off);
// hidden, it stops it.
class CHUD : public CGUIFrameRoot {
public:
    CHUD();
    ~CHUD() override;
    // Reads the tool belt's nine count bytes from the stream, nothing more; false on a short read
    // (the belt then keeps no counts from the stream).
    virtual bool Initialise(RtFile* stream);
    void OnShow() override;
    void OnHide() override;

    CAbilityToolBelt* GetToolBelt() const { return m_pToolBelt; }

    // The column of countdown icons; the HUD does not own them.
    void AddTimerIconFront(CGUIStatIcon* icon);
    void AddTimerIcon(CGUIStatIcon* icon);
    void RemoveTimerIcon(CGUIStatIcon* icon);
    const std::deque<CGUIStatIcon*>& GetTimerIcons() const { return m_timerIcons; }

    void SetStatusIconFlashing(bool flashing) { m_bStatusFlashing = flashing; }
    bool IsStatusIconFlashing() const { return m_bStatusFlashing; }

private:
    CAbilityToolBelt*         m_pToolBelt;
    std::deque<CGUIStatIcon*> m_timerIcons;
    bool                      m_bStatusFlashing;
};
