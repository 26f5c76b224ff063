/*
 * Translates between pad numberings with plain switches: MapButton turns a device's raw button
 * number into a control code, FrameByteOfButton turns that code into an index into
 * InputFrame::buttons, and the two InputFrame readers pick a stick or trigger value by control
 * code or by joystick axis.
 */
#include "System/InputFrame.h"

namespace System {

// Codes and bytes part from 8 up: LeftStick is code 8 but byte 9. Callers must rule out -1 before
// indexing.
int FrameByteOfButton(int code)
{
    switch (code) {
    case FaceDown: return FrameA;
    case FaceRight: return FrameB;
    case FaceLeft: return FrameX;
    case FaceUp: return FrameY;
    case LeftBumper: return FrameLB;
    case RightBumper: return FrameRB;
    case Select: return FrameSelect;
    case Start: return FrameStart;
    case LeftStick: return FrameLS;
    case RightStick: return FrameRS;
    case DPadUp: return FrameDPadUp;
    case DPadDown: return FrameDPadDown;
    case DPadLeft: return FrameDPadLeft;
    case DPadRight: return FrameDPadRight;
    case Guide: return FrameGuide;
    default: return -1;
    }
}

float InputFrame::Analog(int code) const
{
    switch (code) {
    case RightTrigger: return rightTrigger;
    case LeftTrigger: return leftTrigger;
    case LeftStickX: return leftStickX;
    case LeftStickY: return leftStickY;
    case RightStickX: return rightStickX;
    case RightStickY: return rightStickY;
    default: return 0.0f;
    }
}

// Values come back as stored, so stick y is already flipped to read up as positive.
float InputFrame::Axis(int index) const
{
    switch (index) {
    case 0: return leftStickX;
    case 1: return leftStickY;
    case 2: return leftTrigger;
    case 3: return rightStickX;
    case 4: return rightStickY;
    case 5: return rightTrigger;
    default: return 0.0f;
    }
}

int ControllerProfile::MapButton(int code) const
{
    // Controls in table order are A .. Start (0-7), Guide, LS, RS, d-pad up, down, left, right,
    // the four stick axes, then the right and the left trigger.
    if (code >= 0 && code <= 7) return table[static_cast<std::size_t>(code)];
    // From 8 up the codes leave table order, so each is placed by hand: in the default table 15
    // (Guide) reads entry 8, which holds 15.
    switch (code) {
    case LeftStick: return table[9];
    case RightStick: return table[10];
    case DPadUp: return table[11];
    case DPadDown: return table[12];
    case DPadLeft: return table[13];
    case DPadRight: return table[14];
    case Guide: return table[8];
    case RightTrigger: return table[19];
    case LeftTrigger: return table[20];
    default: return -1;
    }
}

} // namespace System
