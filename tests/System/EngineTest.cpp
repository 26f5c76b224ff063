// Engine start-up, frames and shutdown with the real window. Needs a display.
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameState.h"
#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Renderer/FrameCache.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/PostProcessor.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/LogCapture.h"
#include "System/Message.h"
#include "System/MessageQueue.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "System/WindowManager.h"
#include "Utility/Exception.h"
#include "debug/DebugMenuRegistry.h"
#include "support/CollisionScene.h"
#include "support/EngineFrameSupport.h"
#include "support/GLTestContext.h"
#include "support/ObjectTestSupport.h"
#include "support/PackCopy.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <glm/gtc/matrix_transform.hpp>

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using TestSupport::UpdateUntil;

class EngineStateTest : public TestSupport::EngineStateFixture {};

TEST_F(EngineStateTest, FirstStateEnteredBehindTheDoors)
{
    INIT_ENGINE(GAME_STATE_DEMO);
    Time::SetFPSCap(0.0f);
    EXPECT_EQ(Engine::stateMachine->current, nullptr); // the empty state is parked
    EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_DEMO);
    EXPECT_TRUE(Engine::debugUIAllowed);
    EXPECT_EQ(UpdateUntil([] { return GameStateManager::CurrentId() == GAME_STATE_DEMO; }), 61); // doors close first
    EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_NONE);
    EXPECT_FLOAT_EQ(Engine::stateMachine->doorProgress, 1.0f);
    // The first change deleted nothing and left the empty state as outgoing.
    EXPECT_EQ(GameStateManager::OutgoingState(), GameStateList[GAME_STATE_EMPTY].state);
    Engine::Update();
    EXPECT_EQ(Engine::stateMachine->current, GameStateList[GAME_STATE_DEMO].state);
    EXPECT_EQ(UpdateUntil([] { return Engine::stateMachine->doorProgress == 0.0f; }), 60); // and open again

    // The second change deletes the empty state and clears its entry.
    Engine::RequestState(GAME_STATE_DEMO);
    UpdateUntil([] { return Engine::stateMachine->requestedState == GAME_STATE_NONE; });
    EXPECT_EQ(GameStateList[GAME_STATE_EMPTY].state, nullptr);
}

TEST_F(EngineStateTest, ArtViewerDisablesDebugToggle)
{
    INIT_ENGINE(GAME_STATE_ARTVIEWER);
    EXPECT_FALSE(Engine::debugUIAllowed);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE); // hidden at start; the art viewer shows it
}

using TestSupport::DrawnLastFrame;
using TestSupport::PushKey;

TEST_F(EngineStateTest, StartsFullScreenAndQuitsOnClose)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    EXPECT_TRUE(WindowManager::IsFullscreen());
    // The initial load ran on the worker and gave the main context back.
    EXPECT_TRUE(Log::HasCallID("GameObjectManager"));
    EXPECT_EQ(WindowManager::loadingContext, nullptr);
    EXPECT_NE(WindowManager::loadingWindow, nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), WindowManager::context);

    // Quitting waits for the closing voice line, heard on the frame clock: the quit comes once the
    // line has ended, not after the doors gave up waiting for it.
    TestSupport::FrameClock clock;
    ASSERT_NO_FATAL_FAILURE(clock.Start());
    PushKey(SDL_QUIT);
    EXPECT_GT(clock.Until([] { return GameStateManager::CurrentId() == GAME_STATE_QUIT; }, TestSupport::QuitFrameLimit()), 0);
    EXPECT_EQ(Log::GetBufferText("GSM").find("never reported its end"), std::string::npos) << Log::GetBufferText("GSM");
}

