#pragma once
// Shared helpers for tests of game objects: a component that records what reaches it, a clean
// object manager per test, and a headless ImGui frame for windows and inspectors.
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "ObjectComponent/Behavior.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// Records "<call> <slot>" into a shared journal for every lifecycle call.
class RecordingComponent : public ObjectComponent::Component {
public:
    RecordingComponent(ObjectComponent::ComponentType type, std::shared_ptr<std::vector<std::string>> journal,
                       const std::shared_ptr<Game::GameObject>& owner = nullptr)
        : Component(type, owner), journal(std::move(journal))
    {
    }
    void Init() override { Note("Init"); }
    void Update(float dt) override
    {
        lastDt = dt;
        Note("Update");
    }
    void Shutdown() override { Note("Shutdown"); }
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override
    {
        if (cloneToNothing) return nullptr;
        return std::make_shared<RecordingComponent>(type, journal, newOwner);
    }

    std::shared_ptr<std::vector<std::string>> journal;
    float lastDt = -1.0f;
    bool cloneToNothing = false;

private:
    void Note(const char* call) { journal->push_back(std::string(call) + " " + std::to_string(static_cast<int>(type))); }
};

// A behaviour whose update runs a test-supplied action; counts its calls.
class ScriptedBehavior : public ObjectComponent::Behavior {
public:
    using Action = std::function<void(Game::GameObject&)>;
    ScriptedBehavior(const std::shared_ptr<Game::GameObject>& owner, ObjectComponent::BehaviorType kind = ObjectComponent::BehaviorType::Rocket,
                     int player = 0)
        : Behavior(owner, kind, player)
    {
    }
    void Init() override { ++inits; }
    void Update(float) override
    {
        ++updates;
        if (action) action(*OwnerObject());
    }
    void SetUltimate(int u) override { ultimate = u; }
    std::shared_ptr<Component> Clone(std::shared_ptr<Game::GameObject> newOwner) override
    {
        auto copy = std::make_shared<ScriptedBehavior>(newOwner, kind, playerID);
        copy->action = action;
        return copy;
    }

    Action action;
    int inits = 0;
    int updates = 0;
    int ultimate = 0;
};

// Empties the object manager before and after each test.
void ResetObjectManager();

// Runs `draw` inside one frame of a headless ImGui context.
void WithImGuiFrame(const std::function<void()>& draw);

} // namespace TestSupport
