/* Virtual game pads for tools/contact_sheet.sh, loaded into the release game with LD_PRELOAD.
 *
 * Xvfb has no input devices of its own and xdotool speaks only keyboard and mouse, so the screens
 * that need several players are reached with pads that SDL itself makes (the same virtual pads the
 * tests plug in, tests/support/ControllerPadDesc.h). The game polls its events every frame; before
 * each poll this library reads the lines written to the FIFO named by BLASTOVAR_SHEET_PADS_FIFO:
 *   attach N          plug in pad N (0 to 3)
 *   detach N          pull pad N out
 *   button N B 0|1    let go of or hold button B of pad N (SDL's game-controller button numbers)
 *   axis N A V        set axis A of pad N to V (SDL's game-controller axis numbers; the sticks from
 *                     -32768 to 32767, the triggers from 0 to 32767)
 */
#define _GNU_SOURCE
#include "ControllerPadDesc.h"

#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kPads = 4 };

static int fifo = -1;
static SDL_Joystick* pads[kPads];
static char pending[4096];
static size_t pendingLength;

static void Attach(int n)
{
    if (n < 0 || n >= kPads || pads[n]) return;
    static const char* names[kPads] = {"Sheet Pad 1", "Sheet Pad 2", "Sheet Pad 3", "Sheet Pad 4"};
    SDL_VirtualJoystickDesc desc = ControllerPadDesc(names[n]);
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        fprintf(stderr, "sheet pads: cannot attach pad %d: %s\n", n, SDL_GetError());
        return;
    }
    /* Held open here so its buttons can be set whatever the game opens or closes. */
    pads[n] = SDL_JoystickOpen(index);
}

static void Detach(int n)
{
    if (n < 0 || n >= kPads || !pads[n]) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(pads[n]);
    SDL_JoystickClose(pads[n]);
    pads[n] = NULL;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

static void Run(const char* line)
{
    int n = -1, button = -1, down = 0, axis = -1, value = 0;
    if (sscanf(line, "attach %d", &n) == 1) Attach(n);
    else if (sscanf(line, "detach %d", &n) == 1) Detach(n);
    else if (sscanf(line, "button %d %d %d", &n, &button, &down) == 3 && n >= 0 && n < kPads && pads[n])
        SDL_JoystickSetVirtualButton(pads[n], button, (Uint8)(down ? 1 : 0));
    else if (sscanf(line, "axis %d %d %d", &n, &axis, &value) == 3 && n >= 0 && n < kPads && pads[n] && value >= -32768 && value <= 32767)
        SDL_JoystickSetVirtualAxis(pads[n], axis, (Sint16)value);
    else if (*line) fprintf(stderr, "sheet pads: not understood: %s\n", line);
}

static void ReadCommands(void)
{
    if (fifo < 0) {
        const char* path = getenv("BLASTOVAR_SHEET_PADS_FIFO");
        if (!path || !SDL_WasInit(SDL_INIT_JOYSTICK)) return;
        fifo = open(path, O_RDONLY | O_NONBLOCK);
        if (fifo < 0) return;
    }
    for (;;) {
        const ssize_t got = read(fifo, pending + pendingLength, sizeof pending - 1 - pendingLength);
        if (got <= 0) break;
        pendingLength += (size_t)got;
        pending[pendingLength] = '\0';
        char* start = pending;
        char* end;
        while ((end = strchr(start, '\n'))) {
            *end = '\0';
            Run(start);
            start = end + 1;
        }
        pendingLength = strlen(start);
        memmove(pending, start, pendingLength + 1);
        if (pendingLength == sizeof pending - 1) pendingLength = 0; /* a line that never ends */
    }
}

int SDL_PollEvent(SDL_Event* event)
{
    static int (*real)(SDL_Event*) = NULL;
    if (!real) real = (int (*)(SDL_Event*))dlsym(RTLD_NEXT, "SDL_PollEvent");
    ReadCommands();
    return real(event);
}
