#pragma once
#include "System/Serialization.h"
#include "Types/LinearRelationship.h"

#include <glm/vec2.hpp>
#include <rttr/type>

#include <cstdint>
#include <string>

namespace Game {

// The one record of gameplay tuning: rockets and blasts, knockback and damage curves, the four
// ultimates, movement, gravity, the camera and the ultimate charge. Gameplay reads the fields live,
// except the eight movement values, which brawlers copy into their controllers at start and again
// when the "Design Values" window reports a change.
//
// Saved as "Design Values" to SaveObjects/DesignValue.txt under the resource root; the switches,
// the rumble pairs and the change flag are not part of the file.
class DesignerValues {
public:
    static constexpr const char* kFile = "SaveObjects/DesignValue.txt";
    // One mine ultimate makes this many objects in one frame at most: a stray huge number would
    // stall the game.
    static constexpr std::int32_t kMaxMines = 200;

    virtual ~DesignerValues() = default;

    // Resource root + kFile.
    static std::string FilePath();
    // Reads a file into the record; "Number of Mines" is brought into 0..kMaxMines with a log line.
    System::Serialization::Result Load(const std::string& path);
    System::Serialization::Result Load() { return Load(FilePath()); }
    System::Serialization::Result Save(const std::string& path) const;
    System::Serialization::Result Save() const { return Save(FilePath()); }
    // Brings "Number of Mines" into 0..kMaxMines; true when it had to.
    bool ClampMines();

    // The debug window; registered under "TestingDesign" by the registration room.
    static void ShowWindow();

    float RocketSpeed = 65000.0f;
    float BaseRocketForce = 10000.0f;
    float RocketDirectHitForceScalar = 1.0f;
    float RocketDirectHitDamage = 20.0f;
    float ExplosionVelocityNullifier = 0.2f;
    Types::LinearRelationshipF RocketDistanceForceScale;    // closeness to the blast centre -> force scale
    Types::LinearRelationshipF RocketDamageForceScale;      // victim's damage meter -> extra force scale
    Types::LinearRelationshipF RocketDistanceDamageScale;   // closeness to the blast centre -> damage
    Types::LinearRelationshipF ForceScaleKnockbackDuration; // push strength -> knockback seconds
    float fireCoolDown = 0.4f;
    float rocketOffset = 50.0f;
    float stunDuration = 0.2f;
    float wallStunDuration = 0.0f;
    float landDuration = 0.1f;
    float BeamX = 800.0f;
    float BeamY = 150.0f;
    float DamageInBeam = 1.0f;
    float EndBeamDamage = 10.0f;
    float EndBeamPulse = 1.5f; // edited and saved; nothing reads it
    float BeamDuration = 3.0f;
    float BeamExtraLaunchScale = 50000.0f;
    std::int32_t NumberOfMines = 20;
    glm::vec2 VelocityRange{20.0f, 200.0f};
    float MineDeceleration = 15000.0f;
    float MineExplosionRadius = 500.0f;
    float MineExplosionForce = 50000.0f;
    float MineDamage = 15.0f;
    float HomingTurnSpeed = 1.5f;
    float HomingVelocityScale = 400.0f;
    float HomingExplosionRadius = 150.0f;
    float HomingExplosionForce = 100.0f;
    // The movement block, copied into each brawler's controller.
    float MaxGroundSpeed = 650.0f;
    float GroundAcceleration = 6000.0f;
    float GroundDeceleration = 4500.0f;
    float MaxAirSpeed = 700.0f;
    float AirAcceleration = 4500.0f;
    float AirDeceleration = 2000.0f;
    float JumpForce = 70000.0f;
    float MaxJumpSpeed = 0.0f; // copied with the others; nothing reads it
    float pushyForce = 15000.0f;
    float Gravity = 2500.0f;
    bool bMovementValuesChanged = false;
    float SniperDamage = 100.0f;
    float SniperSpeed = 1500.0f;
    float SniperForce = 1000000.0f;
    float SniperSizeScale = 200.0f;
    float SniperDuration = 5.0f;
    float SuperPointsPerPellet = 50.0f;
    float SuperPointThreshold = 100.0f;
    float PerpetratorTrackingTime = 4.0f;
    glm::vec2 CameraScreenPadding{0.0f, 0.0f};
    glm::vec2 CameraScreenPaddingOffset{0.0f, 0.0f};
    float MinZoom = 1.0f;
    float MaxZoom = 10.0f;
    float DefaultZoom = 2.0f;
    float CenterWeight = 1.0f;
    float PlayerWeight = 1.0f;
    float CameraAnchorDistance = 200.0f;
    float CameraMoveLerpSpeed = 0.1f;
    float CameraZoomLerpSpeed = 0.05f;
    bool bCameraScript = true;
    bool bCameraDebugDrawing = false;
    // Rumble pairs: strength 0..1, duration in milliseconds.
    float jumpRumbleStrength = 0.5f;
    float jumpRumbleDuration = 200.0f;
    float fireRumbleStrength = 0.8f;
    float fireRumbleDuration = 100.0f;
    float knockedRumbleStrength = 1.0f;
    float knockedRumbleDuration = 400.0f;
    float deathRumbleStrength = 1.0f;
    float deathRumbleDuration = 1500.0f;

    RTTR_ENABLE()
};

// The game's tuning, made with the defaults before any other code runs.
extern DesignerValues designerValues;

} // namespace Game
