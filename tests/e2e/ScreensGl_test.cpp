// Every screen a player can read, drawn offscreen on the GL back end from a copy of the built data
// tree: the menus and informational screens, loading and briefing for each level of the pack, the
// summary won and lost, the pause, and the HUD of a level with every ability and every kind of
// icon, a TNT placed between two drawn frames. One case per screen; each fails when
//   - a text that holds more than blanks draws no pixels;
//   - a line of text (its measured width by the font's cell, baseline drop included, read from the
//     glyph quads the text sends) leaves the 1024 x 768 screen;
//   - a line overlaps a button, an icon, a portrait, an arrow or another text's line (backdrops and
//     curtains do not count, nor a stat icon's own picture for its text);
//   - fewer than half of a text's glyph pixels change by 48 or more in luminance when the text is
//     drawn and when it is not;
//   - a 3D figure of the screen covers less than 2 % of the picture (drawn with and without it).
// Glyph pixels are found by drawing the texts once black and once white: where the two pictures
// differ by more than half the range, a glyph covers the pixel whatever lies behind it. A failing
// screen leaves its picture in build/test-output/screens/.
#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunCongrats.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelIntro.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunProfile.h"
#include "game/abilities/CTNT.h"
#include "game/common/CClock.h"
#include "game/input/CWNProfile.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/CHUD.h"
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
#include "present/CModelReference.h"
#include "tests/gui/GuiDrawn.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/ArgbPng.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/GuiRedraw.h"
#include "tests/support/LevelFixture.h"

#include <gtest/gtest.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

const std::filesystem::path kBuiltData = std::filesystem::path(WOOLRUN_BUILD_DIR) / "data";
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr uint64_t kFrameNanoseconds = 15625000;  // 1/64 s, as the program's fixed step

// What the checks ask of the pictures.
constexpr int kGlyphCoverage = 128;      // black and white texts this far apart: a glyph pixel
constexpr int kReadableLuminance = 48;   // a glyph pixel this far from what is behind it reads
constexpr double kReadableShare = 0.5;   // of a text's glyph pixels
constexpr double kFigureShare = 0.02;    // of the screen's pixels
constexpr int kFigureChannel = 16;       // a pixel the figure changes by more than this

// A rectangle on the 1024 x 768 screen, y downward.
struct Box {
    float left, top, right, bottom;
};

bool Overlap(const Box& a, const Box& b) {
    // Glyph cells and sprites meet on whole units; a hundredth of one is still touching.
    constexpr float kTouch = 0.01f;
    return std::min(a.right, b.right) - std::max(a.left, b.left) > kTouch &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kTouch;
}

bool SameBox(const Box& a, const Box& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const Box& box) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%.1f, %.1f)-(%.1f, %.1f)", static_cast<double>(box.left),
                  static_cast<double>(box.top), static_cast<double>(box.right), static_cast<double>(box.bottom));
    return text;
}

