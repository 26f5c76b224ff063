#include "debug/imguiext/DebugUI.h"

#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Log.h"
#include "System/Time.h"
#include "Utility/FileIO.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <array>

namespace DebugUI {
namespace {

SDL_Window* window = nullptr;
bool rendererReady = false; // the library's GL renderer found its entry points
std::array<SDL_Cursor*, 7> cursors{};
char* clipboardText = nullptr; // SDL's copy, kept until the next request

const char* GetClipboard(void*)
{
    if (clipboardText) SDL_free(clipboardText);
    clipboardText = SDL_GetClipboardText();
    return clipboardText;
}

void SetClipboard(void*, const char* text) { SDL_SetClipboardText(text); }

void MapKeys(ImGuiIO& io)
{
    const std::pair<ImGuiKey, SDL_Scancode> keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},          {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},          {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},    {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},    {ImGuiKey_A, SDL_SCANCODE_A},
        {ImGuiKey_C, SDL_SCANCODE_C},              {ImGuiKey_V, SDL_SCANCODE_V},
        {ImGuiKey_X, SDL_SCANCODE_X},              {ImGuiKey_Y, SDL_SCANCODE_Y},
        {ImGuiKey_Z, SDL_SCANCODE_Z},
    };
    for (const auto& [key, scancode] : keys) io.KeyMap[key] = scancode;
}

void CreateCursors()
{
    const SDL_SystemCursor system[7] = {
        SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENWSE,
    };
    for (std::size_t i = 0; i < cursors.size(); ++i) cursors[i] = SDL_CreateSystemCursor(system[i]);
}

// Window places and sizes, in the library's own file, kept beside the game's other saved settings
// under the data root (not in whatever folder the game was started from). We read and write the
// file ourselves: the library takes an empty file for an unterminated string and reads past it, and
// it rewrites the file in place, so a crash or a second instance mid-write leaves a torn one behind.
std::string SettingsPath() { return System::ResourceRoot() + "SaveObjects/imgui.ini"; }
// A few kilobytes for every window there is; a larger file is not read.
constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

std::string savedSettings; // what the file holds, as far as this run knows

void LoadSettings()
{
    savedSettings.clear();
    std::string contents, error;
    if (!Utility::ReadWholeFile(SettingsPath(), contents, error, kMaxSettingsBytes) || contents.empty()) return;
    savedSettings = contents;
    ImGui::LoadIniSettingsFromMemory(contents.c_str(), contents.size());
}

// The library keeps a window of its own ("Debug##Default") in every run; a run that drew none of
// ours has no places to keep.
bool DrewWindowsOfOurs()
{
    for (const ImGuiWindow* shown : ImGui::GetCurrentContext()->Windows)
        if (!shown->IsFallbackWindow && !(shown->Flags & ImGuiWindowFlags_NoSavedSettings)) return true;
    return false;
}

// Writes the places when they differ from the file's: the data root is the pack the game ships
// with, and a run that moved nothing leaves it as it was.
void SaveSettings()
{
    ImGuiIO& io = ImGui::GetIO();
    io.WantSaveIniSettings = false;
    std::size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    const std::string_view places(text, size);
    if (places == savedSettings || !DrewWindowsOfOurs()) return;
    std::string error;
    if (Utility::WriteFileAtomically(SettingsPath(), places, error))
        savedSettings.assign(places);
    else
        Log::Print("Error", Log::WARNING, "The debug windows' places were not saved: %s", error.c_str());
}

} // namespace

bool IsStarted() { return window != nullptr; }

void Init(SDL_Window* gameWindow)
{
    window = gameWindow;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.BackendPlatformName = "blastovar_sdl2";
    io.IniFilename = nullptr;
    LoadSettings();
    MapKeys(io);
    io.GetClipboardTextFn = &GetClipboard;
    io.SetClipboardTextFn = &SetClipboard;
    CreateCursors();

    // The library's own OpenGL 3 renderer draws the lists: its shader, buffers and RGBA font
    // texture are what this binding needs, and it restores the GL state it changes.
    rendererReady = ImGui_ImplOpenGL3_Init("#version 330\n") && ImGui_ImplOpenGL3_CreateDeviceObjects();
    if (!rendererReady) Log::Print("Error", Log::CRITICAL, "The debug UI cannot draw: its OpenGL renderer did not start.");
}

void ProcessEvent(const SDL_Event& event)
{
    if (!window) return;
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int key = event.key.keysym.scancode;
        if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown)) break;
        io.KeysDown[key] = event.type == SDL_KEYDOWN;
        const SDL_Keymod mods = SDL_GetModState();
        io.KeyShift = (mods & KMOD_SHIFT) != 0;
        io.KeyCtrl = (mods & KMOD_CTRL) != 0;
        io.KeyAlt = (mods & KMOD_ALT) != 0;
        io.KeySuper = (mods & KMOD_GUI) != 0;
        break;
    }
    case SDL_TEXTINPUT: {
        const char* text = event.text.text;
        const char* end = text + SDL_strlen(text);
        for (int count = 0; count < 16 && *text; ++count) {
            unsigned int c = 0;
            const int length = ImTextCharFromUtf8(&c, text, end);
            if (length <= 0) break;
            text += length;
            // Only characters below U+10000 are typed. The decoder reports those beyond as U+FFFD,
            // but a four-byte sequence always is one of them.
            if (c > 0 && c < 0x10000 && length < 4) io.AddInputCharacter(c);
        }
        break;
    }
    default: break; // the mouse comes from the engine's tables in NewFrame
    }
}

void NewFrame()
{
    if (!window) return;
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, drawableW = 0, drawableH = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &drawableW, &drawableH);
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    io.DisplayFramebufferScale = ImVec2(w > 0 ? static_cast<float>(drawableW) / w : 0.0f,
                                        h > 0 ? static_cast<float>(drawableH) / h : 0.0f);
    // The library refuses a zero frame time; the very first frame can measure one.
    io.DeltaTime = Time::dt > 0.0f ? Time::dt : 1.0f / 60.0f;

    // Library order: left, right, middle, fourth, fifth. A press that was released within the
    // same frame still counts as down for this frame, so short clicks are not lost.
    const int buttons[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    for (int i = 0; i < 5; ++i) {
        const Engine::KeyState& state = Engine::keyStates[buttons[i]];
        io.MouseDown[i] = state.held || state.pressed;
    }
    io.MouseWheel = static_cast<float>(Engine::mouseWheel.y);
    io.MouseWheelH = static_cast<float>(Engine::mouseWheel.x);
    io.MousePos = ImVec2(static_cast<float>(Engine::mouseState.x), static_cast<float>(Engine::mouseState.y));
}

void Render()
{
    if (!window) return;
    ImGui::Render();
    if (rendererReady) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (ImGui::GetIO().WantSaveIniSettings) SaveSettings();
}

void Shutdown()
{
    if (!window) return;
    if (rendererReady) ImGui_ImplOpenGL3_Shutdown();
    rendererReady = false;
    SaveSettings();
    ImGui::DestroyContext();
    for (SDL_Cursor*& cursor : cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    if (clipboardText) SDL_free(clipboardText);
    clipboardText = nullptr;
    window = nullptr;
}

} // namespace DebugUI