// "Debug Draw Vectors" of "Debug/Physics Engine": a moving body's velocity reaches the renderer as a line.
TEST_F(EngineStateTest, VelocityLinesReachTheRenderer)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    CollisionScene::BodyDesc body;
    body.position = {100, 50};
    body.velocity = {40, 0};
    CollisionScene::Add(body);
    Renderer::ClearLists();
    GameObjectManager::drawVectors = true;
    GameObjectManager::Update(0.0f);
    GameObjectManager::drawVectors = false;
    ASSERT_EQ(Renderer::spriteList.size(), 1u);
    const auto& line = Renderer::spriteList[0];
    EXPECT_EQ(line.offsetPos, glm::vec2(105, 50)); // a quarter of the velocity, from the body on
    EXPECT_EQ(line.size, glm::vec2(10, 2));
    EXPECT_EQ(line.Color, glm::vec4(0, 1, 0.3f, 1));
    EXPECT_EQ(line.layer, 4);
    Renderer::ClearLists();
    TestSupport::ResetObjectManager();
}

// A normal start says nothing alarming: the only WARNING and CRITICAL lines are the skeleton's
// animation list, which the log is meant to show.
TEST_F(EngineStateTest, ANormalStartRaisesNoAlarm)
{
    // The data root the game has when started from its build folder: the resource pack.
    const auto savedFileSystem = System::FileSystem::instance;
    auto fs = std::make_shared<System::FileSystem>();
    fs->basePath = "./";
    fs->resourcePath = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
    System::FileSystem::instance = fs;
    std::string said;
    {
        LogCapture log;
        INIT_ENGINE(GAME_STATE_EMPTY);
        Engine::Update();
        said = log.text;
    }
    System::FileSystem::instance = savedFileSystem;
    std::size_t alarms = 0;
    std::string start = said, line;
    for (std::size_t at = 0, end; at < said.size(); at = end + 1) {
        end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        line = said.substr(at, end - at);
        const bool alarm = line.find("WARNING") != std::string::npos || line.find("CRITICAL") != std::string::npos;
        const bool animations = line.find("has these animations") != std::string::npos || line.find("CRITICAL: animation: ") != std::string::npos;
        if (alarm && !animations) {
            ++alarms;
            ADD_FAILURE() << line;
        }
    }
    EXPECT_EQ(alarms, 0u);
    EXPECT_NE(said.find("has these animations"), std::string::npos) << said;
}

TEST_F(EngineStateTest, DebugMenuBarAndOpenWindowsDrawWhileVisible)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    const char* paths[] = {"System/Time", "System/Log Viewer", "System/Window", "Game/State Manager"};
    const char* titles[] = {"Time Info", "Log Menu", "Window Manager", "State Manager"};
    for (const char* path : paths) ASSERT_TRUE(DebugMenuRegistry::SetOpen(path, true)) << path;

    Engine::Update();
    EXPECT_FALSE(DrawnLastFrame("##MainMenuBar")); // hidden at start
    for (const char* title : titles) EXPECT_FALSE(DrawnLastFrame(title)) << title;

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_GRAVE);
    Engine::Update();
    ASSERT_TRUE(Engine::debugUIVisible);
    EXPECT_TRUE(DrawnLastFrame("##MainMenuBar"));
    for (const char* title : titles) EXPECT_TRUE(DrawnLastFrame(title)) << title;

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q); // Left Ctrl is still held
    Engine::Update();
    Engine::Update();
    for (const char* title : titles) EXPECT_FALSE(DrawnLastFrame(title)) << title;
    EXPECT_TRUE(DrawnLastFrame("##MainMenuBar"));
}