bool Blank(const std::string& text) { return text.find_first_not_of(" \n") == std::string::npos; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Pictures behind everything: they hold no information a text could hide.
bool Backdrop(const std::string& texture) {
    return StartsWith(texture, "bg_") || texture == "i_curtain" || texture == "i_halfcurtain";
}

// The pictures of stat, status, timer and ability icons, whose texts are attached right after them.
bool IconPicture(const std::string& texture) {
    return StartsWith(texture, "icon_") || StartsWith(texture, "hud-") || StartsWith(texture, "empty-");
}

struct Text {
    std::string label;
    CGUIFont* font;
    const CGUISprite* icon;  // its own picture, when it is an icon's text
};

struct Blocker {
    std::string label;
    const CGUISprite* sprite;
    Box box;
};

struct Figure {
    std::string label;
    std::function<void(bool shown)> show;
};

// What the screen shows that the checks look at.
struct Shown {
    std::vector<Text> texts;
    std::vector<Blocker> blockers;
    std::vector<Figure> figures;

    void AddText(CGUIFont* font, const CGUISprite* icon = nullptr) {
        if (font == nullptr || font->GetAlpha() <= 0.0f || Blank(font->GetText())) return;
        std::string text = font->GetText();
        std::replace(text.begin(), text.end(), '\n', '|');
        if (text.size() > 48) text = text.substr(0, 45) + "...";
        texts.push_back({"text \"" + text + "\"", font, icon});
    }
    void AddSprite(const CGUISprite* sprite) {
        if (sprite == nullptr || !sprite->HasShape() || sprite->GetSpriteAlpha() <= 0.0f ||
            Backdrop(sprite->GetTextureName())) {
            return;
        }
        const float halfWidth = sprite->GetScaledWidth() * 0.5f;
        const float halfHeight = sprite->GetScaledHeight() * 0.5f;
        blockers.push_back({sprite->GetTextureName(), sprite,
                            {sprite->GetCentreX() - halfWidth, sprite->GetCentreY() - halfHeight,
                             sprite->GetCentreX() + halfWidth, sprite->GetCentreY() + halfHeight}});
    }
    // A text, a sprite, or a button or check box by the sprites it owns.
    void AddComponent(CGUIComponent* component) {
        if (component == nullptr) return;
        if (auto* font = dynamic_cast<CGUIFont*>(component)) return AddText(font);
        if (auto* sprite = dynamic_cast<CGUISprite*>(component)) return AddSprite(sprite);
        if (component->GetAlpha() <= 0.0f) return;
        // A button's two looks, and a check box's two labels and two ticks, lie on one place each.
        const size_t first = blockers.size();
        for (uint32_t i = 0; i < component->GetSpriteCount(); ++i) {
            AddSprite(component->GetSprite(i));
            for (size_t k = first; k + 1 < blockers.size(); ++k) {
                if (SameBox(blockers[k].box, blockers.back().box)) {
                    blockers.pop_back();
                    break;
                }
            }
        }
    }
    // Its children in order (an icon's text right after its picture belongs to it), then its title.
    void AddFrame(const CGUIFrameRoot& frame) {
        const CGUISprite* icon = nullptr;
        for (CGUIComponent* child : frame.GetChildren()) {
            auto* font = dynamic_cast<CGUIFont*>(child);
            if (font != nullptr) {
                AddText(font, icon);
            } else {
                AddComponent(child);
            }
            auto* sprite = dynamic_cast<CGUISprite*>(child);
            icon = sprite != nullptr && IconPicture(sprite->GetTextureName()) ? sprite : nullptr;
        }
        AddSprite(frame.GetTitle());
    }
    void AddModel(const std::string& label, CModelReference* model) {
        if (model == nullptr) return;
        figures.push_back({label, [model](bool shown) {
                               if (shown) {
                                   model->AddToWorld();
                               } else {
                                   model->RemoveFromWorld();
                               }
                           }});
    }
    // One figure of one or more of the manager's models, shown and hidden together.
    void AddGuiModel(const std::string& label, CGUIManager* gui, std::vector<uint32_t> models) {
        figures.push_back({label, [gui, models](bool shown) {
                               for (uint32_t i : models) {
                                   if (shown) {
                                       gui->ShowGUIModel(i);
                                   } else {
                                       gui->HideGUIModel(i);
                                   }
                               }
                           }});
    }
};

// The parts a screen draws beside its frame's children.
void AddOwnParts(CGUIFrameRoot* screen, Shown* shown) {
    if (auto* list = dynamic_cast<CGUILevelSelection*>(screen)) {
        for (int32_t r = 0; r < CGUILevelSelection::kRows; ++r) {
            const CLSItem* row = list->GetRow(r);
            if (row == nullptr) continue;
            shown->AddSprite(row->GetIcon());
            shown->AddText(row->GetTextLine());
            shown->AddSprite(row->GetPadlock());
        }
        if (list->IsNextButtonShown()) shown->AddComponent(list->GetNextButton());
    } else if (auto* profile = dynamic_cast<CGUIProfile*>(screen)) {
        if (profile->IsCreating()) {
            shown->AddText(profile->GetCreateText());
            shown->AddSprite(profile->GetArrowUp());
            shown->AddSprite(profile->GetArrowDown());
            for (int k = 0; k < 3; ++k) shown->AddText(profile->GetLetter(k));
        } else {
            for (int k = 0; k < CGUIProfile::kShownRows; ++k) shown->AddText(profile->GetListRow(k));
        }
    } else if (auto* loading = dynamic_cast<CGUILevelLoading*>(screen)) {
        // The hint's icon stands inline before its line: the line's own picture.
        for (Text& text : shown->texts) {
            if (text.font == loading->GetHintLine()) text.icon = loading->GetHintIcon();
        }
        shown->AddSprite(loading->GetHintIcon());
        if (!loading->IsNextButtonShown()) shown->AddSprite(loading->GetLoadingTitle());
    }
}

double Luminance(uint32_t argb) {
    return 0.299 * ((argb >> 16) & 0xFF) + 0.587 * ((argb >> 8) & 0xFF) + 0.114 * (argb & 0xFF);
}

int MaxChannelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
}

