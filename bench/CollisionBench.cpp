// The collision engine's fixed step on arenas of 100, 500 and 2500 colliders: the all-pairs loop
// against the broad phase (which must give the same results, only sooner).
#include "../tests/support/CollisionScene.h"
#include "Game/CollisionEngine.h"
#include "Game/PhysicsManager.h"
#include "System/Time.h"

#include <benchmark/benchmark.h>

namespace {

void SetUpArena(int count, CollisionEngine::Method method)
{
    GameObjectManager::DestroyAllObjects();
    Time::incrementDt = 1.0f / 60.0f;
    Game::PhysicsManager::Instance().GravityRate = 1000.0f;
    auto& engine = CollisionEngine::Instance();
    engine.previousEvents.clear();
    engine.currentEvents.clear();
    engine.method = method;
    CollisionScene::Arena(count, 7u);
}

// Detection only: contacts and forces are cleared as the bodies' own update would, and nothing
// integrates, so every iteration sees the same arena.
void CollisionStep(benchmark::State& state, CollisionEngine::Method method)
{
    SetUpArena(static_cast<int>(state.range(0)), method);
    std::size_t events = 0;
    for (auto _ : state) {
        CollisionEngine::StepReset();
        for (const auto& o : GameObjectManager::objectList) {
            if (auto* c = o->Get<ObjectComponent::Collider>()) c->contacts.clear();
            if (auto* p = o->Get<ObjectComponent::Physics>()) p->forces.clear();
        }
        CollisionEngine::DetectCollisions();
        events = CollisionEngine::Instance().currentEvents.size();
    }
    state.counters["events"] = static_cast<double>(events);
    state.SetComplexityN(state.range(0));
    GameObjectManager::DestroyAllObjects();
}

// The whole fixed step: bodies move (brawlers in swept moves), then detection.
void FixedStep(benchmark::State& state, CollisionEngine::Method method)
{
    SetUpArena(static_cast<int>(state.range(0)), method);
    for (auto _ : state) CollisionEngine::FixedStep();
    state.SetComplexityN(state.range(0));
    GameObjectManager::DestroyAllObjects();
}

void BM_CollisionStep_AllPairs(benchmark::State& s) { CollisionStep(s, CollisionEngine::Method::AllPairs); }
void BM_CollisionStep_BroadPhase(benchmark::State& s) { CollisionStep(s, CollisionEngine::Method::BroadPhase); }
void BM_FixedStep_AllPairs(benchmark::State& s) { FixedStep(s, CollisionEngine::Method::AllPairs); }
void BM_FixedStep_BroadPhase(benchmark::State& s) { FixedStep(s, CollisionEngine::Method::BroadPhase); }

} // namespace

BENCHMARK(BM_CollisionStep_AllPairs)->Arg(100)->Arg(500)->Arg(2500)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_CollisionStep_BroadPhase)->Arg(100)->Arg(500)->Arg(2500)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_FixedStep_AllPairs)->Arg(100)->Arg(500)->Arg(2500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedStep_BroadPhase)->Arg(100)->Arg(500)->Arg(2500)->Unit(benchmark::kMicrosecond);