// A frame that shows exactly what the one before it showed is taken from the kept picture: from the
// third frame of an unchanged screen nothing is drawn, yet the screen shows the same. A change shows
// in the frame it happens; new texel data and a screen effect each make the frame drawn again.
// The frame's drawing is run as the engine's frame runs it, and the screen read before any swap.
TEST_F(EngineStateTest, AnUnchangedFrameIsShownFromTheKeptPictureAndAChangeAtOnce)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    Engine::Update();
    glm::vec2 at{-200.0f, 150.0f};
    const auto frame = [&] {
        // Green where the frame fails to put its picture.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Renderer::BeginRecording();
        System::Graphics::Sprite square(nullptr, System::ResourceManager::GetMesh("regtangle"));
        square.offsetPos = at;
        square.size = {100.0f, 100.0f};
        square.Color = {1.0f, 0.0f, 0.0f, 1.0f};
        Renderer::SubmitSprite(square);
        Renderer::Draw();
        Renderer::DrawWithGUICamera([] {});
        Engine::DrawRecordedScene();
        return Renderer::LastFrameStats().drawCalls;
    };
    // Above the middle of the screen, where the square stands, and as far below it, where a picture
    // shown upside down would put it.
    const auto colourAt = [](float x, float y = 150.0f) {
        std::array<std::uint8_t, 4> pixel{};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(static_cast<GLint>(640.0f + x), static_cast<GLint>(360.0f + y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return std::array<int, 3>{pixel[0], pixel[1], pixel[2]};
    };
    const std::array<int, 3> red{255, 0, 0}, black{0, 0, 0};
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(frame(), 1); // the same again: drawn into the kept picture
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(frame(), 0) << n;
        EXPECT_EQ(colourAt(-200.0f), red) << n;
        EXPECT_EQ(colourAt(-200.0f, -150.0f), black) << n;
        EXPECT_EQ(colourAt(200.0f), black) << n;
    }
    at.x = 200.0f;
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(colourAt(200.0f), red);
    EXPECT_EQ(colourAt(-200.0f), black);
    frame();
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(colourAt(200.0f), red);

    System::Graphics::Texture fresh;
    const std::uint8_t texel[4] = {1, 2, 3, 255};
    System::Graphics::Texture::Upload(fresh.id.get(), texel, 1, 1, System::Graphics::Texture::WRAP_CLAMP, System::Graphics::Texture::FILTER_LINEAR);
    EXPECT_EQ(frame(), 1);

    PostProcessor::ToggleBloom();
    for (int n = 0; n < 3; ++n) EXPECT_EQ(frame(), 1) << n;
    PostProcessor::ToggleBloom();
    frame();
    frame();
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(colourAt(200.0f), red);
}

// A frame is left in the back buffer, handed to the rasteriser, and swapped when the next frame first
// draws on the screen. Where frames come faster than the cap allows, each is shown at once instead:
// the next frame waits for the cap first.
TEST_F(EngineStateTest, AFrameIsShownWhenTheNextDrawsOrAtOnceUnderTheCap)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    Engine::Update();
    const auto squareFrame = [] {
        System::Graphics::Sprite square(nullptr, System::ResourceManager::GetMesh("regtangle"));
        square.size = {100.0f, 100.0f};
        square.Color = {1.0f, 0.0f, 0.0f, 1.0f};
        Renderer::SubmitSprite(square);
        Engine::Update();
    };
    // The middle of the back buffer, where the square stands.
    const auto middle = [] {
        std::array<std::uint8_t, 4> pixel{};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(640, 360, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return std::array<int, 3>{pixel[0], pixel[1], pixel[2]};
    };
    const std::array<int, 3> red{255, 0, 0};

    squareFrame();
    EXPECT_EQ(middle(), red) << "the frame waits in the back buffer";
    Engine::PresentFrame();
    EXPECT_NE(middle(), red) << "swapped, and the new back buffer cleared";
    squareFrame();
    Engine::Update(); // its first draw shows the square's frame; its own has no square
    Engine::PresentFrame();
    EXPECT_NE(middle(), red);

    // The cap on, and a clock that moves only as the test moves it: a frame a millisecond after the
    // last waits for the cap, one 20 ms after it does not.
    std::int64_t now = 1'000'000'000;
    Time::SetClock([&now] { return now; }, [&now](std::uint32_t ms) { now += static_cast<std::int64_t>(ms) * 1000000; });
    Time::SetFPSCap(60.0f);
    Engine::Update();
    now += 1'000'000;
    squareFrame();
    EXPECT_TRUE(Time::WaitedForCap());
    EXPECT_NE(middle(), red) << "a frame under the cap is shown at once";
    now += 20'000'000;
    squareFrame();
    EXPECT_FALSE(Time::WaitedForCap());
    EXPECT_EQ(middle(), red) << "a frame slower than the cap waits for the next";
    Time::UseSystemClock();
}

