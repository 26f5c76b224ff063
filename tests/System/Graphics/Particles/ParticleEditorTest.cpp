// The particle windows driven as a developer would: the lists, the emitter window and its module
// sections, in a headless ImGui context.
#include "System/Graphics/Particles/ParticleEditor.h"

#include "System/Engine.h"
#include "System/Graphics/Particles/ParticleTestSupport.h"
#include "System/Graphics/Particles/SpawnerModules.h"
#include "System/Graphics/Particles/UpdaterModules.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Texture.h"
#include "System/Time.h"
#include "support/ImGuiProbe.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>

using namespace ParticleTest;
using System::Graphics::PMAttractor;
using System::Graphics::PMEmitter;
using System::Graphics::PMVectorField;
using System::Graphics::VectorField;
using TestSupport::ImGuiProbe;

namespace {

const std::string kMain = "Particle System";

class ParticleWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ParticleSystem::Clear();
        ParticleSystem::ReleaseArchetypes();
        ParticleEditor::ResetState();
        auto spark = MakeEmitter(640.0f, 0.125f);
        spark->Name = "Spark";
        ParticleSystem::AddArchetype(spark.release(), "Spark");
        savedDt = Time::dt;
        Time::dt = 1.0f / 64.0f;
        Engine::keyStates = {};
        Engine::mouseState = {};
        Frame();
        ImGuiProbe::Open(kMain, {"Archetype List"});
        ImGuiProbe::Open(kMain, {"Emitter List"});
    }
    void TearDown() override
    {
        Time::dt = savedDt;
        ParticleSystem::Clear();
        ParticleSystem::ReleaseArchetypes();
        ParticleEditor::ResetState();
        Renderer::particleList.clear();
        Renderer::debugShapeList.clear();
        Engine::keyStates = {};
        Engine::mouseState = {};
    }

    std::string Frame(ImGuiID item = 0, bool forTyping = false) { return probe.Frame({&ParticleSystem::ShowWindow}, item, forTyping); }
    // Types into a field: opens it, sends the characters, then leaves it.
    void Type(ImGuiID field, const std::string& text)
    {
        Frame(field, true);
        probe.FrameTyping({&ParticleSystem::ShowWindow}, text);
        ImGui::ClearActiveID();
        Frame();
    }

    static ImGuiID Row(const std::string& button)
    {
        return ImGuiProbe::Id(ImGuiProbe::ChildWindow(kMain, {}, "Active Emitters"), {button});
    }
    static ImGuiID Archetype(const std::string& button) { return ImGuiProbe::Id(ImGuiProbe::ChildWindow(kMain, {}, "archetypeList"), {button}); }
    static std::string EmitterTitle(const ParticleEmitter& e) { return "Emitter '" + e.Name + " (" + std::to_string(e.id) + ")'"; }
    // An item of a module section in the emitter window.
    static ImGuiID InSection(const ParticleEmitter& e, const std::string& title, const std::vector<std::string>& path)
    {
        const std::string modules = ImGuiProbe::ChildWindow(EmitterTitle(e), {}, "Emitter Modules:");
        return ImGuiProbe::Id(ImGuiProbe::ChildWindow(modules, {}, title + " Child"), path);
    }
    static ImGuiID AddButton(const ParticleEmitter& e, const std::string& header, const std::string& button)
    {
        const std::string list = "Module List -> " + e.Name + " (" + std::to_string(e.id) + ")'";
        return ImGuiProbe::Id(ImGuiProbe::ChildWindow(list, {}, header + " Child:"), {button});
    }
    ParticleEmitterCPU* Spark()
    {
        const glm::vec2 at(0.0f);
        return ParticleSystem::CreateEmitter("Spark", &at);
    }
    void Edit(const ParticleEmitter& e)
    {
        Frame(Row("Edit##" + std::to_string(e.id)));
        Frame();
    }
    // Opens a module section, then the headers inside it in turn (headers add no level to ids).
    void Reveal(const ParticleEmitter& e, const std::string& title, const std::vector<std::string>& headers = {})
    {
        const std::string modules = ImGuiProbe::ChildWindow(EmitterTitle(e), {}, "Emitter Modules:");
        ASSERT_TRUE(ImGuiProbe::Open(modules, {title})) << title;
        Frame();
        for (const std::string& header : headers) {
            ASSERT_TRUE(ImGuiProbe::Open(ImGuiProbe::ChildWindow(modules, {}, title + " Child"), {header})) << header;
            Frame();
        }
    }
    // "Add Module", then the list's header.
    void OpenModuleList(const ParticleEmitter& e, const std::string& header)
    {
        Frame(ImGuiProbe::Id(EmitterTitle(e), {"Add Module"}));
        ASSERT_TRUE(ImGuiProbe::Open("Module List -> " + e.Name + " (" + std::to_string(e.id) + ")'", {header}));
        Frame();
    }

    ImGuiProbe probe;
    float savedDt = 0.0f;
};

