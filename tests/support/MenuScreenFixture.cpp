/*
 * Supports tests of the menu screens: it registers the image readers, calls RestartWithout with an
 * empty list, saves numbered level files and profiles, and reads files back from the test folder.
 * AskScreenTextures walks every screen singleton and the GUI manager's own sprites, collecting
 * each texture name a sprite asks for and, when `missing` is given, the names that got no texture.
 * Some walks change state to reach sprites that appear only later: the level list is scrolled,
 * loading hints are swapped and put back, the loading screen's next button is shown, and every
 * limited HUD ability is used up.
 */
#include "tests/support/MenuScreenFixture.h"

#include "engine/core/RtBMP.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "game/common/BinaryFile.h"
#include "game/input/CWNProfile.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIManager.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUD.h"
#include "gui/CHUDAbilityIcon.h"
#include "gui/CHUDStatusIcon.h"
#include "gui/CGUISprite.h"
#include "gui/screens/CGUICongrats.h"
#include "gui/screens/CGUIControllerHelp.h"
#include "gui/screens/CGUICredits.h"
#include "gui/screens/CGUIIntro.h"
#include "gui/screens/CGUILevelIntro.h"
#include "gui/screens/CGUILevelLoading.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUILevelSummaryScreen.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUIPaused.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/CGUITitleScreen.h"
#include "tests/support/GuiProbe.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

void MenuScreenTest::SetUp() {
    GuiTest::SetUp();
    ASSERT_TRUE(RwImageRegisterImageFormat("bmp", RtBMPImageRead, nullptr));
    ASSERT_TRUE(RwImageRegisterImageFormat("png", RtPNGImageRead, nullptr));
    ASSERT_TRUE(RestartWithout({}));
}

void MenuScreenTest::TearDown() {
    // Clears any replace hook a test set on binary files, so it doesn't outlive the test.
    BinaryFileSetReplaceCall(nullptr);
    GuiTest::TearDown();
}

std::string MenuScreenTest::State() const {
    return m_pApplication->GetStateMachine()->GetCurrentState()->name;
}

void MenuScreenTest::Enter(CState<CWoolrun>* state) { m_pApplication->GetStateMachine()->ChangeState(state); }

void MenuScreenTest::SaveLevels(int count, uint32_t firstTheme) {
    // Levels after the first cycle through these four: level 2 gets city, 3 mountain, 4 bush, and
    // 5 farm again.
    static const levelwriter::Theme kThemes[] = {levelwriter::kThemeFarm, levelwriter::kThemeCity,
                                                 levelwriter::kThemeMountain, levelwriter::kThemeBush};
    for (int i = 1; i <= count; ++i) {
        // The same two-row map is parsed afresh for each level, so no field set below carries
        // over.
        levelwriter::LevelDescription level = ParseText("legend: # = 12\nmap:\nS\n#\n").level;
        level.name = "Level " + std::to_string(i);
        level.text = "Hint " + std::to_string(i);  // the first text, which the loading screen shows
        level.theme = i == 1 ? static_cast<uint8_t>(firstTheme) : static_cast<uint8_t>(kThemes[(i - 1) % 4]);
        char name[32];
        std::snprintf(name, sizeof(name), "level%02d.wnl", i);
        SaveLevel(name, levelwriter::BuildLevelFile(level));
    }
    // The selection screen is initialised again so it sees the files just written.
    CGUILevelSelection::GetInstance()->Initialise();
}

CWNProfile* MenuScreenTest::GiveProfile(const std::string& name) {
    // Returned so the test can change the profile the application now uses.
    CWNProfile* profile = new CWNProfile();
    profile->Initialise();
    profile->SetName(name);
    m_pApplication->SetProfile(profile);
    return profile;
}

