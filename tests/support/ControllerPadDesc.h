/* The game pad the engine tests and the contact sheet's preload library (tools/contact_sheet_pads.c)
 * plug in: an SDL virtual joystick shaped like a pad (six axes, fifteen buttons, a hat), which SDL
 * maps as a game controller. Plain C, so both can include it. */
#pragma once
#include <SDL.h>

static inline SDL_VirtualJoystickDesc ControllerPadDesc(const char* name)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.nhats = 1;
    desc.name = name;
    return desc;
}