TEST_F(ParticleWindows, ListsCountTheirEntriesAndSpawnCPUEmitterAddsTheTestEffect)
{
    Spark();
    std::string text = Frame();
    EXPECT_NE(text.find("Active Objects:    1 | archetypeList:    1 | Free Slots:    0"), std::string::npos) << text;
    EXPECT_NE(text.find("Spark"), std::string::npos);

    Frame(ImGuiProbe::Id(kMain, {"Spawn CPU Emitter"}));
    ASSERT_EQ(ParticleSystem::ActiveCount(), 2u);
    const ParticleEmitter* spawned = ParticleSystem::ActiveEmitters()[1];
    EXPECT_EQ(spawned->Name, "Unnamed");
    EXPECT_EQ(spawned->emitterModule->spawnRate, 80u);
    EXPECT_EQ(spawned->spawnerModules, (std::vector<int>{System::Graphics::PM_InitVelocity, System::Graphics::PM_InitScale,
                                                         System::Graphics::PM_InitColor}));
    const auto* velocity = static_cast<const System::Graphics::PMInitVelocity*>(spawned->Modules[System::Graphics::PM_InitVelocity]);
    EXPECT_EQ(velocity->velocity, glm::vec2(-25.0f));
    EXPECT_TRUE(velocity->isRange);
    EXPECT_EQ(velocity->speed, 250.0f);

    Frame(Archetype("Add##0"));
    EXPECT_EQ(ParticleSystem::ActiveCount(), 3u);
}

TEST_F(ParticleWindows, ASecondShapeModuleIsRefusedAndTheListWindowClosesEitherWay)
{
    ParticleEmitterCPU* e = Spark();
    Edit(*e);
    for (int press = 0; press < 2; ++press) {
        OpenModuleList(*e, "Spawn Modules List");
        ASSERT_TRUE(ParticleEditor::Editor().addModuleWindowOpen);
        Frame(AddButton(*e, "Spawn Modules List", "Shape Module"));
        EXPECT_FALSE(ParticleEditor::Editor().addModuleWindowOpen) << press;
    }
    EXPECT_NE(e->Modules[System::Graphics::PM_Shape], nullptr);
    EXPECT_EQ(std::count(e->spawnerModules.begin(), e->spawnerModules.end(), System::Graphics::PM_Shape), 1);

    // "Remove Module" waits for the emitter's update.
    Reveal(*e, "Shape Module");
    const ImGuiID remove = InSection(*e, "Shape Module", {"Remove Module"});
    Frame(remove);
    EXPECT_NE(e->Modules[System::Graphics::PM_Shape], nullptr);
    ParticleSystem::UpdateEmitters();
    EXPECT_EQ(e->Modules[System::Graphics::PM_Shape], nullptr);
    EXPECT_TRUE(e->spawnerModules.empty());
}

TEST_F(ParticleWindows, DeleteThenEditShowsTheWindowOnceThenItStaysClosed)
{
    ParticleEmitterCPU* e = Spark();
    Frame(Row("Delete##0"));
    EXPECT_TRUE(e->dead);
    EXPECT_NE(Frame(Row("Edit##0")).find("Emitter Type: CPU Emitter"), std::string::npos); // still drawn this frame
    EXPECT_FALSE(ParticleEditor::Editor().emitterWindowOpen);
    EXPECT_EQ(Frame().find("Emitter Type: CPU Emitter"), std::string::npos);
}