void MenuScreenTest::SaveProfileFile(const std::string& file, const std::string& name, uint32_t levels) {
    // The folder is made first; Save writes data/profiles/<name>.wnp, which is renamed below when
    // another file name is wanted.
    std::filesystem::create_directories(m_directory / "data/profiles");
    CWNProfile profile;
    profile.Initialise(levels);
    profile.SetName(name);
    ASSERT_TRUE(profile.Save());
    if (file != name + ".wnp") {
        std::filesystem::rename(m_directory / "data/profiles" / (name + ".wnp"), m_directory / "data/profiles" / file);
    }
}

std::vector<uint8_t> MenuScreenTest::FileBytes(const std::string& path) const {
    std::ifstream in(m_directory / path, std::ios::binary);
    // Reads the whole file in binary; a file that can't be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool MenuScreenTest::FileExists(const std::string& path) const { return std::filesystem::exists(m_directory / path); }

std::string DumpPart(const std::string& label, const CGUIComponent* component) {
    // A null component prints as "none"; every part ends in a newline, so parts can be joined.
    return label + " " + (component != nullptr ? DumpGuiComponent(*component) : std::string("none")) + "\n";
}

namespace {

// A sprite's texture name, and into `missing` as well when the dictionary had no such texture.
void AskSprite(const CGUISprite* sprite, std::set<std::string>& names, std::set<std::string>* missing) {
    if (sprite == nullptr) return;
    names.insert(sprite->GetTextureName());
    // Every name is collected, but only names whose sprite holds no texture go into `missing`.
    if (sprite->GetTexture() == nullptr && missing != nullptr) missing->insert(sprite->GetTextureName());
}

void AskComponent(const CGUIComponent* component, std::set<std::string>& names, std::set<std::string>* missing) {
    if (component == nullptr) return;
    // The component itself is asked when it is a sprite, then each sprite it holds.
    AskSprite(dynamic_cast<const CGUISprite*>(component), names, missing);
    for (uint32_t i = 0; i < component->GetSpriteCount(); ++i) AskSprite(component->GetSprite(i), names, missing);
}

void AskFrame(const CGUIFrameRoot* frame, std::set<std::string>& names, std::set<std::string>* missing) {
    if (frame == nullptr) return;
    AskSprite(frame->GetTitle(), names, missing);
    // Only the frame's direct children are asked, not their children.
    for (const CGUIComponent* child : frame->GetChildren()) AskComponent(child, names, missing);
}

// The level list scrolled through every level: each row's theme icon and padlock.
void AskLevelRows(std::set<std::string>& names, std::set<std::string>* missing) {
    CGUILevelSelection* levels = CGUILevelSelection::GetInstance();
    AskComponent(levels->GetNextButton(), names, missing);
    // One MoveDown per level, so the shown rows cover every level's icon and padlock over the
    // walk; null rows are skipped.
    for (uint32_t level = 0; level < levels->GetLevelCount(); ++level) {
        for (int32_t r = 0; r < CGUILevelSelection::kRows; ++r) {
            if (const CLSItem* row = levels->GetRow(r)) {
                AskSprite(row->GetIcon(), names, missing);
                AskSprite(row->GetPadlock(), names, missing);
            }
        }
        // The list is left scrolled; it is not moved back.
        levels->MoveDown();
    }
}

// The loading screen given a hint with each tag it knows and one without a tag, as choosing a
// level hands it the hint; the application's hint is put back afterwards.
void AskLoadingHints(CWoolrun* application, std::set<std::string>& names, std::set<std::string>* missing) {
    CGUILevelLoading* loading = CGUILevelLoading::GetInstance();
    const std::string kept = application->GetLevelHint();
    std::vector<std::string> hints = {"A hint without a tag"};
    // One hint per known tag plus the untagged one: with 3 tags, 4 hints are tried.
    for (size_t i = 0; i < CGUILevelLoading::kNumHintTags; ++i) {
        hints.push_back(std::string(CGUILevelLoading::kHintTags[i].tag) + " A tagged hint");
    }
    for (const std::string& hint : hints) {
        application->SetLevelHint(hint);
        loading->SetHintText();
        AskSprite(loading->GetHintIcon(), names, missing);
    }
    // The kept hint is restored and applied, so the screen doesn't keep the last tagged icon.
    application->SetLevelHint(kept);
    loading->SetHintText();
    // The title shown while loading and the next button made once the level has loaded.
    AskSprite(loading->GetLoadingTitle(), names, missing);
    const bool shown = loading->IsNextButtonShown();
    loading->ShowNextButton();
    AskComponent(loading->GetNextButton(), names, missing);
    // Hidden again only when it wasn't shown before, leaving the button's state as it was found.
    if (!shown) loading->OnHide();
}

// The level's HUD: the belt's icons, the status icons and the countdowns; then every ability
// used up, so each icon shows its empty picture.
void AskHud(CHUD* hud, std::set<std::string>& names, std::set<std::string>* missing) {
    if (hud == nullptr) return;
    AskFrame(hud, names, missing);
    for (const CHUDStatusIcon* status :
         {hud->GetBlackSheepStatusIcon(), hud->GetWhiteSheepStatusIcon(), hud->GetGoalStatusIcon()}) {
        if (status != nullptr) AskSprite(status->GetSprite(), names, missing);
    }
    for (const CGUIStatIcon* countdown : hud->GetTimerIcons()) AskSprite(countdown->GetIcon(), names, missing);
    CAbilityToolBelt* belt = hud->GetToolBelt();
    if (belt == nullptr) return;
    for (uint32_t i = 0; i < CAbilityToolBelt::kNumAbilities; ++i) {
        const CHUDAbilityIcon* icon = belt->GetIcon(i);
        if (icon == nullptr) continue;
        AskSprite(icon->GetSprite(), names, missing);
        while (belt->GetAbilityCount(i) > 0 && !belt->IsUnlimited(i)) belt->UseAbility(i);
        // Asked again once the count is zero, to collect the empty picture's texture.
        AskSprite(icon->GetSprite(), names, missing);
    }
}

}  // namespace

std::set<std::string> AskScreenTextures(std::set<std::string>* missing) {
    std::set<std::string> names;
    CWoolrun* application = CWoolrun::GetInstance();
    CGUIPaused::GetInstance()->Initialise();  // built on the first pause
    const CGUIFrameRoot* screens[] = {
        CGUITitleScreen::GetInstance(),    CGUIProfile::GetInstance(),        CGUILevelSelection::GetInstance(),
        CGUILevelSummaryScreen::GetInstance(), CGUIOptions::GetInstance(),    CGUIPaused::GetInstance(),
        CGUIIntro::GetInstance(),          CGUICongrats::GetInstance(),       CGUICredits::GetInstance(),
        CGUIControllerHelp::GetInstance(), CGUILevelLoading::GetInstance(),   CGUILevelIntro::GetInstance()};
    // Covers each screen's title and direct children; the steps below reach sprites these calls
    // don't.
    for (const CGUIFrameRoot* screen : screens) AskFrame(screen, names, missing);
    const CGUIProfile* profiles = CGUIProfile::GetInstance();
    AskSprite(profiles->GetArrowUp(), names, missing);
    AskSprite(profiles->GetArrowDown(), names, missing);
    for (uint32_t i = 0; i < CGUILevelIntro::kNumAbilities; ++i) {
        if (const CHUDAbilityIcon* icon = CGUILevelIntro::GetInstance()->GetAbilityIcon(i)) {
            AskSprite(icon->GetSprite(), names, missing);
        }
    }
    AskLevelRows(names, missing);
    AskLoadingHints(application, names, missing);
    const CGUIManager* gui = application->GetGUIManager();
    for (const CGUISprite* own : {gui->GetCurtain(), gui->GetHalfCurtain(), gui->GetSharedBackground()}) {
        AskSprite(own, names, missing);
    }
    // Without a loaded level there is no HUD, and AskHud returns at once.
    AskHud(application->GetLevel() != nullptr ? application->GetLevel()->GetHUD() : nullptr, names, missing);
    // A set, so a texture asked for by many sprites appears once.
    return names;
}

}  // namespace testsupport
