// The "Design Values" debug window: every tuning value, grouped as the designers think of them.
#include "Game/DesignerValues.h"

#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/PhysicsManager.h"
#include "ObjectComponent/Brawler.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "debug/SaveStatus.h"

#include <imgui.h>

#include <algorithm>

namespace Game {

namespace {

// Kept outside the tuning record, so neither Save nor a load touches it. It stays on when the
// Cheats node is folded, but charge is handed out only in frames that draw that node open.
bool infiniteUltimate = false; // the "Cheats" switch; off at start

// True in a frame in which the field was edited, which MovementSection relies on. The two zero
// steps leave out ImGui's plus and minus buttons. The value is written in place, with no range
// check here.
bool Float(const char* label, float& value) { return ImGui::InputFloat(label, &value, 0.0f, 0.0f, "%.3f"); }
bool Float2(const char* label, glm::vec2& value) { return ImGui::InputFloat2(label, &value.x, "%.3f"); }

// Each tree section has this shape: a closed node returns at once, because ImGui wants TreePop
// only after a TreeNode that returned true. A return added further down would leave the ID stack
// unbalanced. Labels double as widget IDs, so they must differ within one node.
void RumbleSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Controller Rumble Values")) return;
    Float("Death Rumble Strength", v.deathRumbleStrength);
    Float("Death Rumble Duration", v.deathRumbleDuration);
    Float("Jump Rumble Strength", v.jumpRumbleStrength);
    Float("Jump Rumble Duration", v.jumpRumbleDuration);
    Float("Fire Rumble Strength", v.fireRumbleStrength);
    Float("Fire Rumble Duration", v.fireRumbleDuration);
    Float("Knocked Rumble Strength", v.knockedRumbleStrength);
    Float("Knocked Rumble Duration", v.knockedRumbleDuration);
    ImGui::TreePop();
}

void RocketSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Rocket Values")) return;
    Float("Rocket Speed", v.RocketSpeed);
    Float("Base Rocket Force", v.BaseRocketForce);
    Float("Direct Hit Force Scalar", v.RocketDirectHitForceScalar);
    Float("Direct Hit Damage", v.RocketDirectHitDamage);
    Float("Explosion Velocity Nullifier", v.ExplosionVelocityNullifier);
    Float("Fire Cooldown", v.fireCoolDown);
    Float("Rocket Offset", v.rocketOffset);
    Float("Stun Duration", v.stunDuration);
    Float("Wall Stun Duration", v.wallStunDuration);
    Float("Land Duration", v.landDuration);
    Float("Perpetrator Tracking Time", v.PerpetratorTrackingTime);
    ImGui::TreePop();
}

void BeamSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Beam Values")) return;
    Float("Beam Scale X", v.BeamX);
    Float("Beam Scale Y", v.BeamY);
    Float("Beam Damage While In It", v.DamageInBeam);
    Float("Beam Damage Done at Launch", v.EndBeamDamage);
    Float("Beam End Pulse Scale", v.EndBeamPulse);
    Float("Beam Duration", v.BeamDuration);
    Float("Beam Launch Scale", v.BeamExtraLaunchScale);
    ImGui::TreePop();
}

void MineSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Mine Values")) return;
    int mines = v.NumberOfMines;
    // Steps by 1, or by 100 with Ctrl held. The entered number goes into the record and is clamped
    // straight after: 500 becomes 200 and -3 becomes 0.
    if (ImGui::InputInt("Mine Total Number", &mines, 1, 100)) {
        v.NumberOfMines = mines;
        v.ClampMines();
    }
    Float2("Mine Start Speed Range", v.VelocityRange);
    Float("Mine Deceleration Force", v.MineDeceleration);
    Float("Mine Explosion Radius", v.MineExplosionRadius);
    Float("Mine Explosion Force", v.MineExplosionForce);
    Float("Mine Damage", v.MineDamage);
    ImGui::TreePop();
}

void SniperSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Sniper Values")) return;
    Float("Sniper Damage", v.SniperDamage);
    Float("Sniper Speed", v.SniperSpeed);
    Float("Sniper Launch Force", v.SniperForce);
    Float("Sniper Reticle Size", v.SniperSizeScale);
    Float("Sniper Duration", v.SniperDuration);
    ImGui::TreePop();
}

void HomingSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Homing Rocket Values")) return;
    Float("Homing Rocket Turn Sharpness", v.HomingTurnSpeed);
    Float("Homing Rocket Speed Scale", v.HomingVelocityScale);
    Float("Homing Rocket Explosion Radius", v.HomingExplosionRadius);
    Float("Homing Rocket Explosive Force", v.HomingExplosionForce);
    ImGui::TreePop();
}

void MovementSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Movement Values")) return;
    bool moved = false;
    // The |= always evaluates its right side, so each field is drawn even after an earlier one
    // changed; with || the remaining fields would vanish for that frame.
    moved |= Float("Max Ground Speed", v.MaxGroundSpeed);
    moved |= Float("Ground Acceleration", v.GroundAcceleration);
    moved |= Float("Ground Deceleration", v.GroundDeceleration);
    moved |= Float("Max Air Speed", v.MaxAirSpeed);
    moved |= Float("Air Acceleration", v.AirAcceleration);
    moved |= Float("Air Deceleration", v.AirDeceleration);
    moved |= Float("Jump Force", v.JumpForce);
    moved |= Float("Max Jump Speed", v.MaxJumpSpeed);
    if (moved) v.bMovementValuesChanged = true;
    Float("Push Off Brawler", v.pushyForce);
    const float gravity = v.Gravity;
    Float("Gravity", v.Gravity);
    // The physics manager takes gravity through its setter, so an edit has to be passed on.
    // Comparing with the value from before the widget does that just when it differs: a frame that
    // turns 2500 into 3000 makes one call, a frame that leaves 2500 alone makes none.
    if (v.Gravity != gravity) PhysicsManager::Instance().SetGravity(v.Gravity);
    ImGui::TreePop();
}

void CameraSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Camera")) return;
    ImGui::Checkbox("Enable Camera Script", &v.bCameraScript);
    ImGui::Checkbox("Enable Camera Debug Drawing", &v.bCameraDebugDrawing);
    Float2("Screen Bounds Padding", v.CameraScreenPadding);
    Float2("Screen Bounds Padding OFfset", v.CameraScreenPaddingOffset);
    Float("Minimum Zoom", v.MinZoom);
    Float("Maximum Zoom", v.MaxZoom);
    Float("Default Zoom", v.DefaultZoom);
    Float("Player Weight", v.PlayerWeight);
    Float("Center Weight", v.CenterWeight);
    Float("Anchor Distance", v.CameraAnchorDistance);
    Float("Move Lerp Speed", v.CameraMoveLerpSpeed);
    Float("Zoom Lerp Speed", v.CameraZoomLerpSpeed);
    ImGui::TreePop();
}

void UltimateSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Ultimate General Values")) return;
    Float("Ultimate Points Per Pellet", v.SuperPointsPerPellet);
    // Also the amount the infinite ultimate cheat hands out at a time, so raising it raises that
    // too.
    Float("Ultimate Point Threshold", v.SuperPointThreshold);
    ImGui::TreePop();
}

void CheatSection(DesignerValues& v)
{
    if (!ImGui::TreeNode("Cheats")) return;
    // A copy: charging may add or remove effects, never players, but the walk should not care.
    const std::vector<GameObjectManager::ObjectPtr> players = GameObjectManager::playerList;
    const int assigned = System::InputManager::GetInstance()->CountAssignedControllers();
    ImGui::Checkbox("Enable Infinite Ultimate", &infiniteUltimate);
    if (infiniteUltimate) {
        // Walks no further than the smaller of the two counts: four players and two assigned pads
        // give n = 2. The max with 0 comes before the cast, since -1 as a size_t would turn huge
        // and let min pick the whole player list.
        const std::size_t n = std::min(players.size(), static_cast<std::size_t>(std::max(assigned, 0)));
        for (std::size_t i = 0; i < n; ++i) {
            if (!players[i]) continue;
            // A whole threshold's worth goes in on each frame this node is drawn with the switch
            // on, not once per tick of the box. Objects without a Brawler are passed over.
            if (auto* brawler = players[i]->Get<ObjectComponent::Brawler>()) brawler->AddUltimateCharge(v.SuperPointThreshold);
        }
    }
    ImGui::TreePop();
}

void SaveAndLoadButtons(DesignerValues& v)
{
    // Static, so the outcome of the last save outlives the frame of the button press and is still
    // there for Show in later frames.
    static SaveStatus saveStatus;
    if (ImGui::Button("Save")) {
        const std::string path = DesignerValues::FilePath();
        const auto result = v.Save(path);
        if (result == System::Serialization::OK)
            Log::Print(Log::INFO, "Values Saved");
        else
            Log::Print(Log::WARNING, "Design values not saved to %s (%s)", path.c_str(), System::Serialization::ResultName(result));
        saveStatus.Record(result == System::Serialization::OK, path);
    }
    if (ImGui::Button("Load from file")) {
        const std::string path = DesignerValues::FilePath();
        // Raised whatever the outcome of the load, so that brawlers copy the movement values
        // again; without it a loaded speed would stand in the record while their controllers kept
        // the old one.
        v.bMovementValuesChanged = true;
        const auto result = v.Load(path);
        if (result == System::Serialization::OK) {
            // The loaded gravity is the one in force, as when the registration room opens.
            PhysicsManager::Instance().SetGravity(v.Gravity);
            Log::Print(Log::INFO, "Values Loaded");
        } else {
            Log::Print(Log::WARNING, "Design values not loaded from %s (%s)", path.c_str(), System::Serialization::ResultName(result));
        }
    }
    saveStatus.Show();
}

} // namespace

void DesignerValues::ShowWindow()
{
    ImGui::SetNextWindowSize(ImVec2(240, 200), ImGuiCond_FirstUseEver);
    // Begin returns false while the window is collapsed, and the sections are then skipped, the
    // cheat's charging with them. End is called either way, as ImGui requires.
    if (ImGui::Begin("Design Values", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        // The sections edit the game's one live record directly, so there is no apply step; the
        // file changes only through the Save button.
        DesignerValues& v = designerValues;
        RumbleSection(v);
        RocketSection(v);
        BeamSection(v);
        MineSection(v);
        SniperSection(v);
        HomingSection(v);
        MovementSection(v);
        CameraSection(v);
        UltimateSection(v);
        CheatSection(v);
        SaveAndLoadButtons(v);
    }
    ImGui::End();
}

} // namespace Game
