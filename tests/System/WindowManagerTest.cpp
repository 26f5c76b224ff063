// The game window and its two contexts. Needs a display (see support/GLTestContext.h).
#include "System/Engine.h"
#include "System/Log.h"
#include "System/WindowManager.h"
#include "Utility/Exception.h"
#include "debug/DebugMenuRegistry.h"
#include "support/GLTestContext.h"
#include "support/GameWindowFixture.h"

#include <imgui.h>

#include <array>
#include <future>
#include <vector>

namespace {

// Adds nothing to the shared fixture; a name of its own groups these tests.
class WindowManagerTest : public TestSupport::GameWindowTest {};

TEST_F(WindowManagerTest, OpensWindowWithCompatibilityContext)
{
    EXPECT_STREQ(SDL_GetWindowTitle(WindowManager::window), "Blastovar");
    EXPECT_EQ(WindowSize(), (std::array<int, 2>{1280, 720}));
    const std::string log = Log::GetBufferText("Default");
    // The searched text stops at the quote before the card's name, which differs between machines.
    EXPECT_NE(log.find("successfully initialized! Using graphics card '"), std::string::npos) << log;

    // The sprite pass relies on the fixed-function alpha test being there.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    // A core profile context would raise GL_INVALID_ENUM at glEnable(GL_ALPHA_TEST). The error
    // stays recorded until glGetError reads it, so one check covers both calls.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDisable(GL_ALPHA_TEST);

    // SetOpen reports whether the path is registered, so the same call before and after Shutdown
    // shows that the debug entry goes with the window.
    EXPECT_TRUE(DebugMenuRegistry::SetOpen("System/Window", true));
    WindowManager::Shutdown();
    EXPECT_FALSE(DebugMenuRegistry::SetOpen("System/Window", true));
    EXPECT_EQ(WindowManager::window, nullptr);
}

TEST_F(WindowManagerTest, SecondLoadingContextIsRefused)
{
    WindowManager::CreateLoadingContext();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), WindowManager::context); // the main context stays current
    try {
        WindowManager::CreateLoadingContext();
        ADD_FAILURE() << "a second loading context was made";
    } catch (const Utility::Exception& e) {
        EXPECT_STREQ(e.what(), "Attempted to create duplicate loading context!");
    }
    WindowManager::DestroyLoadingContext();
    // Only a live context blocks a new one: once it is destroyed, creating another must succeed.
    EXPECT_NO_THROW(WindowManager::CreateLoadingContext());
}

TEST_F(WindowManagerTest, TextureMadeOnWorkerIsUsableOnMainContext)
{
    // Four different pixels, so a swapped channel or row shows up. On a little-endian machine
    // 0xff0000ff lies in memory as ff 00 00 ff, opaque red. The last pixel has an alpha of 0x80,
    // which a texture without alpha would lose.
    const std::array<std::uint32_t, 4> pixels = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0x80808080u};
    SDL_Window* firstLoadingWindow = nullptr;
    for (int load = 0; load < 2; ++load) {
        WindowManager::CreateLoadingContext();
        // The first round can only compare the window with itself; the second shows that it
        // outlived DestroyLoadingContext.
        if (load == 0) firstLoadingWindow = WindowManager::loadingWindow;
        EXPECT_EQ(WindowManager::loadingWindow, firstLoadingWindow) << "the loading window is made once";

        // launch::async forces a thread of its own. A deferred task would run inside get() and
        // bind the loading context on the main thread.
        std::future<GLuint> task = std::async(std::launch::async, [&pixels] {
            WindowManager::BindLoadingContext();
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            // A context can be current on only one thread at a time, so the worker gives it up
            // before the main thread destroys it.
            WindowManager::ReleaseLoadingContext();
            return texture;
        });
        const GLuint texture = task.get();
        WindowManager::DestroyLoadingContext();
        ASSERT_EQ(SDL_GL_GetCurrentContext(), WindowManager::context);
        // Textures belong to the share group, so this one survives the context that made it.
        // glIsTexture is true only for a name that has been bound, as the worker did.
        ASSERT_TRUE(glIsTexture(texture));

        // Read it back through a framebuffer of the main context (framebuffers are not shared).
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Only level 0 was uploaded. That is enough for an attachment, whereas sampling with the
        // default minifying filter would need mipmaps.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        std::array<std::uint32_t, 4> read{};
        glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(read, pixels);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
}

