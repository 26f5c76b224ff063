#include "System/Engine.h"

#include "Game/Archetypes.h"
#include "Game/CollisionEngine.h"
#include "Game/GameObjectManager.h"
#include "Game/MenuPages.h"
#include "Game/GameState.h"
#include "Game/PhysicsManager.h"
#include "System/Audio/AudioEngine.h"
#include "System/Graphics/Font.h"
#include "System/Graphics/Renderer/FrameCache.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/Particles/ParticleDraw.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/MessageQueue.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "System/WindowManager.h"
#include "debug/DebugMenuRegistry.h"
#include "debug/imguiext/DebugUI.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace Engine {

std::array<KeyState, kKeyStateCount> keyStates{};
MouseState mouseState;
MouseWheel mouseWheel;

EngineStateMachine* stateMachine = nullptr;
bool debugUIVisible = false;
bool debugUIAllowed = true;

namespace {

std::atomic<bool> quitSignalled{false};

// The machine never enters a game state itself: the swap enters it behind the loading screen.
void EnterNothing(Types::GenericState*, Types::StateData) {}

void RequestQuit() { RequestState(GAME_STATE_QUIT); }

void UndoEarlyStart()
{
    DebugMenuRegistry::Unregister("System/Log Viewer");
    DebugMenuRegistry::Unregister("System/Time");
    Log::Stop();
    delete stateMachine;
    stateMachine = nullptr;
    GameStateManager::DeleteAllStates();
}

// The software rasteriser's swap waits until the frame is filled: swapped at once, the frame would
// keep the next one's update waiting meanwhile, where a graphics card would queue it and go on.
bool framePending = false;

} // namespace

