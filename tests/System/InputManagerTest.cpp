#include "System/InputTestFixture.h"

#include <cmath>
#include <string>

using System::InputManager;

namespace {

constexpr int kW = SDL_SCANCODE_W + 5;

// Every frame byte but `on` is up, and `on` (unless -1) is down.
::testing::AssertionResult OnlyButton(const System::InputFrame& frame, int on)
{
    for (int b = 0; b < System::FrameButtonCount; ++b) {
        const bool down = frame.buttons[static_cast<std::size_t>(b)] != 0;
        if (down != (b == on)) return ::testing::AssertionFailure() << "byte " << b << (down ? " is down" : " is up");
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(InputTest, PadPressReachesTheFrameNextFrameAndTheBindingTheFrameAfter)
{
    const int pad = Attach(Pad::Raw);
    input->AssignController(pad, 2);
    Frame();
    sent.clear();

    SetButton(pad, 0, true);
    Frame(); // polled and queued
    EXPECT_EQ(input->currentInput[2].buttons[0], 0);
    Frame(); // written by the dispatch
    EXPECT_EQ(input->currentInput[2].buttons[0], 1);
    EXPECT_EQ(input->lastInput[2].buttons[0], 0);
    EXPECT_TRUE(input->IsTriggered(System::FaceDown, 2));
    EXPECT_EQ(Count(MESSAGE_MENU_SELECT_PRESS), 0u);
    Frame(); // the binding sees the edge
    ASSERT_EQ(Count(MESSAGE_MENU_SELECT_PRESS), 1u);
    const Sent press = Of(MESSAGE_MENU_SELECT_PRESS)[0];
    EXPECT_EQ(press.player, 2);
    EXPECT_EQ(press.value, 0.0f);
    EXPECT_FALSE(press.hasPosition);

    Frames(3);
    EXPECT_EQ(Count(MESSAGE_MENU_SELECT_PRESS), 1u) << "a held button fires once";
    SetButton(pad, 0, false);
    Frames(3);
    EXPECT_EQ(Count(MESSAGE_MENU_SELECT_RELEASE), 1u);
}

// A recognised game controller speaks in its own numbering; raw pads in the profile's.
TEST_F(InputTest, PadButtonsLandOnTheSameFrameBytesWhateverTheNumbering)
{
    struct Case {
        Pad kind;
        const char* name;
        int button; // the virtual device's button number
        int byte;   // frame byte expected down, -1 none
    };
    const Case cases[] = {
        // The controller mapping of a virtual pad: a b x y back guide start ls rs lb rb up down left right.
        {Pad::Controller, "Virtual Pad", 0, System::FrameA},      {Pad::Controller, "Virtual Pad", 1, System::FrameB},
        {Pad::Controller, "Virtual Pad", 2, System::FrameX},      {Pad::Controller, "Virtual Pad", 3, System::FrameY},
        {Pad::Controller, "Virtual Pad", 4, System::FrameSelect}, {Pad::Controller, "Virtual Pad", 5, System::FrameGuide},
        {Pad::Controller, "Virtual Pad", 6, System::FrameStart},  {Pad::Controller, "Virtual Pad", 7, System::FrameLS},
        {Pad::Controller, "Virtual Pad", 8, System::FrameRS},     {Pad::Controller, "Virtual Pad", 9, System::FrameLB},
        {Pad::Controller, "Virtual Pad", 10, System::FrameRB},    {Pad::Controller, "Virtual Pad", 11, System::FrameDPadUp},
        {Pad::Controller, "Virtual Pad", 12, System::FrameDPadDown}, {Pad::Controller, "Virtual Pad", 14, System::FrameDPadRight},
        // Raw pads: the default profile; d-pad buttons change nothing (the d-pad is a hat).
        {Pad::Raw, "Virtual Pad", 6, System::FrameSelect},        {Pad::Raw, "Virtual Pad", 8, System::FrameLS},
        {Pad::Raw, "Virtual Pad", 9, System::FrameRS},            {Pad::Raw, "Virtual Pad", 15, System::FrameGuide},
        {Pad::Raw, "Virtual Pad", 10, -1},                        {Pad::Raw, "Virtual Pad", 12, -1},
        // MAYFLASH adapters report A as button 1 (their button 0 is a d-pad number).
        {Pad::Raw, "MAYFLASH GameCube", 1, System::FrameA},       {Pad::Raw, "MAYFLASH GameCube", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.kind == Pad::Controller ? " controller" : " raw") + " button " + std::to_string(c.button));
        const int pad = Attach(c.kind, c.name);
        input->AssignController(pad, 0);
        SetButton(pad, c.button, true);
        Frames(2);
        EXPECT_TRUE(OnlyButton(input->currentInput[0], c.byte));
        SetButton(pad, c.button, false);
        Frames(2);
        // The platform holds a game controller's Guide down for a quarter of a second.
        if (c.byte != System::FrameGuide || c.kind == Pad::Raw) EXPECT_TRUE(OnlyButton(input->currentInput[0], -1));
        input->CloseController(0);
        Detach(pad);
        Frame();
    }
}

TEST_F(InputTest, SticksAndHatsOfBothKindsOfPad)
{
    for (Pad kind : {Pad::Raw, Pad::Controller}) {
        SCOPED_TRACE(kind == Pad::Raw ? "raw" : "controller");
        const int pad = Attach(kind);
        input->AssignController(pad, 1);
        // Raw axes follow the default profile; the virtual controller maps right x to its axis 2.
        const int rightX = kind == Pad::Raw ? 3 : 2;
        SetAxis(pad, rightX, 32767);
        SetAxis(pad, 1, -32767);
        if (kind == Pad::Raw)
            SetHat(pad, SDL_HAT_UP | SDL_HAT_LEFT);
        else {
            SetButton(pad, 11, true); // d-pad up
            SetButton(pad, 13, true); // d-pad left
        }
        Frames(2);
        const System::InputFrame& f = input->currentInput[1];
        EXPECT_NEAR(f.rightStickX, 1.0f, 1e-4f);
        EXPECT_NEAR(f.leftStickY, 1.0f, 1e-4f) << "up reads positive";
        EXPECT_EQ(f.leftTrigger, 0.0f);
        EXPECT_EQ(f.rightTrigger, 0.0f);
        EXPECT_EQ(f.buttons[System::FrameDPadUp], 1);
        EXPECT_EQ(f.buttons[System::FrameDPadLeft], 1);
        EXPECT_EQ(f.buttons[System::FrameDPadDown] + f.buttons[System::FrameDPadRight], 0);
        input->CloseController(1);
        Detach(pad);
        Frame();
    }
}

// Raw motion messages of a slot whose device id is set by hand, as the screens may.
class PadMotionTest : public InputTest {
protected:
    static constexpr int kPad = 77;
    void SetUp() override
    {
        InputTest::SetUp();
        input->controllerIds[0] = kPad;
    }
    void Axis(int axis, int value)
    {
        auto m = std::make_shared<System::MessageType_GamepadMessage>();
        m->controller = kPad;
        m->axis = axis;
        m->axisValue = value;
        queue->Send(MESSAGE_PAD_MOTION, m);
    }
};

TEST_F(PadMotionTest, DeadZoneIsRoundAndTriggersRunFromZeroToOne)
{
    struct Case {
        int axis;
        int raw;
        float partner; // the stored value of the stick's other axis
        float expected;
    };
    const Case cases[] = {
        {0, 2000, 0.0f, 0.0f},                        // inside the round dead zone
        {0, 2000, 0.5f, 2000 / 32767.0f},             // same axis value, but the stick is deflected
        {1, -32768, 0.0f, 32768 / 32767.0f},          // not clamped, up positive
        {4, 16384, 0.0f, -16384 / 32767.0f},          // right y, inverted
        {2, -32768, 0.0f, 0.0f},                      // trigger at rest
        {2, 0, 0.0f, 0.5f},                           // trigger halfway
        {5, 32767, 0.0f, 1.0f},                       // right trigger pulled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("axis " + std::to_string(c.axis) + " raw " + std::to_string(c.raw));
        System::InputFrame& f = input->currentInput[0];
        f = System::InputFrame();
        if (c.axis == 0) f.leftStickY = c.partner;
        Axis(c.axis, c.raw);
        queue->Dispatch();
        EXPECT_NEAR(f.Axis(c.axis), c.expected, 1e-6f);
    }
    const System::InputFrame before = input->currentInput[0];
    Axis(7, 30000);
    queue->Dispatch();
    for (int axis = 0; axis < 6; ++axis) EXPECT_EQ(input->currentInput[0].Axis(axis), before.Axis(axis)) << "unknown axes store nothing";
}

TEST_F(PadMotionTest, StickStepsTheMenuOnlyWhenLeavingTheCentre)
{
    Axis(0, 16384);
    Axis(3, 1000); // any axis message repeats the test while the last frame is centred
    queue->Dispatch();
    EXPECT_EQ(Count(MESSAGE_MENU_RIGHT), 2u);

    input->Update(); // the last frame now holds the deflection
    Axis(0, 20000);
    Axis(0, 0);
    queue->Dispatch();
    EXPECT_EQ(Count(MESSAGE_MENU_RIGHT), 2u);

    input->Update();
    Axis(1, -16384); // up
    Axis(0, -16384);
    queue->Dispatch();
    EXPECT_EQ(Count(MESSAGE_MENU_UP), 2u);
    EXPECT_EQ(Count(MESSAGE_MENU_LEFT), 1u);
    EXPECT_EQ(Count(MESSAGE_MENU_DOWN), 0u);
    EXPECT_EQ(Count(MESSAGE_MENU_RIGHT), 2u);
}

TEST_F(InputTest, DetachedPadPausesOnceAndAnyPadTakesItsSlotBack)
{
    players = 2;
    const int a = Attach(Pad::Raw);
    const int b = Attach(Pad::Raw);
    Join({a, b});
    ASSERT_EQ(input->controllerIds[0], a);
    ASSERT_EQ(input->controllerIds[1], b);
    sent.clear();

    Detach(b);
    Frames(4);
    EXPECT_EQ(Count(MESSAGE_PAUSE_GAMEPLAY), 1u);
    ASSERT_TRUE(input->reconnectPopup);
    EXPECT_EQ(input->reconnectPopup->text, "Player 2- reconnect and press any button.");
    EXPECT_TRUE(input->bReconnectPending);
    EXPECT_EQ(input->controllerIds[1], InputManager::kNoDevice);
    EXPECT_EQ(input->joysticks[1], nullptr);

    Tap(a); // an assigned pad does not end the wait
    EXPECT_TRUE(input->bReconnectPending);

    const int c = Attach(Pad::Raw);
    Tap(c);
    EXPECT_EQ(input->controllerIds[1], c);
    EXPECT_FALSE(input->reconnectPopup);
    EXPECT_FALSE(input->bReconnectPending);
    EXPECT_EQ(Count(MESSAGE_RESUME_GAMEPLAY), 1u);
    EXPECT_EQ(Count(MESSAGE_PLAYER_ASSIGNED), 0u);
    EXPECT_EQ(Count(MESSAGE_PAUSE_GAMEPLAY), 1u);
}

namespace {

// A control of a raw pad as the tests press it, and where its press shows in the slot's frame.
struct Control {
    const char* name;
    enum Kind { Button, Hat, Axis } kind;
    int code;   // button number, hat bits, or axis number
    int value;  // the axis's pressed value
    bool bound; // a binding or a menu step sends something for its press
};
const Control kPressedControls[] = {
    {"A", Control::Button, 0, 0, true},
    {"B", Control::Button, 1, 0, false},
    {"X", Control::Button, 2, 0, true},
    {"Y", Control::Button, 3, 0, false},
    {"Back", Control::Button, 6, 0, false},
    {"Start", Control::Button, 7, 0, false},
    {"d-pad up", Control::Hat, SDL_HAT_UP, 0, true},
    {"left trigger", Control::Axis, 2, 32767, true},
    {"left stick up", Control::Axis, 1, -32767, true},
};

// Whether anything of the control shows in the frame: the button's byte, a d-pad byte, a stick or
// trigger off its rest.
bool Shows(const System::InputFrame& frame, const Control& control)
{
    switch (control.kind) {
    case Control::Button: return frame.buttons[static_cast<std::size_t>(control.code)] != 0;
    case Control::Hat: return frame.buttons[System::FrameDPadUp] != 0;
    case Control::Axis: return frame.leftTrigger != 0.0f || frame.leftStickY != 0.0f;
    }
    return false;
}

} // namespace

// A pad that comes back for a lost player takes the slot with its press, and that press (with
// whatever else the pad presses in the same frame) reaches nothing: not the frame, pressed or held,
// nor a binding, on the press, while it is held, or on its release. Let go and pressed again, it
// is an ordinary press.
TEST_F(InputTest, ThePressThatTakesALostSlotBackReachesNothingUntilLetGo)
{
    players = 2;
    const int a = Attach(Pad::Raw);
    int b = Attach(Pad::Raw);
    Join({a, b});
    const auto press = [this](int pad, const Control& control, bool down) {
        switch (control.kind) {
        case Control::Button: SetButton(pad, control.code, down); break;
        case Control::Hat: SetHat(pad, down ? static_cast<Uint8>(control.code) : SDL_HAT_CENTERED); break;
        case Control::Axis: SetAxis(pad, control.code, down ? control.value : (control.code == 2 ? -32768 : 0)); break;
        }
    };
    // Only the messages a press could send: the stick's and triggers' own values go every frame.
    const auto pressMessages = [this] {
        std::size_t n = 0;
        for (int id : {MESSAGE_MENU_UP, MESSAGE_MENU_DOWN, MESSAGE_MENU_LEFT, MESSAGE_MENU_RIGHT, MESSAGE_MENU_SELECT_PRESS,
                       MESSAGE_MENU_SELECT_RELEASE, MESSAGE_ACTION_JUMP, MESSAGE_ACTION_SHOOT, MESSAGE_ACTION_ULTIMATE})
            n += Count(id);
        return n;
    };
    for (const Control& control : kPressedControls) {
        for (bool withStart : {false, true}) {
            SCOPED_TRACE(std::string(control.name) + (withStart ? " with Start in the same frame" : ""));
            Detach(b);
            Frames(2);
            ASSERT_TRUE(input->bReconnectPending);
            b = Attach(Pad::Raw);
            sent.clear();
            press(b, control, true);
            if (withStart) SetButton(b, 7, true);
            Frames(4); // pressed, then held
            ASSERT_EQ(input->FindSlot(b), 1);
            EXPECT_FALSE(input->bReconnectPending);
            EXPECT_FALSE(Shows(input->currentInput[1], control));
            EXPECT_FALSE(Shows(input->lastInput[1], control));
            EXPECT_EQ(input->currentInput[1].buttons[System::FrameStart], 0);
            press(b, control, false);
            if (withStart) SetButton(b, 7, false);
            Frames(3);
            EXPECT_EQ(pressMessages(), 0u);

            press(b, control, true);
            Frames(3);
            EXPECT_TRUE(Shows(input->currentInput[1], control)) << "pressed again, it counts";
            EXPECT_EQ(pressMessages() > 0, control.bound);
            press(b, control, false);
            Frames(3);
        }
    }
}

// When what the players' presses go to changes (a menu opens or closes), what went down in that
// frame or the one before (what can have caused the change) stays out of the frames, key repeats
// too, until it is let go; what was held from before reads on, held and never pressed anew. A stick
// is no press and keeps reading. Pressed again, everything counts.
TEST_F(InputTest, WhatWasPressedJustBeforeTheReceiverChangesWaitsForItsRelease)
{
    const int pad = Attach(Pad::Raw);
    input->AssignController(InputManager::kKeyboardDevice, 0);
    input->AssignController(pad, 1);
    const int down = SDL_SCANCODE_DOWN + 5;
    struct Case {
        const char* name;
        int frames;    // after the press reaches the queue, before the change
        bool heldBack; // kept from the new receiver until let go
    };
    const Case cases[] = {
        {"pressed in the frame of the change", 2, true},
        {"pressed in the frame before", 3, true},
        {"held from before", 4, false},
        {"held long", 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Key(SDL_SCANCODE_DOWN, true);
        SetButton(pad, 0, true);
        SetHat(pad, SDL_HAT_LEFT);
        SetAxis(pad, 0, 20000);
        Frames(c.frames);
        ASSERT_EQ(input->currentInput[0].keys[down], 1);
        ASSERT_EQ(input->currentInput[1].buttons[System::FrameA], 1);
        ASSERT_EQ(input->currentInput[1].buttons[System::FrameDPadLeft], 1);

        input->HoldBackPresses(input->FrameNumber() - 1);
        sent.clear();
        Key(SDL_SCANCODE_DOWN, true); // the key repeats
        Frames(3);
        const std::uint8_t shown = c.heldBack ? 0 : 1;
        for (const System::InputFrame* frame : {&input->currentInput[0], &input->lastInput[0], &input->unassignedKeys})
            EXPECT_EQ(frame->keys[down], shown);
        for (const System::InputFrame* frame : {&input->currentInput[1], &input->lastInput[1]}) {
            EXPECT_EQ(frame->buttons[System::FrameA], shown);
            EXPECT_EQ(frame->buttons[System::FrameDPadLeft], shown);
        }
        EXPECT_GT(input->currentInput[1].leftStickX, 0.5f) << "the stick reads on";
        Key(SDL_SCANCODE_DOWN, false);
        SetButton(pad, 0, false);
        SetHat(pad, SDL_HAT_CENTERED);
        SetAxis(pad, 0, 0);
        Frames(3);
        EXPECT_EQ(Count(MESSAGE_MENU_DOWN) + Count(MESSAGE_MENU_LEFT) + Count(MESSAGE_MENU_SELECT_PRESS), 0u) << "held, never pressed anew";
        EXPECT_EQ(Count(MESSAGE_MENU_SELECT_RELEASE), c.heldBack ? 0u : 1u) << "the release of what read on";

        Key(SDL_SCANCODE_DOWN, true);
        SetButton(pad, 0, true);
        SetHat(pad, SDL_HAT_LEFT);
        Frames(3);
        EXPECT_EQ(Count(MESSAGE_MENU_DOWN), 1u);
        EXPECT_EQ(Count(MESSAGE_MENU_LEFT), 1u);
        EXPECT_EQ(Count(MESSAGE_MENU_SELECT_PRESS), 1u);
        Key(SDL_SCANCODE_DOWN, false);
        SetButton(pad, 0, false);
        SetHat(pad, SDL_HAT_CENTERED);
        Frames(3);
    }
}

TEST_F(InputTest, TwoDetachedPadsComeBackOneByOne)
{
    players = 3;
    int pads[3];
    for (int& pad : pads) pad = Attach(Pad::Raw);
    input->bAssigningMode = true;
    for (int pad : pads) Tap(pad);
    input->bAssigningMode = false;
    Detach(pads[0]);
    Detach(pads[2]);
    Frames(2);
    EXPECT_EQ(Count(MESSAGE_PAUSE_GAMEPLAY), 1u) << "the second lost pad holds a fight already held";
    EXPECT_EQ(input->reconnectPopup->text, "Player 1- reconnect and press any button.");
    // The keyboard cannot take a removed pad's place; in assigning mode it joins in a slot nobody
    // awaits, as any player would.
    const std::size_t joined = Count(MESSAGE_PLAYER_ASSIGNED);
    input->bAssigningMode = true;
    Key(SDL_SCANCODE_W, true);
    Frames(2);
    input->bAssigningMode = false;
    EXPECT_EQ(input->FindSlot(InputManager::kKeyboardDevice), 3);
    EXPECT_EQ(Count(MESSAGE_PLAYER_ASSIGNED), joined + 1);
    EXPECT_EQ(input->controllerIds[0], InputManager::kNoDevice);
    EXPECT_EQ(input->controllerIds[2], InputManager::kNoDevice);
    EXPECT_TRUE(input->bReconnectPending);

    const int first = Attach(Pad::Raw);
    Tap(first);
    EXPECT_EQ(input->controllerIds[0], first);
    ASSERT_TRUE(input->reconnectPopup);
    EXPECT_EQ(input->reconnectPopup->text, "Player 3 disconnected. Reconnect and press any button.");
    EXPECT_EQ(Count(MESSAGE_RESUME_GAMEPLAY), 0u);

    const int second = Attach(Pad::Raw);
    Tap(second);
    EXPECT_EQ(input->controllerIds[2], second);
    EXPECT_FALSE(input->reconnectPopup);
    EXPECT_EQ(Count(MESSAGE_RESUME_GAMEPLAY), 1u);
}

// A keyboard that has no slot is nobody's, and does nothing, until a pad is awaited: then its keys
// are read all the same, so that whoever is left at it reaches the menus. Its menu keys steer them
// (for player -1, nobody), Escape shows pressed and held, and it takes no slot: not the awaited one,
// nor any other; its walk, jump and shot keys steer no brawler.
TEST_F(InputTest, TheKeyboardWithoutASlotReachesTheMenusOnlyWhileAPadIsAwaited)
{
    players = 1;
    const int pad = Attach(Pad::Raw);
    Join({pad});
    Frames(2); // the join's release
    constexpr int kEscape = SDL_SCANCODE_ESCAPE + 5;
    for (bool awaited : {false, true}) {
        SCOPED_TRACE(awaited ? "the pad awaited" : "the pad here");
        if (awaited) {
            Detach(pad);
            Frames(2);
            ASSERT_TRUE(input->bReconnectPending);
        }
        sent.clear();
        for (SDL_Scancode key : {SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE, SDL_SCANCODE_D}) {
            Key(key, true);
            Frames(3);
            Key(key, false);
            Frames(3);
        }
        const std::size_t steps = awaited ? 1u : 0u;
        EXPECT_EQ(Count(MESSAGE_MENU_DOWN), steps);
        EXPECT_EQ(Count(MESSAGE_MENU_RIGHT), steps);
        EXPECT_EQ(Count(MESSAGE_MENU_SELECT_PRESS), 2 * steps) << "Return and Space";
        EXPECT_EQ(Count(MESSAGE_MENU_SELECT_RELEASE), 2 * steps);
        for (const Sent& menu : Of(MESSAGE_MENU_SELECT_PRESS)) EXPECT_EQ(menu.player, -1);
        EXPECT_EQ(Count(MESSAGE_ACTION_JUMP) + Count(MESSAGE_ACTION_AIM_AT_CURSOR), 0u);
        for (const Sent& move : Of(MESSAGE_ACTION_MOVE)) EXPECT_EQ(move.player, 0) << "only the pad's stick";

        Key(SDL_SCANCODE_ESCAPE, true);
        Frames(2);
        EXPECT_EQ(input->UnassignedKeyNewlyPressed(kEscape), awaited);
        Frame();
        EXPECT_FALSE(input->UnassignedKeyNewlyPressed(kEscape));
        EXPECT_EQ(input->UnassignedKeyHeld(kEscape), awaited);
        Key(SDL_SCANCODE_ESCAPE, false);
        Frames(2);
        EXPECT_EQ(input->FindSlot(InputManager::kKeyboardDevice), -1);
        EXPECT_EQ(input->CountAssignedControllers(), awaited ? 0 : 1);
    }
}

// The wait for a lost pad belongs to the screen that has the players. One that starts without them
// (the menus empty every slot) waits for nobody: the keyboard and the pads that are left claim
// slots again, and no prompt stays up.
TEST_F(InputTest, EmptyingEverySlotEndsTheWaitForALostPad)
{
    players = 2;
    const int a = Attach(Pad::Raw);
    const int b = Attach(Pad::Raw);
    Join({a, b});
    Detach(b);
    Frames(2);
    ASSERT_TRUE(input->bReconnectPending);
    sent.clear();

    players = 0; // the players' screen is gone
    input->CloseAllControllers();
    input->OpenAllControllers();
    input->bAssigningMode = true;
    EXPECT_FALSE(input->bReconnectPending);
    EXPECT_EQ(input->disconnectedCount, 0);
    EXPECT_FALSE(input->reconnectPopup);
    Frames(1);
    EXPECT_EQ(Count(MESSAGE_RESUME_GAMEPLAY), 1u) << "the fight it held is told";

    Key(SDL_SCANCODE_RETURN, true);
    Frames(2);
    Key(SDL_SCANCODE_RETURN, false);
    Frames(2);
    EXPECT_EQ(input->FindSlot(InputManager::kKeyboardDevice), 0);
    Tap(a);
    EXPECT_EQ(input->FindSlot(a), 1);
    EXPECT_EQ(Count(MESSAGE_PLAYER_ASSIGNED), 2u);
}

TEST_F(InputTest, KeyboardAndPadsClaimFreeSlotsAndAFifthDeviceIsRefused)
{
    // Opening a pad reports its axes at rest; only a deliberate press claims a slot.
    input->bAssigningMode = true;
    int pads[4];
    for (int& pad : pads) pad = Attach(Pad::Raw);
    Frames(2);
    EXPECT_EQ(input->CountAssignedControllers(), 0);
    for (int pad : pads) Tap(pad);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(input->controllerIds[static_cast<std::size_t>(slot)], pads[slot]);
    ASSERT_EQ(Count(MESSAGE_PLAYER_ASSIGNED), 4u);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(Of(MESSAGE_PLAYER_ASSIGNED)[static_cast<std::size_t>(slot)].player, slot);

    players = 4; // a fifth pad plugged in mid-game must not empty the slots
    const int fifth = Attach(Pad::Raw);
    Tap(fifth);
    Key(SDL_SCANCODE_W, true);
    Frames(2);
    EXPECT_EQ(input->FindSlot(fifth), -1);
    EXPECT_EQ(input->FindSlot(InputManager::kKeyboardDevice), -1);
    EXPECT_EQ(input->numConnectedControllers, 4);
    EXPECT_EQ(Count(MESSAGE_PLAYER_ASSIGNED), 4u);
    EXPECT_TRUE(log.Has("No free player slot for the keyboard"));

    // Player 2 leaves; the next device to press takes slot 1, not slot "NumConnectedControllers".
    input->CloseController(1);
    EXPECT_EQ(input->numConnectedControllers, 3);
    Key(SDL_SCANCODE_W, false);
    Frame();
    Key(SDL_SCANCODE_W, true);
    Frames(2);
    EXPECT_EQ(input->FindSlot(InputManager::kKeyboardDevice), 1);
    EXPECT_EQ(Of(MESSAGE_PLAYER_ASSIGNED).back().player, 1);
    EXPECT_EQ(input->currentInput[1].deviceType, System::Keyboard);
    EXPECT_EQ(input->currentInput[1].keys[kW], 1) << "the claiming press is written too";
    EXPECT_EQ(input->controllerIds[3], pads[3]);
}

TEST_F(InputTest, DevicesAreOpenedByIndexMatchedByInstanceIdAndOpenedOnce)
{
    const int a = Attach(Pad::Raw);
    const int b = Attach(Pad::Raw);
    Detach(a); // b moves to index 0; its instance id stays
    Frames(2);
    ASSERT_NE(b, 0);
    EXPECT_EQ(input->unassignedDevices.count(a), 0u) << "a removed pad leaves nothing behind";

    for (int i = 0; i < 3; ++i) input->OpenAllControllers();
    EXPECT_EQ(input->unassignedDevices.size(), 1u);
    input->CloseAllControllers();
    EXPECT_EQ(Handle(b), nullptr) << "one close releases every open";

    input->AssignController(b, 3);
    ASSERT_NE(input->joysticks[3], nullptr);
    EXPECT_EQ(SDL_JoystickInstanceID(input->joysticks[3]), b);
    EXPECT_EQ(input->numConnectedControllers, 1);

    // Plugged in while players exist: the frame's rescan and the device event open it once.
    players = 1;
    const int c = Attach(Pad::Raw);
    EXPECT_EQ(input->unassignedDevices.count(c), 1u);
    input->CloseAllControllers();
    EXPECT_EQ(Handle(c), nullptr);
    EXPECT_EQ(Handle(b), nullptr);

    // The frame notices joysticks it has not opened.
    Frame();
    EXPECT_EQ(input->unassignedDevices.size(), 2u);

    // A pad plugged in while nobody plays empties every slot.
    players = 0;
    input->AssignController(InputManager::kKeyboardDevice, 0);
    Attach(Pad::Raw);
    EXPECT_EQ(input->CountAssignedControllers(), 0);
    EXPECT_EQ(input->unassignedDevices.size(), 3u);
}

TEST_F(InputTest, LeavingPlayerCanGiveThePadBackForAnotherClaim)
{
    const int pad = Attach(Pad::Raw);
    input->AssignController(pad, 2);
    input->UnassignController(2);
    EXPECT_EQ(input->controllerIds[2], InputManager::kNoDevice);
    EXPECT_EQ(input->unassignedDevices.count(pad), 1u);
    EXPECT_EQ(input->numConnectedControllers, 0);
    input->bAssigningMode = true;
    Tap(pad);
    EXPECT_EQ(input->controllerIds[0], pad);

    // Refusals change nothing.
    input->AssignController(InputManager::kKeyboardDevice, 4);
    input->AssignController(InputManager::kKeyboardDevice, -1);
    input->AssignController(InputManager::kKeyboardDevice, 0); // taken
    input->AssignController(pad, 1);                             // already has a slot
    EXPECT_EQ(input->CountAssignedControllers(), 1);
    EXPECT_EQ(input->numConnectedControllers, 1);
}

// A plugged-in pad that refuses to open is tried again once a second, not every frame, and said
// once; when it opens at last, the tries stop.
TEST_F(InputTest, APadThatWillNotOpenIsTriedOnceASecond)
{
    int tries = 0;
    bool refuse = true;
    std::uint64_t now = 5000;
    input->SetDeviceHooksForTests(
        [&](int index) -> SDL_Joystick* {
            ++tries;
            return refuse ? nullptr : SDL_JoystickOpen(index);
        },
        [&] { return now; });
    const int pad = Attach(Pad::Raw); // its plug-in event and the frame's rescan both try
    const int afterPlugIn = tries;
    EXPECT_GE(afterPlugIn, 1);
    struct Step {
        std::uint64_t advance;
        int frames;
        int newTries;
    };
    for (const Step& step : {Step{0, 30, 0}, Step{999, 5, 0}, Step{1, 5, 1}, Step{500, 5, 0}, Step{500, 1, 1}}) {
        now += step.advance;
        const int before = tries;
        Frames(step.frames);
        EXPECT_EQ(tries - before, step.newTries) << "after " << step.advance << " ms";
    }
    EXPECT_EQ(log.text.find("Couldn't open controller"), log.text.rfind("Couldn't open controller")) << log.text;
    EXPECT_TRUE(log.Has("Couldn't open controller " + std::to_string(pad))) << log.text;

    refuse = false;
    now += InputManager::kOpenRetryMs;
    Frame();
    EXPECT_EQ(input->unassignedDevices.count(pad), 1u);
    const int opened = tries;
    now += 10 * InputManager::kOpenRetryMs;
    Frames(5);
    EXPECT_EQ(tries, opened);
}
