/*
 * Runs the level loading screen. SetHintText splits the application's level hint into an icon and
 * a line by matching a leading tag from kHintTags. It then places the icon and the line together
 * near the foot of the screen. ShowNextButton later adds the next button and stops the loading
 * title from being updated and drawn. The hint icon, the loading title and the next button are
 * owned directly and updated and drawn outside the frame's children. For that reason Release
 * detaches them from the frame before deleting them. OnHide detaches the button so that the next
 * load starts without it.
 */
#include "gui/screens/CGUILevelLoading.h"

#include "app/CWoolrun.h"
#include "engine/toolkit2d/Rt2d.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "gui/GuiCallbacks.h"
#include "gui/screens/ScreenParts.h"

#include <iterator>

// Only a tag at the very start of the hint counts. Each tag ends in a bracket, so no tag is a
// prefix of another. The first and only match wins whatever the order. [DEZ] and [ENEMY] pick the
// same icon.
const CGUILevelLoading::HintTag CGUILevelLoading::kHintTags[] = {
    {"[FENCE]", "hud-fence"},
    {"[TNT]", "hud-tnt"},
    {"[HAYSTACK]", "hud-haystack"},
    {"[DIGVERTICAL]", "hud-digvertical"},
    {"[DIGDIAGONAL]", "hud-digdiagonal"},
    {"[DIGHORIZONTAL]", "hud-dighorizontal"},
    {"[STEPS]", "hud-steps"},
    {"[SHEEPLAUNCHER]", "hud-sheeplauncher"},
    {"[GATE]", "hud-gate"},
    {"[DEZ]", "icon_dez"},
    {"[WHITESHEEP]", "hud-sheepstatus"},
    {"[BLACKSHEEP]", "hud-blacksheepstatus"},
    {"[GOAL]", "hud-goalstatus"},
    {"[PEN]", "icon_pen"},
    {"[LADDER]", "icon_ladder"},
    {"[DIRT]", "icon_dirt"},
    {"[ROCK]", "icon_rock"},
    {"[MOVINGPLATFORM]", "icon_mplatform"},
    {"[ENEMY]", "icon_dez"},
    {"[MINE]", "icon_mine"},
    {"[WATER]", "icon_water"},
    {"[TIME]", "icon_time"},
    {"[BESTTIME]", "icon_besttime"},
    {"[WOOL]", "icon_wool"},
    {"[CASH]", "icon_cash"},
    {"[DRINK]", "icon_drink"},
    {"[DEAD]", "icon_dead"},
};
// Entry count, for code outside this file that walks the table.
const size_t CGUILevelLoading::kNumHintTags = std::size(CGUILevelLoading::kHintTags);

namespace {

// The line's top, near the bottom of the 768-high layout.
const float kHintY = 675.0f;
// A line wider than this is not centred: it starts at kWideHintX, its icon to the left of it.
const float kWideHint = 852.0f;
// 172 plus the 852 limit is 1024, so a line exactly at the limit ends on the right edge.
const float kWideHintX = 172.0f;
const float kHintIconScale = 0.5f;

}  // namespace

CGUILevelLoading::CGUILevelLoading()
    : m_bNextShown(false), m_bLoadResult(false), m_pHintText(nullptr), m_pHintIcon(nullptr), m_pNextButton(nullptr),
      m_pLoadingTitle(nullptr) {}

CGUILevelLoading::~CGUILevelLoading() { CGUILevelLoading::Release(); }

