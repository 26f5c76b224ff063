// The level's share of a match frame on Korvex with four brawlers: the rules, the HUD, the camera
// script and the backdrop (Level::Update), and the camera's arithmetic on its own. The objects'
// own updates are not counted. Needs a display (run under xvfb-run).
#include "Game/Archetypes.h"
#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/Level.h"
#include "Game/PhysicsManager.h"
#include "ObjectComponent/Brawler.h"
#include "System/FileSystem.h"
#include "System/Graphics/Font.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct LevelBench {
    bool ready = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Game::MatchRecord record;
    std::unique_ptr<Game::Level> level;

    static LevelBench& Get()
    {
        static LevelBench bench;
        return bench;
    }

    LevelBench()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        context = SDL_GL_CreateContext(window);
        if (!context) return;
        GL::Load();
        System::ResourceManager::Init();
        System::ResourceManager::LoadTextureAliases();
        Renderer::Init();
        System::Graphics::FontManager::GetInstance();
        System::Graphics::GUI::GUIManager::GetInstance().Reset();
        GameObjectManager::Init();
        Game::CreateArchetypes();
        Game::designerValues.Load();
        Time::dt = 1.0f / 60.0f;

        // As the registration room hands the match over, then as the match starts it.
        level = std::make_unique<Game::Level>(System::ResourceRoot() + "Maps/Korvex.tmx", std::vector<std::string>{"tileset"}, 1.9f,
                                              Game::designerValues.Gravity);
        level->Start(false, false, false, false, false, true);
        for (int j = 1; j <= 4; ++j) {
            auto brawler = GameObjectManager::CreateFromArchetype("Brawler", {0.0f, 0.0f}, j, 1);
            brawler->Get<ObjectComponent::Brawler>()->Die();
            level->AddPlayer(brawler);
        }
        level->Stop();
        level->match = &record;
        level->Start(false, false, true, true, false, true);
        ready = true;
    }
};

void BM_LevelUpdate(benchmark::State& state)
{
    LevelBench& bench = LevelBench::Get();
    if (!bench.ready) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        bench.record.timeLeft = 100.0f; // the match never ends here
        bench.level->Update();
        Renderer::ClearLists();
    }
}

void BM_StepCamera(benchmark::State& state)
{
    Game::CameraInput in;
    in.zoom = 2.0f;
    in.anchor = {-40.0f, 60.0f};
    in.dt = 1.0f / 60.0f;
    in.brawlers = {{-900.0f, -200.0f}, {-300.0f, 100.0f}, {400.0f, 250.0f}, {1100.0f, -400.0f}};
    for (auto _ : state) {
        const Game::CameraOutput out = Game::StepCamera(in, Game::designerValues);
        benchmark::DoNotOptimize(out);
        in.position = out.position * 0.999f;
    }
}

} // namespace

BENCHMARK(BM_LevelUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepCamera)->Unit(benchmark::kNanosecond);