class ScreensGl;

// A screen of the table: how the program gets there from its start.
struct ScreenCase {
    std::string name;
    std::function<void(ScreensGl&)> reach;
};

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

class ScreensGl : public testsupport::LevelTest, public ::testing::WithParamInterface<ScreenCase> {
public:
    void SetUp() override {
        m_window = d3d9test::OpenGlWindow(kScreenWidth, kScreenHeight);
        ASSERT_NE(m_window, nullptr);
        plat::UseVirtualClock(true);
        LevelTest::SetUp();
    }
    void TearDown() override {
        plat::D3d9GlCaptureWindow(false);
        LevelTest::TearDown();
        plat::UseVirtualClock(false);
        d3d9test::CloseGlWindow();
    }
    // The game as it ships: a copy of the built tree alone.
    void PrepareDataFolder() override {
        ASSERT_TRUE(std::filesystem::exists(kBuiltData / "profiles/P01.wnp")) << "build woolrun_data first";
        std::filesystem::remove_all(m_directory / "data");  // the test tree's links, not what they link to
        std::filesystem::copy(kBuiltData, m_directory / "data", std::filesystem::copy_options::recursive);
    }

    // --- getting there, as the program's loop runs
    CWoolrun* App() const { return m_pApplication; }
    CGUIManager* Gui() const { return m_pApplication->GetGUIManager(); }
    void Frame() {
        plat::AdvanceVirtualClock(kFrameNanoseconds);
        m_pApplication->GetClock()->Tick();
        m_pApplication->Update();
    }
    bool Until(const std::function<bool()>& done, float seconds = 10.0f) {
        for (float t = 0.0f; t < seconds && !done(); t += 1.0f / 64.0f) Frame();
        return done();
    }
    bool Settled() const {
        const CGUIManager* gui = Gui();
        return gui->GetRequestedFrame() == nullptr && !gui->IsCurtainHeld() && !gui->IsCurtainOpening() &&
               !gui->IsCurtainClosing();
    }
    template <class S>
    void Enter() {
        m_pApplication->GetStateMachine()->ChangeState(S::GetInstance());
        ASSERT_TRUE(Until([this] { return Settled(); })) << S::GetInstance()->GetName();
    }
    // The profile the build ships, made current as the profile screen chooses it.
    void ChooseShippedProfile() {
        CWNProfile* profile = new CWNProfile();
        profile->Initialise();
        ASSERT_TRUE(profile->Load("P01.wnp"));
        m_pApplication->SetProfile(profile);
    }
    // Level i of the pack (0 first) chosen as the level list chooses it, then loaded behind the
    // loading screen until its next button shows.
    void Load(uint32_t i) {
        const CGUILevelSelection* list = CGUILevelSelection::GetInstance();
        ASSERT_LT(i, list->GetLevelCount());
        m_pApplication->SetLevelFileName(list->GetLevelFileName(i));
        m_pApplication->SetLevelIndex(i);
        m_pApplication->SetLevelHint(list->GetLevelRecord(i)->m_hint);
        Enter<CStateWoolrunMainMenu>();
        Enter<CStateWoolrunLevelLoading>();
        ASSERT_TRUE(Until([] { return CGUILevelLoading::GetInstance()->IsNextButtonShown(); }))
            << list->GetLevelFileName(i) << " does not load";
    }
    // The summary of that level once its counting has finished and its buttons are there: won
    // with the required sheep saved, or lost with none.
    void Summary(uint32_t i, bool won) {
        ChooseShippedProfile();
        Load(i);
        Enter<CStateWoolrunLevelActive>();
        CLevel* level = m_pApplication->GetLevel();
        while (won && level->GetNumWhiteSheepSaved() < level->GetNumSheepRequired()) level->AddWhiteSheepSaved();
        Enter<CStateWoolrunLevelSummary>();
        const CGUILevelSummaryScreen* summary = CGUILevelSummaryScreen::GetInstance();
        ASSERT_TRUE(Until([summary] { return summary->GetNextButton() != nullptr || summary->GetQuitButton() != nullptr; },
                          30.0f));
        ASSERT_EQ(summary->GetResult() == CLevel::kResultSuccess, won);
    }

