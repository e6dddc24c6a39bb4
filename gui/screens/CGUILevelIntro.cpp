#include "gui/screens/CGUILevelIntro.h"

#include "game/common/CTimer.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "gui/CHUD.h"
#include "gui/CHUDAbilityIcon.h"
#include "gui/GuiCallbacks.h"
#include "gui/StringConversion.h"
#include "gui/screens/ScreenParts.h"

namespace {

const float kLabelX = 10.0f;
const float kValueX = 330.0f;  // value texts flow from here to the right edge
const float kNumberY = 130.0f;
const float kMissionY = 194.0f;
const float kRequirementY = 418.0f;
const float kTimeLimitY = 514.0f;
const float kAbilitiesY = 578.0f;
// Icon i is centred at 512 + this + 64 i: x 224 + 64 i.
const float kFirstIconOffset = -288.0f;
const float kIconStep = 64.0f;
// The counts are written from each icon's centre over its light disc, where the tool belt's white
// would not read: here they are dark, and the pictures stay the belt's own, with no ground of
// their own for a count (the belt writes its counts under the icons).
const float kCountRed = 32.0f / 255.0f;
const float kCountGreen = 20.0f / 255.0f;
const float kCountBlue = 10.0f / 255.0f;

}  // namespace

CGUILevelIntro::CGUILevelIntro()
    : m_pLevelNumber(nullptr), m_pLevelName(nullptr), m_pDescription(nullptr), m_pRequirement(nullptr),
      m_pTimeLimit(nullptr), m_pAbilityIcons{}, m_pPlay(nullptr) {}

CGUILevelIntro::~CGUILevelIntro() { CGUILevelIntro::Release(); }

bool CGUILevelIntro::Initialise() {
    SetTitle(CreateGUISprite("title_introduction", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    m_pPlay = CreateRightButton("play", GoToLevelActive, 1, "CGUILevelIntro::Initialise()", nullptr);
    AddComponent(m_pPlay);

    auto text = [this](const char* value, float x, float y) {
        CGUIFont* line = CreateGUIFont(kGUIFontName, value, x, y);
        AddComponent(line);
        return line;
    };
    m_pLevelNumber = text("-", kLabelX, kNumberY);
    m_pLevelName = text("-", kValueX, kNumberY);
    text("THE MISSION:", kLabelX, kMissionY);
    m_pDescription = text("-", kValueX, kMissionY);
    text("REQUIREMENTS:", kLabelX, kRequirementY);
    m_pRequirement = text("-", kValueX, kRequirementY);
    text("TIME LIMIT:", kLabelX, kTimeLimitY);
    m_pTimeLimit = text("-", kValueX, kTimeLimitY);
    text("ABILITIES AVALIABLE:", kLabelX, kAbilitiesY);

    for (uint32_t i = 0; i < kNumAbilities; ++i) {
        CHUDAbilityIcon* icon = new CHUDAbilityIcon();
        icon->Initialise(CAbilityToolBelt::GetIconName(i), kFirstIconOffset + kIconStep * static_cast<float>(i), 1);
        if (icon->GetText() != nullptr) {
            icon->GetText()->SetColour(kCountRed, kCountGreen, kCountBlue);
        }
        icon->AttachToFrame(this);
        m_pAbilityIcons[i] = icon;
    }
    return true;
}

bool CGUILevelIntro::Release() {
    // The icons' sprites and texts are children: the frame deletes those.
    for (CHUDAbilityIcon*& icon : m_pAbilityIcons) {
        delete icon;
        icon = nullptr;
    }
    m_pLevelNumber = m_pLevelName = m_pDescription = m_pRequirement = m_pTimeLimit = nullptr;
    m_pPlay = nullptr;
    return CGUIFrameRoot::Release();
}

void CGUILevelIntro::SetLevelInfo(CLevel* level) {
    if (level == nullptr || m_pLevelNumber == nullptr) {
        return;
    }
    m_pLevelNumber->SetText("LEVEL #" + UIntToString(level->GetLevelIndex() + 1) + ": ");
    m_pLevelName->SetText(level->GetName());
    m_pDescription->SetText(level->GetDescription());
    m_pRequirement->SetText("Get " + UIntToString(level->GetRequiredPercent()) +
                            "% of the sheep to the shearing shed.");
    std::string timeLimit;
    FormatTimeWords(level->GetMinutes(), level->GetSeconds(), &timeLimit);
    m_pTimeLimit->SetText(timeLimit);
    // An ability the level does not give keeps its picture and shows "0".
    const CAbilityToolBelt* belt = level->GetHUD() != nullptr ? level->GetHUD()->GetToolBelt() : nullptr;
    for (uint32_t i = 0; i < kNumAbilities; ++i) {
        if (m_pAbilityIcons[i] != nullptr) {
            m_pAbilityIcons[i]->SetCount(belt != nullptr ? belt->GetAbilityCount(i) : 0);
        }
    }
}
