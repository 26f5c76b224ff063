#pragma once
// What the particle windows remember between frames, and the pieces of them worth reaching from
// outside the windows (the mouse mapping, the clamps of typed numbers).
#include "System/Graphics/Particles/ParticleSystem.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>

class Camera;

namespace ParticleEditor {

struct State {
    // The emitter window follows its emitter by handle: once the pool retires or clears it, the
    // window finds nothing and closes.
    ParticleSystem::EmitterHandle editedEmitter;
    bool emitterWindowOpen = false;
    std::array<char, 50> emitterNameBuffer{};
    std::array<char, 255> loadFileBuffer{};
    // What the last "Save All" did, shown under its button until the next one.
    bool saveAllPressed = false;
    ParticleSystem::SaveAllResult lastSaveAll;
    bool addModuleWindowOpen = false;
    // "Mouse Sample" of the emitter, attractor, orbit and vector-field sections.
    bool sampleEmitter = false;
    bool sampleAttractor = false;
    bool sampleOrbit = false;
    bool sampleVectorField = false;
    int sourceEmitterId = 0;
    glm::vec4 newColor{1.0f, 1.0f, 1.0f, 1.0f};
    float newColorPoint = 0.0f;
    float newMultiplier = 0.0f;
    float newRotationPoint = 0.0f;
    glm::vec2 newScale{1.0f, 1.0f};
    float newScalePoint = 0.0f;
    glm::vec2 newVelocity{1.0f, 1.0f};
    float newVelocityPoint = 0.0f;
    // Vector-field painting.
    int origin[2] = {0, 0}; // start cell: row, column
    glm::vec2 modifier{0.0f, 0.0f};
    float patternInfluence = 1.0f;
    int patternRadius = 1;
    bool influenceAll = false;
    int pattern = 0;   // 0 Random, 1 Vortex, 2 Pull, 3 Repel, 4 Wind
    int operation = 0; // 0 Add, 1 Multiply, 2 Assign
    int newGridNumber = 5;
};

// The windows' state (program-wide, never saved).
State& Editor();
// Back to the state at program start.
void ResetState();

// The world point under a window pixel: the pixel's place in the window spread over the logical
// 1280 x 720 view, scaled by the camera's zoom and moved to the screen's centre, which is twice
// the camera's position. A 1280 x 720 window with the camera at rest maps (640, 360) to (0, 0).
glm::vec2 MouseToWorld(glm::vec2 mousePixels, glm::vec2 windowSize, const Camera& camera);
// The same for the engine's mouse, window and camera.
glm::vec2 MouseWorldPosition();

// Typed numbers, kept where the fields they feed can take them.
unsigned SpawnRateFromTyped(int typed);             // >= 0
unsigned GridNumberFromTyped(int typed, unsigned gridSize); // 0 .. gridSize

} // namespace ParticleEditor