TEST_F(ParticleWindows, TheWindowClosesWhenItsEmitterIsRetiredOrClearedEvenUnderANewcomerInItsSlot)
{
    for (const bool clear : {false, true}) {
        ParticleEmitterCPU* e = Spark();
        Edit(*e);
        EXPECT_NE(Frame().find("Current Particles: 0"), std::string::npos);
        if (clear) {
            ParticleSystem::Clear();
        } else {
            // Flagged by the level and retired in the same frame's pass, before the window looks again.
            ParticleSystem::Retire(ParticleSystem::HandleOf(e));
            ParticleSystem::UpdateEmitters();
        }
        ASSERT_EQ(Spark()->id, 0); // a newcomer takes the freed slot
        EXPECT_EQ(Frame().find("Emitter Type"), std::string::npos) << clear;
        EXPECT_FALSE(ParticleEditor::Editor().emitterWindowOpen);
        ParticleSystem::Clear();
    }
}

TEST_F(ParticleWindows, ToArchetypeReplacesItsNamesakeWhichOutlivesTheLiveEmitter)
{
    ParticleEmitterCPU* e = Spark();
    e->emitterModule->spawnRate = 123;
    const ParticleEmitter* before = ParticleSystem::Archetypes().at("Spark");
    Frame(Row("To Archetype##0"));
    const ParticleEmitter* after = ParticleSystem::Archetypes().at("Spark");
    EXPECT_NE(after, before);
    EXPECT_NE(after, e);
    EXPECT_EQ(ParticleSystem::Archetypes().size(), 1u);

    // Deleted, and copied again before the pool's pass: the copy is not retired with it.
    Frame(Row("Delete##0"));
    Frame(Row("To Archetype##0"));
    EXPECT_FALSE(ParticleSystem::Archetypes().at("Spark")->dead);
    ParticleSystem::UpdateEmitters();
    ASSERT_EQ(ParticleSystem::ActiveCount(), 0u);
    EXPECT_EQ(ParticleSystem::Archetypes().at("Spark")->emitterModule->spawnRate, 123u);

    Frame(Archetype("Add##0"));
    ASSERT_EQ(ParticleSystem::ActiveCount(), 1u);
    EXPECT_EQ(ParticleSystem::ActiveEmitters()[0]->emitterModule->spawnRate, 123u);
    ParticleSystem::UpdateEmitters();
    EXPECT_EQ(ParticleSystem::ActiveCount(), 1u);
}

TEST_F(ParticleWindows, AnArchetypeTakenFromAnEndedEmitterNeverSpawns)
{
    ParticleEmitterCPU* e = Spark();
    for (int frame = 0; frame < 20 && e->emitting; ++frame) ParticleSystem::UpdateEmitters();
    ASSERT_FALSE(e->emitting);
    Frame(Row("To Archetype##0"));
    ParticleEmitterCPU* copy = Spark();
    ASSERT_NE(copy, nullptr);
    for (int frame = 0; frame < 10; ++frame) ParticleSystem::UpdateEmitters();
    EXPECT_EQ(copy->LiveParticles(), 0u);
    EXPECT_EQ(copy->particleCount, 0u);
}

TEST_F(ParticleWindows, PatternsPaintTheFieldAroundTheOriginAndRadiusOneChangesNothing)
{
    ParticleEmitterCPU* e = Spark();
    ParticleEmitter::CreateModule(e, System::Graphics::PM_VectorField);
    auto* module = static_cast<PMVectorField*>(e->Modules[System::Graphics::PM_VectorField]);
    Edit(*e);
    Reveal(*e, "Vector Field Module", {"Edit Vector Field", "Add Pattern"});
    const ImGuiID generate = InSection(*e, "Vector Field Module", {"Add Pattern", "Generate Pattern"});
    auto& s = ParticleEditor::Editor();
    s.pattern = 1; // Vortex
    s.modifier = glm::vec2(1.0f, 0.0f);
    s.origin[0] = s.origin[1] = 2;

    const VectorField untouched = module->field;
    s.patternRadius = 1;
    Renderer::debugShapeList.clear();
    Frame(generate);
    EXPECT_EQ(module->field.Grids, untouched.Grids);
    // The field's picture went to the debug shapes: the painted square, the grid and the marker.
    EXPECT_GE(Renderer::debugShapeList.size(), 3u + 25u);

    s.patternRadius = 3;
    Frame(generate);
    EXPECT_NE(module->field.Grids, untouched.Grids);

    // Only the overlap of a new field is used: a number past the grid is kept at the grid's size.
    const ImGuiID grid = InSection(*e, "Vector Field Module", {"New Grid Number"});
    Type(grid, "-1");
    EXPECT_EQ(s.newGridNumber, 0);
    Type(grid, "99");
    EXPECT_EQ(s.newGridNumber, 5);
    Frame(InSection(*e, "Vector Field Module", {"New Vector Field"}));
    EXPECT_EQ(module->field.GridSize, 5u);
    EXPECT_EQ(module->field.Grids, untouched.Grids); // all zero again
}

