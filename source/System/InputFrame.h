#pragma once
#include <glm/vec2.hpp>
#include <rttr/type>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace System {

// The kind of device a binding or a slot listens to.
enum InputDevice : int { Keyboard = 0, Mouse = 1, Gamepad = 2 };

// Pad controls as the bindings name them. 10 has no control; 16 to 21 are the analog inputs, tested
// against a threshold when a binding treats them as buttons.
enum eGamepadButtons : int {
    FaceDown = 0,
    FaceRight = 1,
    FaceLeft = 2,
    FaceUp = 3,
    LeftBumper = 4,
    RightBumper = 5,
    Select = 6,
    Start = 7,
    LeftStick = 8,
    RightStick = 9,
    DPadDown = 11,
    DPadUp = 12,
    DPadLeft = 13,
    DPadRight = 14,
    Guide = 15,
    RightTrigger = 16,
    LeftTrigger = 17,
    LeftStickX = 18,
    LeftStickY = 19,
    RightStickX = 20,
    RightStickY = 21,
};

// Positions of the pad buttons inside InputFrame::buttons.
enum FrameButton : int {
    FrameA = 0,
    FrameB = 1,
    FrameX = 2,
    FrameY = 3,
    FrameLB = 4,
    FrameRB = 5,
    FrameSelect = 6,
    FrameStart = 7,
    FrameGuide = 8,
    FrameLS = 9,
    FrameRS = 10,
    FrameDPadUp = 11,
    FrameDPadDown = 12,
    FrameDPadLeft = 13,
    FrameDPadRight = 14,
    FrameButtonCount = 15,
};

// The frame byte of a digital eGamepadButtons code, or -1 when the code has no byte of its own
// (10, Guide, the analog codes and anything out of range).
int FrameByteOfButton(int code);

// One player slot's input snapshot. Keys are indexed by key code: SDL scancode + 5 for keys, 1 to 5
// for mouse buttons. Sticks read up as positive; triggers run from 0 at rest to 1.
class InputFrame {
public:
    static constexpr int kKeyCount = 512;

    InputFrame() = default;
    InputFrame(const InputFrame&) = default;
    InputFrame& operator=(const InputFrame&) = default;
    virtual ~InputFrame() = default;

    glm::vec2 unusedScale{1.0f, 1.0f}; // carried along with the frame; nothing reads it
    int deviceType = Gamepad;
    int unusedFlags = 0; // carried along with the frame; nothing reads it
    std::array<std::uint8_t, kKeyCount> keys{};
    std::array<std::uint8_t, FrameButtonCount> buttons{};
    float leftStickX = 0.0f;
    float leftStickY = 0.0f;
    float rightStickX = 0.0f;
    float rightStickY = 0.0f;
    float rightTrigger = 0.0f;
    float leftTrigger = 0.0f;

    // Bounds-checked key read: a code outside the table reads as up.
    bool Key(int code) const { return code >= 0 && code < kKeyCount && keys[static_cast<std::size_t>(code)] != 0; }
    // The analog value that eGamepadButtons codes 16 to 21 stand for; 0 for any other code.
    float Analog(int code) const;
    // The value of a platform joystick axis: 0 left x, 1 left y, 2 left trigger, 3 right x, 4 right y,
    // 5 right trigger; 0 for any other index.
    float Axis(int index) const;

    RTTR_ENABLE()
};

// Maps a device's raw button numbers onto the controls: one entry per control in the order A, B, X,
// Y, LB, RB, Select, Start, Guide, LS, RS, d-pad up, down, left, right, left stick x, y, right stick
// x, y, right trigger, left trigger.
class ControllerProfile {
public:
    static constexpr int kControlCount = 21;
    using Table = std::array<int, kControlCount>;

    // The numbering of an XInput pad as the platform reports it.
    static constexpr Table kDefaultTable = {0, 1, 2, 3, 4, 5, 6, 7, 15, 8, 9, 12, 11, 13, 14, 0, 1, 3, 4, 5, 2};
    // MAYFLASH adapters report A as button 14 and the right stick and triggers on other axes.
    static constexpr Table kMayflashTable = {14, 0, 2, 3, 4, 5, 6, 7, 15, 8, 9, 12, 11, 13, 14, 0, 1, 5, 2, 0, 1};

    ControllerProfile() = default;
    explicit ControllerProfile(const Table& table) : table(table) {}
    ControllerProfile(const ControllerProfile&) = default;
    ControllerProfile& operator=(const ControllerProfile& other)
    {
        name = other.name;
        frame = other.frame;
        table = other.table;
        return *this;
    }
    ControllerProfile& operator=(ControllerProfile&& other) noexcept
    {
        name = std::move(other.name);
        frame = other.frame;
        table = other.table;
        return *this;
    }
    virtual ~ControllerProfile() = default;

    // The table entry of the control whose eGamepadButtons value is `code`; -1 for 10 and above 17.
    int MapButton(int code) const;

    std::string name;
    InputFrame frame;
    Table table = kDefaultTable;

    RTTR_ENABLE()
};

} // namespace System
