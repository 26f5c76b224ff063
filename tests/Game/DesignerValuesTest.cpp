// Tuning curves, the designer-values file and the "Design Values" window driven as a designer would.
#include "Game/DesignerValues.h"

#include "Game/CollisionEngine.h"
#include "Game/PhysicsManager.h"
#include "ObjectComponent/Brawler.h"
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/InputManager.h"
#include "System/LogCapture.h"
#include "System/MessageQueue.h"
#include "Types/LinearRelationship.h"
#include "support/CollisionScene.h"
#include "support/ImGuiDriver.h"
#include "support/ObjectTestSupport.h"
#include "support/SaveFaults.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>
#include <imgui_impl_opengl3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The window's ten tree nodes, in their order.
const char* const kSections[] = {"Controller Rumble Values", "Rocket Values", "Beam Values", "Mine Values", "Sniper Values",
                                 "Homing Rocket Values", "Movement Values", "Camera", "Ultimate General Values", "Cheats"};

// The tests load, read or copy this file but write only to temporary folders, so the source tree
// stays as it is.
const std::string kPackFile = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/SaveObjects/DesignValue.txt";

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an
    // empty string, so two missing files would compare equal; callers check first that the load
    // and the save succeeded.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Types::LinearRelationshipF Curve(std::initializer_list<std::pair<float, float>> points)
{
    // Points are stored in the order given, without sorting, so callers list them by rising x.
    Types::LinearRelationshipF curve;
    for (auto [x, y] : points) curve.dataPoints.push_back({x, y});
    return curve;
}

} // namespace

