// The data root: one answer to where the game's files are, asked by every reader, and the engine
// finding its shaders there whatever folder it was started from.
#include "Game/DesignerValues.h"
#include "Game/PhysicsManager.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteDataPath.h"
#include "System/LogCapture.h"
#include "System/ResourceManager.h"
#include "support/EngineFrameSupport.h"
#include "support/PackCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each reader's file, relative to the data root.
struct Reader {
    const char* name;
    std::function<std::string()> path;
    const char* underRoot;
};

const Reader kReaders[] = {
    {"designer values", [] { return Game::DesignerValues::FilePath(); }, "SaveObjects/DesignValue.txt"},
    {"physics attributes", [] { return Game::PhysicsManager::AttributesPath(); }, "SaveObjects/PhysicsAttributes.json"},
    {"sprite data", [] { return System::Graphics::SpriteDataFolder(); }, "SpriteData/"},
    {"particle archetype", [] { return ParticleSystem::ArchetypePath("HitSparks"); }, "SaveObjects/Particles/HitSparks.json"},
    {"shaders", [] { return System::ResourceManager::ShaderFolder(); }, "Shaders/"},
};

class DataRoot : public ::testing::Test {
protected:
    void TearDown() override { System::FileSystem::instance = saved; }
    const std::shared_ptr<System::FileSystem> saved = System::FileSystem::instance;
};

// Whether the command line named a root or not: every reader names its file under the same one,
// and without one that is the default, beside the program.
TEST_F(DataRoot, EveryReaderNamesItsFileUnderTheOneRoot)
{
    EXPECT_EQ(System::DefaultResourceRoot(), GetBasePath() + "Resource/");
    for (const char* given : {"/data/elsewhere/", ""}) {
        SCOPED_TRACE(*given ? given : "no root given");
        if (*given) {
            auto files = std::make_shared<System::FileSystem>();
            files->resourcePath = given;
            System::FileSystem::instance = files;
        } else {
            System::FileSystem::instance.reset();
        }
        const std::string root = *given ? given : System::DefaultResourceRoot();
        EXPECT_EQ(System::ResourceRoot(), root);
        for (const Reader& reader : kReaders) EXPECT_EQ(reader.path(), root + reader.underRoot) << reader.name;
    }
    char program[] = "blastovar";
    char* argv[] = {program};
    ParseCommandLine(1, argv);
    EXPECT_EQ(System::ResourceRoot(), System::DefaultResourceRoot()) << "the command line's default is the same";
}

// A file system made without a data root (by hand, not by the command line) reads from its program
// folder's Resource/, and says so once, rather than naming every file after the working folder.
TEST_F(DataRoot, AFileSystemWithoutARootReadsBesideItsProgramAndSaysSo)
{
    LogCapture log;
    auto files = std::make_shared<System::FileSystem>();
    files->basePath = "/opt/blastovar/";
    System::FileSystem::instance = files;
    EXPECT_EQ(System::ResourceRoot(), "/opt/blastovar/Resource/");
    EXPECT_EQ(Game::DesignerValues::FilePath(), "/opt/blastovar/Resource/SaveObjects/DesignValue.txt");
    files->basePath.clear();
    EXPECT_EQ(System::ResourceRoot(), System::DefaultResourceRoot());
    EXPECT_TRUE(log.Has("WARNING: The file system was given no data root: the game's data is read from /opt/blastovar/Resource/."))
        << log.text;
    const std::string said = log.text;
    System::ResourceRoot();
    EXPECT_EQ(log.text, said) << "said once";
}

// The engine started from one folder with its data root elsewhere: the shaders come from the data
// root, as every other file does. Without them the renderer falls back to one draw per sprite.
class EngineFromAnotherFolder : public TestSupport::EngineStateFixture {
protected:
    void TearDown() override
    {
        TestSupport::EngineStateFixture::TearDown();
        fs::current_path(startedIn);
    }

    // Eight sprites of one texture on one layer: one draw when the batched program is in use.
    static Renderer::FrameStats DrawEightSprites()
    {
        Renderer::ClearLists();
        for (int i = 0; i < 8; ++i) {
            System::Graphics::Sprite sprite(System::ResourceManager::GetTexture("white"), System::ResourceManager::GetMesh("regtangle"));
            sprite.offsetPos = glm::vec2(-400.0f + 100.0f * static_cast<float>(i), 0.0f);
            sprite.size = glm::vec2(50.0f);
            sprite.layer = 2;
            Renderer::SubmitSprite(sprite);
        }
        Renderer::Draw();
        return Renderer::LastFrameStats();
    }

    const fs::path startedIn = fs::current_path();
};

TEST_F(EngineFromAnotherFolder, ReadsItsShadersFromTheDataRoot)
{
    struct Case {
        const char* name;
        bool fromEmptyFolder; // else from the build folder, whose ./Resource is the pack
        bool batchShaderGone; // from the data root's copy of the pack
    };
    const Case cases[] = {
        {"started from a folder that holds no data", true, false},
        {"a shader missing from the data root, though the starting folder has it", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PackCopy pack; // -r on a copy of the pack
        const std::string batchFragment = pack.root + "Shaders/spritebatch.frag";
        if (c.batchShaderGone) fs::remove(batchFragment);
        TestSupport::TempFolder elsewhere;
        fs::current_path(c.fromEmptyFolder ? elsewhere.path : startedIn);

        LogCapture log;
        INIT_ENGINE(GAME_STATE_EMPTY);
        const Renderer::FrameStats stats = DrawEightSprites();
        EXPECT_EQ(stats.sprites, 8);
        EXPECT_EQ(stats.drawCalls, c.batchShaderGone ? 8 : 1);
        EXPECT_EQ(log.Has("No working \"spritebatch\" program"), c.batchShaderGone) << log.text;
        EXPECT_EQ(log.Has("Could not open shader file " + batchFragment + "!"), c.batchShaderGone) << log.text;
        EXPECT_FALSE(log.Has("No shader folder")) << log.text;
        Engine::Shutdown();
        fs::current_path(startedIn);
    }
}

} // namespace
