#pragma once
#include <glm/vec2.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Game {
class GameObject;
}

// Owns every live game object: hands out ids and list slots, updates the objects once a frame,
// removes flagged objects one frame after they were seen flagged, keeps the archetypes objects are
// cloned from and the list of player objects.
namespace GameObjectManager {

using ObjectPtr = std::shared_ptr<Game::GameObject>;

struct DestroyRecord {
    ObjectPtr object;
    unsigned slot;
};

constexpr std::size_t kReservedObjects = 2500;

// The object list is read directly by the fixed step, the collision engine and the physics manager;
// an entry may be empty (a freed slot). Passes over it go by index: objects made during a pass are
// appended, and an append can reallocate the list.
extern std::vector<ObjectPtr> objectList;
extern std::vector<unsigned> freeSlots;
extern std::vector<DestroyRecord> destroyQueue;
extern std::map<std::string, ObjectPtr> archetypeList;
extern std::vector<ObjectPtr> playerList;
extern int idCounter;
extern bool drawColliders;
extern bool drawVectors;
extern std::vector<ObjectPtr> detailWindows;

// The initial load's share: reserves the lists, registers the window and the log.
void Init();
void Update(float dt);
// One fixed step's object pass: FixedUpdate of every live object not flagged, by index.
void FixedUpdate();
void AddObject(ObjectPtr object);
ObjectPtr CreateFromArchetype(const std::string& name, const glm::vec2& position, int playerID, int ultimateType);
void AddArchetype(const std::string& name, ObjectPtr prototype);
ObjectPtr GetPlayer(int playerID);
void DestroyAllObjects();
void Shutdown();
void ObjectManagerWindow();

} // namespace GameObjectManager
