/*
 * Loads an atlas and a skeleton into a SpineFile and follows them through SpineInstance to mesh
 * data and, in the last test, to pixels. The first two tests read the log buffer to see what was
 * reported, and PageRecorder hooks to see that loaded atlas pages are disposed again. The last
 * test uploads real textures in its own page hook and draws through Renderer, so it needs GL and
 * sets up and shuts down the global managers itself. Instances share ownership of their file, so
 * pages can be counted as disposed after both are gone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "Middleware/Spine/SpineTestSupport.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/SpineFile.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "Utility/FileIO.h"
#include "support/GLTestContext.h"

using namespace System::Graphics;
using SpineTest::DataPath;
using SpineTest::PageRecorder;

namespace {

// Gives each test a freshly reset Log with a silent console, and deletes the files the test wrote.
class SpineFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::ResetForTests();
        Log::SetConsoleSink([](std::string_view) {});
        Log::Start();
    }
    void TearDown() override
    {
        for (const auto& path : written)
            std::remove(path.c_str());
        Log::Stop();
        Log::SetConsoleSink(nullptr);
        Log::ResetForTests();
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = ::testing::TempDir() + "spinefile_" + name;
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        written.push_back(path);
        return path;
    }
    static std::string LogText() { return Log::GetBufferText("Unified"); }
    std::vector<std::string> written;
};

TEST_F(SpineFileTest, LoadsAndListsTheAnimations)
{
    // Declared outside the block so that it outlives the file and can still be asked about
    // disposal.
    PageRecorder pages;
    {
        SpineFile file(DataPath("fighter.atlas"), DataPath("fighter.json"), 0.0625f, pages.Hooks());
        ASSERT_TRUE(file.IsLoaded());
        EXPECT_FLOAT_EQ(file.stateData->defaultMix, 0.5f);
        // The scale is applied while loading: a y of 10 becomes 0.625.
        EXPECT_FLOAT_EQ(file.skeletonData->findBone("hip")->y, 10 * 0.0625f);
        const std::string log = LogText();
        const auto header = log.find(DataPath("fighter.json") + ": has these animations -----------");
        ASSERT_NE(header, std::string::npos) << log;
        const auto idle = log.find("animation: 0 idle", header);
        // Each search starts at the previous hit, which proves the order. A miss gives npos, and
        // searching from there misses too, so the one check at the end covers the whole chain.
        const auto run = log.find("animation: 1 Run", idle);
        const auto shoot = log.find("animation: 2 arm shoot", run);
        EXPECT_NE(log.find("animation: 3 flail", shoot), std::string::npos) << log;

        SpineInstance instance(std::make_shared<SpineFile>(DataPath("fighter.atlas"), DataPath("fighter.json"), 1.f));
        ASSERT_TRUE(instance.skeleton);
        EXPECT_FLOAT_EQ(instance.skeleton->y, -100.f);
        EXPECT_EQ(instance.animationNames, (std::vector<std::string>{"idle", "Run", "arm shoot", "flail"}));
        EXPECT_EQ(instance.color, glm::vec3(1));
        instance.skeleton->updateWorldTransform();
        // 6 vertices each for body, head and arm, and 3 for the leg. World transforms have to be
        // updated first, as the vertices follow the bones.
        EXPECT_EQ(instance.BuildMeshData().positions.size(), 21u); // body, head, arm mesh, weighted leg
    }
    EXPECT_EQ(pages.disposed, 1);
}

TEST_F(SpineFileTest, FailuresAreLoggedAndLeaveAnEmptyFile)
{
    std::string whole, error;
    ASSERT_TRUE(Utility::ReadWholeFile(DataPath("fighter.json"), whole, error, Spine::SkeletonJson::kMaxFileBytes)) << error;
    const std::string truncated = Write("truncated.json", whole.substr(0, whole.size() / 2));
    const std::string noPages = Write("none.atlas", "\n");
    const std::string missing = DataPath("nothing.atlas");
    struct Case {
        std::string atlas, skeleton, line;
        // The atlas is read before the skeleton, so a bad skeleton still leaves one loaded page
        // that must be disposed.
        int pagesLoaded;
    } cases[] = {
        {missing, DataPath("fighter.json"), "Failed to load atlas data: " + missing, 0},
        {noPages, DataPath("fighter.json"), "Failed to load atlas data: " + noPages, 0},
        {DataPath("fighter.atlas"), truncated, "Failed to load skeleton data: " + truncated, 1},
        {DataPath("fighter.atlas"), DataPath("nothing.json"), "Failed to load skeleton data: " + DataPath("nothing.json"), 1},
    };
    for (const Case& c : cases) {
        PageRecorder pages;
        {
            auto file = std::make_shared<SpineFile>(c.atlas, c.skeleton, 0.0625f, pages.Hooks());
            EXPECT_FALSE(file->IsLoaded());
            // The log is not cleared between cases; each expected line names a different file, so
            // an earlier case cannot satisfy a later one.
            EXPECT_NE(LogText().find(c.line), std::string::npos) << c.line;
            EXPECT_EQ(pages.loaded.size(), static_cast<std::size_t>(c.pagesLoaded));
            // What asks for the broken file still works: it just has nothing to draw.
            SpineInstance instance(file);
            EXPECT_FALSE(instance.skeleton);
            instance.ClearTracks();
            EXPECT_TRUE(instance.BuildMeshData().positions.empty());
        }
        EXPECT_EQ(pages.disposed, c.pagesLoaded) << c.line;
    }
    SpineInstance orphan(nullptr);
    EXPECT_TRUE(orphan.BuildMeshData().positions.empty());
}

// A skeleton whose atlas has two pages: each run of slots draws with its own page's texture, one
// call per page change, and both pages show.
TEST_F(GLTest, ATwoPageAtlasDrawsBothPages)
{
    System::ResourceManager::Init();
    Renderer::Init();
    Renderer::camera->zoom = 0.125f; // 160 x 90 units: the fighter fills the picture
    Renderer::UpdateProjection();
    // Owns the textures, while the atlas pages hold plain pointers to them. The unique_ptr keeps
    // each address valid when the vector grows.
    std::vector<std::unique_ptr<Texture>> pages;
    Spine::AtlasHooks hooks;
    hooks.loadPage = [&pages](Spine::AtlasPage& page, const std::string&) {
        const bool first = page.name == "one.png";
        std::vector<std::uint8_t> rgba(64 * 64 * 4, 255);
        // For the first page bytes 1 and 2 of each pixel become 0 and red stays; for the other,
        // bytes 0 and 2, and green stays.
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + (first ? 1 : 0)] = rgba[i + 2] = 0; // red, green
        pages.push_back(std::make_unique<Texture>());
        Texture::Upload(pages.back()->id.get(), rgba.data(), 64, 64, Texture::WRAP_REPEAT, Texture::FILTER_NEAREST);
        // Upload receives just the GL id, so the size has to be set on the Texture here.
        pages.back()->width = pages.back()->height = 64;
        page.rendererObject = pages.back().get();
    };
    TestSupport::TempFolder folder;
    auto file = std::make_shared<SpineFile>(folder.Write("two.atlas", SpineTest::kTwoPageFighterAtlas), DataPath("fighter.json"), 1.0f, hooks);
    ASSERT_TRUE(file->IsLoaded());
    {
        SpineInstance instance(file);
        instance.skeleton->x = 0;
        instance.skeleton->y = -10;
        instance.skeleton->updateWorldTransform();
        TestSupport::SceneTarget target(640, 360);
        target.Clear();
        instance.Submit();
        Renderer::Draw();
        // Slots are drawn in reverse: leg and arm from page one, the head from page two, then the
        // body from page one again.
        EXPECT_EQ(Renderer::LastFrameStats().drawCalls, 3);
        const auto pixels = target.Read();
        int red = 0, green = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            red += pixels[i] == 255 && pixels[i + 1] == 0;
            green += pixels[i] == 0 && pixels[i + 1] == 255;
        }
        EXPECT_GT(red, 1000);   // body, arm and leg
        // 640 pixels over 160 units is 4 pixels per unit, so a head of 16 x 16 units covers up to
        // 4096 pixels and 1000 leaves room for overlap.
        EXPECT_GT(green, 1000); // the head
    }
    file.reset();
    // The camera is shared state; its zoom goes back to 1, and the projection has to be updated to
    // follow it.
    Renderer::camera->zoom = 1.0f;
    Renderer::UpdateProjection();
    Renderer::Shutdown();
    System::ResourceManager::Shutdown();
}

} // namespace
