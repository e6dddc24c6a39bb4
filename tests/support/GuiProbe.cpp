/*
 * Turns the interface's live objects into stable text. DumpGui writes the manager's curtain and
 * screen state, then passes the current frame to DumpGuiFrame, which writes one numbered line per
 * child through DumpGuiComponent. Components are told apart by dynamic_cast: sprites and fonts get
 * their own short forms, and everything else gets position, size and flags, with its sprites on
 * indented lines. MatchesGuiGolden compares the whole text byte for byte with a stored file, or
 * rewrites that file when asked.
 */
#include "tests/support/GuiProbe.h"

#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISingleChoiceCheckBox.h"
#include "gui/CGUISprite.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <typeinfo>

namespace testsupport {

namespace {

// Three fixed decimals keep golden files stable: 511.9996 prints as 512.000, and -0.0004 prints as
// -0.000 until the check below turns it into 0.000.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
    // No "-0.000": a value that rounds to zero prints as zero.
    if (std::string(text) == "-0.000") return "0.000";
    return text;
}

std::string Pair(float a, float b) { return "(" + Number(a) + ", " + Number(b) + ")"; }

// Each channel prints as a decimal integer in red, green, blue, alpha order, for example (255,
// 128, 0, 255).
std::string Bytes(const RwRGBA& colour) {
    return "(" + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " + std::to_string(colour.blue) +
           ", " + std::to_string(colour.alpha) + ")";
}

std::string Flags(const CGUIComponent& component) {
    return std::string(" selectable ") + (component.IsSelectable() ? "1" : "0") + " highlighted " +
           (component.IsHighlighted() ? "1" : "0");
}

// The top-left corner is the centre minus half the scaled size, so a sprite centred at (512, 384)
// with a scaled size of 100 x 50 prints at (462.000, 359.000).
std::string SpriteText(const CGUISprite& sprite) {
    const float left = sprite.GetCentreX() - sprite.GetScaledWidth() * 0.5f;
    const float top = sprite.GetCentreY() - sprite.GetScaledHeight() * 0.5f;
    std::string text = "\"" + sprite.GetTextureName() + "\"";
    // A sprite with no shape still prints its name, with a marker so the two cases give different
    // text.
    if (!sprite.HasShape()) text += " (missing)";
    return text + " at " + Pair(left, top) + " size " + Pair(sprite.GetScaledWidth(), sprite.GetScaledHeight()) +
           " scale " + Pair(sprite.GetScaleX(), sprite.GetScaleY()) + " colour " + Bytes(sprite.GetPackedColour());
}

}  // namespace

// typeid on a reference to a polymorphic object gives its dynamic type, so a button passed as a
// CGUIComponent prints as its own class. The demangler allocates with malloc, which is why free is
// the deleter. If demangling fails, the raw mangled name is returned.
std::string GuiClassName(const CGUIComponent& component) {
    const char* mangled = typeid(component).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name != nullptr ? std::string(name.get()) : std::string(mangled);
}

// Sprites and fonts return early, so they never get the position, flag and sprite-list parts
// below.
std::string DumpGuiComponent(const CGUIComponent& component) {
    std::string line = GuiClassName(component);
    if (const auto* sprite = dynamic_cast<const CGUISprite*>(&component)) {
        return line + " " + SpriteText(*sprite);
    }
    if (const auto* font = dynamic_cast<const CGUIFont*>(&component)) {
        return line + " \"" + font->GetText() + "\" at " + Pair(font->GetX(), font->GetY()) + " width " +
               Number(font->GetTextWidth()) + (font->IsCentred() ? " centred" : " left") + " colour " +
               Bytes(font->GetPackedColour());
    }
    line += " at " + Pair(component.GetX(), component.GetY()) + " size " +
            Pair(component.GetWidth(), component.GetHeight()) + Flags(component);
    if (const auto* box = dynamic_cast<const CGUISingleChoiceCheckBox*>(&component)) {
        line += std::string(" ticked ") + (box->IsTicked() ? "1" : "0");
    }
    // Null sprite slots are skipped without a line, but the remaining sprites keep their slot
    // index, so a gap shows up as a missing number.
    for (uint32_t i = 0; i < component.GetSpriteCount(); ++i) {
        if (const CGUISprite* sprite = component.GetSprite(i)) {
            line += "\n    sprite " + std::to_string(i) + " " + SpriteText(*sprite);
        }
    }
    return line;
}

