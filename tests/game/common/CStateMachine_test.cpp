/*
 * Tests CStateMachine<Owner> with two singleton states. Each state logs every Enter, Execute and
 * Exit together with the machine's current state at that moment, which pins the call order of
 * StartInState, ChangeState, Update and RevertToPreviousState and when the current and previous
 * pointers move. The fixture links Owner to its machine so the states can query it, and destroys
 * both singletons after each test so no instance carries over.
 */
#include "game/common/CSingleton.h"
#include "game/common/CStateMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Owner {
    std::vector<std::string> calls;
    // Set by the fixture's constructor before any state runs; Record dereferences it on every
    // call.
    CStateMachine<Owner>* machine = nullptr;
};

// Each call records "<op> <state>", and what the machine's current state was at that moment.
template <int N>
class TestState : public CState<Owner>, public CSingleton<TestState<N>> {
public:
    // N picks the name, so log lines read "one" or "two".
    TestState() : CState<Owner>(N == 1 ? "one" : "two") {}
    void Enter(Owner* owner) override { Record(owner, "enter"); }
    void Execute(Owner* owner) override { Record(owner, "execute"); }
    void Exit(Owner* owner) override { Record(owner, "exit"); }

private:
    void Record(Owner* owner, const char* op) {
        // Reading the current state at call time shows whether the machine swaps its pointer
        // before or after calling Exit and Enter.
        const CState<Owner>* current = owner->machine->GetCurrentState();
        owner->calls.push_back(std::string(op) + " " + name + " (current " + (current ? current->name : "none") + ")");
    }
};
using One = TestState<1>;
using Two = TestState<2>;

class StateMachine : public ::testing::Test {
protected:
    StateMachine() : machine(&owner) { owner.machine = &machine; }
    // Singletons would otherwise outlive the fixture; destroying them here lets a later test find
    // no instance through PeekInstance.
    ~StateMachine() override {
        One::DestroyInstance();
        Two::DestroyInstance();
    }
    Owner owner;
    CStateMachine<Owner> machine;
};

TEST_F(StateMachine, ChangeSavesPreviousThenExitsThenEnters) {
    machine.StartInState(One::GetInstance());
    machine.ChangeState(Two::GetInstance());
    machine.Update();
    const std::vector<std::string> expected = {
        "enter one (current one)",
        "exit one (current one)",  // during Exit the old state is still current
        "enter two (current two)",
        "execute two (current two)",
    };
    EXPECT_EQ(owner.calls, expected);
    EXPECT_EQ(machine.GetPreviousState(), One::GetInstance());
    EXPECT_TRUE(machine.IsInState<Two>());
    EXPECT_FALSE(machine.IsInState<One>());
}

TEST_F(StateMachine, ChangeToCurrentStateExitsAndEntersAgain) {
    machine.StartInState(One::GetInstance());
    owner.calls.clear();
    machine.ChangeState(One::GetInstance());
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"exit one (current one)", "enter one (current one)"}));
    // A change to the same state still records it as previous, so a revert would land back in it.
    EXPECT_EQ(machine.GetPreviousState(), machine.GetCurrentState());
}

TEST_F(StateMachine, RevertTwiceReturnsToWhereTheFirstRevertStarted) {
    machine.StartInState(One::GetInstance());
    machine.ChangeState(Two::GetInstance());
    machine.RevertToPreviousState();
    EXPECT_TRUE(machine.IsInState<One>());
    // Revert swaps current and previous, so the second revert returns to Two and leaves One as
    // previous again.
    machine.RevertToPreviousState();
    EXPECT_TRUE(machine.IsInState<Two>());
    EXPECT_EQ(machine.GetPreviousState(), One::GetInstance());
}

TEST_F(StateMachine, StartingRunsNoExitAndKeepsPrevious) {
    machine.StartInState(One::GetInstance());
    machine.StartInState(Two::GetInstance());
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"enter one (current one)", "enter two (current two)"}));
    // StartInState sets the current state without touching previous, and runs no Exit on the state
    // it replaces.
    EXPECT_EQ(machine.GetPreviousState(), nullptr);
}

TEST_F(StateMachine, UpdateWithoutStateDoesNothingAndAskingCreatesNoState) {
    machine.Update();
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_FALSE(machine.IsInState<One>());
    // IsInState<One> answered without bringing the singleton into being, so asking creates no
    // state.
    EXPECT_EQ(One::PeekInstance(), nullptr);
}

TEST(Singleton, DestroyResetsSoTheNextCallMakesAnotherInstance) {
    One* first = One::GetInstance();
    EXPECT_EQ(One::GetInstance(), first);
    One::DestroyInstance();
    EXPECT_EQ(One::PeekInstance(), nullptr);
    EXPECT_NE(One::GetInstance(), nullptr);
    // This plain TEST has no fixture destructor, so it destroys the instance it made itself.
    One::DestroyInstance();
}

}  // namespace