    // --- the pictures
    testsupport::ArgbPicture Picture() {
        testsupport::ArgbPicture picture;
        plat::D3d9GlCaptureWindow(true);
        m_pApplication->Render();
        const bool got = plat::D3d9GlWindowPicture(&picture.pixels, &picture.width, &picture.height);
        plat::D3d9GlCaptureWindow(false);
        EXPECT_TRUE(got && picture.width == kScreenWidth && picture.height == kScreenHeight);
        picture.pixels.resize(size_t(kScreenWidth) * kScreenHeight, 0u);
        picture.width = kScreenWidth;
        picture.height = kScreenHeight;
        return picture;
    }
    // The lines a text draws, one box per line, read from the glyph quads it sends.
    std::vector<Box> Lines(CGUIFont* font) {
        std::vector<Box> lines;
        test::InterfacePass(m_pApplication, [&] {
            // As every sprite drawn before it leaves the toolkit: on the interface's screen.
            Rt2dDeviceSetRect(0.0f, 0.0f, static_cast<float>(kScreenWidth), static_cast<float>(kScreenHeight));
            for (const test::Im3DBatch& batch : guitest::Drawn([font] { font->Render(); })) {
                if (batch.vertices.empty()) continue;
                const guitest::Rect drawn = guitest::DeviceBounds(batch);
                const Box box = {drawn.left, kScreenHeight - drawn.top, drawn.right, kScreenHeight - drawn.bottom};
                // A line of more glyphs than one batch holds comes in several, side by side.
                auto same = std::find_if(lines.begin(), lines.end(), [&box](const Box& line) {
                    return std::abs(line.top - box.top) < 0.01f && std::abs(line.bottom - box.bottom) < 0.01f;
                });
                if (same != lines.end()) {
                    same->left = std::min(same->left, box.left);
                    same->right = std::max(same->right, box.right);
                } else {
                    lines.push_back(box);
                }
            }
        });
        return lines;
    }
    // Every listed text drawn in that colour at full alpha (or not at all), the picture, and the
    // texts back as they were.
    testsupport::ArgbPicture PictureWithTexts(const Shown& shown, float grey, bool drawn) {
        struct Kept {
            float r, g, b, a;
            std::string text;
        };
        std::vector<Kept> kept;
        for (const Text& text : shown.texts) {
            CGUIFont* font = text.font;
            kept.push_back({font->GetRed(), font->GetGreen(), font->GetBlue(), font->GetAlpha(), font->GetText()});
            if (drawn) {
                font->SetColourAlpha(grey, grey, grey, 1.0f);
            } else {
                font->SetText("");
            }
        }
        testsupport::ArgbPicture picture = Picture();
        for (size_t i = 0; i < shown.texts.size(); ++i) {
            shown.texts[i].font->SetText(kept[i].text);
            shown.texts[i].font->SetColourAlpha(kept[i].r, kept[i].g, kept[i].b, kept[i].a);
        }
        return picture;
    }

