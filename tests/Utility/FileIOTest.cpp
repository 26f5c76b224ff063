// Saving through a temporary file renamed over the old one, under faults the kernel makes: a disk
// that fills part way through the write, a full disk and a read-only folder. Reading a whole file no
// further than its limit, whatever it reports, by the reader itself and by every loader of the game.
#include "Utility/FileIO.h"

#include "Middleware/Audio/FMODStudio.h"
#include "Middleware/Audio/Mixer.h"
#include "Middleware/Spine/Atlas.h"
#include "Middleware/Spine/SkeletonData.h"
#include "Middleware/Tiled/Map.h"
#include "System/FileSystem.h"
#include "System/Graphics/Font.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/SpriteWrapper.h"
#include "System/Graphics/Texture.h"
#include "System/ResourceManager.h"
#include "System/Serialization.h"
#include "support/CostlyMaps.h"
#include "support/HeapPeak.h"
#include "support/SaveFaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

namespace {

using TestSupport::Entries;
using TestSupport::FolderFault;
using TestSupport::ReadAll;

// Bigger than a tmpfs page and than the file-size limit below, so every fault strikes mid-write.
const std::string kNew(20000, 'n');

// "" when a failed write kept the old file (or made none), left nothing beside it and said why.
std::string ExpectRefused(const std::string& folder, const std::string& name, const std::string* old, const char* reason)
{
    const auto before = Entries(folder);
    std::string error;
    std::string report;
    if (Utility::WriteFileAtomically(folder + "/" + name, kNew, error)) report += "the write reported success; ";
    if (error.find(reason) == std::string::npos) report += "the error \"" + error + "\" does not say \"" + reason + "\"; ";
    if (old && ReadAll(folder + "/" + name) != *old) report += "the old file changed; ";
    if (Entries(folder) != before) report += "files were left behind; ";
    return report;
}

TEST(FileIOTest, ADiskThatFillsMidWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    TestSupport::TempFolder folder;
    const std::string old = "old contents";
    folder.Write("kept.json", old);
    {
        TestSupport::DiskFillsAfter limit(4096);
        EXPECT_EQ(ExpectRefused(folder.path.string(), "kept.json", &old, "File too large"), "");
        EXPECT_EQ(ExpectRefused(folder.path.string(), "new.json", nullptr, "File too large"), "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path / "new.json"));

    // Once there is room again the same write goes through.
    std::string error;
    ASSERT_TRUE(Utility::WriteFileAtomically(folder / "kept.json", kNew, error)) << error;
    EXPECT_EQ(ReadAll(folder / "kept.json"), kNew);
    EXPECT_EQ(Entries(folder.path.string()), (std::set<std::string>{"kept.json"}));
}

TEST(FileIOTest, AFullDiskOrAReadOnlyFolderKeepsTheOldFileAndLeavesNothingBehind)
{
    const struct {
        FolderFault fault;
        const char* reason;
    } cases[] = {{FolderFault::Full, "No space left on device"}, {FolderFault::ReadOnly, "Read-only file system"}};
    const std::string old = "old contents";
    for (const auto& c : cases) {
        TestSupport::TempFolder folder;
        const std::string report = TestSupport::OnFaultyFolder(
            folder.path.string(), c.fault, [&](const std::string& dir) { std::ofstream(dir + "/kept.json") << old; },
            [&](const std::string& dir) {
                return ExpectRefused(dir, "kept.json", &old, c.reason) + ExpectRefused(dir, "new.json", nullptr, c.reason);
            });
        if (report == TestSupport::kNoNamespace) BLASTOVAR_NO_NAMESPACE();
        EXPECT_EQ(report, "") << TestSupport::FaultName(c.fault);
    }
}

using TestSupport::CostlyMaps::kEndless;

// A file of the limit is read whole; one byte more is refused, read no further than the limit. So are
// a file that never ends, a pipe (at once, not waiting for a writer), a device and a folder.
TEST(FileIOTest, AWholeFileIsReadNoFurtherThanItsLimit)
{
    TestSupport::TempFolder folder;
    const std::string fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string full(100000, 'x');
    const struct {
        const char* what;
        std::string path;
        std::size_t limit;
        const char* error; // nullptr: read
    } cases[] = {
        {"as large as the limit", folder.Write("full", full), full.size(), nullptr},
        {"one byte over", folder.Write("over", full + "x"), full.size(), "larger than 100000 bytes"},
        {"empty", folder.Write("empty", ""), 0, nullptr},
        {"a byte where none may be", folder.Write("byte", "x"), 0, "larger than 0 bytes"},
        {"never ending", kEndless, std::size_t{1} << 20, "larger than 1048576 bytes"},
        {"a pipe", fifo, 1000, "not a regular file"},
        {"a device", "/dev/zero", 1000, "not a regular file"},
        {"a folder", folder / "", 1000, "not a regular file"},
        {"missing", folder / "none", 1000, "cannot open: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string contents = "left over", error;
        const TestSupport::HeapPeak peak;
        const bool read = Utility::ReadWholeFile(c.path, contents, error, c.limit);
        EXPECT_LE(peak.Growth(), 2 * c.limit + (64u << 10)) << c.what;
        if (!c.error) {
            EXPECT_TRUE(read) << c.what << ": " << error;
            EXPECT_EQ(contents, c.what == std::string("empty") ? "" : full) << c.what;
            continue;
        }
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// Every loader of the game reads its files whole, each with its own limit: pointed at a file that
// never ends, each refuses it, holding no more than twice its limit on the way.
TEST(FileIOTest, EveryLoaderStopsAtItsLimit)
{
    // A data root whose sprite data and particle archetype are the file that never ends.
    TestSupport::TempFolder root;
    std::filesystem::create_directories(root / "SpriteData");
    std::filesystem::create_directories(root / "SaveObjects/Particles");
    std::filesystem::create_symlink(kEndless, root / "SpriteData/endless");
    std::filesystem::create_symlink(kEndless, root / "SaveObjects/Particles/endless.json");
    const auto saved = System::FileSystem::instance;
    auto files = std::make_shared<System::FileSystem>();
    files->basePath = "./";
    files->resourcePath = root / "";
    System::FileSystem::instance = files;

    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    ASSERT_EQ(studio->initialize(8, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_MIX_ON_DEMAND, nullptr), FMOD_OK);

    const struct {
        const char* what;
        std::size_t limit;
        std::function<bool()> refused;
    } cases[] = {
        {"map", Tiled::kMaxMapFileBytes, [] { Tiled::Map map; std::string why; return !Tiled::Load(kEndless, map, why); }},
        {"saved file", Serialization::kMaxSaveBytes,
         [] {
             System::ResourceManager::TextureBinding binding;
             return Serialization::LoadFromFile(kEndless, binding) == Serialization::Result::BAD_JSON;
         }},
        {"sprite data", System::Graphics::SpriteWrapper::kMaxFileBytes,
         [] { return System::Graphics::SpriteWrapper().Load("endless") == Serialization::Result::BAD_JSON; }},
        {"particle archetype", Serialization::kMaxSaveBytes, [] { return !ParticleSystem::LoadEmitter("endless"); }},
        {"clip", FMOD::detail::kMaxClipBytes,
         [] {
             std::string error;
             return FMOD::detail::LoadClip(kEndless, &error) == nullptr;
         }},
        {"bank", FMOD::detail::kMaxBankBytes,
         [&] { return studio->loadBankFile(kEndless, FMOD_STUDIO_LOAD_BANK_NORMAL, nullptr) != FMOD_OK; }},
        {"atlas", Spine::Atlas::kMaxFileBytes, [] { return Spine::Atlas::CreateFromFile(kEndless, {}) == nullptr; }},
        {"skeleton", Spine::SkeletonJson::kMaxFileBytes, [] { return Spine::SkeletonJson(nullptr).readSkeletonDataFile(kEndless) == nullptr; }},
        {"font", System::Graphics::Font::kMaxFileBytes, [] { return System::Graphics::Font(36, kEndless).Empty(); }},
        {"shader", System::Graphics::kMaxShaderFileBytes, [] { return System::Graphics::Shader::Create(kEndless, kEndless).data->program == 0; }},
        {"texture", System::Graphics::Texture::kMaxFileBytes, [] { return System::Graphics::Texture(kEndless, 1).width == 0; }},
    };
    for (const auto& c : cases) {
        const TestSupport::HeapPeak peak;
        EXPECT_TRUE(c.refused()) << c.what;
        EXPECT_GT(peak.Growth(), c.limit / 2) << c.what << ": the file was not read up to its limit";
        EXPECT_LE(peak.Growth(), 2 * c.limit + (1u << 20)) << c.what;
    }
    studio->release();
    System::FileSystem::instance = saved;
}

} // namespace
