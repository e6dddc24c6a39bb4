/*
 * Tests ParseSolution, which turns lines of 'TIME VERB KEY' into timed key events for a level with
 * a time limit, counts ability uses and records the time of the last action. A press gives a down
 * and an up event at the same time; hold gives only the down event and release only the up event.
 * Any bad line makes the parse fail with that line and reason and leaves the Solution as it was.
 */
#include "tools/levelwriter/Solution.h"

#include <gtest/gtest.h>

using namespace levelwriter;

namespace {

TEST(Solution, ActionsBecomeKeyEventsInTimeOrder) {
    Solution solution;
    SolutionError error;
    ASSERT_TRUE(ParseSolution("; a comment\n"
                              "0.25 press next\n"
                              "\n"
                              "0.5 press activate   ; the fence\n"
                              "1 hold right\n"
                              "2.5 release right\n"
                              "2.5 press action\n",
                              60.0f, solution, error))
        << error.line << ": " << error.reason;
    // The keys next, activate, right and action map to 'e', 'l', 'd' and ';'. Events at equal
    // times keep text order, and comments after ';' on a line are dropped.
    const SolutionEvent expected[] = {
        {0.25f, 'e', true}, {0.25f, 'e', false}, {0.5f, 'l', true},  {0.5f, 'l', false},
        {1.0f, 'd', true},  {2.5f, 'd', false},  {2.5f, ';', true},  {2.5f, ';', false},
    };
    ASSERT_EQ(solution.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(solution.events[i].time, expected[i].time) << i;
        EXPECT_EQ(solution.events[i].key, expected[i].key) << i;
        EXPECT_EQ(solution.events[i].down, expected[i].down) << i;
    }
    EXPECT_EQ(solution.abilityUses, 1u);
    // The solution time is that of the last action, 2.5.
    EXPECT_EQ(solution.time, 2.5f);
}

TEST(Solution, BadLinesNameTheirLineAndChangeNothing) {
    // Times must be plain non-negative numbers that never decrease and stay below the 60-second
    // limit passed in, so 60 itself fails. A text with no actions fails one line past its end.
    const struct {
        const char* text;
        int line;
        const char* reason;
    } rows[] = {
        {"0 press jump\n", 1, "unknown key 'jump'"},
        {"0 tap next\n", 1, "unknown verb 'tap'"},
        {"0 hold next\n", 1, "'next' is pressed, not held"},
        {"0 press\n", 1, "expected TIME VERB KEY"},
        {"0 press next now\n", 1, "unexpected 'now'"},
        {"-1 press next\n", 1, "bad time '-1'"},
        {"nan press next\n", 1, "bad time 'nan'"},
        {"1s press next\n", 1, "bad time '1s'"},
        {"2 press next\n1 press next\n", 2, "time 1 comes before the line above"},
        {"0 press next\n60 press action\n", 2, "time 60 is past the level's limit"},
        {"; nothing\n", 2, "no actions"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Solution solution;
        // Sentinel values show that a failed parse leaves the output untouched.
        solution.abilityUses = 7;
        SolutionError error;
        EXPECT_FALSE(ParseSolution(row.text, 60.0f, solution, error));
        EXPECT_EQ(error.line, row.line);
        EXPECT_EQ(error.reason, row.reason);
        EXPECT_EQ(solution.abilityUses, 7u);
        EXPECT_TRUE(solution.events.empty());
    }
}

}  // namespace