    void Keep(const std::string& name, const testsupport::ArgbPicture& picture) {
        const std::filesystem::path folder = std::filesystem::path(WOOLRUN_BUILD_DIR) / "test-output/screens";
        std::filesystem::create_directories(folder);
        testsupport::WriteArgbPng((folder / (name + ".png")).string(), picture);
    }

    // The checks on the current screen, with what the manager and the screen show.
    void CheckScreen(CGUIFrameRoot* expected, const std::string& name) {
        SCOPED_TRACE(name);
        const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        CGUIFrameRoot* screen = Gui()->GetCurrentFrame();
        ASSERT_EQ(screen, expected) << testsupport::DumpGui(*Gui());
        ASSERT_TRUE(Settled()) << testsupport::DumpGuiManager(*Gui());
        Shown shown;
        shown.AddFrame(*screen);
        AddOwnParts(screen, &shown);
        AddFigures(screen, &shown);
        ASSERT_FALSE(shown.texts.empty() && shown.blockers.empty()) << "nothing shown:\n" << testsupport::DumpGui(*Gui());

        std::map<const CGUIFont*, std::vector<Box>> lines;
        for (const Text& text : shown.texts) lines[text.font] = Lines(text.font);
        // A text placed wholly off the screen waits there to glide in (the level list's outer rows):
        // nothing of it is shown.
        const Box whole = {0.0f, 0.0f, static_cast<float>(kScreenWidth), static_cast<float>(kScreenHeight)};
        shown.texts.erase(std::remove_if(shown.texts.begin(), shown.texts.end(),
                                         [&](const Text& text) {
                                             const std::vector<Box>& drawn = lines[text.font];
                                             return !drawn.empty() &&
                                                    std::none_of(drawn.begin(), drawn.end(), [&whole](const Box& line) {
                                                        return Overlap(line, whole);
                                                    });
                                         }),
                          shown.texts.end());
        CheckBoxes(shown, lines);

        const testsupport::ArgbPicture picture = Picture();
        const testsupport::ArgbPicture black = PictureWithTexts(shown, 0.0f, true);
        const testsupport::ArgbPicture white = PictureWithTexts(shown, 1.0f, true);
        const testsupport::ArgbPicture bare = PictureWithTexts(shown, 0.0f, false);
        for (const Text& text : shown.texts) {
            size_t glyphs = 0, readable = 0;
            for (const Box& line : lines[text.font]) {
                const int x0 = std::max(0, static_cast<int>(std::floor(line.left)));
                const int x1 = std::min(kScreenWidth, static_cast<int>(std::ceil(line.right)));
                const int y0 = std::max(0, static_cast<int>(std::floor(line.top)));
                const int y1 = std::min(kScreenHeight, static_cast<int>(std::ceil(line.bottom)));
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        if (Luminance(white.At(x, y)) - Luminance(black.At(x, y)) < kGlyphCoverage) continue;
                        ++glyphs;
                        if (std::abs(Luminance(picture.At(x, y)) - Luminance(bare.At(x, y))) >= kReadableLuminance) {
                            ++readable;
                        }
                    }
                }
            }
            if (glyphs == 0) {
                ADD_FAILURE() << text.label << " draws no pixels";
                continue;
            }
            const double share = static_cast<double>(readable) / static_cast<double>(glyphs);
            EXPECT_GE(share, kReadableShare) << text.label << " can hardly be told from what is behind it: "
                                             << readable << " of its " << glyphs << " glyph pixels ("
                                             << static_cast<int>(share * 100.0 + 0.5)
                                             << " %) differ by " << kReadableLuminance << " or more in luminance";
        }
        for (const Figure& figure : shown.figures) {
            figure.show(false);
            const testsupport::ArgbPicture without = Picture();
            figure.show(true);
            size_t covered = 0;
            for (size_t i = 0; i < picture.pixels.size(); ++i) {
                if (MaxChannelDifference(picture.pixels[i], without.pixels[i]) > kFigureChannel) ++covered;
            }
            const double share = static_cast<double>(covered) / static_cast<double>(picture.pixels.size());
            EXPECT_GE(share, kFigureShare) << "the figure " << figure.label << " covers " << covered << " pixels, "
                                           << share * 100.0 << " % of the screen";
        }
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failuresBefore) {
            Keep(name, picture);
        }
    }

