/*
 * Checks the countdown timer that shows its time on a stat icon, over a real GUI. The fixture
 * initialises a timer on the time icon, and each test drives SetTime, Start, Update and Release,
 * then reads the icon's text and flashing state. The display moves down at most one whole second
 * per Update, flashes below three seconds and keeps expiry until Release. The free functions that
 * split seconds into minutes and seconds, and spell them as digits or as words, are checked
 * against tables.
 */
#include "game/common/CTimer.h"

#include "gui/CGUIStatIcon.h"
#include "tests/support/GuiFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Over the interface's data: the icon is a real stat icon.
class Timer : public testsupport::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Every test starts from a timer on the time icon; if that fails, the test stops here.
        ASSERT_TRUE(timer.Initialise(kTimerIconTime));
    }
    void TearDown() override {
        timer.Release();  // its icon goes before the engine
        GuiTest::TearDown();
    }
    // Reads through the timer's current icon, so it works only while one is held; after Release
    // GetDisplay answers null.
    const std::string& Text() const { return timer.GetDisplay()->GetValueText(); }
    CTimer timer;
};

TEST_F(Timer, InitialiseShowsADashOnTheIconOfItsIndex) {
    EXPECT_EQ(timer.GetDisplay()->GetSpriteName(), "icon_time");
    EXPECT_EQ(Text(), "-");
    struct Row {
        uint32_t index;
        const char* sprite;
    };
    // Indexes 0 to 26 name icons in the table; 27 is the first past its end and must fail without
    // making an icon.
    const Row rows[] = {{0, "hud-fence"}, {1, "hud-tnt"}, {13, "icon_pen"}, {26, "icon_dead"}, {27, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        CTimer other;
        EXPECT_EQ(other.Initialise(row.index), row.sprite != nullptr);
        if (row.sprite != nullptr) {
            EXPECT_EQ(other.GetDisplay()->GetSpriteName(), row.sprite);
        } else {
            EXPECT_EQ(other.GetDisplay(), nullptr);  // past the table: no icon, no read beyond it
        }
    }
    timer.Release();
    // The fixture's timer lets go of its icon before the restart; the restarted GUI lacks only the
    // time icon's texture, so the pen icon still initialises.
    ASSERT_TRUE(RestartWithout({"icon_time"}));
    CTimer failing;
    EXPECT_FALSE(failing.Initialise(kTimerIconTime)) << "no texture for its icon";
    EXPECT_TRUE(failing.Initialise(kTimerIconPen));
}

TEST_F(Timer, DisplayTurnsOnceTheRemainingTimeFallsBelowTheNextWholeSecond) {
    timer.SetTime(90.0f);
    // With no label the text is the label, a space, then minutes and two-digit seconds: 90 seconds
    // shows " 1:30".
    EXPECT_EQ(Text(), " 1:30");
    timer.Start();
    timer.Update(0.5f);
    EXPECT_EQ(Text(), " 1:30");
    timer.Update(0.5f);  // exactly 89: not below it yet
    EXPECT_EQ(Text(), " 1:30");
    // 89 - 0.01 = 88.99 is below 89, so the display turns to 1:29.
    timer.Update(0.01f);
    EXPECT_EQ(Text(), " 1:29");
    timer.SetLabel("Time");
    // About 83.99 seconds are left after this frame, yet the display moves one step to 1:28; the
    // next Update, even of zero time, moves it to 1:27.
    timer.Update(5.0f);  // a long frame turns the display by one second only
    EXPECT_EQ(Text(), "Time 1:28");
    timer.Update(0.0f);
    EXPECT_EQ(Text(), "Time 1:27");
}

TEST_F(Timer, FlashesFromTheFirstFrameBelowThreeSeconds) {
    timer.SetTime(3.5f);
    timer.Start();
    // 3.5 - 0.5 leaves exactly 3.0, which is not below three; 0.01 more leaves 2.99 and starts the
    // flash.
    timer.Update(0.5f);
    EXPECT_FALSE(timer.GetDisplay()->IsFlashing());
    timer.Update(0.01f);
    EXPECT_TRUE(timer.GetDisplay()->IsFlashing());
}

TEST_F(Timer, NotStartedKeepsItsTime) {
    // Without Start, Update leaves the time, the expiry and the text alone.
    timer.SetTime(2.0f);
    for (int i = 0; i < 10; ++i) {
        timer.Update(1.0f);
    }
    EXPECT_EQ(timer.GetTimeRemaining(), 2.0f);
    EXPECT_FALSE(timer.IsExpired());
    EXPECT_EQ(Text(), " 0:02");
}

TEST_F(Timer, ExpiryIsKeptAndTheDisplayKeepsItsLastText) {
    timer.SetTime(2.0f);
    timer.Start();
    // 0.5 is left, but one Update turns " 0:02" only as far as " 0:01".
    timer.Update(1.5f);
    EXPECT_EQ(Text(), " 0:01");
    // 2.0 - 1.5 - 0.6 = -0.1 is past zero, so the timer expires, and its text is not turned on to
    // 0:00.
    timer.Update(0.6f);
    EXPECT_TRUE(timer.IsExpired());
    EXPECT_EQ(Text(), " 0:01");
    timer.SetTime(30.0f);  // a new time neither clears expiry nor redraws
    EXPECT_TRUE(timer.IsExpired());
    EXPECT_EQ(Text(), " 0:01");
    // Release clears expiry as well as dropping the icon.
    timer.Release();
    EXPECT_FALSE(timer.IsExpired());
    EXPECT_EQ(timer.GetDisplay(), nullptr);
}

TEST(TimeText, SplitAndFormat) {
    struct Row {
        float seconds;
        float minutes;
        float rest;
        const char* text;
    };
    // Seconds are truncated, so 59.9 splits into 0 minutes and 59 seconds; minutes have no
    // padding, while seconds always take two digits.
    const Row rows[] = {
        {125.0f, 2.0f, 5.0f, "2:05"}, {70.0f, 1.0f, 10.0f, "1:10"}, {59.9f, 0.0f, 59.0f, "0:59"},
        {0.0f, 0.0f, 0.0f, "0:00"},   {600.0f, 10.0f, 0.0f, "10:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        float minutes = -1.0f;
        float rest = -1.0f;
        SplitTime(row.seconds, &minutes, &rest);
        EXPECT_EQ(minutes, row.minutes);
        EXPECT_EQ(rest, row.rest);
        std::string text;
        FormatTime(row.seconds, &text);
        EXPECT_EQ(text, row.text);
    }
}

TEST(TimeText, Words) {
    struct Row {
        uint32_t minutes;
        uint32_t seconds;
        const char* text;
    };
    // One minute or one second takes the singular; zero and any larger count take the plural.
    const Row rows[] = {
        {2, 1, "2 minutes and 1 second"},
        {1, 0, "1 minute and 0 seconds"},
        {0, 59, "0 minutes and 59 seconds"},
    };
    for (const Row& row : rows) {
        std::string text;
        FormatTimeWords(row.minutes, row.seconds, &text);
        EXPECT_EQ(text, row.text);
    }
}

}  // namespace
