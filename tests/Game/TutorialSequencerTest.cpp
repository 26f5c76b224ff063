// The tutorial's steps: which deed moves a player on from where, and the sequencer walking a real
// brawler through them with the messages the input bindings send.
#include "Game/TutorialSequencer.h"

#include "ObjectComponent/TextComponent.h"
#include "System/LogCapture.h"
#include "support/GameplayScene.h"

using namespace Tutorial;

// Exercises NextStep alone, with no scene: it takes a step and a deed and returns the step to go
// to, so the whole table runs without a brawler or a sequencer.
TEST(TutorialSteps, EachDeedMovesOnlyFromItsOwnStep)
{
    struct Case {
        int step;
        Deed deed;
        int next;
    };
    // A row whose next equals its step says the deed is ignored there. Joined and ReadiedUp are
    // the deeds that jump ahead: Joined takes STEP_UNLEASH straight to STEP_READY, and ReadiedUp
    // does so from STEP_MOVE, but not from STEP_NOT_JOINED.
    const Case cases[] = {
        {STEP_NOT_JOINED, Deed::Joined, STEP_MOVE},
        {STEP_UNLEASH, Deed::Joined, STEP_READY},
        {STEP_READY, Deed::Joined, STEP_READY},
        {STEP_NOT_READY, Deed::Joined, STEP_READY}, // never past ready
        {STEP_MOVE, Deed::Moved, STEP_JUMP},
        {STEP_NOT_JOINED, Deed::Moved, STEP_NOT_JOINED},
        {STEP_JUMP, Deed::Moved, STEP_JUMP},
        {STEP_JUMP, Deed::Jumped, STEP_DOUBLE_JUMP},
        {STEP_JUMP, Deed::JumpedInAir, STEP_DOUBLE_JUMP},
        {STEP_DOUBLE_JUMP, Deed::Jumped, STEP_DOUBLE_JUMP}, // from the ground
        {STEP_DOUBLE_JUMP, Deed::JumpedInAir, STEP_AIM},
        {STEP_MOVE, Deed::JumpedInAir, STEP_MOVE},
        {STEP_AIM, Deed::Aimed, STEP_KNOCK_DUMMY},
        {STEP_DOUBLE_JUMP, Deed::Aimed, STEP_DOUBLE_JUMP},
        {STEP_KNOCK_DUMMY, Deed::DummyKnockedOff, STEP_COLLECT_ORBS},
        {STEP_COLLECT_ORBS, Deed::DummyKnockedOff, STEP_COLLECT_ORBS},
        {STEP_READY, Deed::DummyKnockedOff, STEP_READY},
        {STEP_COLLECT_ORBS, Deed::UltimateCharged, STEP_UNLEASH},
        {STEP_KNOCK_DUMMY, Deed::UltimateCharged, STEP_KNOCK_DUMMY},
        {STEP_UNLEASH, Deed::UltimateFired, STEP_READY},
        {STEP_COLLECT_ORBS, Deed::UltimateFired, STEP_COLLECT_ORBS},
        {STEP_NOT_JOINED, Deed::ReadiedUp, STEP_NOT_JOINED}, // Start before joining
        {STEP_MOVE, Deed::ReadiedUp, STEP_READY},                // skips the rest
        {STEP_NOT_READY, Deed::ReadiedUp, STEP_READY},
        {STEP_READY, Deed::Unreadied, STEP_NOT_READY},
        {STEP_UNLEASH, Deed::Unreadied, STEP_UNLEASH},
        {STEP_NOT_READY, Deed::Unreadied, STEP_NOT_READY},
    };
    for (const Case& c : cases) {
        // The deed is cast to int so that it can be streamed; the trace names the failing row, as
        // the EXPECT below has the same line for all of them.
        SCOPED_TRACE(testing::Message() << "step " << c.step << ", deed " << static_cast<int>(c.deed));
        EXPECT_EQ(NextStep(c.step, c.deed), c.next);
    }
}

// A gameplay scene with a wide floor and a live sequencer. Slots count from 0 while the player
// given to Action counts from 1, so Action(..., 1) drives Slot(0); a GameActionMessage built by
// hand carries the slot itself.
class TutorialSequencerTest : public GameplayScene {
protected:
    static constexpr float kFloorTop = -68.0f;

    void SetUp() override
    {
        GameplayScene::SetUp();
        // If the base class did not get the scene ready, neither floor nor sequencer is made and
        // the pointer stays null.
        if (!ready) return;
        // The 32 taken off is half the box's height of 64: its middle lies at -100 and its top
        // edge at -100 + 32 = -68, which is kFloorTop.
        Box(glm::vec2(0.0f, kFloorTop - 32.0f), glm::vec2(4000.0f, 64.0f));
        sequencer = std::make_unique<TutorialSequencer>();
        // The global is a plain pointer beside the owning unique_ptr. Destroying the sequencer
        // sets it back to null, so nothing here has to clear it.
        tutorialSequencer = sequencer.get();
    }
    void TearDown() override
    {
        // The sequencer goes before the scene does. Left to the member's own destructor, it would
        // outlive GameplayScene::TearDown and take its handlers out of a scene already torn down.
        sequencer.reset();
        GameplayScene::TearDown();
    }

