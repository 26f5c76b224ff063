#pragma once
// The game controller the engine tests plug in: an SDL virtual joystick shaped like a pad (six axes,
// fifteen buttons, a hat), which SDL maps as a game controller.
#include <SDL.h>

namespace TestSupport {

inline SDL_VirtualJoystickDesc ControllerPad(const char* name, void* userdata = nullptr,
                                             int (*rumble)(void*, Uint16, Uint16) = nullptr)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.nhats = 1;
    desc.name = name;
    desc.userdata = userdata;
    desc.Rumble = rumble;
    return desc;
}

} // namespace TestSupport