TEST_F(ParticleWindows, TypedNumbersAreKeptWhereTheirFieldsCanTakeThem)
{
    struct Case {
        int typed;
        unsigned rate, sheet, grid;
    };
    for (const Case c : {Case{-1, 0, 1, 0}, Case{0, 0, 1, 0}, Case{3, 3, 3, 3}, Case{INT_MAX, INT_MAX, INT_MAX, 5}}) {
        EXPECT_EQ(ParticleEditor::SpawnRateFromTyped(c.typed), c.rate) << c.typed;
        EXPECT_EQ(System::Graphics::LimitSheetCount(c.typed, 1), c.sheet) << c.typed;
        EXPECT_EQ(ParticleEditor::GridNumberFromTyped(c.typed, 5), c.grid) << c.typed;
    }

    ParticleEmitterCPU* e = Spark();
    ParticleEmitter::CreateModule(e, System::Graphics::PM_SubUV);
    Edit(*e);
    Reveal(*e, "Emitter Module");
    Reveal(*e, "SubUV Module");
    Type(InSection(*e, "Emitter Module", {"Spawn Rate"}), "-1");
    EXPECT_EQ(e->emitterModule->spawnRate, 0u);
    Type(InSection(*e, "SubUV Module", {"Rows"}), "0");
    Type(InSection(*e, "SubUV Module", {"Columns"}), "-5");
    const auto* subUV = static_cast<const System::Graphics::PMSubUV*>(e->Modules[System::Graphics::PM_SubUV]);
    EXPECT_EQ(subUV->rows, 1u);
    EXPECT_EQ(subUV->columns, 1u);

    // 65536 x 65536 cells would count 0 of them, and the archetype would save that: the count typed
    // last gives way, in its field and in the emitter's sheet.
    System::Graphics::Texture sheetPicture;
    sheetPicture.width = sheetPicture.height = 256;
    e->emitterModule->sprite.texture = &sheetPicture; // a sprite without a picture takes no sheet
    Type(InSection(*e, "SubUV Module", {"Rows"}), "65536");
    Type(InSection(*e, "SubUV Module", {"Columns"}), "65536");
    EXPECT_EQ(subUV->rows, 65536u);
    EXPECT_EQ(subUV->columns, 32767u);
    const auto& sheet = e->emitterModule->sprite.spriteSheet;
    EXPECT_EQ(sheet.row, 65536u);
    EXPECT_EQ(sheet.column, 32767u);
    EXPECT_EQ(sheet.frameNumber, 65536u * 32767u);
    e->emitterModule->sprite.texture = nullptr;
}

TEST_F(ParticleWindows, MouseSamplesFollowTheMouseThroughWindowAndCameraUntilTheRightButton)
{
    Camera rest;
    Camera moved;
    moved.position = glm::vec2(100.0f, -50.0f);
    moved.zoom = 2.0f;
    struct Case {
        glm::vec2 mouse, window;
        const Camera* camera;
        glm::vec2 world;
    };
    const Case cases[] = {
        {{640, 360}, {1280, 720}, &rest, {0, 0}},
        {{0, 0}, {1280, 720}, &rest, {-640, 360}},
        {{960, 540}, {1920, 1080}, &rest, {0, 0}},       // full screen on a larger display
        {{1920, 1080}, {1920, 1080}, &rest, {640, -360}},
        {{640, 360}, {1280, 720}, &moved, {200, -100}}, // the screen's centre is twice the camera's position
        {{1280, 0}, {1280, 720}, &moved, {200 + 1280, -100 + 720}},
    };
    for (const Case& c : cases) {
        const glm::vec2 got = ParticleEditor::MouseToWorld(c.mouse, c.window, *c.camera);
        EXPECT_NEAR(got.x, c.world.x, 1e-3f) << c.mouse.x << "," << c.mouse.y;
        EXPECT_NEAR(got.y, c.world.y, 1e-3f) << c.mouse.x << "," << c.mouse.y;
    }

    ParticleEmitterCPU* e = Spark();
    ParticleEmitter::CreateModule(e, System::Graphics::PM_Attractor);
    auto* attractor = static_cast<PMAttractor*>(e->Modules[System::Graphics::PM_Attractor]);
    Edit(*e);
    Reveal(*e, "Attractor Module");
    const Camera saved = *Renderer::camera;
    *Renderer::camera = Camera();
    Engine::mouseState.x = 740;
    Engine::mouseState.y = 300;
    Frame(InSection(*e, "Attractor Module", {"Mouse Sample"}));
    EXPECT_NEAR(attractor->position.x, 100.0f, 1e-3f);
    EXPECT_NEAR(attractor->position.y, 60.0f, 1e-3f);
    Engine::mouseState.x = 640;
    Engine::mouseState.y = 360;
    Frame();
    EXPECT_EQ(attractor->position, glm::vec2(0.0f));
    Engine::keyStates[SDL_BUTTON_RIGHT].pressed = 1;
    Engine::mouseState.x = 0;
    Frame();
    Engine::keyStates[SDL_BUTTON_RIGHT].pressed = 0;
    Frame();
    EXPECT_EQ(attractor->position, glm::vec2(0.0f));
    *Renderer::camera = saved;
}

} // namespace

