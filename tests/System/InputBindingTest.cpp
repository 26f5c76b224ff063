/*
 * Checks which messages the bindings send for keys, mouse buttons, triggers and sticks, and for
 * which player. A test puts a device in a slot, injects events, runs frames and reads the recorded
 * list `sent`, which it clears first so that only the frames of interest count. A press needs
 * three frames to reach a binding: one polls and queues it, the next writes it to the slot's input
 * frame, the third compares that with the frame before. The frame counts below follow from this.
 */
#include "System/Engine.h"
#include "System/InputTestFixture.h"

#include <string>
#include <vector>

using System::InputManager;

namespace {

std::vector<float> Values(const std::vector<InputTest::Sent>& list)
{
    std::vector<float> values;
    for (const auto& s : list) values.push_back(s.value);
    return values;
}

} // namespace

class KeyboardBindingTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        input->AssignController(InputManager::kKeyboardDevice, 0);
        Frame();
        sent.clear();
    }
    // The ids sent, in order, leaving out the axis bindings that send every frame.
    std::vector<int> Actions() const
    {
        std::vector<int> ids;
        for (const Sent& s : sent) {
            if (s.id == MESSAGE_ACTION_MOVE) continue;
            // Calling this is also a check: whatever is kept must belong to slot 0 and carry the
            // value 0. ASSERT could not stand here, as it needs a function returning void.
            EXPECT_EQ(s.player, 0);
            EXPECT_EQ(s.value, 0.0f);
            ids.push_back(s.id);
        }
        return ids;
    }
    void Mouse(int button, bool down)
    {
        SDL_Event event;
        // Only the type and button are set below, so the rest must be zeroed or SDL would be
        // handed stack garbage.
        SDL_zero(event);
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = static_cast<Uint8>(button);
        SDL_PushEvent(&event);
    }
};

TEST_F(KeyboardBindingTest, KeysSendTheirMessagesOnceOnPressAndRelease)
{
    struct Case {
        SDL_Scancode key;
        std::vector<int> press, release;
    };
    // The lists are compared in order: Space must send the menu select before the jump. G has no
    // binding and expects nothing.
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, {MESSAGE_MENU_SELECT_PRESS}, {MESSAGE_MENU_SELECT_RELEASE}},
        {SDL_SCANCODE_SPACE, {MESSAGE_MENU_SELECT_PRESS, MESSAGE_ACTION_JUMP}, {MESSAGE_MENU_SELECT_RELEASE}},
        {SDL_SCANCODE_UP, {MESSAGE_MENU_UP}, {}},
        {SDL_SCANCODE_DOWN, {MESSAGE_MENU_DOWN}, {}},
        {SDL_SCANCODE_LEFT, {MESSAGE_MENU_LEFT}, {}},
        {SDL_SCANCODE_RIGHT, {MESSAGE_MENU_RIGHT}, {}},
        {SDL_SCANCODE_W, {MESSAGE_MENU_UP}, {}},
        {SDL_SCANCODE_S, {MESSAGE_MENU_DOWN}, {}},
        {SDL_SCANCODE_A, {MESSAGE_MENU_LEFT}, {}},
        {SDL_SCANCODE_D, {MESSAGE_MENU_RIGHT}, {}},
        {SDL_SCANCODE_F, {MESSAGE_ACTION_ULTIMATE}, {}},
        {SDL_SCANCODE_G, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        sent.clear();
        Key(c.key, true);
        // The message is due by the third frame; the two extra ones show that a held key does not
        // repeat it.
        Frames(5);
        EXPECT_EQ(Actions(), c.press);
        sent.clear();
        Key(c.key, false);
        Frames(5);
        EXPECT_EQ(Actions(), c.release);
    }
}

TEST_F(KeyboardBindingTest, MoveCountsAKeyFromItsSecondFrame)
{
    Key(SDL_SCANCODE_D, true);
    Frames(2); // queued, then written
    sent.clear();
    Frame();
    // Each frame sends two MOVE messages, D's and then A's. D is down now but was up a frame ago,
    // so it still reads 0.
    EXPECT_EQ(Values(Of(MESSAGE_ACTION_MOVE)), (std::vector<float>{0.0f, 0.0f}));
    sent.clear();
    Frame();
    EXPECT_EQ(Values(Of(MESSAGE_ACTION_MOVE)), (std::vector<float>{1.0f, 0.0f}));
    Key(SDL_SCANCODE_A, true);
    Frames(3);
    sent.clear();
    Frame();
    // With both keys held the values go out separately, not summed to 0.
    EXPECT_EQ(Values(Of(MESSAGE_ACTION_MOVE)), (std::vector<float>{1.0f, -1.0f}));
}

TEST_F(KeyboardBindingTest, KeyDownAndUpInOneFrameIsNeverHeld)
{
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    // Both events are dispatched together, so the key byte ends at 0 and no later frame has an
    // edge to find.
    for (int i = 0; i < 4; ++i) {
        Frame();
        EXPECT_EQ(input->currentInput[0].keys[SDL_SCANCODE_RETURN + 5], 0);
    }
    EXPECT_TRUE(Actions().empty());
}

