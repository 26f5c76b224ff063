/*
 * Holds the one shared set of gameplay tuning numbers, moves it to and from a file, and describes
 * its fields to rttr. Load fills the object in place and then brings the mine count into its
 * permitted range, while Save writes the values as they stand. The registration at the end ties
 * each field to a property name that reflection code can use without knowing the C++ type.
 */
#include "Game/DesignerValues.h"

#include "System/FileSystem.h"
#include "System/Log.h"
#include "Utility/Registration.h"


#include <algorithm>

namespace Game {

// A single mutable global. Code that reads it at the time of use, like the collision engine's push
// force, picks up a changed value without being told.
DesignerValues designerValues;

std::string DesignerValues::FilePath()
{
    // The two parts are joined as they are, with no separator added between them.
    return System::ResourceRoot() + kFile;
}

// Returns true only if the count had to change, which lets Load decide whether to warn. A count of
// -3 becomes 0 and gives true; a count already in range is not written at all.
bool DesignerValues::ClampMines()
{
    // std::clamp takes its three arguments as one type, so the zero is spelled as std::int32_t.
    const std::int32_t clamped = std::clamp(NumberOfMines, std::int32_t{0}, kMaxMines);
    if (clamped == NumberOfMines) return false;
    NumberOfMines = clamped;
    return true;
}

// The range check runs whatever the read returned, so the mine count is within limits when Load
// returns. The result is the reader's own: a corrected count is logged but does not turn a
// successful load into a failure.
System::Serialization::Result DesignerValues::Load(const std::string& path)
{
    const auto result = Serialization::LoadFromFile(path, *this);
    // Kept for the message, because ClampMines overwrites the field.
    const std::int32_t read = NumberOfMines;
    if (ClampMines()) {
        // The casts match the %d conversions, which expect a plain int.
        Log::Print(Log::WARNING, "Design values: \"Number of Mines\" %d in %s is out of 0..%d; using %d", static_cast<int>(read),
                   path.c_str(), static_cast<int>(kMaxMines), static_cast<int>(NumberOfMines));
    }
    return result;
}

// Writes the values without a range check, so a count set out of range after loading is passed on
// as it is and corrected at the next Load.
System::Serialization::Result DesignerValues::Save(const std::string& path) const { return Serialization::SaveToFile(path, *this); }

} // namespace Game

// A field is visible through this rttr class only if it has a line here, so a new one needs its
// own. The string is the property's name and need not match the member: NumberOfMines is found as
// "Number of Mines". Renaming a member leaves lookups working, while changing the string breaks
// code that asks for the old name.
BLASTOVAR_REGISTRATION
{
    using Game::DesignerValues;
    rttr::registration::class_<DesignerValues>("Design Values")
        .property("RocketSpeed", &DesignerValues::RocketSpeed)
        .property("BaseRocketForce", &DesignerValues::BaseRocketForce)
        .property("RocketDirectHitForceScalar", &DesignerValues::RocketDirectHitForceScalar)
        .property("RocketDirectHitDamage", &DesignerValues::RocketDirectHitDamage)
        .property("ExplosionVelocityNullifier", &DesignerValues::ExplosionVelocityNullifier)
        .property("RocketDistanceForceScale", &DesignerValues::RocketDistanceForceScale)
        .property("RocketDamageForceScale", &DesignerValues::RocketDamageForceScale)
        .property("RocketDistanceDamageScale", &DesignerValues::RocketDistanceDamageScale)
        .property("ForceScaleKnockbackDuration", &DesignerValues::ForceScaleKnockbackDuration)
        .property("fireCoolDown", &DesignerValues::fireCoolDown)
        .property("rocketOffset", &DesignerValues::rocketOffset)
        .property("stunDuration", &DesignerValues::stunDuration)
        .property("wallStunDuration", &DesignerValues::wallStunDuration)
        .property("landDuration", &DesignerValues::landDuration)
        .property("PerpetratorTrackingTime", &DesignerValues::PerpetratorTrackingTime)
        .property("BeamX", &DesignerValues::BeamX)
        .property("BeamY", &DesignerValues::BeamY)
        .property("DamageInBeam", &DesignerValues::DamageInBeam)
        .property("EndBeamDamage", &DesignerValues::EndBeamDamage)
        .property("EndBeamPulse", &DesignerValues::EndBeamPulse)
        .property("BeamDuration", &DesignerValues::BeamDuration)
        .property("BeamExtraLaunchScale", &DesignerValues::BeamExtraLaunchScale)
        .property("Number of Mines", &DesignerValues::NumberOfMines)
        .property("VelocityRange", &DesignerValues::VelocityRange)
        .property("MineDeceleration", &DesignerValues::MineDeceleration)
        .property("MineExplosionRadius", &DesignerValues::MineExplosionRadius)
        .property("MineExplosionForce", &DesignerValues::MineExplosionForce)
        .property("MineDamage", &DesignerValues::MineDamage)
        .property("HomingTurnSpeed", &DesignerValues::HomingTurnSpeed)
        .property("HomingVelocityScale", &DesignerValues::HomingVelocityScale)
        .property("HomingExplosionRadius", &DesignerValues::HomingExplosionRadius)
        .property("HomingExplosionForce", &DesignerValues::HomingExplosionForce)
        .property("SniperDamage", &DesignerValues::SniperDamage)
        .property("SniperSpeed", &DesignerValues::SniperSpeed)
        .property("SniperForce", &DesignerValues::SniperForce)
        .property("SniperSizeScale", &DesignerValues::SniperSizeScale)
        .property("SniperDuration", &DesignerValues::SniperDuration)
        .property("MaxGroundSpeed", &DesignerValues::MaxGroundSpeed)
        .property("GroundAcceleration", &DesignerValues::GroundAcceleration)
        .property("GroundDeceleration", &DesignerValues::GroundDeceleration)
        .property("MaxAirSpeed", &DesignerValues::MaxAirSpeed)
        .property("AirAcceleration", &DesignerValues::AirAcceleration)
        .property("AirDeceleration", &DesignerValues::AirDeceleration)
        .property("JumpForce", &DesignerValues::JumpForce)
        .property("MaxJumpSpeed", &DesignerValues::MaxJumpSpeed)
        .property("pushyForce", &DesignerValues::pushyForce)
        .property("CameraScreenPadding", &DesignerValues::CameraScreenPadding)
        .property("CameraScreenPaddingOffset", &DesignerValues::CameraScreenPaddingOffset)
        .property("MinZoom", &DesignerValues::MinZoom)
        .property("MaxZoom", &DesignerValues::MaxZoom)
        .property("DefaultZoom", &DesignerValues::DefaultZoom)
        .property("PlayerWeight", &DesignerValues::PlayerWeight)
        .property("CenterWeight", &DesignerValues::CenterWeight)
        .property("CameraAnchorDistance", &DesignerValues::CameraAnchorDistance)
        .property("CameraMoveLerpSpeed", &DesignerValues::CameraMoveLerpSpeed)
        .property("CameraZoomLerpSpeed", &DesignerValues::CameraZoomLerpSpeed)
        .property("Gravity", &DesignerValues::Gravity)
        .property("SuperPointsPerPellet", &DesignerValues::SuperPointsPerPellet)
        .property("SuperPointThreshold", &DesignerValues::SuperPointThreshold);
}