// A frame waits for its swap until the next frame's first draw. What happens in between must not
// spoil it or anything else: a framebuffer of our own bound then keeps its picture (the swap's clear
// of the new back buffer falls on the window's), and after a resize the next frame is drawn whole
// at the new size.
TEST_F(EngineStateTest, WhatComesBetweenAFrameAndItsSwapSpoilsNothing)
{
    INIT_ENGINE(GAME_STATE_EMPTY);
    Time::SetFPSCap(0.0f);
    TestSupport::SmallWindow(1280, 720);
    Engine::Update();
    const auto squareFrame = [](glm::vec4 colour) {
        System::Graphics::Sprite square(nullptr, System::ResourceManager::GetMesh("regtangle"));
        square.size = {400.0f, 400.0f};
        square.Color = colour;
        Renderer::SubmitSprite(square);
        Engine::Update();
    };
    // The window's back buffer, where a frame waits for its swap.
    const auto pixel = [](int x, int y) {
        std::array<std::uint8_t, 4> p{};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0};

    // A target of ours, bound and filled between a frame and its swap.
    squareFrame({1.0f, 0.0f, 0.0f, 1.0f});
    {
        TestSupport::SceneTarget ours(64, 64);
        ours.Bind();
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Engine::PresentFrame();
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_NE(bound, 0) << "ours is still bound";
        const std::vector<std::uint8_t> kept = ours.Read();
        EXPECT_EQ((std::array<int, 3>{kept[0], kept[1], kept[2]}), (std::array<int, 3>{0, 0, 255})) << "the swap's clear left our target alone";
        EXPECT_NE(pixel(640, 360), red) << "the window's new back buffer was cleared";
    }

    // The window made smaller and larger between a frame and its swap: the frame waiting is shown
    // at the next frame's start, and that swap is also when the driver takes up the window's new
    // size, so the next frame is drawn whole at it. (A change of full screen cannot be checked
    // here: under a display server without a window manager nothing carries it out, and the
    // window's buffers keep their size while SDL reports the display's.)
    struct Change {
        const char* name;
        std::function<void()> apply;
        int width, height;
    };
    const Change changes[] = {{"smaller", [] { WindowManager::SetWindowSize(640, 360); }, 640, 360},
                              {"larger", [] { WindowManager::SetWindowSize(1280, 720); }, 1280, 720},
                              {"smaller again", [] { WindowManager::SetWindowSize(480, 270); }, 480, 270}};
    for (const Change& change : changes) {
        squareFrame({1.0f, 0.0f, 0.0f, 1.0f});
        change.apply();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(WindowManager::window, &w, &h);
        ASSERT_EQ(w, change.width) << change.name;
        ASSERT_EQ(h, change.height) << change.name;
        squareFrame({0.0f, 1.0f, 0.0f, 1.0f});
        // The square stands in the middle of the new size, 400 of the screen's 720 units a side.
        EXPECT_EQ(pixel(w / 2, h / 2), green) << change.name;
        EXPECT_EQ(pixel(w / 2 + h / 4, h / 2), green) << change.name;
        EXPECT_NE(pixel(w / 2 + h / 3, h / 2), green) << change.name;
        EXPECT_NE(pixel(w / 2 + h / 3, h / 2), red) << change.name << ": the frame drawn for the old size";
        Engine::PresentFrame();
    }
}