TEST_F(KeyboardBindingTest, MouseShootsOnPressOnlyAndAimsAtTheCursor)
{
    // Release and hold bindings of a mouse button never fire.
    input->AddButtonMapping(System::Mouse, 3, System::Released, MESSAGE_ACTION_ULTIMATE);
    input->AddButtonMapping(System::Mouse, 3, System::Curr, MESSAGE_ACTION_ULTIMATE);
    Mouse(1, true);
    Mouse(3, true);
    Frames(5);
    Mouse(1, false);
    Mouse(3, false);
    Frames(5);
    // One message in ten frames: button 1's press. An ULTIMATE from either added binding would
    // show here.
    EXPECT_EQ(Actions(), (std::vector<int>{MESSAGE_ACTION_SHOOT}));

    sent.clear();
    // The event below carries no coordinates, so the position in the message can only come from
    // this state.
    Engine::mouseState = {200, 120, 3, -4};
    SDL_Event motion;
    SDL_zero(motion);
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);
    Frames(2);
    const auto aims = Of(MESSAGE_ACTION_AIM_AT_CURSOR);
    ASSERT_EQ(aims.size(), 1u);
    EXPECT_TRUE(aims[0].hasPosition);
    EXPECT_EQ(aims[0].position, glm::vec2(200, 120));
    EXPECT_EQ(aims[0].player, 0);
}

TEST_F(InputTest, TriggersFireOncePerPullPastTheThreshold)
{
    struct Case {
        Pad kind;
        int axis; // the virtual device's axis
        int message;
    };
    // Raw pads: axis 2 left trigger, 5 right; the virtual controller maps them to 4 and 5.
    const Case cases[] = {
        {Pad::Raw, 5, MESSAGE_ACTION_SHOOT},
        {Pad::Raw, 2, MESSAGE_ACTION_JUMP},
        {Pad::Controller, 5, MESSAGE_ACTION_SHOOT},
        {Pad::Controller, 4, MESSAGE_ACTION_JUMP},
    };
    struct Step {
        int value;
        std::size_t total;
    };
    // 0 reads 0.5, 16384 0.75; the trigger rests at -32768.
    const Step steps[] = {{0, 1}, {16384, 1}, {32767, 1}, {-32768, 1}, {0, 2}, {-32768, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == Pad::Raw ? "raw" : "controller") + " axis " + std::to_string(c.axis));
        const int pad = Attach(c.kind);
        input->AssignController(pad, 1);
        Frames(3);
        sent.clear();
        for (const Step& step : steps) {
            SetAxis(pad, c.axis, step.value);
            Frames(3);
            EXPECT_EQ(Count(c.message), step.total) << "after " << step.value;
        }
        for (const Sent& s : Of(c.message)) EXPECT_EQ(s.player, 1);
        // The slot must be emptied before the next case, because assigning a device to a taken
        // slot is refused.
        input->CloseController(1);
        Detach(pad);
        Frame();
    }
}

TEST_F(InputTest, PadAxesSendEveryFrameWithUpPositive)
{
    const int pad = Attach(Pad::Raw);
    input->AssignController(pad, 3);
    SetAxis(pad, 4, -16384); // right stick pushed up
    SetAxis(pad, 0, 32767);
    Frames(3);
    // No new axis event arrives between the passes, so the second shows that held values are sent
    // again.
    for (int i = 0; i < 2; ++i) {
        sent.clear();
        Frame();
        ASSERT_EQ(Count(MESSAGE_ACTION_MOVE), 1u);
        EXPECT_NEAR(Of(MESSAGE_ACTION_MOVE)[0].value, 1.0f, 1e-6f);
        ASSERT_EQ(Count(MESSAGE_ACTION_AIM_X), 1u);
        EXPECT_EQ(Of(MESSAGE_ACTION_AIM_X)[0].value, 0.0f);
        ASSERT_EQ(Count(MESSAGE_ACTION_AIM_Y), 1u);
        EXPECT_NEAR(Of(MESSAGE_ACTION_AIM_Y)[0].value, 16384 / 32767.0f, 1e-6f);
        EXPECT_EQ(Of(MESSAGE_ACTION_AIM_Y)[0].player, 3);
    }
}

TEST_F(InputTest, EachSlotEvaluatesOnlyItsDevicesBindings)
{
    // Four slots with 17 keyboard and mouse bindings and 12 pad bindings each: 4 * 29 = 116.
    EXPECT_EQ(input->inputMaps.size(), 116u);
    EXPECT_TRUE(input->GetPlayerMappings(0).empty());
    Frames(3);
    EXPECT_TRUE(sent.empty()) << "free slots send nothing";

    input->AssignController(InputManager::kKeyboardDevice, 0);
    // No pad is opened: the id alone decides which bindings a slot gets.
    input->controllerIds[2] = 42; // a pad, as far as the bindings are concerned
    const auto keyboard = input->GetPlayerMappings(0);
    const auto pad = input->GetPlayerMappings(2);
    ASSERT_EQ(keyboard.size(), 17u);
    ASSERT_EQ(pad.size(), 12u);
    for (const auto& m : keyboard) EXPECT_TRUE(m->player == 0 && m->device != System::Gamepad);
    for (const auto& m : pad) EXPECT_TRUE(m->player == 2 && m->device == System::Gamepad);
    EXPECT_EQ(keyboard.front()->action, MESSAGE_MENU_SELECT_PRESS);
    EXPECT_EQ(pad.back()->action, MESSAGE_ACTION_AIM_Y);

    // A callback replaces the message.
    std::vector<std::pair<float, int>> calls;
    // The cast is unchecked and relies on the last pad mapping being an axis. The list shares its
    // mappings with the manager, so Update runs this callback.
    std::static_pointer_cast<System::AxisMapping>(pad.back())->callback = [&](float v, int p) { calls.emplace_back(v, p); };
    input->currentInput[2].rightStickY = 0.25f;
    sent.clear();
    input->Update();
    queue->Dispatch();
    EXPECT_EQ(calls, (std::vector<std::pair<float, int>>{{0.25f, 2}}));
    EXPECT_EQ(Count(MESSAGE_ACTION_AIM_Y), 0u);
    // Only the mapping with the callback goes quiet; its neighbour still sends.
    EXPECT_EQ(Count(MESSAGE_ACTION_AIM_X), 1u);
}