TEST_F(WindowManagerTest, SizeChangesAndFullScreen)
{
    WindowManager::SetWindowSize(800, 450);
    WindowManager::SetWindowSize(0, 450); // refused
    EXPECT_EQ(WindowSize(), (std::array<int, 2>{800, 450}));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 450);
    // A single entry shows that the refused 0 x 450 was not reported as a resize either.
    ASSERT_EQ(resizes, (std::vector<std::array<int, 2>>{{800, 450}}));

    // Leaving full screen (here: not being in it) keeps the size and tells no one.
    WindowManager::SetFullscreen(false, true);
    EXPECT_EQ(WindowSize(), (std::array<int, 2>{800, 450}));
    EXPECT_EQ(resizes.size(), 1u);

    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(WindowManager::window), &mode), 0);
    WindowManager::SetFullscreen(true, true);
    EXPECT_TRUE(WindowManager::IsFullscreen());
    EXPECT_EQ(resizes.back(), (std::array<int, 2>{mode.w, mode.h}));

    WindowManager::SetFullscreen(false, true);
    EXPECT_FALSE(WindowManager::IsFullscreen());
    // The two entries are 800 x 450 and the display's size; leaving full screen this way added
    // none.
    EXPECT_EQ(resizes.size(), 2u);
}

TEST_F(WindowManagerTest, CloseEventOfGameWindowAndF11)
{
    int closes = 0;
    WindowManager::onClose = [&closes] { ++closes; };
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(WindowManager::window) + 1; // another window
    Engine::HandleEvent(close);
    EXPECT_EQ(closes, 0);
    close.window.windowID = SDL_GetWindowID(WindowManager::window);
    Engine::HandleEvent(close);
    EXPECT_EQ(closes, 1);

    // F11 goes to borderless full screen and back to the windowed size.
    Engine::keyStates = {};
    PressF11();
    EXPECT_TRUE(WindowManager::IsFullscreen());
    PressF11();
    EXPECT_FALSE(WindowManager::IsFullscreen());
    // Here the way back must report a size, unlike SetFullscreen(false, true) in the test above.
    EXPECT_EQ(resizes.back(), (std::array<int, 2>{1280, 720}));
}

TEST_F(WindowManagerTest, DebugUITakesKeysAndTypedText)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Two-byte, three-byte and four-byte characters; the last lies beyond what the GUI can show.
    SDL_strlcpy(e.text.text, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", sizeof e.text.text);
    Engine::HandleEvent(e);
    // A reference to the live queue, so it also shows what the second event adds; no GUI frame
    // runs in between to empty it.
    const ImVector<ImWchar>& typed = ImGui::GetIO().InputQueueCharacters;
    EXPECT_EQ(std::vector<ImWchar>(typed.begin(), typed.end()), (std::vector<ImWchar>{'a', 0xe9, 0x20ac}));

    // At most sixteen characters from one event.
    SDL_strlcpy(e.text.text, "abcdefghijklmnopqrstuvwxyz", sizeof e.text.text);
    // The 26 letters and their terminator fit SDL's 32-byte text field, so the cut to sixteen is
    // the handler's and not the copy's.
    Engine::HandleEvent(e);
    EXPECT_EQ(typed.Size, 3 + 16);

    // SDL_Event is a union: without the reset, the typed text would be left in the bytes of the
    // key fields.
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
    Engine::HandleEvent(e);
    // KeysDown is indexed by the backend's key numbers, so KeyMap first translates the GUI's own
    // name for the key.
    EXPECT_TRUE(ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_Backspace]]);
}

} // namespace
