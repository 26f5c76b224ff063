#pragma once
#include "System/InputManager.h"
#include "System/LogCapture.h"
#include "System/MessageQueue.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

// Drives the input manager as the engine's frame does (Update, dispatch, then the event loop) with
// SDL virtual joysticks as pads, and records the messages it sends.
class InputTest : public ::testing::Test {
public:
    struct Sent {
        int id;
        int player; // -1 when the message has no game-action payload
        float value;
        bool hasPosition;
        glm::vec2 position;
    };

protected:
    struct RumbleCall {
        Uint16 low, high;
    };
    enum class Pad { Raw, Controller };

    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        queue->ResetForTests();
        input->ResetForTests();
        input->playerCount = [this] { return players; };
        const int recorded[] = {MESSAGE_PAUSE_GAMEPLAY,       MESSAGE_RESUME_GAMEPLAY,    MESSAGE_ACTION_ULTIMATE,    MESSAGE_ACTION_JUMP,
                                MESSAGE_ACTION_MOVE,          MESSAGE_ACTION_AIM_AT_CURSOR, MESSAGE_ACTION_AIM_X,     MESSAGE_ACTION_AIM_Y,
                                MESSAGE_ACTION_SHOOT,         MESSAGE_MENU_UP,            MESSAGE_MENU_DOWN,          MESSAGE_MENU_LEFT,
                                MESSAGE_MENU_RIGHT,           MESSAGE_MENU_SELECT_PRESS,  MESSAGE_MENU_SELECT_RELEASE, MESSAGE_PLAYER_ASSIGNED};
        // "Test" sorts after "InputManager", so it sees what the manager has just written.
        for (int id : recorded) {
            queue->Register(id, "Test", [this, id](std::shared_ptr<System::Message> m) {
                Sent s{id, -1, 0.0f, false, {}};
                if (auto a = std::dynamic_pointer_cast<System::MessageType_GameActionMessage>(m)) s = {id, a->player, a->value, a->bHasPosition, a->position};
                if (auto i = std::dynamic_pointer_cast<System::MessageType_I32>(m)) s.player = i->value;
                sent.push_back(s);
            });
        }
    }

    void TearDown() override
    {
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) SDL_JoystickDetachVirtual(0);
        input->ResetForTests();
        queue->ResetForTests();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
    }

    // One engine frame, as far as input is concerned.
    void Frame()
    {
        input->Update();
        queue->Dispatch();
        SDL_Event event;
        while (SDL_PollEvent(&event)) input->HandleEvent(event);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }

    static int OnRumble(void* userdata, Uint16 low, Uint16 high)
    {
        auto* self = static_cast<InputTest*>(userdata);
        self->rumbles.push_back({low, high});
        return 0;
    }

    // Attaches a pad and lets the manager see it; returns its instance id. Triggers of raw pads are
    // put at rest, as a real pad's are, before anything else happens.
    int Attach(Pad kind, const char* name = "Virtual Pad")
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = kind == Pad::Controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 6;
        desc.nbuttons = kind == Pad::Controller ? 15 : 16;
        desc.nhats = 1;
        desc.name = name;
        desc.userdata = this;
        desc.Rumble = &OnRumble;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        // A virtual axis starts at 0, the middle of a trigger's range, where a real trigger rests
        // at the bottom: the pad's first report is dropped and its triggers set to rest first.
        SDL_Joystick* own = SDL_JoystickOpen(index);
        EXPECT_NE(own, nullptr) << SDL_GetError();
        if (kind == Pad::Raw) {
            std::vector<SDL_Event> keep;
            SDL_Event event;
            while (SDL_PollEvent(&event))
                if (event.type != SDL_JOYAXISMOTION || event.jaxis.which != id) keep.push_back(event);
            for (SDL_Event& e : keep) SDL_PushEvent(&e);
            SDL_JoystickSetVirtualAxis(own, 2, -32768);
            SDL_JoystickSetVirtualAxis(own, 5, -32768);
        }
        Frame();
        SDL_JoystickClose(own);
        Frame();
        return id;
    }

    void Detach(int id)
    {
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    }

    // The manager's own handle (borrowed: no reference is added).
    static SDL_Joystick* Handle(int id) { return SDL_JoystickFromInstanceID(id); }
    static void SetAxis(int id, int axis, int value) { ASSERT_EQ(SDL_JoystickSetVirtualAxis(Handle(id), axis, static_cast<Sint16>(value)), 0); }
    static void SetButton(int id, int button, bool down) { ASSERT_EQ(SDL_JoystickSetVirtualButton(Handle(id), button, down ? 1 : 0), 0); }
    static void SetHat(int id, Uint8 value) { ASSERT_EQ(SDL_JoystickSetVirtualHat(Handle(id), 0, value), 0); }

    // Presses and releases a button over the next frames, so the device claims a slot in assigning mode.
    void Tap(int id, int button = 0)
    {
        SetButton(id, button, true);
        Frames(2);
        SetButton(id, button, false);
        Frames(2);
    }

    // Pads that each press A in turn, with assigning on, take the slots in that order.
    void Join(std::initializer_list<int> pads)
    {
        input->bAssigningMode = true;
        for (int pad : pads) Tap(pad);
        input->bAssigningMode = false;
    }

    void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
    }

    std::size_t Count(int id) const
    {
        return static_cast<std::size_t>(std::count_if(sent.begin(), sent.end(), [id](const Sent& s) { return s.id == id; }));
    }
    std::vector<Sent> Of(int id) const
    {
        std::vector<Sent> result;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(result), [id](const Sent& s) { return s.id == id; });
        return result;
    }

    LogCapture log{true};
    MessageQueue* queue = MessageQueue::GetInstance();
    System::InputManager* input = System::InputManager::GetInstance();
    int players = 0;
    std::vector<Sent> sent;
    std::vector<RumbleCall> rumbles;
};
