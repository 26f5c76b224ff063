#pragma once
#include "System/InputFrame.h"

#include <rttr/type>

#include <functional>

namespace System {

enum MappingType : int { Button = 0, Axis = 1 };

// When a button binding fires: on the release edge, on the press edge, or every frame while held.
enum ButtonState : int { Released = 0, Triggered = 1, Curr = 2 };

// One binding of one player slot: an input of a device kind and the message id it sends.
class InputMapping {
public:
    InputMapping(int action, int player, int mappingType, int device)
        : action(action), player(player), mappingType(mappingType), device(device)
    {
    }
    virtual ~InputMapping() = default;

    int action;      // MessageId sent when the binding fires
    int player;      // slot 0 to 3
    int mappingType; // MappingType
    int device;      // InputDevice

    RTTR_ENABLE()
};

class ButtonMapping : public InputMapping {
public:
    // `code` is a key code or mouse button for Keyboard and Mouse, an eGamepadButtons for Gamepad.
    ButtonMapping(int player, int device, int code, int state, int action)
        : InputMapping(action, player, MappingType::Button, device), state(state)
    {
        if (device == InputDevice::Gamepad)
            button = code;
        else
            sdlCode = code;
    }

    int state;                       // ButtonState
    std::function<void()> callback;  // when set, called instead of sending the message
    int button = 0;                  // eGamepadButtons, for the Gamepad device
    int sdlCode = 0;                 // key code (scancode + 5) or mouse button 1 to 5

    RTTR_ENABLE(InputMapping)
};

class AxisMapping : public InputMapping {
public:
    AxisMapping(int player, int device, int code, int action, float scale)
        : InputMapping(action, player, MappingType::Axis, device), scale(scale)
    {
        if (device == InputDevice::Mouse)
            mouseCode = code;
        else if (device == InputDevice::Gamepad)
            padAxis = code;
        else
            keyCode = code;
    }

    std::function<void(float value, int player)> callback; // when set, called instead of sending
    int padAxis = 0;   // platform axis 0 to 5, Gamepad device
    int mouseCode = 0; // Mouse device; kept, not read
    float scale;
    int keyCode = 0;   // Keyboard device

    RTTR_ENABLE(InputMapping)
};

} // namespace System