TEST(LinearRelationshipTest, EvaluatesClampedPiecewiseLines)
{
    // Covers both sides outside the curve, its points, the middle of each line and NaN. For the
    // three points, 15 lies halfway from 100 down to 40 and gives 70; -1 is held at 0 and 25 at
    // 40. NaN is expected to give the last point's value, and an empty curve gives 0.
    const float xs[] = {-1.0f, 0.0f, 5.0f, 10.0f, 15.0f, 20.0f, 25.0f, NAN};
    struct Case {
        const char* name;
        Types::LinearRelationshipF curve;
        float expected[8];
    };
    const Case cases[] = {
        {"empty", Curve({}), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"one point", Curve({{5, 7}}), {7, 7, 7, 7, 7, 7, 7, 7}},
        {"three points", Curve({{0, 0}, {10, 100}, {20, 40}}), {0, 0, 50, 100, 70, 40, 40, 40}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(c.curve.Evaluate(xs[i]), c.expected[i]) << c.name << " at " << xs[i];
    }
}

class DesignerValuesFileTest : public ::testing::Test {
protected:
    // Puts the global values back to their defaults, so nothing set during a test reaches the next
    // one.
    void TearDown() override { Game::designerValues = Game::DesignerValues(); }
    TestSupport::TempFolder folder;
};

TEST_F(DesignerValuesFileTest, PackFileSavesBackToTheSameBytes)
{
    Game::DesignerValues values;
    // A failed load would leave default values, and the checks below would then say nothing about
    // the file.
    ASSERT_EQ(values.Load(kPackFile), System::Serialization::OK);
    EXPECT_EQ(values.NumberOfMines, 12);
    EXPECT_EQ(values.RocketDamageForceScale.dataPoints.size(), 6u);
    EXPECT_FLOAT_EQ(values.ForceScaleKnockbackDuration.Evaluate(150.0f), 0.265f);
    ASSERT_EQ(values.Save(folder / "DesignValue.txt"), System::Serialization::OK);
    // Comparing bytes covers key order, number format and spacing too, so saving without an edit
    // leaves no difference in the file.
    EXPECT_EQ(ReadAll(folder / "DesignValue.txt"), ReadAll(kPackFile));
}

TEST_F(DesignerValuesFileTest, APartialFileChangesOnlyWhatItHolds)
{
    Game::DesignerValues values;
    // Both are set before the load, so that a load which put absent values back to their defaults
    // would show here.
    values.knockedRumbleDuration = 123.0f;
    values.bCameraScript = false;
    ASSERT_EQ(values.Load(folder.Write("partial.txt", R"({"BeamX": 5})")), System::Serialization::OK);
    const Game::DesignerValues defaults;
    EXPECT_EQ(values.BeamX, 5.0f);
    EXPECT_EQ(values.BeamY, defaults.BeamY);
    EXPECT_EQ(values.RocketSpeed, defaults.RocketSpeed);
    EXPECT_TRUE(values.RocketDistanceForceScale.dataPoints.empty());
    EXPECT_EQ(values.knockedRumbleDuration, 123.0f);
    EXPECT_FALSE(values.bCameraScript);

    // A file that cannot be read leaves everything as it was.
    EXPECT_NE(values.Load(folder / "missing.txt"), System::Serialization::OK);
    EXPECT_EQ(values.BeamX, 5.0f);
}

TEST_F(DesignerValuesFileTest, MineCountFromAFileIsBounded)
{
    // The count is held to 0 through 200: a billion becomes 200, -3 becomes 0 and 37 passes
    // unchanged. The log must name the setting when the count was changed and stay silent when it
    // was not, which is why each case has its own capture.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{R"({"Number of Mines": 1000000000})", 200}, {R"({"Number of Mines": -3})", 0}, {R"({"Number of Mines": 37})", 37}};
    for (const auto& c : cases) {
        LogCapture log;
        Game::DesignerValues values;
        values.Load(folder.Write("mines.txt", c.text));
        EXPECT_EQ(values.NumberOfMines, c.expected) << c.text;
        EXPECT_EQ(log.Has("Number of Mines"), c.expected != 37) << c.text;
    }
}

// The window over a throw-away resource root, in a headless ImGui context.
class DesignValuesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Save and load find their file through this shared instance, so it is swapped for one
        // rooted in the temporary folder and kept for TearDown to put back.
        saved = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->basePath = "./";
        fs->resourcePath = folder / "";
        System::FileSystem::instance = fs;
        std::filesystem::create_directories(folder.path / "SaveObjects");
        Game::designerValues = Game::DesignerValues();
        Game::PhysicsManager::Instance().ReloadGravity();
        TestSupport::ResetObjectManager();
        // The window is drawn once before its nodes are opened, and once more afterwards so that
        // the fields inside them exist when a test types into them.
        driver.Frame();
        for (const char* node : kSections)
            driver.Open("Design Values", node);
        driver.Unfold("Design Values");
        driver.Frame();
    }
    void TearDown() override
    {
        TestSupport::ResetObjectManager();
        Game::designerValues = Game::DesignerValues();
        // Follows the reset of the values, so that physics does not keep a gravity typed or loaded
        // by the test.
        Game::PhysicsManager::Instance().ReloadGravity();
        System::InputManager::GetInstance()->ResetForTests();
        MessageQueue::GetInstance()->ResetForTests();
        System::FileSystem::instance = saved;
    }
    // An ImGui ID depends on the whole path, so the section has to be named along with the label.
    static ImGuiID Field(const char* node, const char* label) { return TestSupport::ImGuiDriver::Id({"Design Values", node, label}); }

    // Members are destroyed in reverse order, so the driver that draws the window goes before the
    // folder its file lives in.
    TestSupport::TempFolder folder;
    std::shared_ptr<System::FileSystem> saved;
    TestSupport::ImGuiDriver driver{&Game::DesignerValues::ShowWindow};
};

TEST_F(DesignValuesWindowTest, MovementEditsRaiseTheFlagPushAndGravityDoNot)
{
    driver.Type(Field("Movement Values", "Push Off Brawler"), "900");
    EXPECT_EQ(Game::designerValues.pushyForce, 900.0f);
    driver.Type(Field("Movement Values", "Gravity"), "1234");
    EXPECT_EQ(Game::designerValues.Gravity, 1234.0f);
    EXPECT_EQ(Game::PhysicsManager::Instance().GravityRate, 1234.0f);
    // Has to be checked before the next edit, which raises the flag. Gravity needs no flag, as it
    // has already reached physics by this point.
    EXPECT_FALSE(Game::designerValues.bMovementValuesChanged);

    driver.Type(Field("Movement Values", "Max Jump Speed"), "7");
    EXPECT_EQ(Game::designerValues.MaxJumpSpeed, 7.0f);
    EXPECT_TRUE(Game::designerValues.bMovementValuesChanged);
}