void PresentFrame()
{
    if (!framePending) return;
    framePending = false;
    // The swap clears the back buffer it leaves behind: on the window's own framebuffer, not on a
    // target of ours (a test's, a tool's) that happens to be bound between a frame and its swap.
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    if (draw != 0 || read != 0) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    WindowManager::SwapBuffers();
    if (draw != 0) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    if (read != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

// The frame's drawing goes into the post-processor's scene framebuffer, cleared to nothing.
void BeginScene()
{
    PresentFrame();
    const bool onScreen = PostProcessor::BindSceneFramebuffer();
    // Depth test by the renderer's switch, colour and depth cleared. On the screen the alpha starts
    // opaque and stays so, as on the alpha-less target.
    Renderer::BeginFrame(onScreen ? 1.0f : 0.0f);
    if (onScreen) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

// The scene, through the effects, over the cleared screen.
void PresentScene()
{
    if (!PostProcessor::SceneOnScreen()) ClearScreen();
    PostProcessor::Render();
}

namespace {

// The signature of the last steady frame drawn, if the frame before this one was steady.
std::optional<std::uint64_t> lastSteadyFrame;

} // namespace

void DrawRecordedScene()
{
    const Renderer::Recording frame = Renderer::EndRecording();
    const bool keepable = frame.steady && PostProcessor::NothingToApply();
    if (keepable && FrameCache::Holds(frame.signature)) {
        Renderer::DropRecording();
        PresentFrame();
        FrameCache::Present();
        return;
    }
    // The second frame in a row to show the same is kept, so later ones need not be drawn: drawn on
    // the screen as any frame, and copied from there.
    const bool keep = keepable && lastSteadyFrame == frame.signature;
    FrameCache::Forget();
    lastSteadyFrame.reset();
    if (keepable && !keep) lastSteadyFrame = frame.signature;
    // Worked out while the frame before may still be filled: BeginScene waits for it.
    Renderer::PrepareRecording(glm::ivec4(0, 0, PostProcessor::TargetSize()));
    BeginScene();
    Renderer::DrawRecording();
    PresentScene();
    if (keep) FrameCache::Capture(frame.signature);
}

namespace {

KeyState* KeyEntry(int scancode)
{
    // Scancode 0 is "unknown": its entry would be mouse button 5's.
    const int code = KeyCode(scancode);
    if (scancode <= 0 || code >= kKeyStateCount) return nullptr;
    return &keyStates[static_cast<std::size_t>(code)];
}

KeyState* MouseEntry(int button)
{
    if (button < 1 || button > kMouseButtonCount) return nullptr;
    return &keyStates[static_cast<std::size_t>(button)];
}

void Press(KeyState* entry)
{
    if (!entry || entry->held) return; // a key repeat changes nothing
    entry->pressed = 1;
    entry->held = 1;
}

void Release(KeyState* entry)
{
    if (!entry) return;
    entry->held = 0;
    entry->released = 1;
}

bool Pressed(SDL_Scancode scancode) { return keyStates[KeyCode(scancode)].pressed; }
bool Held(SDL_Scancode scancode) { return keyStates[KeyCode(scancode)].held; }

} // namespace

void RequestQuitFromSignal() { quitSignalled = true; }

void Init(int firstState)
{
    // The empty state, made as a change into GAME_STATE_EMPTY would make it.
    Game::GameState* empty = GameStateManager::ChangeState(GAME_STATE_EMPTY);
    stateMachine = new EngineStateMachine(empty);
    stateMachine->onChange = &OnStateChanged;
    keyStates = {};
    mouseState = {};
    mouseWheel = {};

    Time::Init();
    DebugMenuRegistry::Register("System/Time", &Time::ShowTimeWindow);

    if (!Log::IsStarted()) {
        Log::Start();
        DebugMenuRegistry::Register("System/Log Viewer", &Log::ShowLogViewer);
    }
    for (const char* id : {"GSM", "Math", "Physics", "Serialization", "Mine"}) Log::RegisterCallID(id, Log::INFO);

    try {
        WindowManager::Init();
    } catch (...) {
        // The window left nothing behind; what came before it goes too, so the caller can say
        // why and leave.
        UndoEarlyStart();
        throw;
    }
    WindowManager::onClose = &RequestQuit;
    WindowManager::onResize = &OnWindowResized;

    System::Audio::AudioEngine::GetInstance();
    // A pad lost mid-match asks its player to reconnect only while there are players to wait for.
    System::InputManager::GetInstance()->playerCount = [] { return static_cast<int>(GameObjectManager::playerList.size()); };
    System::ResourceManager::Init();
    Renderer::Init();
    Renderer::particlePass = &System::Graphics::DrawParticlePass;
    Renderer::InitSpriteQuad();
    // "Debug Draw Vectors" draws the velocity lines through the renderer.
    Game::PhysicsManager::Instance().submitLine = [](const Game::PhysicsManager::Line& line) {
        Renderer::SubmitLine(line.from, line.to, line.colour, line.thickness);
    };
    PostProcessor::Init(1280, 720);
    System::Graphics::FontManager::GetInstance(); // the six fonts, before the first text needs them
    System::Graphics::GUI::GUIManager::GetInstance().Reset();

    WindowManager::SetFullscreen(true, true); // borderless full screen at start

    WindowManager::CreateLoadingContext();
    std::future<void> load = std::async(std::launch::async, &LoadInitialResources);
    try {
        ShowLoadingScreen(load);
    } catch (...) {
        WindowManager::DestroyLoadingContext();
        throw;
    }
    WindowManager::DestroyLoadingContext();

    stateMachine->exitOverride = &ParkExitingState;
    stateMachine->enterOverride = &EnterNothing;
    DebugMenuRegistry::Register("Game/State Manager", &ShowStateManagerWindow);
    debugUIAllowed = firstState != GAME_STATE_ARTVIEWER;

    if (firstState != GAME_STATE_EMPTY) {
        RequestState(firstState);
        stateMachine->Update(); // parks the empty state; the change happens in the first frame
    }
}

void LoadInitialResources()
{
    WindowManager::BindLoadingContext();
    // Whatever happens, the main thread gets the context back with the work finished.
    struct Release {
        ~Release() { WindowManager::ReleaseLoadingContext(); }
    } release;

    System::ResourceManager::LoadTextureAliases();
    // The object manager's lists (2500 each), its "Game/Object Manager" window and Call ID.
    GameObjectManager::Init();
    Game::CreateArchetypes();
    ParticleSystem::Init();
    stateMachine->topDoor = MakeVaultDoor("vaultTop", 4);
    stateMachine->bottomDoor = MakeVaultDoor("vaultBottom", 4);
}

void OnWindowResized(int width, int height)
{
    Renderer::Resize(static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The effects the "PostProcess" window shows stay on.
    PostProcessor::Resize(static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void ClearScreen()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void BeginInputFrame()
{
    for (KeyState& key : keyStates) {
        key.pressed = 0;
        key.released = 0;
    }
    mouseWheel = {};
}

void HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        if (WindowManager::onClose) WindowManager::onClose();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && WindowManager::window &&
            event.window.windowID == SDL_GetWindowID(WindowManager::window) && WindowManager::onClose)
            WindowManager::onClose();
        break;
    case SDL_KEYDOWN: Press(KeyEntry(event.key.keysym.scancode)); break;
    case SDL_KEYUP: Release(KeyEntry(event.key.keysym.scancode)); break;
    case SDL_MOUSEBUTTONDOWN: Press(MouseEntry(event.button.button)); break;
    case SDL_MOUSEBUTTONUP: Release(MouseEntry(event.button.button)); break;
    case SDL_MOUSEMOTION: mouseState = {event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel}; break;
    case SDL_MOUSEWHEEL: mouseWheel = {event.wheel.x, event.wheel.y}; break;
    default: break;
    }
    System::InputManager::GetInstance()->HandleEvent(event);
    DebugUI::ProcessEvent(event);
}

void PollEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
}

void HandleKeyToggles()
{
    if (debugUIAllowed && Pressed(SDL_SCANCODE_GRAVE) && Held(SDL_SCANCODE_LCTRL) && Held(SDL_SCANCODE_LSHIFT)) {
        debugUIVisible = !debugUIVisible;
        if (stateMachine) {
            stateMachine->cursorVisible = !stateMachine->cursorVisible;
            // Without a video subsystem there is no cursor, and SDL's cursor calls read what the
            // last one (if any) left behind.
            if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(stateMachine->cursorVisible ? SDL_ENABLE : SDL_DISABLE);
        }
    }
    if (Pressed(SDL_SCANCODE_Q) && Held(SDL_SCANCODE_LCTRL)) DebugMenuRegistry::CloseAll();
    // As the options page's switch: back to the windowed resolution chosen there.
    if (Pressed(SDL_SCANCODE_F11)) Game::ToggleFullscreen(nullptr);
}

void DrawDebugMenus()
{
    if (!debugUIVisible) return;
    if (ImGui::BeginMainMenuBar()) {
        DebugMenuRegistry::DrawMenus(1);
        ImGui::EndMainMenuBar();
    }
    DebugMenuRegistry::CallOpenWindows();
}

void Update()
{
    Time::Step();
    if (quitSignalled.exchange(false)) RequestState(GAME_STATE_QUIT);
    BeginInputFrame();
    // Input first: it copies this frame's input into the last one before the dispatch writes the new.
    System::InputManager::GetInstance()->Update();
    MessageQueue::GetInstance()->Dispatch();
    PollEvents();

    DebugUI::NewFrame();
    ImGui::NewFrame();
    HandleKeyToggles();
    DrawDebugMenus();

    const int fixedSteps = std::min(Time::incrementFrames, kMaxFixedSteps);
    for (int step = 0; step < fixedSteps; ++step) CollisionEngine::FixedStep();
    GameObjectManager::Update(Time::GameDt());

    stateMachine->Update();
    StateChangeStep();

    ParticleSystem::UpdateEmitters();
    System::Graphics::GUI::GUIManager::GetInstance().ShowReconnectPrompt(System::InputManager::GetInstance()->reconnectPopup.get());
    System::Graphics::GUI::GUIManager::GetInstance().Update(Time::dt);

    Renderer::BeginRecording();
    Renderer::Draw();
    Renderer::DrawWithGUICamera([] { System::Graphics::GUI::GUIManager::GetInstance().Draw(); });
    DrawRecordedScene();
    System::Audio::AudioEngine::GetInstance()->GetBase()->Update();
    DebugUI::Render();
    framePending = true;
    // Where frames come faster than the cap allows, the next one waits for the cap first: this one
    // is shown now, as it would otherwise wait out the cap unseen.
    if (Time::WaitedForCap())
        PresentFrame();
    else
        glFlush(); // the frame's last draws start filling now, beside the next update
}

void Shutdown()
{
    if (!stateMachine) return;
    framePending = false; // the window goes with it
    stateMachine->topDoor.reset();
    stateMachine->bottomDoor.reset();
    DebugMenuRegistry::Unregister("Game/State Manager");
    stateMachine->exitOverride = nullptr;
    stateMachine->enterOverride = nullptr;

    Game::PhysicsManager::Instance().submitLine = nullptr;
    Renderer::Shutdown();
    GameObjectManager::Shutdown();
    ParticleSystem::Shutdown(); // the emitters and archetypes, while their GL objects can still go
    PostProcessor::Shutdown();
    FrameCache::Shutdown();
    System::Graphics::ReleaseTextGL();
    System::ResourceManager::Shutdown();
    WindowManager::Shutdown();

    DebugMenuRegistry::Unregister("System/Log Viewer");
    DebugMenuRegistry::Unregister("System/Time");
    Log::Stop();

    delete stateMachine; // its destructor exits the current state, if any
    stateMachine = nullptr;
    // The states still listed would otherwise end with the process unreleased.
    GameStateManager::DeleteAllStates();
}

std::string StartFailureLine(const char* what)
{
    std::string line = std::string("Blastovar could not start: ") + (what ? what : "unknown failure");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        line += ". The game needs a display: set DISPLAY, or run it under xvfb-run.";
    return line;
}

void ShowStateManagerWindow()
{
    if (ImGui::Begin("State Manager", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::Text("Game State List:");
        ImGui::BeginChild("GameStateList", ImVec2(300, 100), true);
        for (int id = 0; id < GAME_STATE_COUNT; ++id) {
            if (ImGui::Selectable(GameStateList[id].name.c_str(), GameStateManager::CurrentId() == id)) RequestState(id);
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

} // namespace Engine
