/*
 * Queues on a GameScript the player's walks through the whole game, for the script to play later
 * when it runs: ReadFirstSolution parses the first level and its recorded solution, AddWholeGame
 * adds every step from the intro through profile creation, level selection, loading, a won level
 * and the saved profile to Escape (with detours through menus, pause and congratulations when
 * asked), and AddLostRun adds a run whose time runs out. The helpers read the live screens'
 * singletons (level selection rows, summary, intro small print, the current level's farmer) inside
 * Check and Do steps. Values one step measures and a later step needs are held in shared_ptrs
 * captured by both lambdas, since the steps run after these functions return. AddWholeGame needs
 * the solution ReadFirstSolution filled, and only when that returned true.
 */
#include "tests/e2e/WholeGame.h"

#include <plat/Test.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/CWoolrun.h"
#include "game/characters/CDazedeDez.h"
#include "game/common/CTimer.h"
#include "game/input/CWNProfile.h"
#include "game/level/CLevel.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "gui/screens/CGUIIntro.h"
#include "gui/screens/CGUILevelLoading.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUILevelSummaryScreen.h"
#include "tools/levelwriter/LevelText.h"
#include "tools/levelwriter/Solution.h"
#include "tests/support/ArgbPng.h"

namespace e2e {

namespace {

// Short names for the keyboard usages the script presses; in these walks Enter confirms the
// highlighted item on each screen.
constexpr uint32_t kUp = plat::kUsageUp;
constexpr uint32_t kDown = plat::kUsageDown;
constexpr uint32_t kEnter = plat::kUsageReturn;

// Reads the whole file as bytes; the open is not checked, so a missing file gives an empty string
// and the parse that follows reports the error.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The texts of level selection's rows, one line each: the row's text and its best time.
std::string RowTexts() {
    // Rows for which GetRow returns null are skipped, so the dump lists only filled rows, each
    // prefixed by its index.
    std::string texts;
    for (int32_t row = 0; row < CGUILevelSelection::kRows; ++row) {
        if (const CLSItem* item = CGUILevelSelection::GetInstance()->GetRow(row)) {
            texts += "row " + std::to_string(row) + ": " + item->GetText() + " | " + item->GetBestTimeText() + "\n";
        }
    }
    return texts;
}

// Each wanted text is searched in the whole joined dump, not row by row, so it passes when any row
// holds it; the first missing text fails with the dump attached, and an empty list passes.
std::string RowsHold(const std::vector<std::string>& texts) {
    const std::string rows = RowTexts();
    for (const std::string& text : texts) {
        if (rows.find(text) == std::string::npos) return "no \"" + text + "\" in the rows:\n" + rows;
    }
    return std::string();
}

// Level selection's row `row`: "" when it lists level `index` (from 0) with a padlock as asked
// (the "icon_padlock" sprite, its texture loaded) or without one, else what it shows.
std::string RowLock(int32_t row, int32_t index, bool locked) {
    const CLSItem* item = CGUILevelSelection::GetInstance()->GetRow(row);
    // Rows number levels from 1, so index 5 must show a text starting "Level #6:"; the prefix is
    // compared, not the whole text.
    const std::string number = "Level #" + std::to_string(index + 1) + ":";
    if (item == nullptr || item->GetText().compare(0, number.size(), number) != 0) {
        return "row " + std::to_string(row) + " does not list " + number + "\n" + RowTexts();
    }
    // Unlocked asks for no padlock sprite at all; locked asks for one named "icon_padlock" whose
    // texture actually loaded, so a sprite with a missing image fails.
    const CGUISprite* padlock = item->GetPadlock();
    if (!locked) return padlock == nullptr ? std::string() : "row " + std::to_string(row) + " is padlocked";
    if (padlock == nullptr) return "row " + std::to_string(row) + " has no padlock";
    if (padlock->GetTextureName() != "icon_padlock" || padlock->GetTexture() == nullptr) {
        return "the padlock shows \"" + padlock->GetTextureName() + "\"";
    }
    return std::string();
}

// Level `index` is selected and its row has stopped gliding.
bool SelectedAtRest(int32_t index) {
    const CGUILevelSelection* levels = CGUILevelSelection::GetInstance();
    // Both conditions together keep a check from reading the selected row while it still glides
    // into place after a press.
    const CLSItem* row = levels->GetRow(CGUILevelSelection::kSelectedRow);
    return levels->GetSelected() == index && row != nullptr && !row->IsAnimating();
}

bool SummaryDone() {
    // Counting must have finished and either the next or the restart button must exist before the
    // summary is pressed or measured.
    const CGUILevelSummaryScreen* summary = CGUILevelSummaryScreen::GetInstance();
    return summary->IsFinished() && (summary->GetNextButton() != nullptr || summary->GetRestartButton() != nullptr);
}

// The x of the current level's farmer; 0 without one.
float FarmerX() {
    CWoolrun* application = CWoolrun::PeekInstance();
    // Each link may be null (no application, no level, no farmer), and any null yields 0.
    CLevel* level = application != nullptr ? application->GetLevel() : nullptr;
    const CDazedeDez* farmer = level != nullptr ? level->GetDazedeDez() : nullptr;
    return farmer != nullptr ? farmer->GetPosition()->x : 0.0f;
}

// On the profile screen: "ABC" made (down to new; a letter each enter, down for the next
// letter) and chosen (up to change, enter, enter).
void CreateAndChooseABC(GameScript& s) {
    // Down then Enter opens new-profile entry; the following presses enter the letters, moving
    // down between them, then the file is checked under data/profiles relative to the working
    // directory.
    s.Press({kDown, kEnter}).Idle(0.25f).Shot("profile-creating");
    s.Press({kEnter, kDown, kEnter, kDown, kDown, kEnter}).Idle(0.25f);
    s.Check("ABC.wnp written", [] {
        return std::filesystem::exists("data/profiles/ABC.wnp") ? std::string() : std::string("no data/profiles/ABC.wnp");
    });
    // Up then Enter starts changing profile and the second Enter picks the new one; the check
    // reads the application's current profile by name.
    s.Press({kUp, kEnter, kEnter}).Idle(0.25f);
    s.Check("ABC is the current profile", [] {
        CWoolrun* application = CWoolrun::PeekInstance();
        const CWNProfile* profile = application != nullptr ? application->GetProfile() : nullptr;
        if (profile == nullptr) return std::string("no current profile");
        return profile->GetName() == "ABC" ? std::string() : "the current profile is \"" + profile->GetName() + "\"";
    });
}


// The intro's small print against the scene behind it, in the frames the window presents: the
// scene alone (the interface hidden), the print in black and in white (where either stands out
// from the scene is a glyph pixel), and the print as the screen colours it, whose luminance must
// differ from the scene's by 48 or more on most glyph pixels. Nothing without shots.
const char* const kIntroFrames[] = {"intro-scene.png", "intro-black.png", "intro-white.png", "intro-own.png"};

// Float weights truncated to an int; pure red 0xFFFF0000 gives 0.299 × 255 = 76.245, so 76.
int Luminance(uint32_t argb) {
    return static_cast<int>(0.299f * ((argb >> 16) & 0xFF) + 0.587f * ((argb >> 8) & 0xFF) + 0.114f * (argb & 0xFF));
}

// Both small print lines, indices 0 and 1, take the colour together so the black and white frames
// cover all of the print.
void SetSmallPrintColour(float r, float g, float b) {
    for (int i = 0; i < 2; ++i) CGUIIntro::GetInstance()->GetSmallPrint(i)->SetColour(r, g, b);
}

void AddIntroSmallPrintCheck(GameScript& s, const std::filesystem::path& shots) {
    // With no folder for shots, no steps are added at all.
    if (shots.empty()) return;
    // Filled by the first step when the script runs and read by the third restore step, so both
    // lambdas hold the same shared array.
    auto own = std::make_shared<std::array<float, 3>>();
    s.Do("the small print's own colour kept; the scene alone", [own, shots] {
        std::error_code ignored;
        std::filesystem::create_directories(shots, ignored);
        const CGUIFont* line = CGUIIntro::GetInstance()->GetSmallPrint(0);
        *own = {line->GetRed(), line->GetGreen(), line->GetBlue()};
        CWoolrun::SetInterfaceHidden(true);
    });
    // after[i] runs right after frame i is captured and sets up frame i+1: show the interface with
    // the print black, then white, then its own colour again; the last does nothing, leaving the
    // print as the screen coloured it.
    const std::function<void()> after[] = {
        [] { CWoolrun::SetInterfaceHidden(false); SetSmallPrintColour(0.0f, 0.0f, 0.0f); },
        [] { SetSmallPrintColour(1.0f, 1.0f, 1.0f); },
        [own] { SetSmallPrintColour((*own)[0], (*own)[1], (*own)[2]); },
        [] {},
    };
    // Each capture waits one frame's time first so the colour change made by the previous step is
    // in the presented frame.
    for (int i = 0; i < 4; ++i) {
        const std::filesystem::path path = shots / kIntroFrames[i];
        s.Idle(1.0f / kFramesPerSecond).Do(std::string("capture ") + kIntroFrames[i], [path, next = after[i]] {
            // A failed capture is only logged; the check below then fails with "no picture" for
            // that file.
            if (!plat::CapturePresent(path.string().c_str())) std::fprintf(stderr, "[e2e] no frame for %s\n", path.c_str());
            next();
        });
    }
    // The positions of the lines are read from the intro when the check runs, after all four
    // captures.
    s.Check("the intro's small print stands out from the scene behind it", [shots] {
        testsupport::ArgbPicture frames[4];
        for (int i = 0; i < 4; ++i) {
            if (!testsupport::ReadArgbPng((shots / kIntroFrames[i]).string(), &frames[i])) {
                return std::string("no picture ") + kIntroFrames[i];
            }
        }
        size_t glyph = 0, clear = 0;
        // A pixel counts as glyph when the black or the white print moves its luminance 96 or more
        // from the scene; e.g. scene 100, black 20, white 230 is a glyph pixel, and an own-colour
        // 140 (40 away) does not stand out.
        for (int i = 0; i < 2; ++i) {
            const CGUIFont* line = CGUIIntro::GetInstance()->GetSmallPrint(i);
            const int left = static_cast<int>(line->GetX()), right = static_cast<int>(line->GetX() + line->GetTextWidth());
            const int top = static_cast<int>(line->GetY()), bottom = static_cast<int>(line->GetY() + line->GetHeight());
            for (int y = std::max(top, 0); y < std::min(bottom, frames[0].height); ++y) {
                for (int x = std::max(left, 0); x < std::min(right, frames[0].width); ++x) {
                    const int scene = Luminance(frames[0].At(x, y));
                    if (std::abs(Luminance(frames[1].At(x, y)) - scene) < 96 &&
                        std::abs(Luminance(frames[2].At(x, y)) - scene) < 96) {
                        continue;  // barely covered by a glyph
                    }
                    ++glyph;
                    clear += std::abs(Luminance(frames[3].At(x, y)) - scene) >= 48 ? 1 : 0;
                }
            }
        }
        // Fewer than 500 glyph pixels fails, so a print that draws almost nothing cannot pass by
        // default; otherwise a strict majority must stand out, e.g. 301 of 600.
        if (glyph < 500) return "only " + std::to_string(glyph) + " glyph pixels found";
        return clear * 2 > glyph ? std::string()
                                 : std::to_string(clear) + " of " + std::to_string(glyph) + " glyph pixels stand out";
    });
}

}  // namespace

bool ReadFirstSolution(levelwriter::Solution* solution, std::string* why) {
    // The level and solution are read from the source tree's assets, not from the built data.
    const std::filesystem::path levels = std::filesystem::path(WOOLRUN_SOURCE_DIR) / "assets/levels";
    levelwriter::LevelText text;
    levelwriter::TextError error;
    if (!levelwriter::ParseLevelText(ReadText(levels / "01_first_fence.txt"), text, error)) {
        *why = "01_first_fence.txt: " + error.Message();
        return false;
    }
    // The level's time limit in seconds, e.g. 2 minutes 30 seconds gives 150, against which the
    // solution is parsed.
    const float limit = static_cast<float>(text.level.minutes * 60 + text.level.seconds);
    levelwriter::SolutionError problem;
    if (!levelwriter::ParseSolution(ReadText(levels / "01_first_fence.solution"), limit, *solution, problem)) {
        *why = "01_first_fence.solution:" + std::to_string(problem.line) + ": " + problem.reason;
        return false;
    }
    return true;
}

// Only queues steps; options.frames empty skips the small print check, and options.detours adds
// the menu, pause and congratulations branches.
void AddWholeGame(GameScript& s, const levelwriter::Solution& solution, const WholeGameOptions& options) {
    // 1. The intro over the running demo level; the shipped profile shows next.
    s.WaitScreen("CGUIIntro", 10.0f).Shot("intro");
    AddIntroSmallPrintCheck(s, options.frames);
    s.Check("the intro's next button", [] {
        const CGUIButton* next = CGUIIntro::GetInstance()->GetNextButton();
        if (next == nullptr) return std::string("no next button");
        const std::string dump = GameScript::ScreenDump();
        // The intro's button must be the next button, recognised by both of its sprite names in
        // the screen dump.
        return dump.find("\"b0_next\"") != std::string::npos && dump.find("\"b1_next\"") != std::string::npos
                   ? std::string()
                   : "the button is not next\n" + dump;
    });
    s.Press(kEnter).WaitState("Woolrun: Main Menu").WaitScreen("CGUITitleScreen").Shot("title");

    if (options.detours) {
        // A profile that has beaten every level, for congratulations: the profile screen lists
        // it from its next scan on, when "ABC" has been created.
        s.Do("a profile that has beaten every level, ZZZ.wnp", [] {
            CWNProfile profile;
            profile.Initialise();
            profile.SetName("ZZZ");
            // Every level unlocked with a best time of 60 s, which makes the last level's next
            // button lead to congratulations.
            for (uint32_t level = 0; level < profile.GetLevelCount(); ++level) {
                profile.UnlockLevel(level);
                profile.SetBestTime(level, 60.0f);
            }
            if (!profile.Save()) std::fprintf(stderr, "[e2e] FAILED: ZZZ.wnp could not be saved\n");
            profile.Release();
        });
        // Credits from the title and back; options, its controls and back to the title.
        s.SelectAt(540.0f, kDown).Press(kEnter).WaitScreen("CGUICredits").Shot("credits");
        s.Press(kEnter).WaitScreen("CGUITitleScreen");
        s.SelectAt(462.0f, kUp).Press(kEnter).WaitScreen("CGUIOptions").Shot("options");
        s.SelectAt(392.0f, kDown).Press(kEnter).WaitScreen("CGUIControllerHelp").Shot("controls");
        s.Press(kEnter).WaitScreen("CGUIOptions");
        s.SelectAt(456.0f, kDown).Press(kEnter).WaitScreen("CGUITitleScreen");
        // Puts the highlight back on the title item at y 306, so the Enter at the start of step 2
        // opens the profile screen as it does without detours.
        s.SelectAt(306.0f, kUp);
    }

    // 2. Play gives the profile screen; "ABC" is created, then chosen, and next.
    s.Press(kEnter).WaitState("Woolrun: Profile").WaitScreen("CGUIProfile");
    s.ExpectTexts({"Currently Selected Profile:"});
    CreateAndChooseABC(s);
    // A freshly created profile starts with five levels unlocked and none beaten.
    s.ExpectTexts({"Unlocked: 5", "Beaten: 0", "Time Played: 0:00"}).Shot("profile-chosen");

    // 3. Level selection: the first level open, the sixth padlocked.
    s.Press(kEnter).WaitState("Woolrun: Level Selection").WaitScreen("CGUILevelSelection");
    s.Check("the first row", [] { return RowsHold({"Level #1: The Farm", "Best Time: No Time Record!"}); });
    s.Shot("level-selection");
    // Down to the sixth level, whose row (the selected one) shows the padlock, and back up.
    s.PressUntil("the sixth level selected", kDown, [] { return SelectedAtRest(5); }, 10, 0.375f);
    s.Check("the sixth level is padlocked", [] { return RowLock(CGUILevelSelection::kSelectedRow, 5, true); });
    s.PressUntil("the first level selected", kUp, [] { return SelectedAtRest(0); }, 10, 0.375f);

    // 4. Loading, with the first level's hint and its icon; the briefing; play with the HUD.
    s.Press(kEnter).WaitState("Woolrun: Level Loading").WaitScreen("CGUILevelLoading");
    s.WaitUntil("the loading screen's next button", [] {
        return GameScript::ScreenDump().find("CGUIButton") != std::string::npos;
    });
    s.ExpectTexts({"A fence turns the flock."}).Shot("loading");
    // The loading screen must strip the "[FENCE]" tag from the hint and show the "hud-fence" icon
    // with its texture loaded.
    s.Check("the hint without its tag, beside the tag's icon", [] {
        const CGUILevelLoading* loading = CGUILevelLoading::GetInstance();
        const std::string hint = loading->GetHintText();
        if (hint.find("[FENCE]") != std::string::npos) return "the tag shows: " + hint;
        const CGUISprite* icon = loading->GetHintIcon();
        const std::string name = icon != nullptr ? icon->GetTextureName() : std::string("none");
        return name == "hud-fence" && icon->GetTexture() != nullptr ? std::string() : "the icon is " + name;
    });
    s.Press(kEnter).WaitState("Woolrun: Level Intro").WaitScreen("CGUILevelIntro");
    s.ExpectTexts({"LEVEL #1: "}).Shot("briefing");
    s.Press(kEnter).WaitState("Woolrun: Level Active");

    // 5. The solution wins the level within its limit; the summary says so with the time taken.
    auto taken = std::make_shared<float>(0.0f);
    // Held keys are released after the win so none carries into later screens or into the second
    // level.
    s.Play(solution).WaitState("Woolrun: Level Summary", 120.0f).ReleaseHeld();
    s.Check("the level was won", [taken] {
        CWoolrun* application = CWoolrun::PeekInstance();
        CLevel* level = application != nullptr ? application->GetLevel() : nullptr;
        if (level == nullptr) return std::string("no level behind the summary");
        *taken = level->GetTimeTaken();
        // Only a level result of 1 counts as the win here; anything else fails with its number.
        return level->GetLevelResult() == 1 ? std::string() : "result " + std::to_string(level->GetLevelResult());
    });
    s.WaitScreen("CGUILevelSummaryScreen");
    s.WaitUntil("the summary's counting ends", SummaryDone);
    s.Shot("summary");
    s.Check("the summary shows the time taken", [taken] {
        std::string time;
        // The summary's "Time:" text is matched against the same time formatted by FormatTime.
        FormatTime(*taken, &time);
        const std::string dump = GameScript::ScreenDump();
        for (const std::string& text : {std::string("Well Done!"), "Time: " + time}) {
            if (dump.find(text) == std::string::npos) return "no \"" + text + "\"\n" + dump;
        }
        return std::string();
    });

    // 6. The profile file holds the result; next leads to level selection on the second level.
    s.Check("ABC.wnp holds the result", [taken] {
        CWNProfile profile;
        profile.Initialise();
        if (!profile.Load("ABC.wnp")) return std::string("data/profiles/ABC.wnp does not load");
        std::ostringstream why;
        // The saved best time must equal the reported time exactly; time played is compared with
        // the time truncated, e.g. 83.7 s against 83.
        if (profile.GetBestTime(0) != *taken) why << "best time " << profile.GetBestTime(0) << " for " << *taken << "; ";
        if (profile.GetBestWool(0) <= 0.0f) why << "no wool; ";
        if (profile.GetBestCash(0) <= 0.0f) why << "no cash; ";
        if (profile.GetTimePlayed() != static_cast<uint32_t>(*taken)) why << "time played " << profile.GetTimePlayed() << "; ";
        // Six unlocked: one more than the five a new profile has, opened by beating the first
        // level.
        if (profile.GetNumLevelsUnlocked() != 6) why << profile.GetNumLevelsUnlocked() << " levels unlocked; ";
        if (profile.GetNumLevelsBeaten() != 1) why << profile.GetNumLevelsBeaten() << " levels beaten; ";
        profile.Release();
        return why.str();
    });
    s.Press(kEnter).WaitState("Woolrun: Level Selection").WaitScreen("CGUILevelSelection");
    s.Check("the second level is selected", [] {
        const int32_t selected = CGUILevelSelection::GetInstance()->GetSelected();
        return selected == 1 ? std::string() : "selected " + std::to_string(selected);
    });
    s.Check("the second level's row", [] { return RowsHold({"Level #2"}); });
    s.Check("the sixth level has lost its padlock", [] {
        // The second level sits at kSelectedRow, so the sixth (index 5) is four rows below it.
        return RowLock(CGUILevelSelection::kSelectedRow + 4, 5, false);  // four rows below the second
    });

    if (options.detours) {
        // The second level in play with its HUD; pause (Enter in play), its options and back,
        // then quit to the title.
        s.Press(kEnter).WaitScreen("CGUILevelLoading");
        s.WaitUntil("the loading screen's next button", [] {
            return GameScript::ScreenDump().find("CGUIButton") != std::string::npos;
        });
        s.Press(kEnter).WaitScreen("CGUILevelIntro").Press(kEnter).WaitState("Woolrun: Level Active");
        // Set when play starts and compared after two idle seconds: with no input the farmer's x
        // must not move.
        auto start = std::make_shared<float>(0.0f);
        s.Do("where the farmer starts", [start] { *start = FarmerX(); });
        s.Idle(2.0f);
        s.Check("no key left held from the first level walks the farmer", [start] {
            const float x = FarmerX();
            return x == *start ? std::string() : "he went from x " + std::to_string(*start) + " to " + std::to_string(x);
        });
        s.Shot("level");
        s.Press(kEnter).WaitState("Woolrun: Level Paused").WaitScreen("CGUIPaused").Shot("pause");
        s.SelectAt(448.0f, kDown).Press(kEnter).WaitState("Woolrun: Options").WaitScreen("CGUIOptions");
        s.SelectAt(456.0f, kDown).Press(kEnter).WaitState("Woolrun: Level Paused").WaitScreen("CGUIPaused");
        s.SelectAt(544.0f, kDown).Press(kEnter).WaitState("Woolrun: Main Menu").WaitScreen("CGUITitleScreen");

        // Congratulations, through the profile prepared with every level beaten: chosen from
        // the title's profiles, then the last level's next button.
        s.SelectAt(384.0f, kDown).Press(kEnter).WaitScreen("CGUIProfile");
        // Up to the change item and Enter starts choosing, as in the credits test file's profile
        // step.
        s.SelectAt(448.0f, kUp).Press(kEnter);
        // The list position is bounds-checked before indexing the file names, since a negative or
        // past-end position would read outside the list.
        s.PressUntil("ZZZ in the list", kDown, [] {
            const CGUIProfile* profiles = CGUIProfile::GetInstance();
            const int32_t at = profiles->GetListPosition();
            return at >= 0 && at < static_cast<int32_t>(profiles->GetProfileFileNames().size()) &&
                   profiles->GetProfileFileNames()[at] == "ZZZ.wnp";
        });
        // After choosing ZZZ, the item at y 640 leads back to the title screen.
        s.Press(kEnter).Idle(0.25f).SelectAt(640.0f, kDown).Press(kEnter).WaitScreen("CGUITitleScreen");
        s.SelectAt(306.0f, kUp).Press(kEnter).WaitScreen("CGUILevelSelection");
        // Down is pressed until the last level (count minus one) is selected and at rest, then
        // further down until the next button shows and is highlighted.
        s.PressUntil("the last level", kDown, [] {
            return SelectedAtRest(static_cast<int32_t>(CGUILevelSelection::GetInstance()->GetLevelCount()) - 1);
        }, 40, 0.375f);
        s.PressUntil("the next button", kDown, [] {
            const CGUIButton* next = CGUILevelSelection::GetInstance()->GetNextButton();
            return CGUILevelSelection::GetInstance()->IsNextButtonShown() && next != nullptr && next->IsHighlighted();
        });
        s.Press(kEnter).WaitScreen("CGUICongrats").Shot("congrats");
        s.Press(kEnter).WaitScreen("CGUICredits").Press(kEnter).WaitScreen("CGUITitleScreen");
    }

    // 7. Escape ends the program.
    s.Press(plat::kUsageEscape);
}

// Needs no solution: the level is left without input until its time runs out, so the waits allow
// up to 200 s.
void AddLostRun(GameScript& s) {
    s.WaitScreen("CGUIIntro", 10.0f);
    s.Press(kEnter).WaitScreen("CGUITitleScreen").Press(kEnter).WaitScreen("CGUIProfile");
    CreateAndChooseABC(s);
    s.Press(kEnter).WaitScreen("CGUILevelSelection");
    s.Press(kEnter).WaitScreen("CGUILevelLoading");
    s.WaitUntil("the loading screen's next button", [] {
        return GameScript::ScreenDump().find("CGUIButton") != std::string::npos;
    });
    s.Press(kEnter).WaitScreen("CGUILevelIntro").Press(kEnter).WaitState("Woolrun: Level Active");
    // No input: the time runs out.
    s.WaitState("Woolrun: Level Summary", 200.0f).WaitScreen("CGUILevelSummaryScreen");
    s.WaitUntil("the summary's counting ends", SummaryDone);
    // The lost summary must give the time-out reason text.
    s.Check("the level was lost for want of time", [] {
        const std::string dump = GameScript::ScreenDump();
        return dump.find("ran out of time!") != std::string::npos ? std::string() : "no reason given\n" + dump;
    });
    // Restart (selected) loads the level again; in play, pause and quit lead to the title.
    s.Press(kEnter).WaitState("Woolrun: Level Loading").WaitScreen("CGUILevelLoading");
    s.WaitUntil("the loading screen's next button", [] {
        return GameScript::ScreenDump().find("CGUIButton") != std::string::npos;
    });
    s.Press(kEnter).WaitScreen("CGUILevelIntro").Press(kEnter).WaitState("Woolrun: Level Active");
    s.Press(kEnter).WaitState("Woolrun: Level Paused").WaitScreen("CGUIPaused");
    // Three downs from the pause screen's first item then Enter must reach the Main Menu, as the
    // wait that follows requires.
    s.Press({kDown, kDown, kDown, kEnter}).WaitState("Woolrun: Main Menu").WaitScreen("CGUITitleScreen");
    s.Press(plat::kUsageEscape);
}

}  // namespace e2e