    const TutorialStep& Slot(int slot) const { return sequencer->steps[static_cast<std::size_t>(slot)]; }
    std::string Prompt(int slot) const { return Slot(slot).prompt->text->source; }
    std::string Icon(int slot) const { return Slot(slot).icon->textureName; }
    // One frame with the sequencer's update where the room runs it.
    void TutorialFrame()
    {
        Frame();
        sequencer->Update(kStep);
        // Empties the render lists after each update, so that what one frame queued is not carried
        // into the next during the long waits below.
        Renderer::ClearLists();
    }

    std::unique_ptr<TutorialSequencer> sequencer;
};

TEST_F(TutorialSequencerTest, WalksAPlayerFromJoiningToReady)
{
    auto object = SpawnBrawler(1, glm::vec2(0.0f, kFloorTop + 32.0f));
    ObjectComponent::Brawler& brawler = BrawlerOf(object);
    // A few frames let the brawler settle on the floor; the jump rows depend on it starting from
    // the ground.
    Frames(3);
    ASSERT_TRUE(PhysicsOf(object).GroundedState);
    // Joining is told to the sequencer directly, by slot, not by a message. The first row of the
    // walk then does nothing but check its result.
    sequencer->Advance(0, Deed::Joined);

    // Runs frames until done() holds, at most 240 of them, and none if it holds already. The last
    // call of done() turns a timeout into false, which the callers assert on.
    const auto waitUntil = [&](auto done) {
        for (int i = 0; i < 240 && !done(); ++i) TutorialFrame();
        return done();
    };
    const auto grounded = [&] { return PhysicsOf(object).GroundedState; };
    const auto airborne = [&] { return !PhysicsOf(object).GroundedState; };
    // Filled in by one row of the walk and used by later rows and the checks after the loop, so it
    // has to live outside the lambdas.
    std::shared_ptr<Game::GameObject> dummy;

    // One row of the walk: act is done, a single frame runs, and the step, prompt and icon must
    // then be as given.
    struct Step {
        const char* what;
        std::function<void()> act;
        int step;
        const char* prompt;
        const char* icon;
    };
    const float full = Game::designerValues.SuperPointThreshold;
    // The rows share one slot and one brawler, each going on from where the last one ended, so
    // they cannot be reordered or run alone. Rows that expect the same step as the row before
    // check a deed that must not count, such as a move of 0.8 against one of -0.81: the sign is
    // ignored and 0.8 itself is not enough.
    const Step walk[] = {
        {"joined", [] {}, STEP_MOVE, "Try moving your korvex.", "left stick"},
        {"a move of 0.8", [] { Action(MESSAGE_ACTION_MOVE, 1, 0.8f); }, STEP_MOVE, "Try moving your korvex.", "left stick"},
        {"a move of -0.81", [] { Action(MESSAGE_ACTION_MOVE, 1, -0.81f); }, STEP_JUMP, "Try Jumping.", "left trigger"},
        {"a jump", [] { Action(MESSAGE_ACTION_JUMP, 1); }, STEP_DOUBLE_JUMP, "Jump again while in the air to double jump.", "left trigger"},
        {"a jump from the ground",
         [&] {
             // The jump of the row before has the brawler in the air, where another jump would
             // count as the double jump. Waiting for the ground makes this one an ordinary jump,
             // which must leave the step alone.
             ASSERT_TRUE(waitUntil(grounded));
             Action(MESSAGE_ACTION_JUMP, 1);
         },
         STEP_DOUBLE_JUMP, "Jump again while in the air to double jump.", "left trigger"},
        {"a jump in the air",
         [&] {
             // The jump sent by the last row needs frames to lift the brawler off; sent sooner,
             // this one could still count as a jump from the ground.
             ASSERT_TRUE(waitUntil(airborne));
             Action(MESSAGE_ACTION_JUMP, 1);
         },
         STEP_AIM, "Try aiming in the direction you want to fire.", "right stick"},
        // The pad's stick arrives every frame, at rest too.
        {"a stick at rest", [] { Action(MESSAGE_ACTION_AIM_X, 1, 0.0f); }, STEP_AIM, "Try aiming in the direction you want to fire.", "right stick"},
        {"a stick barely moved", [] { Action(MESSAGE_ACTION_AIM_Y, 1, -0.3f); }, STEP_AIM, "Try aiming in the direction you want to fire.", "right stick"},
        {"another player's aim", [] { Action(MESSAGE_ACTION_AIM_X, 2, 1.0f); }, STEP_AIM, "Try aiming in the direction you want to fire.", "right stick"},
        {"an aim of 0.5", [] { Action(MESSAGE_ACTION_AIM_X, 1, 0.5f); }, STEP_KNOCK_DUMMY, "Fire a rocket to knock the Dummy off.", "right trigger"},
        {"the dummy falls off",
         [&] {
             // By this step the sequencer has made the slot's dummy. The pointer is kept because
             // the same object is expected to be put back and used again, not replaced.
             dummy = sequencer->dummies[0];
             ASSERT_TRUE(dummy);
             // Puts the dummy straight at a height that counts as fallen. The one frame that
             // follows must both move the step on and bring the dummy back.
             dummy->Transform()->Position.y = -5001.0f;
         },
         STEP_COLLECT_ORBS, "Collect orbs to charge your ultimate.", "pickup orb"},
        {"charged just short of 90 %", [&] { brawler.ultimateCharge = 0.89f * full; }, STEP_COLLECT_ORBS,
         "Collect orbs to charge your ultimate.", "pickup orb"},
        {"an ultimate too early", [] { Action(MESSAGE_ACTION_ULTIMATE, 1); }, STEP_COLLECT_ORBS, "Collect orbs to charge your ultimate.", "pickup orb"},
        {"charged to 90 %", [&] { brawler.ultimateCharge = 0.9f * full; }, STEP_UNLEASH, "Unleash your Ultimate!", "x button"},
        {"the dummy falls off again",
         [&] {
             // This time it is sent upward and given damage, to see that the dummy is restored
             // although the step no longer asks for a knock.
             dummy->Transform()->Position.y = 2000.0f;
             BrawlerOf(dummy).damage = 150.0f;
         },
         STEP_UNLEASH, "Unleash your Ultimate!", "x button"},
        // Any ultimate message counts, whether the brawler could fire it or not.
        {"the ultimate", [] { Action(MESSAGE_ACTION_ULTIMATE, 1); }, STEP_READY, "Ready!", "ready symbol"},
    };
    for (const Step& s : walk) {
        SCOPED_TRACE(s.what);
        s.act();
        // An ASSERT inside act returns from that lambda alone, so the test has to look for the
        // failure itself and stop; later rows would build on a state that was not reached.
        if (HasFatalFailure()) return;
        TutorialFrame();
        EXPECT_EQ(Slot(0).step, s.step);
        EXPECT_EQ(Prompt(0), s.prompt);
        EXPECT_EQ(Icon(0), s.icon);
        EXPECT_EQ(Slot(0).icon->texture, System::ResourceManager::GetTexture(s.icon));
        // Joined slots show their icon at 128 above the brawler; the slots still waiting, checked
        // at the end, show it at 300.
        EXPECT_EQ(Slot(0).icon->size, glm::vec2(128.0f));
        EXPECT_EQ(Slot(0).icon->offsetPos, brawler.Position() + glm::vec2(0.0f, 128.0f)) << "above its brawler";
        // rfind with position 0 is a starts-with test, so it matches both dummy rows, the first
        // fall and the one named "again".
        if (std::string(s.what).rfind("the dummy falls off", 0) == 0) {
            // Back on its spot, still and unharmed, whatever the step.
            EXPECT_EQ(glm::vec2(dummy->Transform()->Position), glm::vec2(-900.0f, 400.0f));
            EXPECT_EQ(PhysicsOf(dummy).Velocity, glm::vec2(0.0f));
            EXPECT_EQ(BrawlerOf(dummy).damage, 0.0f);
        }
    }

    // The dummy: a brawler of nobody, named for its slot, with its word above it.
    EXPECT_EQ(dummy->name, "Dummy1");
    EXPECT_EQ(BrawlerOf(dummy).playerID, 0);
    // The list holds the one brawler spawned for player 1, so the dummy, though a brawler too, is
    // not counted as a player.
    EXPECT_EQ(GameObjectManager::playerList.size(), 1u);
    auto label = dummy->GetComponent<ObjectComponent::TextComponent>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text->source, "Dummy");
    EXPECT_EQ(label->offset, glm::vec2(0.0f, 96.0f));
    EXPECT_EQ(CountObjects("Dummy1"), 1u);

    // Nobody else moved on; the other slots wait with their icons at rest.
    const glm::vec2 rests[] = {{550.0f, 450.0f}, {-750.0f, -450.0f}, {550.0f, -450.0f}};
    // Starts at 1 because slot 0 is the player who walked; hence rests[slot - 1], with slot 1 at
    // (550, 450).
    for (int slot = 1; slot < 4; ++slot) {
        EXPECT_EQ(Slot(slot).step, STEP_NOT_JOINED);
        EXPECT_EQ(Prompt(slot), "Choose your Ultimate!");
        EXPECT_EQ(Icon(slot), "dpad select");
        EXPECT_EQ(Slot(slot).icon->size, glm::vec2(300.0f));
        EXPECT_EQ(Slot(slot).icon->offsetPos, rests[slot - 1]);
    }
}

