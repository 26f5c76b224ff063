// Every file the game writes (designer values, gravity, texture aliases, sprite data, particle
// archetypes) is replaced whole or not at all: when the disk is full, fills part way through, or the
// folder is read only, the old file keeps its bytes, nothing is left beside it, and the failure is
// reported.
#include "Game/DesignerValues.h"
#include "Game/PhysicsManager.h"
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteWrapper.h"
#include "System/LogCapture.h"
#include "System/ResourceManager.h"
#include "support/SaveFaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using TestSupport::Entries;
using TestSupport::FolderFault;
using TestSupport::ReadAll;

struct Saver {
    const char* name;
    const char* file; // under the resource root
    // The saver's own answer, or nothing for one that reports only through the log.
    std::function<std::optional<bool>()> save;
    const char* logged; // the line it logs on failure
};

std::vector<Saver> Savers()
{
    using System::Serialization::OK;
    return {
        {"designer values", "SaveObjects/DesignValue.txt", [] { return std::optional<bool>(Game::designerValues.Save() == OK); },
         "Failed to save"},
        {"gravity", "SaveObjects/PhysicsAttributes.json",
         [] {
             // The first value is only taken; the second saves it.
             auto& physics = Game::PhysicsManager::Instance();
             physics.SetGravity(900.0f);
             physics.SetGravity(1000.0f);
             return std::optional<bool>();
         },
         "Gravity not saved to"},
        {"texture aliases", "SaveObjects/TextureAliases.json",
         [] {
             System::ResourceManager::instance.aliasList = {{"beambody", "VFX/beambody.png"}};
             return std::optional<bool>(System::ResourceManager::SaveTextureAliases());
         },
         "Texture aliases not saved to"},
        {"sprite data", "SpriteData/effect",
         [] {
             System::Graphics::Sprite sprite(nullptr, nullptr);
             System::Graphics::SpriteWrapper wrapper;
             wrapper.textureName = "effect";
             wrapper.spriteData = &sprite;
             wrapper.animations.resize(2);
             return std::optional<bool>(wrapper.Save("SpriteData/effect") == OK);
         },
         "Failed to save"},
        {"particle archetype", "SaveObjects/Particles/effect.json",
         [] {
             const System::Graphics::Sprite sprite(nullptr, nullptr);
             const glm::vec2 origin(0.0f);
             auto* emitter = new System::Graphics::ParticleEmitterCPU(&sprite, &origin, 30.0f, 1.0f);
             emitter->Name = "effect";
             ParticleSystem::AddArchetype(emitter, "effect");
             return std::optional<bool>(ParticleSystem::SaveArchetype("effect"));
         },
         "Failed to save"},
    };
}

const std::string kOld = "the old file\n";

// A resource root of the test's own; the records the savers write start from their defaults.
class SavesUnderFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = System::FileSystem::instance;
        UseRoot(folder.path.string());
    }
    void TearDown() override
    {
        Game::designerValues = Game::DesignerValues();
        Game::PhysicsManager::Instance().ReloadGravity();
        System::ResourceManager::instance.aliasList.clear();
        System::Graphics::SpriteWrapper::DropCached();
        ParticleSystem::ReleaseArchetypes();
        System::FileSystem::instance = saved;
    }
    static void UseRoot(const std::string& root)
    {
        auto fs = std::make_shared<System::FileSystem>();
        fs->basePath = "./";
        fs->resourcePath = root + "/";
        System::FileSystem::instance = fs;
        Game::PhysicsManager::Instance().ReloadGravity();
    }
    static void WriteOld(const std::string& root, const Saver& saver)
    {
        const std::filesystem::path file = std::filesystem::path(root) / saver.file;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << kOld;
    }
    // "" when the save failed as it should, else what went wrong.
    static std::string ExpectRefused(const std::string& root, const Saver& saver)
    {
        const auto before = Entries(root);
        LogCapture log;
        const std::optional<bool> answer = saver.save();
        std::string report;
        if (answer.value_or(false)) report += "reported success; ";
        if (ReadAll(root + "/" + saver.file) != kOld) report += "the old file changed; ";
        if (Entries(root) != before) report += "files were left behind; ";
        if (!log.Has(saver.logged) || !log.Has(saver.file)) report += "no log line naming the file: " + log.text;
        return report.empty() ? report : std::string(saver.name) + ": " + report;
    }

    TestSupport::TempFolder folder;
    std::shared_ptr<System::FileSystem> saved;
};

TEST_F(SavesUnderFault, AFullDiskOrAReadOnlyFolderKeepsEveryOldFile)
{
    for (FolderFault fault : {FolderFault::Full, FolderFault::ReadOnly}) {
        for (const Saver& saver : Savers()) {
            TestSupport::TempFolder root;
            const std::string report = TestSupport::OnFaultyFolder(
                root.path.string(), fault, [&](const std::string& dir) { WriteOld(dir, saver); },
                [&](const std::string& dir) {
                    UseRoot(dir);
                    return ExpectRefused(dir, saver);
                });
            if (report == TestSupport::kNoNamespace) BLASTOVAR_NO_NAMESPACE();
            EXPECT_EQ(report, "") << TestSupport::FaultName(fault);
        }
    }
}

TEST_F(SavesUnderFault, ADiskThatFillsMidWriteKeepsEveryOldFileAndTheNextSaveGoesThrough)
{
    for (const Saver& saver : Savers()) {
        WriteOld(folder.path.string(), saver);
        {
            // Each file is longer than this, so every save is cut off part way.
            TestSupport::DiskFillsAfter limit(12);
            EXPECT_EQ(ExpectRefused(folder.path.string(), saver), "");
        }
        Game::PhysicsManager::Instance().ReloadGravity();
        LogCapture log;
        EXPECT_NE(saver.save(), std::optional<bool>(false)) << saver.name;
        EXPECT_NE(ReadAll(folder / saver.file), kOld) << saver.name;
        EXPECT_EQ(log.text, "") << saver.name;
    }
    EXPECT_EQ(Entries(folder.path.string()),
              (std::set<std::string>{"SaveObjects", "SaveObjects/DesignValue.txt", "SaveObjects/PhysicsAttributes.json",
                                     "SaveObjects/TextureAliases.json", "SaveObjects/Particles", "SaveObjects/Particles/effect.json",
                                     "SpriteData", "SpriteData/effect"}));
}

} // namespace