private:
    void AddFigures(CGUIFrameRoot* screen, Shown* shown) {
        CGUIManager* gui = Gui();
        if (dynamic_cast<CGUITitleScreen*>(screen) != nullptr) {
            // The title's places put the sheep half behind the farmer and the buttons, one behind
            // another: the flock is the figure a player sees there.
            shown->AddGuiModel("Redovu Rev", gui, {0});
            shown->AddGuiModel("the three sheep", gui, {1, 2, 3});
        } else if (dynamic_cast<CGUICredits*>(screen) != nullptr) {
            shown->AddGuiModel("Redovu Rev", gui, {0});
            shown->AddGuiModel("sheep", gui, {1});
        } else if (dynamic_cast<CGUICongrats*>(screen) != nullptr) {
            shown->AddGuiModel("Redovu Rev", gui, {0});
            shown->AddGuiModel("Shep", gui, {4});
        } else if (auto* summary = dynamic_cast<CGUILevelSummaryScreen*>(screen)) {
            shown->AddModel("Redovu Rev", summary->GetModel());
        }
    }

    void CheckBoxes(const Shown& shown, const std::map<const CGUIFont*, std::vector<Box>>& lines) {
        const Box screen = {0.0f, 0.0f, static_cast<float>(kScreenWidth), static_cast<float>(kScreenHeight)};
        for (size_t i = 0; i < shown.texts.size(); ++i) {
            const Text& text = shown.texts[i];
            for (const Box& line : lines.at(text.font)) {
                if (line.left < screen.left - 0.01f || line.top < screen.top - 0.01f ||
                    line.right > screen.right + 0.01f || line.bottom > screen.bottom + 0.01f) {
                    ADD_FAILURE() << text.label << ": its line " << Describe(line) << " leaves the "
                                  << kScreenWidth << " x " << kScreenHeight << " screen";
                }
                for (const Blocker& blocker : shown.blockers) {
                    if (blocker.sprite != text.icon && Overlap(line, blocker.box)) {
                        ADD_FAILURE() << text.label << ": its line " << Describe(line) << " overlaps "
                                      << blocker.label << " at " << Describe(blocker.box);
                    }
                }
                for (size_t j = i + 1; j < shown.texts.size(); ++j) {
                    for (const Box& other : lines.at(shown.texts[j].font)) {
                        if (Overlap(line, other)) {
                            ADD_FAILURE() << text.label << ": its line " << Describe(line) << " overlaps "
                                          << shown.texts[j].label << "'s line " << Describe(other);
                        }
                    }
                }
            }
        }
    }
};

// --- the screens, each as the program reaches it

template <class S, class Screen>
ScreenCase Menu(const std::string& name, bool profile = false) {
    return {name, [name, profile](ScreensGl& test) {
                if (profile) test.ChooseShippedProfile();
                test.Enter<CStateWoolrunMainMenu>();
                test.Enter<S>();
                test.CheckScreen(Screen::GetInstance(), name);
            }};
}

