// The in-game HUD: the tool belt along the bottom, the sheep status icons at the lower right and
// the column of countdown icons at the top left (the level's time limit, pens, TNT fuses). The
// level makes one from its abilities chunk and deletes it with itself.
#pragma once

#include "gui/CGUIFrameRoot.h"

#include <cstdint>
#include <deque>

struct RtFile;
class CAbilityToolBelt;
class CGUIStatIcon;
class CHUDStatusIcon;
class CIconDisplay;

// A screen of its own: shown, it runs the level (unpaused, its music on, fast forward off);
// hidden, it stops the music and the level's sounds.
class CHUD : public CGUIFrameRoot {
public:
    CHUD();
    ~CHUD() override;
    bool Release() override;
    // The belt, the countdowns and the status icons, whose numbers follow the current level.
    void Update(float dt) override;
    void Render() override;
    void OnShow() override;
    void OnHide() override;
    // The tool belt from the nine count bytes of the stream, the status icons and the column;
    // false (logged) when the stream runs short or a part cannot be made.
    virtual bool Initialise(RtFile* stream);

    CAbilityToolBelt* GetToolBelt() const { return m_pAbilityToolbelt; }

    // The column of countdown icons; the HUD draws them but does not own them.
    void AddTimerIconFront(CGUIStatIcon* icon);
    void AddTimerIcon(CGUIStatIcon* icon);
    void RemoveTimerIcon(CGUIStatIcon* icon);
    // Every countdown out of the column, its sprite and text handed back to it: what the level
    // does first when it goes, as the pens and fuses that own them may no longer find the HUD.
    void RemoveAllTimerIcons();
    const std::deque<CGUIStatIcon*>& GetTimerIcons() const;

    // The goal icon pulses once enough sheep are saved.
    void SetStatusIconFlashing(bool flashing);
    bool IsStatusIconFlashing() const;

    CHUDStatusIcon* GetBlackSheepStatusIcon() const { return m_pBlackSheepStatusIcon; }
    CHUDStatusIcon* GetWhiteSheepStatusIcon() const { return m_pWhiteSheepStatusIcon; }
    CHUDStatusIcon* GetGoalStatusIcon() const { return m_pGoalStatusIcon; }
    CIconDisplay* GetIconDisplay() const { return m_pIconDisplay; }

private:
    void UpdateStatusTexts();

    CIconDisplay*     m_pIconDisplay;
    CHUDStatusIcon*   m_pBlackSheepStatusIcon;
    CHUDStatusIcon*   m_pWhiteSheepStatusIcon;
    CHUDStatusIcon*   m_pGoalStatusIcon;
    CAbilityToolBelt* m_pAbilityToolbelt;
};