TEST_F(DesignValuesWindowTest, MineCountTypedIsBounded)
{
    // The same upper bound as for a count read from a file, reached here through the window's own
    // field.
    driver.Type(Field("Mine Values", "Mine Total Number"), "1000000000");
    EXPECT_EQ(Game::designerValues.NumberOfMines, 200);
}

TEST_F(DesignValuesWindowTest, SaveAndLoadReportWhatHappened)
{
    {
        // Each block has its own capture, so a message from an earlier step cannot satisfy or
        // spoil a later check.
        LogCapture log(true);
        driver.Press(TestSupport::ImGuiDriver::Id({"Design Values", "Save"}));
        EXPECT_TRUE(log.Has("Values Saved")) << log.text;
        EXPECT_TRUE(std::filesystem::exists(folder.path / "SaveObjects/DesignValue.txt"));
    }
    {
        // Loading the saved file puts its gravity in force.
        Game::designerValues.Gravity = 777.0f;
        std::filesystem::copy_file(kPackFile, folder.path / "SaveObjects/DesignValue.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        LogCapture log(true);
        driver.Press(TestSupport::ImGuiDriver::Id({"Design Values", "Load from file"}));
        EXPECT_TRUE(log.Has("Values Loaded")) << log.text;
        EXPECT_EQ(Game::designerValues.Gravity, 2500.0f);
        EXPECT_EQ(Game::PhysicsManager::Instance().GravityRate, 2500.0f);
        EXPECT_TRUE(Game::designerValues.bMovementValuesChanged);
    }
    {
        // Where nothing can be written (SaveObjects is a file, so even an administrator cannot).
        std::filesystem::remove_all(folder.path / "SaveObjects");
        folder.Write("SaveObjects", "not a folder");
        LogCapture log(true);
        driver.Press(TestSupport::ImGuiDriver::Id({"Design Values", "Save"}));
        EXPECT_FALSE(log.Has("Values Saved")) << log.text;
        EXPECT_TRUE(log.Has("SaveObjects/DesignValue.txt")) << log.text;
        // Physics still holds 2500 from the block before. If a failed load handed the current
        // values over anyway, the rate would become 50.
        Game::designerValues.Gravity = 50.0f;
        driver.Press(TestSupport::ImGuiDriver::Id({"Design Values", "Load from file"}));
        EXPECT_FALSE(log.Has("Values Loaded")) << log.text;
        EXPECT_EQ(Game::PhysicsManager::Instance().GravityRate, 2500.0f) << "a failed load hands nothing to physics";
    }
}

TEST_F(DesignValuesWindowTest, AFailedSaveSaysSoInTheWindowAndKeepsTheOldFile)
{
    const std::string path = folder.Write("SaveObjects/DesignValue.txt", "the old values");
    const ImGuiID save = TestSupport::ImGuiDriver::Id({"Design Values", "Save"});
    {
        // Writing fails after 64 bytes, partway through the file. The old content must survive
        // whole, so a save may not cut the existing file short before the new one is complete.
        TestSupport::DiskFillsAfter limit(64); // the file is far longer
        LogCapture log;
        driver.Press(save);
        EXPECT_TRUE(log.Has("Design values not saved to " + path)) << log.text;
        EXPECT_EQ(TestSupport::ReadAll(path), "the old values");
        EXPECT_NE(driver.FrameText().find("Save failed: " + path + " was left as it was"), std::string::npos);
    }
    // The limit ended with the block above, so the same button now succeeds. The success message
    // must replace the failure instead of standing beside it.
    driver.Press(save);
    EXPECT_NE(TestSupport::ReadAll(path), "the old values");
    const std::string text = driver.FrameText();
    EXPECT_NE(text.find("Saved " + path), std::string::npos) << text;
    EXPECT_EQ(text.find("Save failed"), std::string::npos) << text;
}

TEST_F(DesignValuesWindowTest, InfiniteUltimateChargesOnlyPlayersWithADevice)
{
    std::shared_ptr<ObjectComponent::Brawler> brawlers[2];
    for (int i = 0; i < 2; ++i) {
        auto object = std::make_shared<Game::GameObject>("Brawler");
        brawlers[i] = std::make_shared<ObjectComponent::Brawler>(object);
        // Player IDs count from 1 while the device is assigned to slot 0, so the keyboard belongs
        // to the first brawler and the second has none.
        brawlers[i]->playerID = i + 1;
        object->AddComponent(brawlers[i], false);
        GameObjectManager::playerList.push_back(object);
    }
    System::InputManager::GetInstance()->AssignController(System::InputManager::kKeyboardDevice, 0);
    driver.Press(TestSupport::ImGuiDriver::Id({"Design Values", "Cheats", "Enable Infinite Ultimate"}));
    driver.Frame();
    EXPECT_EQ(brawlers[0]->ultimateCharge, Game::designerValues.SuperPointThreshold);
    EXPECT_EQ(brawlers[1]->ultimateCharge, 0.0f);
}

TEST_F(DesignValuesWindowTest, PushBetweenOverlappingBrawlersFollowsTheDesignValue)
{
    CollisionScene::BodyDesc body;
    body.size = {64.0f, 64.0f};
    body.position = {0.0f, 0.0f};
    auto a = CollisionScene::Add(body);
    body.position = {32.0f, 0.0f};
    auto b = CollisionScene::Add(body);
    // Typed through the window instead of set directly, so the test covers the whole way from the
    // field to the force.
    driver.Type(Field("Movement Values", "Push Off Brawler"), "1000");
    CollisionEngine::FixedStep();
    // Centres 32 apart, at most |(64, 64)| apart: a push of 1000 x (1 - 32 / 90.5) each way.
    const float expected = 1000.0f * (1.0f - 32.0f / std::sqrt(2.0f * 64.0f * 64.0f));
    const auto& forces = b->Get<ObjectComponent::Physics>()->forces;
    ASSERT_FALSE(forces.empty());
    EXPECT_NEAR(forces.back().force.x, expected, 1e-2f);
    EXPECT_NEAR(a->Get<ObjectComponent::Physics>()->forces.back().force.x, -expected, 1e-2f);
}

// The whole window, every section open, drawn by the debug UI's renderer into an off-screen target.
TEST_F(GLTest, DesignValuesWindowPicture)
{
    TestSupport::ImGuiDriver driver(&Game::DesignerValues::ShowWindow);
    TestSupport::SceneTarget target(520, 2300);
    // The display is made as large as the target, so that the tall window is not cut off at the
    // bottom.
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(target.width), static_cast<float>(target.height));
    // Needs the ImGui context the driver has set up, and comes before the first frame because the
    // renderer has to prepare its font texture.
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330\n"));
    ImGui_ImplOpenGL3_NewFrame();
    driver.Frame();
    for (const char* node : kSections)
        driver.Open("Design Values", node);
    driver.Unfold("Design Values");
    // ImGui sizes a window from the content of the frame before, so a second frame is drawn to let
    // the newly opened sections settle.
    driver.Frame();
    driver.Frame();
    target.Bind();
    target.Clear();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const auto pixels = target.Read();
    ImGui_ImplOpenGL3_Shutdown();
    TestSupport::SaveShotIfAsked(target, pixels, "design-values-window");

    // The last section's button sits near the bottom: the window is drawn down to there.
    const ImGuiWindow* window = ImGui::FindWindowByName("Design Values");
    ASSERT_NE(window, nullptr);
    EXPECT_GT(window->ContentSize.y, 1500.0f) << "ten open sections";
    std::size_t lit = 0;
    // Pixels are four bytes each and alpha is left out. A pixel counts as lit when red, green and
    // blue add up to more than 300: a grey of 200 gives 600 and counts, one of 60 gives 180 and
    // does not.
    for (std::size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 300;
    EXPECT_GT(lit, 5000u) << "labels drawn";
}
