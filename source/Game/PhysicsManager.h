#pragma once
#include "ObjectComponent/Behavior.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <rttr/type>

#include <functional>
#include <string>
#include <vector>

namespace Game {

// The world's physics: the gravity rate, kept in SaveObjects/PhysicsAttributes.json, and the
// radial force of explosions.
class PhysicsManager {
public:
    static constexpr const char* kAttributesFile = "SaveObjects/PhysicsAttributes.json";

    struct Line {
        glm::vec2 from;
        glm::vec2 to;
        glm::vec3 colour;
        float thickness;
    };

    // Made on first use, with the "Debug/Physics Engine" window.
    static PhysicsManager& Instance();
    virtual ~PhysicsManager();

    // The gravity rate, read from the attributes file the first time it is needed. The result of
    // that read (a failed one too) stands until SetGravity or ReloadGravity: the fixed step never
    // waits on the disk.
    float GetGravity();
    // Saves the gravity in use (when there is one to save) and then takes the new one, so the file
    // holds the value from before the call.
    void SetGravity(float gravity);
    void ReloadGravity();

    void ApplyRadialForce(glm::vec2 centre, float radius, float strength, int sourcePlayerID, bool skipSource,
                          ObjectComponent::ExplosionType type);

    // The velocity lines of every moving body, and their submission to `submitLine`.
    std::vector<Line> VelocityVectors() const;
    void DrawVelocityVectors();
    static void PhysicsWindow();

    static std::string AttributesPath();

    float GravityRate = 0.0f; // 0: not loaded yet
    bool splitVelocityVectors = false;
    // Where debug lines go; the renderer's line list when there is one.
    std::function<void(const Line&)> submitLine;

    RTTR_ENABLE()

private:
    PhysicsManager();
    bool gravityRead = false;  // the file was read (or failed to be) since the last set or reload
    bool gravityKnown = false; // GravityRate holds a value that was set or read, worth saving
};

} // namespace Game