// The splash screen's logo, drawn on the screen and then shown from the kept picture: the same
// picture, the right way up. (Drawn into a framebuffer of its own after the screen had used the same
// program, the logo once came out upside down: its texture coordinates were taken from
// gl_FragCoord, whose rows llvmpipe, after a clear, still counted the screen's way.)
TEST_F(EngineStateTest, TheKeptPictureOfTheSplashIsTheOneOnTheScreen)
{
    INIT_ENGINE(GAME_STATE_SPLASH_SCREEN);
    Time::SetFPSCap(0.0f);
    UpdateUntil([] { return GameStateManager::CurrentId() == GAME_STATE_SPLASH_SCREEN && Engine::stateMachine->current; }, 600);
    ASSERT_EQ(GameStateManager::CurrentId(), GAME_STATE_SPLASH_SCREEN);
    // The engine's frame up to the swap, which would clear the back buffer before it could be read.
    const auto frame = [] {
        Renderer::BeginRecording();
        Renderer::Draw();
        Renderer::DrawWithGUICamera([] { System::Graphics::GUI::GUIManager::GetInstance().Draw(); });
        Engine::DrawRecordedScene();
        const glm::ivec2 size = PostProcessor::ScreenSize();
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return std::make_pair(pixels, Renderer::LastFrameStats().drawCalls);
    };
    // Drawn anew, however many steady frames came before.
    FrameCache::Forget();
    const auto [drawn, drawnCalls] = frame();
    frame(); // kept
    const auto [kept, keptCalls] = frame();
    EXPECT_GT(drawnCalls, 0);
    EXPECT_EQ(keptCalls, 0) << "shown from the kept picture";
    ASSERT_EQ(drawn.size(), kept.size());
    std::size_t differing = 0, lit = 0;
    for (std::size_t i = 0; i < drawn.size(); i += 4) {
        differing += drawn[i] != kept[i] || drawn[i + 1] != kept[i + 1] || drawn[i + 2] != kept[i + 2];
        lit += drawn[i] + drawn[i + 1] + drawn[i + 2] > 150;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, drawn.size() / 4 / 100) << "the logo shows";
}

// The debug windows' places file sits beside the saved settings under the data root; each case gets
// a copy of the pack of its own.
class DebugWindowPlacesTest : public EngineStateTest {
protected:
    void SetUp() override
    {
        EngineStateTest::SetUp();
        pack.emplace();
    }
    void TearDown() override
    {
        EngineStateTest::TearDown();
        pack.reset();
    }
    std::string PlacesFile() const { return pack->root + "SaveObjects/imgui.ini"; }
    void WritePlaces(const std::string& text) const { std::ofstream(PlacesFile(), std::ios::binary) << text; }
    std::string ReadPlaces() const
    {
        std::ifstream in(PlacesFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void ShowResourceList()
    {
        ASSERT_TRUE(DebugMenuRegistry::SetOpen("Graphics/Resource List", true));
        Engine::Update();
        if (!Engine::debugUIVisible) { // the switch outlives an engine restart within one process
            for (SDL_Scancode key : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_GRAVE}) PushKey(SDL_KEYDOWN, key);
            Engine::Update();
            for (SDL_Scancode key : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_GRAVE}) PushKey(SDL_KEYUP, key);
        }
        Engine::Update();
        ASSERT_TRUE(DrawnLastFrame("Resource List"));
    }

    std::optional<TestSupport::PackCopy> pack;
};

TEST_F(DebugWindowPlacesTest, AnEmptyFileIsNoPlacesAndIsWrittenWholeOnShutdown)
{
    WritePlaces(""); // what a crash mid-write used to leave behind
    INIT_ENGINE(GAME_STATE_EMPTY);
    ShowResourceList();
    Engine::Update();
    Engine::Shutdown();
    EXPECT_NE(ReadPlaces().find("[Window][Resource List]"), std::string::npos) << ReadPlaces();
}

TEST_F(DebugWindowPlacesTest, AWindowOpensWhereTheFilePutsIt)
{
    WritePlaces("[Window][Resource List]\nPos=123,45\nSize=300,200\nCollapsed=0\n");
    INIT_ENGINE(GAME_STATE_EMPTY);
    ShowResourceList();
    const ImGuiWindow* window = ImGui::FindWindowByName("Resource List");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Pos.x, 123.0f);
    EXPECT_FLOAT_EQ(window->Pos.y, 45.0f);
}

// Screens that report what the state changes do to them.
struct Trace {
    std::thread::id enterThread;
    bool enterHadLoadingContext = false;
    GLuint texture = 0;
    std::string received;
    int exits = 0;
    bool throwOnEnter[GAME_STATE_COUNT] = {};
    int requestFromEnter = -1; // a request the next entered screen makes from its enter
    bool screenWork = false;   // the enter does what a screen's enter does (ScreenWork)
    int pausesHeard = 0;
};
Trace trace;

