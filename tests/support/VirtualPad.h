#pragma once
// The game controller the engine tests plug in (its shape is in ControllerPadDesc.h), with the
// tests' own data and rumble hook.
#include "support/ControllerPadDesc.h"

namespace TestSupport {

inline SDL_VirtualJoystickDesc ControllerPad(const char* name, void* userdata = nullptr,
                                             int (*rumble)(void*, Uint16, Uint16) = nullptr)
{
    SDL_VirtualJoystickDesc desc = ControllerPadDesc(name);
    desc.userdata = userdata;
    desc.Rumble = rumble;
    return desc;
}

} // namespace TestSupport