std::string DumpGuiManager(const CGUIManager& gui) {
    std::ostringstream out;
    // Held is tested first, so if the manager reports more than one phase, the first match in
    // held, opening, closing order wins; none of them gives idle.
    const char* phase = gui.IsCurtainHeld()      ? "held"
                        : gui.IsCurtainOpening() ? "opening"
                        : gui.IsCurtainClosing() ? "closing"
                                                 : "idle";
    out << "curtain " << phase << " timer " << Number(gui.GetCurtainTimer()) << " scale "
        << Number(gui.GetCurtainScale()) << "\n";
    out << "current " << (gui.GetCurrentFrame() != nullptr ? GuiClassName(*gui.GetCurrentFrame()) : "none") << "\n";
    out << "pending " << (gui.GetRequestedFrame() != nullptr ? GuiClassName(*gui.GetRequestedFrame()) : "none") << "\n";
    out << "shared background " << (gui.IsUsingSharedBackground() ? 1 : 0) << " half curtain "
        << (gui.IsHalfCurtainVisible() ? 1 : 0) << " sound " << gui.GetCurrentGUISound() << "\n";
    return out.str();
}

// The "(none yet)" marker follows the selected index whatever value that index holds, so a dump
// tells a default index apart from a real selection.
std::string DumpGuiFrame(const CGUIFrameRoot& frame) {
    std::ostringstream out;
    out << "frame " << GuiClassName(frame) << " children " << frame.GetChildCount() << " selectable "
        << frame.CountSelectable() << " selected " << frame.GetSelectedIndex()
        << (frame.HasSelection() ? "" : " (none yet)") << " back " << (frame.GetBackCallback() != nullptr ? "set" : "none")
        << "\n";
    if (frame.GetTitle() != nullptr) out << "title " << DumpGuiComponent(*frame.GetTitle()) << "\n";
    const auto& children = frame.GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        // A null child still gets a numbered line, so later children keep indices that match their
        // slot.
        out << i << " " << (children[i] != nullptr ? DumpGuiComponent(*children[i]) : "null") << "\n";
    }
    return out.str();
}

std::string DumpGui(const CGUIManager& gui) {
    std::string text = DumpGuiManager(gui);
    if (gui.GetCurrentFrame() != nullptr) text += DumpGuiFrame(*gui.GetCurrentFrame());
    return text;
}

::testing::AssertionResult MatchesGuiGolden(const std::string& dump, const std::string& path) {
    // Only a value starting with '1' rewrites. The file is truncated and rewritten, and the
    // assertion passes whenever the stream is still good, so an update run never compares
    // anything.
    const char* update = std::getenv("WOOLRUN_UPDATE_GOLDEN");
    if (update != nullptr && update[0] == '1') {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << dump;
        return out ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot write " << path;
    }
    // Binary mode keeps the comparison exact byte for byte, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return ::testing::AssertionFailure() << "no golden dump " << path << " (WOOLRUN_UPDATE_GOLDEN=1 makes it)";
    std::ostringstream expected;
    expected << in.rdbuf();
    if (expected.str() == dump) return ::testing::AssertionSuccess();
    // Both texts go into the failure message in full, so the difference can be read from the test
    // log.
    return ::testing::AssertionFailure() << "dump differs from " << path << "\n--- expected\n"
                                         << expected.str() << "--- actual\n"
                                         << dump;
}

}  // namespace testsupport
