/*
 * Owns the objects of the running game in a list of slots and drives them each frame and each
 * fixed step. Objects enter through AddObject, often as copies of a named archetype, and take the
 * longest-free slot or a new one at the end. Removal takes two passes of Update: a flagged object
 * is queued in one and destroyed at the start of the next, when its slot becomes free. A debug
 * window lists objects and archetypes and uses the same creation and flagging paths.
 */
#include "Game/GameObjectManager.h"

#include "Game/CollisionEngine.h"
#include "Game/GameObject.h"
#include "Game/PhysicsManager.h"
#include "ObjectComponent/Behavior.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Log.h"
#include "debug/DebugMenuRegistry.h"

#include <imgui.h>

#include <algorithm>

namespace GameObjectManager {

// An object's slot is its index here. A removed object leaves a null behind until the slot is
// reused, so every walk has to check for null.
std::vector<ObjectPtr> objectList;
std::vector<unsigned> freeSlots;
std::vector<DestroyRecord> destroyQueue;
std::map<std::string, ObjectPtr> archetypeList;
std::vector<ObjectPtr> playerList;
// Counts on through DestroyAllObjects, so the numbers given to later objects do not repeat those
// of earlier ones.
int idCounter = 0;
bool drawColliders = false;
bool drawVectors = false;
std::vector<ObjectPtr> detailWindows;

namespace {
constexpr const char* kWindowPath = "Game/Object Manager";
}

void Init()
{
    if (objectList.capacity() < kReservedObjects) objectList.reserve(kReservedObjects);
    freeSlots.reserve(kReservedObjects);
    destroyQueue.reserve(kReservedObjects);
    DebugMenuRegistry::Register(kWindowPath, &ObjectManagerWindow);
    Log::RegisterCallID("GameObjectManager", Log::INFO);
}

void Update(float dt)
{
    if (drawColliders) CollisionEngine::DebugDrawColliders();
    if (drawVectors) Game::PhysicsManager::Instance().DrawVelocityVectors();

    for (const DestroyRecord& record : destroyQueue) {
        // A slot that no longer holds the queued object (the list was emptied meanwhile) is not
        // freed again: it would be handed out twice.
        const bool holds = record.slot < objectList.size() && objectList[record.slot] == record.object;
        // The queue's record still holds the object, so it outlives the emptied slot for the
        // Destroy call. The slot is offered for reuse only after that call, so an object added
        // during the shutdown goes elsewhere.
        if (holds) objectList[record.slot].reset();
        record.object->Destroy();
        if (holds) freeSlots.push_back(record.slot);
    }
    while (!destroyQueue.empty()) destroyQueue.pop_back(); // released last first

    // Walked by index with the size read anew each time, because an update may add objects and
    // reallocate the list. One appended at the end is updated in this same frame; one put into an
    // earlier slot waits for the next.
    for (std::size_t i = 0; i < objectList.size(); ++i) {
        if (!objectList[i]) continue;
        if (objectList[i]->destroyFlag) {
            // With slot 5 flagged before its turn, this frame queues it without an update and the
            // next Update destroys it and frees slot 5. The queue is emptied before this walk, so
            // an object is not queued twice.
            destroyQueue.push_back({objectList[i], static_cast<unsigned>(i)});
            continue;
        }
        // Held for the call: the update may empty its own slot.
        ObjectPtr object = objectList[i];
        object->Update(dt);
    }
}

void FixedUpdate()
{
    for (std::size_t i = 0; i < objectList.size(); ++i) {
        if (!objectList[i] || objectList[i]->destroyFlag) continue;
        ObjectPtr object = objectList[i];
        object->FixedUpdate();
    }
}

void AddObject(ObjectPtr object)
{
    if (!object) {
        Log::Print("GameObjectManager", Log::WARNING, "AddObject: an empty object was not added");
        return;
    }
    if (freeSlots.empty()) {
        objectList.push_back(object);
    } else {
        // Oldest freed slot first: with 3 and 7 free, in that order, the object goes into 3 and 7
        // stays for the next one.
        const unsigned slot = freeSlots.front();
        freeSlots.erase(freeSlots.begin());
        if (slot >= objectList.size()) objectList.resize(slot + 1);
        objectList[slot] = object;
    }
    const int id = idCounter++;
    // An ID set beforehand is kept, yet the counter has moved on: at 12, an object with its own ID
    // 5 stays 5, and the next one without an ID gets 13.
    if (object->ID == Game::GameObject::kNoID) object->ID = static_cast<std::uint32_t>(id);
}

// Builds the object completely before listing it: clones, position, player and ultimate are in
// place when Init runs, and only then does AddObject make it visible to the walks. Returns null
// for an unknown name or an empty prototype.
ObjectPtr CreateFromArchetype(const std::string& name, const glm::vec2& position, int playerID, int ultimateType)
{
    const auto found = archetypeList.find(name);
    if (found == archetypeList.end() || !found->second) return nullptr;
    const ObjectPtr& prototype = found->second;

    auto object = std::make_shared<Game::GameObject>(name);
    for (const auto& component : prototype->components) {
        if (!component) continue;
        // Some components cannot be copied and clone to nothing: the object goes without them.
        auto clone = component->Clone(object);
        // The requirement check is off because clones arrive in slot order, and one may come
        // before another that it requires. A cloned transform replaces the one the constructor
        // made.
        if (clone) object->AddComponent(std::move(clone), false);
    }
    if (auto* transform = object->Transform()) {
        transform->Position.x = position.x;
        transform->Position.y = position.y;
        transform->dirty = true;
    }
    if (auto behavior = object->GetComponent<ObjectComponent::Behavior>()) {
        behavior->playerID = playerID;
        // An ultimateType of 0 leaves the behaviour's ultimate as it was cloned.
        if (ultimateType != 0 && behavior->kind == ObjectComponent::BehaviorType::Brawler) behavior->SetUltimate(ultimateType);
    }
    object->Init();
    AddObject(object);
    return object;
}

void AddArchetype(const std::string& name, ObjectPtr prototype) { archetypeList[name] = std::move(prototype); }

ObjectPtr GetPlayer(int playerID)
{
    for (const auto& player : playerList) {
        if (!player) continue;
        auto behavior = player->GetComponent<ObjectComponent::Behavior>();
        if (behavior && behavior->playerID == playerID) return player;
    }
    return nullptr;
}

void DestroyAllObjects()
{
    for (std::size_t i = 0; i < objectList.size(); ++i) {
        if (!objectList[i]) continue;
        // Moved out of the slot first, so code that runs during Destroy no longer finds the object
        // in the list.
        ObjectPtr object = std::move(objectList[i]);
        object->Destroy();
    }
    playerList.clear();
    objectList.clear();
    freeSlots.clear();
    destroyQueue.clear();
}

void Shutdown()
{
    DebugMenuRegistry::Unregister(kWindowPath);
    for (auto& [name, prototype] : archetypeList) {
        if (prototype) prototype->Destroy();
    }
    // The archetype map is cleared only after the live objects are gone. The detail windows come
    // last, since each holds a shared pointer that can keep an object in memory.
    DestroyAllObjects();
    archetypeList.clear();
    detailWindows.clear();
}

void ObjectManagerWindow()
{
    ImGui::SetNextWindowSize(ImVec2(460, 300));
    if (ImGui::Begin("Game Obect Manager", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::Text("Active Objects: %4u | archetypeList: %4u | Free Slots: %4u", static_cast<unsigned>(objectList.size()),
                    static_cast<unsigned>(archetypeList.size()), static_cast<unsigned>(freeSlots.size()));
        if (ImGui::CollapsingHeader("Game Object List", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::TextColored(ImVec4(1, 1, 0, 1), "NOTE: If any game objects are accessed directly outside of\n      the state manager, deleting them will cause a crash!");
            if (ImGui::Button("Close all child windows")) detailWindows.clear();
            ImGui::BeginChild("Active Game Objects", ImVec2(400, 250));
            ImGui::Columns(3);
            ImGui::SetColumnWidth(0, 150);
            ImGui::SetColumnWidth(1, 60);
            for (std::size_t i = 0; i < objectList.size(); ++i) {
                const ObjectPtr object = objectList[i];
                if (!object) continue;
                const int id = static_cast<int>(object->ID);
                ImGui::Text("%s", object->name.c_str());
                ImGui::NextColumn();
                ImGui::Text("%4d", id);
                ImGui::NextColumn();
                // ImGui hides what follows the ## but counts it in the widget's ID, so the equally
                // labelled buttons of different rows stay distinct.
                if (ImGui::Button(("View Details##" + std::to_string(id)).c_str()) &&
                    std::find(detailWindows.begin(), detailWindows.end(), object) == detailWindows.end()) {
                    detailWindows.push_back(object);
                }
                ImGui::SameLine();
                if (ImGui::Button(("Delete##" + std::to_string(id)).c_str())) {
                    // Only flags the object, as destroying it here would bypass the queue in
                    // Update. Its detail window is dropped too, so that it does not hold on to the
                    // object.
                    object->destroyFlag = true;
                    detailWindows.erase(std::remove(detailWindows.begin(), detailWindows.end(), object), detailWindows.end());
                }
                ImGui::NextColumn();
            }
            ImGui::Columns(1);
            ImGui::EndChild();
        }
        if (ImGui::CollapsingHeader("Archetype List", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::BeginChild("archetypeList", ImVec2(400, 250));
            std::string create; // made after the walk: creating may not disturb the map being drawn
            for (const auto& [name, prototype] : archetypeList) {
                ImGui::Text("%s", name.c_str());
                ImGui::SameLine();
                if (ImGui::Button(("Create##" + name).c_str())) create = name;
            }
            ImGui::EndChild();
            if (!create.empty()) CreateFromArchetype(create, glm::vec2(0.0f), 0, 0);
        }
    }
    ImGui::End();

    std::ptrdiff_t closed = -1;
    for (std::size_t i = 0; i < detailWindows.size(); ++i) {
        const ObjectPtr& object = detailWindows[i];
        bool open = true;
        const std::string title = "Game Object '" + object->name + " (" + std::to_string(static_cast<int>(object->ID)) + ")'";
        ImGui::SetNextWindowSizeConstraints(ImVec2(400, 300), ImVec2(10000, 10000));
        if (ImGui::Begin(title.c_str(), &open)) {
            for (const auto& component : object->components) {
                if (component) component->Inspect();
            }
        }
        ImGui::End();
        // Only noted here, because erasing now would shift the list under the loop and the
        // reference it holds.
        if (!open) closed = static_cast<std::ptrdiff_t>(i);
    }
    if (closed >= 0) detailWindows.erase(detailWindows.begin() + closed);
}

} // namespace GameObjectManager
