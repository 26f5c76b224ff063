// A match frame at its busiest ordinary load: four brawlers on a floor among 500 resting mines (a
// few mine ultimates' worth). Needs a display for the skeletons (run under xvfb-run).
#include "Game/Archetypes.h"
#include "Game/CollisionEngine.h"
#include "Game/DesignerValues.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/PhysicsManager.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Mine.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/MessageQueue.h"
#include "System/ResourceManager.h"
#include "System/Time.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr float kStep = 1.0f / 60.0f;

struct GameplayBench {
    bool ready = false;

    static GameplayBench& Get()
    {
        static GameplayBench bench;
        return bench;
    }

    GameplayBench()
    {
        if (!SDL_GL_GetCurrentContext()) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
            SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (!window || !SDL_GL_CreateContext(window)) return;
            GL::Load();
            System::ResourceManager::Init();
            Renderer::Init();
        }
        System::ResourceManager::LoadTextureAliases();
        Game::designerValues.Load();
        Game::CreateArchetypes();
        ready = true;
    }

    // The arena: a floor, four standing brawlers, and `mines` mines at rest in rows above it.
    void Build(int mines) const
    {
        GameObjectManager::DestroyAllObjects();
        auto floor = std::make_shared<Game::GameObject>("Floor");
        floor->Transform()->Position = glm::vec3(0.0f, -100.0f, 0.0f);
        floor->AddComponent(std::make_shared<ObjectComponent::Physics>(floor, true, 1.0f, false, 0.0f, 0.0f));
        floor->AddComponent(std::make_shared<ObjectComponent::BoxCollider>(floor, glm::vec2(0.0f), glm::vec2(4000.0f, 64.0f),
                                                                           Game::CollisionGroup_Floor));
        GameObjectManager::AddObject(floor);
        for (int player = 1; player <= 4; ++player)
            GameObjectManager::CreateFromArchetype("Brawler", glm::vec2(-600.0f + 400.0f * player, -36.0f), player, 1);
        for (int i = 0; i < mines; ++i) {
            auto mine = GameObjectManager::CreateFromArchetype("Mine", glm::vec2(-1900.0f + (i % 50) * 76.0f, 100.0f + (i / 50) * 76.0f),
                                                               1 + i % 4, 0);
            mine->Get<ObjectComponent::Physics>()->Velocity = glm::vec2(0.0f);
            mine->Get<ObjectComponent::Mine>()->moving = false;
        }
    }
};

// Fixed step, collision detection, every object's update and the messages of the frame; the draw
// lists are filled and thrown away.
void BM_GameplayFrame(benchmark::State& state)
{
    GameplayBench& bench = GameplayBench::Get();
    if (!bench.ready) {
        state.SkipWithError("no display");
        return;
    }
    bench.Build(static_cast<int>(state.range(0)));
    Time::dt = Time::incrementDt = kStep;
    for (int i = 0; i < 10; ++i) { // settle the brawlers onto the floor
        CollisionEngine::FixedStep();
        GameObjectManager::Update(kStep);
        Renderer::ClearLists();
    }
    for (auto _ : state) {
        MessageQueue::GetInstance()->Dispatch();
        CollisionEngine::FixedStep();
        GameObjectManager::Update(kStep);
        Renderer::ClearLists();
    }
    state.counters["objects"] = static_cast<double>(GameObjectManager::objectList.size());
    GameObjectManager::Update(kStep);
    state.counters["skeletons"] = static_cast<double>(Renderer::spineMeshList.size());
    state.counters["sprites"] = static_cast<double>(Renderer::spriteList.size() + Renderer::blendedSpriteList.size());
    Renderer::ClearLists();
    GameObjectManager::DestroyAllObjects();
}
BENCHMARK(BM_GameplayFrame)->Arg(0)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
