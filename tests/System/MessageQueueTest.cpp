/*
 * Pins down the delivery rules of the message queue: messages leave in the order sent, and the
 * handlers of one ID run in order of receiver name. Most tests register handlers that append a
 * string to a shared list, send a few messages, dispatch once and compare the whole list, so a
 * missing, extra or misplaced call shows up. Several handlers send, register or unregister while a
 * dispatch is running, which is where the order rules are easiest to break. The last test lets an
 * engine frame do the dispatching instead.
 */
#include "System/Engine.h"
#include "System/LogCapture.h"
#include "System/MessageQueue.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using System::Message;
using System::MessageType_I32;

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue is a single shared instance, so handlers and messages left by another test
        // would otherwise leak into this one. The reset in TearDown also drops handlers that
        // capture this fixture before it goes away.
        q->ResetForTests();
    }
    void TearDown() override
    {
        q->ResetForTests();
    }

    // A handler that records "<name>:<id>:<payload>" (payload -1 for an empty message).
    MessageHandler Recorder(const std::string& name, int id)
    {
        // The name and id are copied into the handler as labels for the record. The id is not read
        // from the message, so a caller has to pass the one it registers for.
        return [this, name, id](std::shared_ptr<Message> m) {
            // The cast yields null for an empty message and for a payload of another type, so both
            // are recorded as -1.
            auto i = std::dynamic_pointer_cast<MessageType_I32>(m);
            calls.push_back(name + ":" + std::to_string(id) + ":" + std::to_string(i ? i->value : -1));
        };
    }
    static std::shared_ptr<Message> I32(int v) { return std::make_shared<MessageType_I32>(v); }

    MessageQueue* q = MessageQueue::GetInstance();
    std::vector<std::string> calls;
};

TEST_F(MessageQueueTest, FifoAcrossIdsAndHandlersByReceiverName)
{
    // Byte-wise order: upper case before lower case, "Brawler1" before "TutorialSequencer", and
    // registration order among equal names.
    q->Register(MESSAGE_ACTION_JUMP, "TutorialSequencer", Recorder("TutorialSequencer", 11));
    q->Register(MESSAGE_ACTION_JUMP, "brawler", Recorder("brawler", 11));
    q->Register(MESSAGE_ACTION_JUMP, "Brawler1", Recorder("Brawler1#1", 11));
    q->Register(MESSAGE_ACTION_JUMP, "Brawler1", Recorder("Brawler1#2", 11));
    q->Register(MESSAGE_KEY_DOWN, "Tutorial", Recorder("Tutorial", 36));
    q->Register(MESSAGE_KEY_DOWN, "InputManager", Recorder("InputManager", 36));

    q->Send(MESSAGE_KEY_DOWN, I32(1));
    q->Send(MESSAGE_ACTION_JUMP);
    q->Send(MESSAGE_MENU_UP, I32(9)); // nobody listens: removed without effect
    q->Send(MESSAGE_KEY_DOWN, I32(2));
    // The unheard MENU_UP counts here too: Send queues a message without asking whether it has a
    // handler, and it is dispatch that drops it.
    EXPECT_EQ(q->PendingCount(), 4u);
    q->Dispatch();

    const std::vector<std::string> expected = {
        "InputManager:36:1", "Tutorial:36:1",
        "Brawler1#1:11:-1",  "Brawler1#2:11:-1", "TutorialSequencer:11:-1", "brawler:11:-1",
        "InputManager:36:2", "Tutorial:36:2",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(q->PendingCount(), 0u);
}

TEST_F(MessageQueueTest, HandlerThatResendsItsIdRunsLaterInTheSameDispatch)
{
    q->Register(MESSAGE_KEY_UP, "A", [this](std::shared_ptr<Message> m) {
        const int v = std::static_pointer_cast<MessageType_I32>(m)->value;
        calls.push_back("up:" + std::to_string(v));
        // The limit ends the chain: 1 resends 11, and 11 sends nothing more. Since messages sent
        // by a handler join the same dispatch, an unconditional resend would keep it running
        // forever.
        if (v < 3) q->Send(MESSAGE_KEY_UP, I32(v + 10));
    });
    q->Register(MESSAGE_KEY_DOWN, "A", Recorder("down", 36));
    q->Send(MESSAGE_KEY_UP, I32(1));
    q->Send(MESSAGE_KEY_DOWN, I32(2));
    q->Dispatch();
    // The resent message goes to the back of the queue, so "up:11" comes after the KEY_DOWN that
    // was already waiting.
    EXPECT_EQ(calls, (std::vector<std::string>{"up:1", "down:36:2", "up:11"}));
}

TEST_F(MessageQueueTest, RegistrationChangesDuringDispatchApplyFromTheNextMessage)
{
    // "A" registers "B" and unregisters "C" on the first message; the copy taken for that message
    // still calls C and not B, the second message sees the new table.
    q->Register(MESSAGE_KEY_DOWN, "A", [this](std::shared_ptr<Message> m) {
        calls.push_back("A");
        // The size is 1 only in the first call, just after its own entry is added. By the second
        // message the list holds A, C and A, so the table is changed once.
        if (calls.size() == 1) {
            q->Register(MESSAGE_KEY_DOWN, "B", Recorder("B", 36));
            q->Unregister(MESSAGE_KEY_DOWN, "C");
        }
    });
    q->Register(MESSAGE_KEY_DOWN, "C", Recorder("C", 36));
    q->Send(MESSAGE_KEY_DOWN, I32(1));
    q->Send(MESSAGE_KEY_DOWN, I32(2));
    q->Dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "C:36:1", "A", "B:36:2"}));
}