bool CGUILevelLoading::Initialise() {
    // Sets the 2D toolkit's device rectangle to the full screen before any sprite or text is made.
    Rt2dDeviceSetRect(0.0f, 0.0f, kScreenWidth, kScreenHeight);
    AddComponent(CreateGUISprite("bg_controller", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    // Kept out of the children so that Update and Render can stop handling it once the next button
    // shows.
    m_pLoadingTitle = CreateGUISprite("title_loading", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    m_pLoadingTitle->SetColour(kGUIGoldRed, kGUIGoldGreen, kGUIGoldBlue);
    m_pLoadingTitle->SetPosition(512.0f - m_pLoadingTitle->GetScaledWidth() / 2.0f, 0.0f);
    // A placeholder line until SetHintText supplies the real one.
    m_pHintText = CreateGUIFont(kGUIFontName, "-", 0.0f, 0.0f);
    AddComponent(m_pHintText);
    return true;
}

bool CGUILevelLoading::Release() {
    m_bNextShown = false;
    m_bLoadResult = false;
    // Neither is a child while the frame releases its children, so each is deleted once.
    RemoveComponent(m_pLoadingTitle);
    delete m_pLoadingTitle;
    m_pLoadingTitle = nullptr;
    RemoveComponent(m_pNextButton);
    delete m_pNextButton;
    m_pNextButton = nullptr;
    delete m_pHintIcon;
    m_pHintIcon = nullptr;
    m_pHintText = nullptr;  // a child: the frame deletes it
    return CGUIFrameRoot::Release();
}

// For example, "[FENCE] Build a fence  " gives icon "hud-fence" and line " Build a fence". A hint
// with no known tag keeps kUntaggedIcon and its whole text. A hint of blanks only gives an empty
// line.
void CGUILevelLoading::SplitHint(const std::string& hint, std::string* icon, std::string* line) {
    std::string text = hint;
    *icon = kUntaggedIcon;
    for (const HintTag& tag : kHintTags) {
        const std::string name = tag.tag;
        if (text.compare(0, name.size(), name) == 0) {
            *icon = tag.icon;
            text.erase(0, name.size());  // a blank after the tag stays
            break;
        }
    }
    // Only trailing blanks are cut; a blank between the tag and the text survives.
    const size_t last = text.find_last_not_of(' ');
    *line = last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

void CGUILevelLoading::SetHintText() {
    CWoolrun* application = CWoolrun::PeekInstance();
    std::string icon, line;
    // With no application the hint is empty, which gives the untagged icon and an empty line.
    SplitHint(application != nullptr ? application->GetLevelHint() : std::string(), &icon, &line);

    // Each call replaces the previous icon.
    delete m_pHintIcon;
    m_pHintIcon = CreateGUISprite(icon.c_str(), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    m_pHintIcon->SetScale(kHintIconScale, kHintIconScale);
    // The icon is still made and scaled, so it exists even before Initialise.
    if (m_pHintText == nullptr) {
        return;  // not initialised
    }
    m_pHintText->SetText(line);
    // Icon and line together are centred; a line too wide for that starts at a fixed place.
    const float width = m_pHintText->GetTextWidth();
    const float iconWidth = m_pHintIcon->GetScaledWidth();
    const float x = width > kWideHint ? kWideHintX : 512.0f - width / 2.0f + iconWidth / 2.0f;
    m_pHintText->SetPosition(x, kHintY);
    // Placed by its scaled size, so the icon's right edge meets the line's start.
    m_pHintIcon->SetPositionScaled(x - iconWidth, kHintY);
}

std::string CGUILevelLoading::GetHintText() const {
    return m_pHintText != nullptr ? m_pHintText->GetText() : std::string();
}

void CGUILevelLoading::ShowNextButton() {
    // Further calls do nothing until OnHide clears the flag.
    if (m_bNextShown) {
        return;
    }
    if (m_pNextButton == nullptr) {
        // Created on the first call only; later loads add the same button again.
        m_pNextButton = CreateRightButton("next", GoToLevelIntro, 2, "nextbuttonfailed", nullptr);
    }
    m_bNextShown = true;
    AddComponent(m_pNextButton);
}

void CGUILevelLoading::Update(float dt) {
    CGUIFrameRoot::Update(dt);
    if (m_pHintIcon != nullptr) {
        m_pHintIcon->Update(dt);
    }
    // The title is neither updated nor drawn once the next button is shown.
    if (!m_bNextShown && m_pLoadingTitle != nullptr) {
        m_pLoadingTitle->Update(dt);
    }
}

void CGUILevelLoading::Render() {
    // The hint icon and the title are drawn over the frame's children.
    CGUIFrameRoot::Render();
    if (m_pHintIcon != nullptr) {
        m_pHintIcon->Render();
    }
    if (!m_bNextShown && m_pLoadingTitle != nullptr) {
        m_pLoadingTitle->Render();
    }
}

void CGUILevelLoading::OnHide() {
    // The button is only detached, not deleted, so ShowNextButton can add it again.
    if (m_pNextButton != nullptr) {
        RemoveComponent(m_pNextButton);
    }
    m_bNextShown = false;
}