// The editor on a shipped effect, drawn: "Add" plays it, an edit shows in the live effect, and
// "Save" writes the archetype back in the file's own layout with only the edit changed.
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Particles/ParticleDraw.h"
#include "System/LogCapture.h"
#include "System/Random.h"
#include "System/Serialization.h"
#include "Utility/FileIO.h"
#include "support/GLTestContext.h"
#include "support/PackResources.h"
#include "support/Screenshot.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace {

std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::string text, error;
    EXPECT_TRUE(Utility::ReadWholeFile(path.string(), text, error, Serialization::kMaxSaveBytes)) << error;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ParticleEditorOnScreen : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pack = std::make_unique<TestSupport::PackResources>();
        Renderer::Init();
        Renderer::particlePass = &System::Graphics::DrawParticlePass;
        target = std::make_unique<TestSupport::SceneTarget>();
        root = std::filesystem::temp_directory_path() / ("blastovar-particle-editor-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "SaveObjects" / "Particles");
        std::filesystem::copy_file(TestSupport::kPackRoot + "SaveObjects/Particles/RocketExplosion.json", File());
        std::filesystem::create_directories(root / "Textures" / "VFX");
        std::filesystem::copy_file(TestSupport::kPackRoot + "Textures/VFX/smoke.png", root / "Textures" / "VFX" / "smoke.png");
        packRoot = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>(*packRoot);
        fs->resourcePath = root.string() + "/";
        System::FileSystem::instance = fs;
        ParticleSystem::Clear();
        ParticleSystem::ReleaseArchetypes();
        ParticleEditor::ResetState();
        savedDt = Time::dt;
        Time::dt = 1.0f / 60.0f;
    }
    void TearDown() override
    {
        if (!pack) return;
        Time::dt = savedDt;
        ParticleSystem::Clear();
        ParticleSystem::ReleaseArchetypes();
        ParticleEditor::ResetState();
        target.reset();
        Renderer::particlePass = nullptr;
        Renderer::Shutdown();
        System::FileSystem::instance = packRoot;
        pack.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path File() const { return root / "SaveObjects" / "Particles" / "RocketExplosion.json"; }
    std::string Frame(ImGuiID item = 0, bool forTyping = false) { return probe.Frame({&ParticleSystem::ShowWindow}, item, forTyping); }
    // Six frames of the pool from a fixed seed, then the picture (the debug shapes queued so far
    // drawn over it).
    std::vector<std::uint8_t> Picture(const std::string& shot)
    {
        Random::Seed(7);
        for (int frame = 0; frame < 6; ++frame) {
            Renderer::particleList.clear();
            ParticleSystem::UpdateEmitters();
        }
        drawnParticles = Renderer::particleList;
        return Draw(shot);
    }
    // The particles of the last picture again, with `shapes` over them.
    std::vector<std::uint8_t> Redraw(const std::vector<DebugShape>& shapes, const std::string& shot)
    {
        Renderer::particleList = drawnParticles;
        Renderer::debugShapeList = shapes;
        return Draw(shot);
    }
    std::vector<std::uint8_t> Draw(const std::string& shot)
    {
        target->Bind();
        target->Clear();
        Renderer::Draw();
        std::vector<std::uint8_t> pixels = target->Read();
        TestSupport::SaveShotIfAsked(*target, pixels, shot);
        return pixels;
    }
    // Whether a pixel stands out from the cleared backdrop.
    static bool Lit(const std::vector<std::uint8_t>& pixels, std::size_t p)
    {
        return std::abs(pixels[p] + pixels[p + 1] + pixels[p + 2] - (pixels[0] + pixels[1] + pixels[2])) > 30;
    }
    // The same, counted over the picture.
    int Play(const std::string& shot)
    {
        const std::vector<std::uint8_t> pixels = Picture(shot);
        int lit = 0;
        for (std::size_t p = 0; p < pixels.size(); p += 4) lit += Lit(pixels, p);
        return lit;
    }
    void Type(ImGuiID field, const std::string& text)
    {
        Frame(field, true);
        probe.FrameTyping({&ParticleSystem::ShowWindow}, text);
        ImGui::ClearActiveID();
        Frame();
    }
    // The list windows drawn once with both headers open.
    void OpenLists()
    {
        Frame();
        ImGuiProbe::Open(kMain, {"Archetype List"});
        ImGuiProbe::Open(kMain, {"Emitter List"});
        Frame();
    }
    static ImGuiID Row(const std::string& button) { return ImGuiProbe::Id(ImGuiProbe::ChildWindow(kMain, {}, "Active Emitters"), {button}); }
    static ImGuiID Archetype(const std::string& button) { return ImGuiProbe::Id(ImGuiProbe::ChildWindow(kMain, {}, "archetypeList"), {button}); }

    std::unique_ptr<TestSupport::PackResources> pack;
    std::shared_ptr<System::FileSystem> packRoot;
    std::unique_ptr<TestSupport::SceneTarget> target;
    std::vector<System::Graphics::ParticleEmitterCPU*> drawnParticles;
    std::filesystem::path root;
    ImGuiProbe probe;
    float savedDt = 0.0f;
};

