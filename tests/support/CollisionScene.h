/*
 * Add turns one description into a game object with physics and a single collider, and hands it to
 * the object manager. Arena calls it in a loop, first for a grid of static floor tiles and then
 * for moving bodies drawn from a seeded generator. Both add to whatever the manager already holds.
 */
#pragma once
// Builds scenes of colliders in the object manager, for the collision tests and benchmarks.
#include "Game/CollisionTypes.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "ObjectComponent/Collider.h"
#include "ObjectComponent/Physics.h"
#include "ObjectComponent/TransformComponent.h"

#include <glm/vec2.hpp>

#include <memory>
#include <random>

namespace CollisionScene {

struct BodyDesc {
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 size{10.0f, 10.0f}; // a box; a circle when `radius` is set
    // Any negative value means a box. Zero already makes a circle, and `size` is then ignored.
    float radius = -1.0f;
    Game::CollisionGroup group = Game::CollisionGroup_Brawler;
    bool isStatic = false;
    float mass = 1.0f;
    bool gravity = false;
    glm::vec2 velocity{0.0f, 0.0f};
    float friction = 0.0f;
    bool swept = false;
    const char* name = "body";
};

inline std::shared_ptr<Game::GameObject> Add(const BodyDesc& desc)
{
    auto object = std::make_shared<Game::GameObject>(desc.name);
    auto* t = object->Transform();
    t->Position = {desc.position.x, desc.position.y, 0.0f};
    auto physics = std::make_shared<ObjectComponent::Physics>(object, desc.isStatic, desc.mass, desc.gravity, desc.friction, 0.0f);
    physics->Velocity = desc.velocity;
    physics->swept = desc.swept;
    object->AddComponent(physics);
    if (desc.radius >= 0.0f) {
        object->AddComponent(std::make_shared<ObjectComponent::CircleCollider>(object, glm::vec2(0.0f), desc.radius, desc.group));
    } else {
        object->AddComponent(std::make_shared<ObjectComponent::BoxCollider>(object, glm::vec2(0.0f), desc.size, desc.group));
    }
    // Init comes after the components are attached and before the manager gets the object, so both
    // work on a complete body.
    object->Init();
    GameObjectManager::AddObject(object);
    return object;
}

// An arena like the game's: rows of floor tiles on platforms, four brawlers, and rockets, mines
// and orbs scattered over it. `count` colliders in all.
inline void Arena(int count, std::uint32_t seed)
{
    // The same seed repeats the scene with the same standard library; the standard does not fix
    // how uniform_real_distribution computes its values.
    std::mt19937 rng(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Integer arithmetic: a count of 1000 gives 700 tiles and 300 moving bodies. Small counts may
    // leave fewer than four places for brawlers.
    const int floors = count * 7 / 10;
    const int tilesPerRow = 60;
    for (int i = 0; i < floors; ++i) {
        const int row = i / tilesPerRow, column = i % tilesPerRow;
        BodyDesc tile;
        tile.name = "Floor";
        // Tiles in a row touch, and rows shift by 0, 200 or 400 in turn. Tile 130 is row 2, column
        // 10, at x = 640 + 400 = 1040 and y = 320.
        tile.position = {column * 64.0f + (row % 3) * 200.0f, row * 160.0f};
        tile.size = {64.0f, 64.0f};
        tile.group = Game::CollisionGroup_Floor;
        tile.isStatic = true;
        Add(tile);
    }
    // 60 * 64 plus the largest shift of 400 makes 4240. With 700 tiles the height is (11 + 1) *
    // 160 = 1920.
    const float width = tilesPerRow * 64.0f + 400.0f;
    const float height = (floors / tilesPerRow + 1) * 160.0f;
    for (int i = floors; i < count; ++i) {
        BodyDesc body;
        // The first four bodies are brawlers and draw no random number here; the rest get a kind
        // from 1 to 4.
        const int kind = i - floors < 4 ? 0 : 1 + static_cast<int>(rng() % 4);
        // Braces evaluate left to right, so x is drawn before y, which keeps the scene repeatable.
        body.position = {uniform(0.0f, width), uniform(0.0f, height)};
        body.velocity = {uniform(-300.0f, 300.0f), uniform(-300.0f, 300.0f)};
        body.gravity = true;
        switch (kind) {
        case 0: body.name = "Brawler", body.size = {60.0f, 100.0f}, body.group = Game::CollisionGroup_Brawler, body.swept = true; break;
        case 1: body.name = "Rocket", body.size = {20.0f, 20.0f}, body.group = Game::CollisionGroup_Rocket, body.gravity = false; break;
        case 2: body.name = "Mine", body.size = {24.0f, 24.0f}, body.group = Game::CollisionGroup_Mine; break;
        case 3: body.name = "Pickup", body.radius = 12.0f, body.group = Game::CollisionGroup_Pickup; break;
        default: body.name = "Homing", body.radius = 10.0f, body.group = Game::CollisionGroup_Homing, body.gravity = false; break;
        }
        Add(body);
    }
}

} // namespace CollisionScene