constexpr glm::vec2 kScreenCamera{300.0f, -40.0f};
constexpr float kScreenZoom = 1.5f;

// What a screen's enter does on the loading worker while the main thread draws the loading screen:
// places the camera on its arena, loads a backdrop, adds objects, subscribes to messages, starts its
// music and logs. It lingers so that loading-screen passes are drawn over the work.
void ScreenWork()
{
    Camera& camera = *Renderer::camera;
    camera.position = kScreenCamera;
    Renderer::UpdateProjection();
    camera.zoom = kScreenZoom;
    Renderer::UpdateProjection();
    camera.UpdateView();
    System::ResourceManager::LoadTexture(std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/Textures/Environment/BG_HangarMap_Layer_01.png",
                                         "screenBackdrop", false);
    GameObjectManager::AddObject(std::make_shared<Game::GameObject>("screenProp"));
    MessageQueue::GetInstance()->Register(MESSAGE_PAUSE_GAMEPLAY, "Screen", [](std::shared_ptr<System::Message>) { ++trace.pausesHeard; });
    auto* audio = System::Audio::AudioEngine::GetInstance();
    audio->StopAllEvents();
    audio->PlayEvent(audio->GetSoundPath(System::Audio::Music_Hangar), 1.0f);
    Log::Print("GSM", "Screen built.");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

class TraceState : public Game::GameState {
public:
    explicit TraceState(int id) : id(id) {}
    void OnEnter(Types::StateData data) override
    {
        trace.enterThread = std::this_thread::get_id();
        SDL_GLContext current = SDL_GL_GetCurrentContext();
        trace.enterHadLoadingContext = current && current == WindowManager::loadingContext;
        if (const auto* name = std::any_cast<std::string>(&data)) trace.received = *name;
        if (trace.throwOnEnter[id]) throw std::runtime_error("the map is missing");
        if (trace.requestFromEnter >= 0) {
            Engine::RequestState(trace.requestFromEnter);
            trace.requestFromEnter = -1;
        }
        if (trace.screenWork) ScreenWork();
        // A texture made on the worker, read back on the main thread once the change is over.
        const unsigned char pixels[4] = {10, 20, 30, 40};
        glGenTextures(1, &trace.texture);
        glBindTexture(GL_TEXTURE_2D, trace.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    Types::StateData OnExit() override
    {
        ++trace.exits;
        return std::string(GameStateList[id].name);
    }
    int id;
};

class StateChangeTest : public EngineStateTest {
protected:
    void SetUp() override
    {
        EngineStateTest::SetUp();
        trace = Trace{};
        // The empty state is made before the window exists: it stays plain.
        GameStateManager::SetStateFactory(
            [](int id) -> Game::GameState* { return id == GAME_STATE_EMPTY ? new Game::GameState() : new TraceState(id); });
    }
    void TearDown() override
    {
        MessageQueue::GetInstance()->Unregister(MESSAGE_PAUSE_GAMEPLAY, "Screen");
        if (trace.texture && WindowManager::window) glDeleteTextures(1, &trace.texture);
        EngineStateTest::TearDown();
        GameStateManager::SetStateFactory(nullptr);
    }
    static int Lines(const std::string& text, const std::string& piece)
    {
        int n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }
    // Runs until `id` is the machine's current state.
    static int Reach(int id, int limit = 1000)
    {
        return UpdateUntil([id] { return Engine::stateMachine->current && GameStateManager::CurrentId() == id; }, limit);
    }
};

TEST_F(StateChangeTest, EnterRunsOnTheWorkerWithTheLoadingContextAndHandsOverTheExitValue)
{
    INIT_ENGINE(GAME_STATE_DEMO);
    Time::SetFPSCap(0.0f);
    ASSERT_GT(Reach(GAME_STATE_DEMO), 0);
    EXPECT_NE(trace.enterThread, std::this_thread::get_id());
    EXPECT_TRUE(trace.enterHadLoadingContext);
    // The worker let go of its context; the main thread has its own back, and the texture the
    // enter made is complete and shared.
    EXPECT_EQ(WindowManager::loadingContext, nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), WindowManager::context);
    ASSERT_TRUE(glIsTexture(trace.texture));
    unsigned char back[4] = {};
    glBindTexture(GL_TEXTURE_2D, trace.texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[3], 40);
    glDeleteTextures(1, &trace.texture);
    trace.texture = 0;

    // The value the state left returns from its exit reaches the next enter.
    Engine::RequestState(GAME_STATE_GAME);
    ASSERT_GT(Reach(GAME_STATE_GAME), 0);
    EXPECT_EQ(trace.received, "GAME_STATE_DEMO");
    EXPECT_EQ(trace.exits, 1);

    // Each change writes two lines: the state left, then the state entered.
    const std::string gsm = Log::GetBufferText("GSM");
    EXPECT_EQ(Lines(gsm, "Game State Changing to "), 4);
    EXPECT_EQ(Lines(gsm, "Game State Changing to GAME_STATE_DEMO!"), 2);
    EXPECT_EQ(Lines(gsm, "Game State Changing to GAME_STATE_GAME!"), 1);
}

// Start-up reads every effect of the pack without a complaint; a state change (as the "State
// Manager" window asks for one) empties the pool, and what it held is gone for good.
TEST_F(StateChangeTest, StartUpLoadsTheEffectsAndAStateChangeEmptiesThePool)
{
    INIT_ENGINE(GAME_STATE_DEMO);
    Time::SetFPSCap(0.0f);
    ASSERT_GT(Reach(GAME_STATE_DEMO), 0);
    EXPECT_EQ(ParticleSystem::Archetypes().size(), 28u);
    const std::string errors = Log::GetBufferText("Error");
    for (const char* complaint : {"archetype", "module slot", "Failed to open texture", "Textures/VFX"})
        EXPECT_EQ(errors.find(complaint), std::string::npos) << errors;

    const glm::vec2 at(0.0f, 0.0f);
    System::Graphics::ParticleEmitterCPU* confetti = ParticleSystem::CreateEmitter("ConfettiP1", &at);
    ASSERT_NE(confetti, nullptr);
    confetti->emitterModule->duration = confetti->emitterModule->spawnDuration = 1e9f;
    const ParticleSystem::EmitterHandle handle = ParticleSystem::HandleOf(confetti);
    for (int i = 0; i < 5; ++i) Engine::Update();
    EXPECT_GT(confetti->LiveParticles(), 0u);
    Engine::RequestState(GAME_STATE_GAME);
    ASSERT_GT(Reach(GAME_STATE_GAME), 0);
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
    EXPECT_EQ(ParticleSystem::Find(handle), nullptr);
}

TEST_F(StateChangeTest, ScreenBuiltOnTheWorkerKeepsItsCameraAndTheLoadingScreenKeepsItsOwn)
{
    // The game's own data, so that the screen's music plays while the worker builds it.
    auto fs = std::make_shared<System::FileSystem>();
    fs->resourcePath = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
    const auto savedFs = std::exchange(System::FileSystem::instance, fs);
    struct Restore {
        std::shared_ptr<System::FileSystem> fs;
        ~Restore() { System::FileSystem::instance = fs; }
    } restore{savedFs};
    INIT_ENGINE(GAME_STATE_DEMO);
    Time::SetFPSCap(0.0f);
    trace.screenWork = true;
    ASSERT_GT(Reach(GAME_STATE_DEMO), 0);

    // The loading screen drew with the camera the doors closed on, and left the screen's own alone.
    EXPECT_EQ(Renderer::camera->position, kScreenCamera);
    EXPECT_FLOAT_EQ(Renderer::camera->zoom, kScreenZoom);
    const glm::vec2 half = 0.5f * kScreenZoom * glm::vec2(Renderer::kLogicalWidth, Renderer::kLogicalHeight);
    const glm::mat4 expected =
        glm::ortho(kScreenCamera.x - half.x, kScreenCamera.x + half.x, kScreenCamera.y - half.y, kScreenCamera.y + half.y, 0.1f, 100.0f);
    EXPECT_EQ(Renderer::projection, expected);

    // What the enter built is there for the screen's first frames.
    const System::Graphics::Texture* backdrop = System::ResourceManager::GetTexture("screenBackdrop");
    ASSERT_NE(backdrop, nullptr);
    EXPECT_NE(backdrop, System::ResourceManager::GetTexture("notexture"));
    EXPECT_TRUE(std::any_of(GameObjectManager::objectList.begin(), GameObjectManager::objectList.end(),
                            [](const auto& object) { return object && object->name == "screenProp"; }));
    MessageQueue::GetInstance()->Send(MESSAGE_PAUSE_GAMEPLAY);
    Engine::Update();
    EXPECT_EQ(trace.pausesHeard, 1);
}

TEST_F(StateChangeTest, EnterThatThrowsFallsBackToTheMenuThenToQuit)
{
    struct Case {
        const char* name;
        bool menuThrowsToo;
        int landsIn;
    };
    for (const Case& c : {Case{"the menu takes over", false, GAME_STATE_MAIN_MENU}, Case{"nothing left but quit", true, GAME_STATE_QUIT}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        trace.throwOnEnter[GAME_STATE_GAME] = true;
        trace.throwOnEnter[GAME_STATE_MAIN_MENU] = c.menuThrowsToo;
        INIT_ENGINE(GAME_STATE_GAME);
        Time::SetFPSCap(0.0f);
        EXPECT_GT(UpdateUntil([] { return Engine::stateMachine->requestedState == GAME_STATE_NONE; }), 0);
        EXPECT_EQ(GameStateManager::CurrentId(), c.landsIn);
        EXPECT_EQ(WindowManager::loadingContext, nullptr);
        EXPECT_EQ(SDL_GL_GetCurrentContext(), WindowManager::context);
        const std::string gsm = Log::GetBufferText("GSM");
        EXPECT_NE(gsm.find("Entering GAME_STATE_GAME failed: the map is missing"), std::string::npos) << gsm;
        if (c.landsIn == GAME_STATE_MAIN_MENU) {
            // The program goes on: the menu runs and can be left normally.
            Engine::Update();
            EXPECT_EQ(Engine::stateMachine->current, GameStateList[GAME_STATE_MAIN_MENU].state);
        }
        TearDown();
    }
}

TEST_F(StateChangeTest, RequestsReplacedOrMadeMidChangeAlwaysArrive)
{
    INIT_ENGINE(GAME_STATE_DEMO);
    Time::SetFPSCap(0.0f);
    for (int n = 0; n < 20; ++n) Engine::Update();
    // The later request wins, and one for a state that does not exist is ignored.
    Engine::RequestState(GAME_STATE_LEVEL_SELECT);
    Engine::RequestState(GAME_STATE_GAME);
    Engine::RequestState(GAME_STATE_NONE);
    ASSERT_GT(Reach(GAME_STATE_GAME), 0);

    // A screen that asks for another one from its enter still runs, is left, and the other comes.
    trace.requestFromEnter = GAME_STATE_WINNERS_CIRCLE;
    Engine::RequestState(GAME_STATE_LEVEL_SELECT);
    ASSERT_GT(Reach(GAME_STATE_LEVEL_SELECT), 0);
    const int exitsBefore = trace.exits;
    ASSERT_GT(Reach(GAME_STATE_WINNERS_CIRCLE), 0);
    EXPECT_EQ(trace.exits, exitsBefore + 1);
    EXPECT_EQ(trace.received, "GAME_STATE_LEVEL_SELECT");

    // Closing the window while the doors close quits without waiting for anything else.
    Engine::RequestState(GAME_STATE_MAIN_MENU);
    for (int n = 0; n < 10; ++n) Engine::Update();
    PushKey(SDL_QUIT);
    EXPECT_GT(UpdateUntil([] { return GameStateManager::CurrentId() == GAME_STATE_QUIT; }, 100), 0);
}

} // namespace