// Sends the messages for slot 2, which has no brawler, so an aim counts by the message alone. The
// stick passes at -0.41, where the walk above saw -0.3 refused; the cursor message passes with a
// value of 0.
TEST_F(TutorialSequencerTest, AnyOfTheThreeAimMessagesCounts)
{
    struct Case {
        const char* what;
        std::shared_ptr<System::MessageType_GameActionMessage> message;
        int id;
    };
    const Case cases[] = {
        {"stick across", std::make_shared<System::MessageType_GameActionMessage>(2, -0.41f), MESSAGE_ACTION_AIM_X},
        {"stick up", std::make_shared<System::MessageType_GameActionMessage>(2, 1.0f), MESSAGE_ACTION_AIM_Y},
        {"the keyboard player's mouse",
         std::make_shared<System::MessageType_GameActionMessage>(2, 0.0f, glm::vec2(300.0f, 200.0f), true), MESSAGE_ACTION_AIM_AT_CURSOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the slot back to the aiming step, since the row before moved it on to the dummy.
        sequencer->SetStep(2, STEP_AIM);
        MessageQueue::GetInstance()->Send(c.id, c.message);
        // Dispatching is enough: the step changes in the message handler, without a frame or a
        // sequencer update.
        MessageQueue::GetInstance()->Dispatch();
        EXPECT_EQ(Slot(2).step, STEP_KNOCK_DUMMY);
        ASSERT_TRUE(sequencer->dummies[2]);
        EXPECT_EQ(sequencer->dummies[2]->name, "Dummy3");
        EXPECT_EQ(glm::vec2(sequencer->dummies[2]->Transform()->Position), glm::vec2(-900.0f, -500.0f));
        // Each new dummy takes the place of the last: one stays.
        Frames(2);
        EXPECT_EQ(CountObjects("Dummy3"), 1u);
    }
}

TEST_F(TutorialSequencerTest, WithoutTheSequencerOrABrawlerMessagesChangeNothing)
{
    // A jump with no brawler for the slot never counts as one in the air.
    sequencer->SetStep(3, STEP_DOUBLE_JUMP);
    // Player 4 is slot 3, for which no brawler was spawned. With nobody to be off the ground, the
    // message counts as a plain jump, which STEP_DOUBLE_JUMP ignores.
    Action(MESSAGE_ACTION_JUMP, 4);
    Frame();
    EXPECT_EQ(Slot(3).step, STEP_DOUBLE_JUMP);

    // Slots outside 0..3 are nobody's: with every slot waiting for its ultimate, none moves on.
    for (int slot = 0; slot < 4; ++slot) sequencer->SetStep(slot, STEP_UNLEASH);
    for (int slot : {4, -1, 5, 1000})
        MessageQueue::GetInstance()->Send(MESSAGE_ACTION_ULTIMATE, std::make_shared<System::MessageType_GameActionMessage>(slot));
    // Sent without a message object at all: the handler has to cope with a null one and change
    // nothing.
    MessageQueue::GetInstance()->Send(MESSAGE_ACTION_ULTIMATE);
    Frame();
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(Slot(slot).step, STEP_UNLEASH) << slot;
    // The same message for a slot of the table counts.
    MessageQueue::GetInstance()->Send(MESSAGE_ACTION_ULTIMATE, std::make_shared<System::MessageType_GameActionMessage>(3));
    Frame();
    EXPECT_EQ(Slot(3).step, STEP_READY);
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(Slot(slot).step, STEP_UNLEASH) << slot;

    // Gone, it takes its handlers and the global with it.
    const std::size_t moveHandlers = MessageQueue::GetInstance()->HandlerCount(MESSAGE_ACTION_MOVE);
    sequencer.reset();
    EXPECT_EQ(tutorialSequencer, nullptr);
    EXPECT_EQ(MessageQueue::GetInstance()->HandlerCount(MESSAGE_ACTION_MOVE), moveHandlers - 1);
    for (int id : {MESSAGE_ACTION_AIM_X, MESSAGE_ACTION_AIM_Y, MESSAGE_ACTION_AIM_AT_CURSOR, MESSAGE_ACTION_JUMP, MESSAGE_ACTION_ULTIMATE})
        EXPECT_EQ(MessageQueue::GetInstance()->HandlerCount(id), 0u) << id;
    // One more message after the sequencer is gone: a handler left behind would be called here on
    // a destroyed object.
    Action(MESSAGE_ACTION_MOVE, 1, 1.0f);
    Frame();
}
