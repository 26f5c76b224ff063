// The one file that sees Xlib. Its names (Time, None, Bool, Status...) clash with the game's own,
// so this file includes nothing of the game's but its own header and is kept out of unity batches
// and the precompiled header (CMakeLists.txt).
#include "System/DisplayLoss.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace WindowManager {

namespace {

std::atomic<bool> displayLost{false};
std::atomic<void (*)()> whenLost{nullptr};

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's own handler for a broken connection prints a line and exits there and then; this one
// leaves the decision to the connection's exit handler below.
int LeaveItToTheExitHandler(Display*) { return 0; }

// Runs on the thread whose X call found the game's connection dead. Returning rather than exiting
// is what the exit handler allows: Xlib then marks the display dead and fails every later call on it.
void OnConnectionLost(Display*, void*)
{
    if (displayLost.exchange(true)) return;
    if (void (*onLost)() = whenLost.load()) onLost();
}
#endif

} // namespace

void WatchForDisplayLoss(SDL_Window* window, void (*onLost)())
{
    displayLost = false;
    whenLost = onLost;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // SDL loads libX11 at run time: the handlers go to the very library it uses.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using SetExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
    // The exit handler came with libX11 1.7; with an older one the loss still ends the program
    // from inside Xlib, and Xlib's own handler stays.
    const auto setExit = reinterpret_cast<SetExitHandler>(dlsym(x11, "XSetIOErrorExitHandler"));
    const auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"));
    if (setExit && setHandler) {
        setHandler(&LeaveItToTheExitHandler);
        setExit(info.info.x11.display, &OnConnectionLost, nullptr);
    }
    dlclose(x11);
#endif
}

bool DisplayLost() { return displayLost; }

} // namespace WindowManager