std::vector<ScreenCase> Screens() {
    std::vector<ScreenCase> screens = {
        {"Intro",
         [](ScreensGl& test) {
             ASSERT_TRUE(test.Until([&test] { return test.Settled(); }));
             test.CheckScreen(CGUIIntro::GetInstance(), "Intro");
         }},
        Menu<CStateWoolrunMainMenu, CGUITitleScreen>("Title"),
        {"Profile",
         [](ScreensGl& test) {
             test.ChooseShippedProfile();
             test.Enter<CStateWoolrunMainMenu>();
             CGUIProfile::GetInstance()->SetShowBackButton(true);
             test.Enter<CStateWoolrunProfile>();
             test.CheckScreen(CGUIProfile::GetInstance(), "Profile");
         }},
        Menu<CStateWoolrunOptions, CGUIOptions>("Options"),
        Menu<CStateWoolrunController, CGUIControllerHelp>("Controls"),
        Menu<CStateWoolrunCredits, CGUICredits>("Credits"),
        Menu<CStateWoolrunCongrats, CGUICongrats>("Congratulations"),
        Menu<CStateWoolrunLevelSelection, CGUILevelSelection>("LevelSelection", true),
        {"SummaryWon", [](ScreensGl& test) {
             test.Summary(0, true);
             test.CheckScreen(CGUILevelSummaryScreen::GetInstance(), "SummaryWon");
         }},
        {"SummaryLost", [](ScreensGl& test) {
             test.Summary(10, false);  // the first with a black sheep: the longest reason
             test.CheckScreen(CGUILevelSummaryScreen::GetInstance(), "SummaryLost");
         }},
        {"Paused", [](ScreensGl& test) {
             test.Load(0);
             test.Enter<CStateWoolrunLevelActive>();
             test.App()->ChangeStateToLevelPaused();
             ASSERT_TRUE(test.Until([&test] { return test.Settled(); }));
             test.CheckScreen(CGUIPaused::GetInstance(), "Paused");
         }},
        // The last level: every ability, both pens' timers, black and white sheep; a TNT placed
        // after a frame was drawn adds its fuse's seconds.
        {"Hud", [](ScreensGl& test) {
             test.Load(15);
             test.Enter<CStateWoolrunLevelActive>();
             test.Picture();
             ASSERT_NE(CTNT::Place(0), nullptr);
             test.Frame();
             CHUD* hud = test.App()->GetLevel()->GetHUD();
             ASSERT_NE(hud, nullptr);
             ASSERT_GE(hud->GetTimerIcons().size(), 2u) << "the time limit's and the fuse's";
             test.CheckScreen(hud, "Hud");
         }},
    };
    // The pack as the build lists it: 01_... to 16_...
    std::vector<std::string> levels;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kBuiltData / "levels", error)) {
        if (entry.path().extension() == ".wnl") levels.push_back(entry.path().stem().string());
    }
    if (levels.empty()) {
        screens.push_back({"TheBuiltLevels", [](ScreensGl&) { FAIL() << "no level in " << kBuiltData / "levels"; }});
    }
    std::sort(levels.begin(), levels.end());
    // Each level's loading screen once it has loaded, then its briefing: one load serves both.
    // Under the sanitizers, where the whole check would take several times its 80 s, only the
    // first, a middle and the last level's are checked: the others differ from them only in texts.
    for (uint32_t i = 0; i < levels.size(); ++i) {
#ifdef WOOLRUN_SANITIZED_BUILD
        if (i != 0 && i != levels.size() / 2 && i + 1 != levels.size()) continue;
#endif
        const std::string level = levels[i];
        screens.push_back({"LoadingAndBriefing_" + level, [i, level](ScreensGl& test) {
                               test.Load(i);
                               test.CheckScreen(CGUILevelLoading::GetInstance(), "Loading_" + level);
                               test.Enter<CStateWoolrunLevelIntro>();
                               test.CheckScreen(CGUILevelIntro::GetInstance(), "Briefing_" + level);
                           }});
    }
    return screens;
}

TEST_P(ScreensGl, TextsReadAndFiguresShow) { GetParam().reach(*this); }

INSTANTIATE_TEST_SUITE_P(Every, ScreensGl, ::testing::ValuesIn(Screens()),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

}  // namespace