TEST_F(MessageQueueTest, HandlerRemovingTheLastHandlerOfItsIdLosesNoOtherMessage)
{
    q->Register(MESSAGE_KEY_DOWN, "Once", [this](std::shared_ptr<Message> m) {
        calls.push_back("once:" + std::to_string(std::static_pointer_cast<MessageType_I32>(m)->value));
        // The handler removes its own registration while it is running, which relies on dispatch
        // working from a copy of the handlers. With no handler left for KEY_DOWN, the pending
        // message 3 is filtered out, while the KEY_UP between them must survive.
        q->Unregister(MESSAGE_KEY_DOWN, "Once");
    });
    q->Register(MESSAGE_KEY_UP, "Other", Recorder("other", 35));
    q->Send(MESSAGE_KEY_DOWN, I32(1));
    q->Send(MESSAGE_KEY_UP, I32(2));
    q->Send(MESSAGE_KEY_DOWN, I32(3)); // no handler any more once the first is handled: dropped
    q->Dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"once:1", "other:35:2"}));
    EXPECT_EQ(q->HandlerCount(MESSAGE_KEY_DOWN), 0u);
}

TEST_F(MessageQueueTest, UnregisterFiltersEveryIdWithoutHandlers)
{
    q->Register(MESSAGE_KEY_UP, "A", Recorder("A", 35));
    q->Register(MESSAGE_KEY_DOWN, "A", Recorder("A", 36));
    q->Register(MESSAGE_KEY_DOWN, "B", Recorder("B", 36));
    q->Send(MESSAGE_MENU_UP);
    q->Send(MESSAGE_KEY_UP, I32(1));
    q->Send(MESSAGE_KEY_DOWN, I32(2));
    q->Unregister(MESSAGE_KEY_DOWN, "Nobody"); // no such name, still filters the unheard MENU_UP
    // Three messages were pending and only MENU_UP had no handler, which leaves two. The filter
    // looks at every ID, not just the one named in the call.
    EXPECT_EQ(q->PendingCount(), 2u);
    q->Unregister(MESSAGE_KEY_DOWN, "A"); // B still listens: the KEY_DOWN stays
    q->Unregister(MESSAGE_KEY_UP, "A");   // the KEY_UP goes
    EXPECT_EQ(q->PendingCount(), 1u);
    q->Dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"B:36:2"}));
}

TEST_F(MessageQueueTest, IdsOutsideTheTableAreRefusedWithALogLine)
{
    LogCapture log;
    q->Register(MESSAGE_KEY_DOWN, "A", Recorder("A", 36));
    // The values cover one below the range, the first one past its end and one far outside. The
    // log line expected below for id 40 shows that kMessageIdCount is 40, which makes 39 the last
    // valid ID.
    for (int id : {-1, kMessageIdCount, 1000}) {
        q->Send(id, I32(id));
        q->Send(id);
        q->Register(id, "A", Recorder("A", id));
        q->Unregister(id, "A");
    }
    EXPECT_EQ(q->PendingCount(), 0u);
    EXPECT_EQ(q->HandlerCount(MESSAGE_KEY_DOWN), 1u); // an invalid Unregister changed nothing
    EXPECT_TRUE(log.Has("Send refused for message id -1")) << log.text;
    EXPECT_TRUE(log.Has("Register refused for message id 40")) << log.text;
    EXPECT_TRUE(log.Has("Unregister refused for message id 1000")) << log.text;
    q->Send(kMessageIdCount - 1); // the last valid id is accepted
    EXPECT_EQ(q->PendingCount(), 1u);
}

