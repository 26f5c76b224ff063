/*
 * Drives a state machine with two probe states that write every callback into one shared journal,
 * then compares the journal with the exact order expected. A change is asked for through Request
 * or forceReenter and carried out by the next Update. Constructing a machine already enters its
 * first state, so tests that look only at later steps clear the journal once more after that.
 */
#include "Types/StateMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> journal;

class Probe : public Types::GenericState {
public:
    explicit Probe(std::string name) : name(std::move(name)) {}
    void OnEnter(Types::StateData data) override
    {
        // The pointer form of any_cast gives null instead of throwing when the data is empty or of
        // another type; the journal then shows "-".
        const auto* text = std::any_cast<std::string>(&data);
        journal.push_back(name + ".enter(" + (text ? *text : "-") + ")");
    }
    Types::StateData OnExit() override
    {
        journal.push_back(name + ".exit");
        // Must stay a std::string, the type OnEnter casts to: going from a to b logs "b.enter(from
        // a)".
        return std::string("from " + name);
    }
    void PreUpdate(Types::FiniteStateMachine*) override { journal.push_back(name + ".pre"); }
    void Update(Types::FiniteStateMachine*) override { journal.push_back(name + ".update"); }
    std::string name;
};

void Hook(Types::FiniteStateMachine*) { journal.push_back("hook"); }

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    // Members of the fixture, so they outlive the machines local to each test, whose destructors
    // still call OnExit on the current state.
    Probe a{"a"}, b{"b"};
};

TEST_F(StateMachineTest, ConstructionEntersInitialWithNoData)
{
    Types::FiniteStateMachine m(&a);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.enter(-)"}));
    EXPECT_EQ(m.previous, &a);
    EXPECT_EQ(m.next, &a);
}

TEST_F(StateMachineTest, NoChangeOnlyUpdates)
{
    Types::FiniteStateMachine m(&a);
    m.SetOnChange(&Hook);
    journal.clear();
    m.Update();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.pre", "a.update"}));
}

TEST_F(StateMachineTest, ChangeOrderAndHandOver)
{
    Types::FiniteStateMachine m(&a);
    m.SetOnChange(&Hook);
    journal.clear();
    m.Request(&b);
    m.Update();
    // The hook runs between exit and enter, and the new state gets its first update within the
    // same call.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.exit", "hook", "b.enter(from a)", "b.pre", "b.update"}));
    EXPECT_EQ(m.previous, &a);
    EXPECT_EQ(m.current, &b);
    EXPECT_TRUE(m.changed);
}

TEST_F(StateMachineTest, ForceReenterKeepsPrevious)
{
    Types::FiniteStateMachine m(&a);
    m.Request(&b);
    m.Update();
    journal.clear();
    // Asks for the current state to be left and entered again, so b receives its own exit data.
    m.forceReenter = true;
    m.Update();
    EXPECT_EQ(journal, (std::vector<std::string>{"b.exit", "b.enter(from b)", "b.pre", "b.update"}));
    // Re-entry is no change of state: previous stays a instead of becoming b, and the flag is used
    // up by one Update.
    EXPECT_EQ(m.previous, &a);
    EXPECT_FALSE(m.forceReenter);
}

TEST_F(StateMachineTest, NullNextParksAndStops)
{
    Types::FiniteStateMachine m(&a);
    m.SetOnChange(&Hook);
    journal.clear();
    m.Request(nullptr);
    m.Update();
    m.Update();
    // The second Update adds nothing: with no current state there is nothing to exit or update.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.exit", "hook"}));
    EXPECT_EQ(m.current, nullptr);
}

TEST_F(StateMachineTest, OverridesReplaceExitAndEnter)
{
    Types::FiniteStateMachine m(&a);
    // The overrides stand in for a.exit and b.enter only; PreUpdate and Update still reach b
    // directly.
    m.exitOverride = [](Types::GenericState*) -> Types::StateData {
        journal.push_back("park");
        return {};
    };
    m.enterOverride = [](Types::GenericState*, Types::StateData) { journal.push_back("skip"); };
    journal.clear();
    m.Request(&b);
    m.Update();
    EXPECT_EQ(journal, (std::vector<std::string>{"park", "skip", "b.pre", "b.update"}));
}

TEST_F(StateMachineTest, EmptyMachineAndDestruction)
{
    {
        Types::FiniteStateMachine empty;
        empty.Update();
    }
    EXPECT_TRUE(journal.empty());
    {
        Types::FiniteStateMachine m(&a);
    }
    EXPECT_EQ(journal.back(), "a.exit");
}

TEST_F(StateMachineTest, RequestDuringTransitionKeepsForceFlag)
{
    Types::FiniteStateMachine m(&a);
    // Set by hand to imitate a Request made while a change is under way.
    m.inTransition = true;
    m.forceReenter = true;
    m.Request(&b);
    EXPECT_TRUE(m.forceReenter);
}

} // namespace