TEST_F(ParticleEditorOnScreen, AddPlaysAnEffectAnEditShowsLiveAndSaveChangesOnlyTheEdit)
{
    ASSERT_TRUE(ParticleSystem::LoadEmitter("RocketExplosion"));
    const std::vector<std::string> before = Lines(File());
    Frame();
    ImGuiProbe::Open(kMain, {"Archetype List"});
    ImGuiProbe::Open(kMain, {"Emitter List"});
    const std::string list = ImGuiProbe::ChildWindow(kMain, {}, "archetypeList");
    const std::string rows = ImGuiProbe::ChildWindow(kMain, {}, "Active Emitters");

    Frame(ImGuiProbe::Id(list, {"Add##0"}));
    ASSERT_EQ(ParticleSystem::ActiveCount(), 1u);
    const int plain = Play("particle_editor_explosion");
    EXPECT_GT(plain, 200);

    // A stronger drag on the live effect keeps its smoke together.
    ParticleEmitter* e = ParticleSystem::ActiveEmitters()[0];
    Frame(ImGuiProbe::Id(rows, {"Edit##0"}));
    Frame();
    const std::string modules = ImGuiProbe::ChildWindow("Emitter 'RocketExplosion (0)'", {}, "Emitter Modules:");
    ASSERT_TRUE(ImGuiProbe::Open(modules, {"Acceleration Module"}));
    Frame();
    const ImGuiID drag = ImGuiProbe::Id(ImGuiProbe::ChildWindow(modules, {}, "Acceleration Module Child"), {"Drag Force"});
    Frame(drag, true);
    probe.FrameTyping({&ParticleSystem::ShowWindow}, "0.5");
    ImGui::ClearActiveID();
    Frame();
    EXPECT_FLOAT_EQ(static_cast<System::Graphics::PMAcceleration*>(e->Modules[System::Graphics::PM_Acceleration])->drag, 0.5f);
    e->Reset();
    e->elapsed = 0.0f;
    e->emitting = true;
    const int dragged = Play("particle_editor_explosion_dragged");
    EXPECT_NE(dragged, plain);

    // Into the archetype, then its file: one line differs.
    Frame(ImGuiProbe::Id(rows, {"To Archetype##0"}));
    Frame(ImGuiProbe::Id(list, {"Save##0"}));
    const std::vector<std::string> after = Lines(File());
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (after[i] != before[i]) changed.push_back(after[i]);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed[0].find("\"Drag\": 0.5"), std::string::npos) << changed[0];
}

