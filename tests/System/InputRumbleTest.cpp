#include "support/HeadlessImGui.h"
#include "System/InputTestFixture.h"

#include <imgui.h>

#include <cmath>
#include <string>

using System::InputManager;

TEST_F(InputTest, RumbleReachesPadsWithoutAHapticDeviceAndLogsForTheRest)
{
    input->AssignController(InputManager::kKeyboardDevice, 0);
    const int controller = Attach(Pad::Controller);
    input->AssignController(controller, 1);
    players = 2; // keeps the slots when the next pad is plugged in
    const int raw = Attach(Pad::Raw);
    input->AssignController(raw, 2);
    ASSERT_EQ(input->haptics[1], nullptr);

    struct Case {
        int player;
        float strength, duration;
        bool rumbles;
        bool logs;
    };
    const Case cases[] = {
        {0, 1.0f, 100, false, false},  {5, 1.0f, 100, false, false}, // not a player number
        {1, 1.0f, 100, false, true},                                 // the keyboard has no rumble
        {4, 1.0f, 100, false, true},                                 // nobody in slot 3
        {2, 0.5f, 100, true, false},                                 // game controller
        {3, 1.0f, 100, true, false},                                 // raw joystick
        {3, 0.25f, -50, false, false},                               // a negative duration plays nothing
        {2, 2.0f, 1e12f, true, false},                               // clamped, not wrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("player " + std::to_string(c.player) + " duration " + std::to_string(c.duration));
        rumbles.clear();
        log.text.clear();
        input->Rumble(c.player, c.strength, c.duration);
        EXPECT_EQ(!rumbles.empty(), c.rumbles);
        if (c.rumbles) {
            const Uint16 motor = static_cast<Uint16>(std::min(c.strength, 1.0f) * 0xFFFF);
            EXPECT_EQ(rumbles[0].low, motor);
            EXPECT_EQ(rumbles[0].high, motor);
        }
        EXPECT_EQ(log.Has("Couldn't play force feedback for controller " + std::to_string(c.player)), c.logs);
    }
}

// The pad views drawn without a window: ImGui builds draw lists all the same.
TEST_F(InputTest, PadViewTrailsFollowTheSticksAndKeepAHundredPoints)
{
    TestSupport::HeadlessImGui imgui;
    ImGuiIO& io = ImGui::GetIO();

    auto drawFrame = [&] {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        input->ShowControllerMenu();
        for (int slot = 0; slot < InputManager::kSlotCount; ++slot) input->ShowPlayerVisualization(slot);
        ImGui::Render();
    };
    for (int i = 0; i < 150; ++i) drawFrame();
    for (const auto& slotTrails : input->trails) {
        for (const auto& trail : slotTrails) {
            ASSERT_EQ(trail.size(), InputManager::kTrailLength);
            EXPECT_EQ(trail.front(), trail.back()) << "a stick at rest stays at the centre";
        }
    }
    const glm::vec2 centre = input->trails[0][0].back();

    // Left stick fully right and up: 0.4 of the half window each way, up drawn up.
    input->currentInput[0].leftStickX = 1.0f;
    input->currentInput[0].leftStickY = 1.0f;
    drawFrame();
    const glm::vec2 moved = input->trails[0][0].back();
    EXPECT_NEAR(moved.x - centre.x, 540 / 2 * 0.4f, 1e-3f);
    EXPECT_NEAR(moved.y - centre.y, -400 / 2 * 0.4f, 1e-3f);
    EXPECT_EQ(input->trails[0][0].size(), InputManager::kTrailLength);

    // The oldest third of a trail is invisible and its newest part opaque.
    EXPECT_EQ(InputManager::TrailAlpha(10, 100), 0.0f);
    EXPECT_NEAR(InputManager::TrailAlpha(50, 100), 0.7f, 1e-6f);
    EXPECT_EQ(InputManager::TrailAlpha(99, 100), 1.0f);
}

// A keyboard player rumbles on every jump, shot and knock-back: the failure is said once per slot
// and device, and again when another device takes the slot.
TEST_F(InputTest, AFailedRumbleIsSaidOncePerSlotAndDevice)
{
    const std::string line = "Couldn't play force feedback for controller 4";
    const auto said = [&] {
        std::size_t n = 0;
        for (std::size_t at = log.text.find(line); at != std::string::npos; at = log.text.find(line, at + 1)) ++n;
        return n;
    };
    for (int i = 0; i < 5; ++i) input->Rumble(4, 1.0f, 100); // nobody in the slot
    EXPECT_EQ(said(), 1u);
    input->AssignController(InputManager::kKeyboardDevice, 3);
    for (int i = 0; i < 5; ++i) input->Rumble(4, 1.0f, 100);
    EXPECT_EQ(said(), 2u) << log.text;
}