TEST_F(MessageQueueTest, AnEmptyHandlerIsRefusedWithALogLine)
{
    LogCapture log;
    q->Register(MESSAGE_KEY_DOWN, "Empty", MessageHandler());
    q->Register(MESSAGE_KEY_DOWN, "A", Recorder("A", MESSAGE_KEY_DOWN));
    // The count of 1 shows that the empty handler was turned away at registration and not merely
    // skipped during dispatch.
    EXPECT_EQ(q->HandlerCount(MESSAGE_KEY_DOWN), 1u);
    q->Send(MESSAGE_KEY_DOWN, I32(5));
    q->Dispatch(); // would throw std::bad_function_call with the empty one registered
    EXPECT_EQ(calls, (std::vector<std::string>{"A:36:5"}));
    EXPECT_TRUE(log.Has("Register refused an empty handler for \"Empty\" on message id 36")) << log.text;
}

TEST_F(MessageQueueTest, PayloadTagsAndReceiverForwarding)
{
    using namespace System;
    // Each payload is paired with the tag its constructor should set. The order matters, because
    // the casts further down pick entries 3 and 4 by position.
    const std::vector<std::pair<std::shared_ptr<Message>, int>> tags = {
        {std::make_shared<MessageType_I32>(4), MDT_I32},
        {std::make_shared<MessageType_Vec2f>(), MDT_Vec2f},
        {std::make_shared<MessageType_GamepadMessage>(), MDT_Gamepad},
        {std::make_shared<MessageType_GameActionMessage>(2, 0.5f, glm::vec2(3, 4), true), MDT_GameAction},
        {std::make_shared<MessageType_ParticleMessage>(glm::vec2(1, 2), 7, -1.0f, nullptr), MDT_Particle},
        {std::make_shared<MessageType_String>("event:/SFX/Rocket/rocket_Fire"), MDT_String},
    };
    struct Listener : Receiver {
        std::vector<std::shared_ptr<Message>> got;
    } listener;
    // The handler refers to the local listener, so it must not be dispatched to after this test
    // body ends; the Unsubscribe at the end removes it.
    listener.Subscribe(MESSAGE_PLAY_AUDIO_EVENT, "AudioEngine", [&](std::shared_ptr<Message> m) { listener.got.push_back(m); });
    for (const auto& t : tags) q->Send(MESSAGE_PLAY_AUDIO_EVENT, t.first);
    q->Dispatch();
    // This has to be an ASSERT: with fewer messages received, the loop below would index past the
    // end of the list.
    ASSERT_EQ(listener.got.size(), tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(listener.got[i], tags[i].first); // the very object, not a copy
        EXPECT_EQ(listener.got[i]->dataType, tags[i].second) << i;
    }
    // A static cast does not check the type; it is valid here because entry 3 was sent as a
    // game-action payload.
    auto action = std::static_pointer_cast<MessageType_GameActionMessage>(listener.got[3]);
    EXPECT_EQ(action->player, 2);
    EXPECT_FLOAT_EQ(action->value, 0.5f);
    EXPECT_TRUE(action->bHasPosition);
    EXPECT_EQ(action->position, glm::vec2(3, 4));
    auto particle = std::static_pointer_cast<MessageType_ParticleMessage>(listener.got[4]);
    EXPECT_EQ(particle->particleIndex, 7);
    EXPECT_FLOAT_EQ(particle->duration, -1.0f);
    listener.Unsubscribe(MESSAGE_PLAY_AUDIO_EVENT, "AudioEngine");
    // Subscribe and Unsubscribe work on the same shared queue, so its own count shows that the
    // forwarding took effect.
    EXPECT_EQ(q->HandlerCount(MESSAGE_PLAY_AUDIO_EVENT), 0u);
}

TEST_F(MessageQueueTest, EngineFrameDispatchesTheQueue)
{
    Engine::Init(0);
    TestSupport::KeepGLDriverLoaded(); // the driver's own leftovers stay nameable for the leak check
    q->Dispatch(); // start-up's own resize notices (renderer, full screen) have nobody to reach yet
    // Registering only after the queue has been drained keeps start-up notices out of the list, so
    // the single expected call can come only from the Send below.
    q->Register(MESSAGE_WINDOW_RESIZED, "GUIManager", Recorder("GUIManager", 0));
    q->Send(MESSAGE_WINDOW_RESIZED);
    // The test does not dispatch after its Send, so the recorded call proves that the engine's
    // update does.
    Engine::Update();
    Engine::Shutdown();
    EXPECT_EQ(calls, (std::vector<std::string>{"GUIManager:0:-1"}));
}

} // namespace