// Painting a field over a playing effect: the picture is lines only (white grid and outline, the
// red brush square, the origin's marker), and between them the effect shows as it does without it.
TEST_F(ParticleEditorOnScreen, APaintedFieldIsDrawnAsLinesOverTheEffectWithoutHidingIt)
{
    target = std::make_unique<TestSupport::SceneTarget>(1280, 720); // a pixel a unit
    ASSERT_TRUE(ParticleSystem::LoadEmitter("RocketExplosion"));
    OpenLists();
    Frame(Archetype("Add##0"));
    ParticleEmitterCPU* e = static_cast<ParticleEmitterCPU*>(ParticleSystem::ActiveEmitters()[0]);
    ParticleEmitter::CreateModule(e, System::Graphics::PM_VectorField);
    auto* module = static_cast<PMVectorField*>(e->Modules[System::Graphics::PM_VectorField]);
    // Cells of 60; half a unit off the origin, so that every line covers whole pixels: the inner
    // lines run at -89.5, -29.5, 30.5 and 90.5.
    module->size = glm::vec2(300.0f);
    module->position = glm::vec2(0.5f);
    Frame(Row("Edit##0"));
    Frame();
    const std::string modules = ImGuiProbe::ChildWindow("Emitter 'RocketExplosion (0)'", {}, "Emitter Modules:");
    const std::string section = ImGuiProbe::ChildWindow(modules, {}, "Vector Field Module Child");
    ASSERT_TRUE(ImGuiProbe::Open(modules, {"Vector Field Module"}));
    Frame();
    ASSERT_TRUE(ImGuiProbe::Open(section, {"Edit Vector Field"}));
    Frame();
    ASSERT_TRUE(ImGuiProbe::Open(section, {"Add Pattern"}));
    Frame();
    auto& s = ParticleEditor::Editor();
    s.pattern = 1; // Vortex
    s.modifier = glm::vec2(40.0f, 0.0f);
    s.origin[0] = s.origin[1] = 1; // the brush covers rows and columns 0 to 2: x -149.5 .. 30.5, y -29.5 .. 150.5
    s.patternRadius = 2;
    const VectorField blank = module->field;
    Frame(ImGuiProbe::Id(section, {"Add Pattern", "Generate Pattern"}));
    ASSERT_NE(module->field.Grids, blank.Grids);

    // The painted field's picture, as the next frame of the window queues it.
    Renderer::debugShapeList.clear();
    Frame();
    const std::vector<DebugShape> picture = Renderer::debugShapeList;
    ASSERT_FALSE(picture.empty());
    // The same particles drawn without the picture and with it.
    Renderer::debugShapeList.clear();
    const std::vector<std::uint8_t> bare = Picture("particle_editor_field_bare");
    const std::vector<std::uint8_t> painted = Redraw(picture, "particle_editor_field_painted");

    using P = std::array<std::uint8_t, 4>;
    // Some pixel within a unit of (x, y) is as `wanted` says.
    const auto nearby = [&](float x, float y, const std::function<bool(const P&)>& wanted) {
        for (float dx = -1.0f; dx <= 1.0f; dx += 1.0f)
            for (float dy = -1.0f; dy <= 1.0f; dy += 1.0f)
                if (wanted(target->At(painted, x + dx, y + dy))) return true;
        return false;
    };
    const auto white = [](const P& p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
    const auto red = [](const P& p) { return p[0] >= 200 && p[1] <= 60 && p[2] <= 60; };
    // Grid lines and the region's outline where no cell has a vector to draw over them.
    for (const glm::vec2 at : {glm::vec2(90.0f, -100.0f), glm::vec2(120.0f, -90.0f), glm::vec2(30.0f, -120.0f), glm::vec2(149.0f, -60.0f),
                               glm::vec2(100.0f, -149.0f)})
        EXPECT_TRUE(nearby(at.x, at.y, white)) << at.x << ", " << at.y;
    // The brush square's lower edge, just inside the grid line it lies on; the marker around the origin cell's centre.
    EXPECT_TRUE(nearby(-120.0f, -28.5f, red));
    EXPECT_TRUE(nearby(-64.0f, 60.0f, white));
    EXPECT_EQ(target->At(painted, -59.5f, 60.5f), target->At(bare, -59.5f, 60.5f)) << "the marker is an outline";

    // Inside the region only the lines differ from the bare picture, and the effect is there.
    int region = 0, same = 0, effectSeen = 0;
    for (int y = -145; y < 145; ++y) {
        for (int x = -145; x < 145; ++x) {
            const std::size_t p = (static_cast<std::size_t>(y + 360) * 1280 + static_cast<std::size_t>(x + 640)) * 4;
            ++region;
            const bool unchanged = std::equal(&bare[p], &bare[p] + 4, &painted[p]);
            same += unchanged;
            effectSeen += unchanged && Lit(bare, p);
        }
    }
    EXPECT_GT(same, region * 8 / 10);
    EXPECT_GT(effectSeen, 2000);
}

// "Save All" with refused names among good ones: each good archetype reaches its file, each
// refused one is named under the button and in the log, and no other file changes.
TEST_F(ParticleEditorOnScreen, SaveAllWritesEveryGoodArchetypeAndNamesTheRefusedOnes)
{
    ASSERT_TRUE(ParticleSystem::LoadEmitter("RocketExplosion"));
    const std::filesystem::path folder = root / "SaveObjects" / "Particles";
    std::filesystem::copy_file(File(), folder / "Keep.json");
    const std::string kept = Lines(folder / "Keep.json").front();
    OpenLists();
    for (int i = 0; i < 3; ++i) Frame(Archetype("Add##0"));
    ASSERT_EQ(ParticleSystem::ActiveCount(), 3u);
    // Renamed in the emitter window, then copied to archetypes: "" (the field left empty) sorts
    // first, "Smoke/Big" between the good ones.
    const std::vector<std::string> names = {"", "Smoke/Big", "Spark"};
    for (int id = 0; id < 3; ++id) {
        const std::string title = "Emitter 'RocketExplosion (" + std::to_string(id) + ")'";
        Frame(Row("Edit##" + std::to_string(id)));
        Frame();
        if (!names[id].empty()) Type(ImGuiProbe::Id(title, {"Emitter Name"}), names[id]);
        Frame(ImGuiProbe::Id(title, {"Set Name"}));
        ASSERT_EQ(ParticleSystem::ActiveEmitters()[id]->Name, names[id]);
        Frame(Row("To Archetype##" + std::to_string(id)));
    }
    ParticleSystem::Archetypes().at("Spark")->emitterModule->spawnRate = 321;
    ParticleSystem::Archetypes().at("RocketExplosion")->emitterModule->spawnRate = 123;
    ASSERT_EQ(ParticleSystem::Archetypes().size(), 4u);

    LogCapture log;
    Frame(ImGuiProbe::Id(kMain, {"Save All"}));
    const std::string text = Frame();
    EXPECT_NE(text.find("Saved 2 of 4 archetypes."), std::string::npos) << text;
    EXPECT_NE(text.find("Not saved: \"\""), std::string::npos) << text;
    EXPECT_NE(text.find("Not saved: \"Smoke/Big\""), std::string::npos) << text;
    EXPECT_TRUE(log.Has("not saved: \"\", \"Smoke/Big\"")) << log.text;

    // The good ones read back as they were saved.
    ParticleSystem::Clear();
    ParticleSystem::ReleaseArchetypes();
    ASSERT_TRUE(ParticleSystem::LoadEmitter("Spark"));
    ASSERT_TRUE(ParticleSystem::LoadEmitter("RocketExplosion"));
    EXPECT_EQ(ParticleSystem::Archetypes().at("Spark")->emitterModule->spawnRate, 321u);
    EXPECT_EQ(ParticleSystem::Archetypes().at("RocketExplosion")->emitterModule->spawnRate, 123u);
    // Nothing else was written: no file for the empty name, no folder for the slash.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "SaveObjects"))
        files.push_back(entry.path().lexically_relative(root).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"SaveObjects/Particles", "SaveObjects/Particles/Keep.json",
                                               "SaveObjects/Particles/RocketExplosion.json", "SaveObjects/Particles/Spark.json"}));
    EXPECT_EQ(Lines(folder / "Keep.json").front(), kept);
}

} // namespace
