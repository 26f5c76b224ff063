// Sprite data files: the saved format, the cache of parsed files and broken input.
#include "System/FileSystem.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteDataPath.h"
#include "System/Graphics/SpriteWrapper.h"
#include "System/LogCapture.h"
#include "Utility/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace System::Graphics;
using Serialization::Result;

namespace {

// Reads a whole file within the size limit sprite data has. A failed read marks the test as failed
// but does not stop it.
std::string ReadText(const std::string& path)
{
    std::string text, error;
    EXPECT_TRUE(Utility::ReadWholeFile(path, text, error, System::Graphics::SpriteWrapper::kMaxFileBytes)) << error;
    return text;
}

// A resource root of its own in a temporary folder, with an empty cache.
class SpriteDataFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() / ("blastovar-spritedata-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "SpriteData");
        saved = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->resourcePath = root.string() + "/";
        System::FileSystem::instance = fs;
        // Tests in one process reuse the same root path, so a parsed file left in the static cache
        // could answer for a new file of the same name.
        SpriteWrapper::DropCached();
    }
    void TearDown() override
    {
        SpriteWrapper::DropCached();
        // The global file system is put back before the folder it pointed to is removed.
        System::FileSystem::instance = saved;
        std::filesystem::remove_all(root);
    }
    // Writes straight to disk, past SpriteWrapper::Save, so the cache is not told about the
    // change.
    void Write(const std::string& name, const std::string& text) { std::ofstream(root / "SpriteData" / name, std::ios::binary) << text; }

    std::filesystem::path root;
    std::shared_ptr<System::FileSystem> saved;
    // Receives what Load reads, through the plain spriteData pointer. As a fixture member it
    // outlives the wrappers in the test bodies.
    Sprite target{nullptr, nullptr};
};

TEST_F(SpriteDataFiles, AShippedFileLoadsThroughBackslashesAndSavesBackByteForByte)
{
    const std::string shipped = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/SpriteData/beamstart";
    std::filesystem::copy_file(shipped, root / "SpriteData" / "beamstart");
    SpriteWrapper wrapper;
    wrapper.spriteData = &target;
    // The name uses a backslash, which must find the same file on platforms where that is not a
    // separator.
    ASSERT_EQ(wrapper.Load("SpriteData\\beamstart"), Result::OK);
    EXPECT_EQ(wrapper.textureName, "beamstart");
    EXPECT_EQ(target.spriteSheet.frameNumber, 4u);
    EXPECT_EQ(target.spriteSheet.active, 1);
    EXPECT_EQ(target.size, glm::vec2(128, 128));
    ASSERT_EQ(wrapper.animations.size(), 2u);
    EXPECT_EQ(wrapper.animations[0].name, "beam");
    EXPECT_EQ(wrapper.animations[0].animationData.speed, 12.0f);
    EXPECT_EQ(wrapper.animations[1].name, "idle");

    ASSERT_EQ(wrapper.Save("SpriteData/copy"), Result::OK);
    EXPECT_EQ(ReadText((root / "SpriteData" / "copy").string()), ReadText(shipped)); // same keys, same order
}

TEST_F(SpriteDataFiles, RoundTripKeepsSequencesAndCreateSpriteCarriesTheClips)
{
    SpriteWrapper out;
    Sprite source(nullptr, nullptr);
    source.spriteSheet.active = 1;
    source.spriteSheet.column = 4;
    source.spriteSheet.row = 2;
    // The sheet is filled by hand and has to agree with itself: 4 x 2 cells make 8 frames, each
    // 1/4 wide and 1/2 high in UV space. SetSpriteSheet would also have shrunk the size.
    source.spriteSheet.frameNumber = 8;
    source.spriteSheet.uvSize = {0.25f, 0.5f};
    source.offsetPos = {3, 4};
    source.Color = {1, 0, 0, 0.5f};
    source.Angle = 0.5f;
    out.textureName = "explosion";
    out.spriteData = &source;
    AnimationWrapper clip;
    clip.name = "boom";
    clip.animationData.speed = 20;
    clip.animationData.sequence = {3, 1, 2};
    // The flag is stored beside the sequence and is not derived here, so both are set and both are
    // checked after loading.
    clip.animationData.haveSequence = true;
    clip.animationData.loop = 2;
    out.animations.push_back(clip);
    ASSERT_EQ(out.Save("SpriteData/boom"), Result::OK);

    SpriteWrapper in;
    in.spriteData = &target;
    ASSERT_EQ(in.Load("SpriteData/boom"), Result::OK);
    EXPECT_EQ(target.offsetPos, glm::vec2(3, 4));
    EXPECT_EQ(target.Color, glm::vec4(1, 0, 0, 0.5f));
    // The sheet writes UVs through its owner, so after a load it must point at the sprite that was
    // filled, not at the one that was saved.
    EXPECT_EQ(target.spriteSheet.owner, &target);
    ASSERT_EQ(in.animations.size(), 1u);
    EXPECT_EQ(in.animations[0].animationData.sequence, (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_TRUE(in.animations[0].animationData.haveSequence);
    EXPECT_EQ(in.animations[0].animationData.loop, 2);

    std::unique_ptr<Sprite> live = in.CreateSprite();
    EXPECT_EQ(live->Angle, 0.0f); // the asset's angle stays in the file
    EXPECT_EQ(live->offsetPos, glm::vec2(3, 4));
    EXPECT_EQ(live->spriteSheet.owner, live.get());
    ASSERT_NE(live->GetAnimator(), nullptr);
    EXPECT_FALSE(live->GetAnimator()->isPlaying);
    live->GetAnimator()->Play("boom");
    // The sequence is 3, 1, 2, so playing starts on sheet frame 3 and not on frame 0.
    EXPECT_EQ(live->spriteSheet.frame, 3u);
}

TEST_F(SpriteDataFiles, ParsedFilesAreCachedUntilTheEditorSavesThem)
{
    SpriteWrapper first;
    first.spriteData = &target;
    first.textureName = "one";
    ASSERT_EQ(first.Save("SpriteData/cached"), Result::OK);

    SpriteWrapper reader;
    reader.spriteData = &target;
    ASSERT_EQ(reader.Load("SpriteData/cached"), Result::OK);
    EXPECT_EQ(SpriteWrapper::CachedCount(), 1u);
    // Changes the file without Save. The next load must still give "one", which shows that it came
    // from the cache.
    Write("cached", R"({"textureName": "changed behind our back"})");
    ASSERT_EQ(reader.Load("SpriteData\\cached"), Result::OK); // same file, either separator
    EXPECT_EQ(reader.textureName, "one");
    // A count of 2 would mean that the two spellings of the path were cached as separate files.
    EXPECT_EQ(SpriteWrapper::CachedCount(), 1u);

    SpriteWrapper editor;
    editor.spriteData = &target;
    editor.textureName = "two";
    ASSERT_EQ(editor.Save("SpriteData/cached"), Result::OK);
    ASSERT_EQ(reader.Load("SpriteData/cached"), Result::OK);
    // Save has to drop or replace the cached entry; otherwise the reader would go on seeing "one".
    EXPECT_EQ(reader.textureName, "two");
}

TEST_F(SpriteDataFiles, BrokenOrMissingFilesLeaveTheWrapperAsItWas)
{
    // The texture name is complete before the text breaks off, so a Load that filled the wrapper
    // while parsing would leave "half" behind.
    Write("broken", R"({"textureName": "half", "spriteData": {)");
    for (const char* name : {"SpriteData/broken", "SpriteData/missing"}) {
        SpriteWrapper wrapper;
        wrapper.spriteData = &target;
        // A marker value, set anew for each name, that shows whether a failed load touched the
        // sprite.
        target.size = {7, 7};
        EXPECT_EQ(wrapper.Load(name), Result::BAD_JSON) << name;
        // This is the name a new wrapper starts with.
        EXPECT_EQ(wrapper.textureName, "notexture") << name;
        EXPECT_EQ(target.size, glm::vec2(7, 7)) << name;
        EXPECT_TRUE(wrapper.animations.empty()) << name;
        EXPECT_NE(wrapper.CreateSprite(), nullptr) << name;
    }
    // Failures are not remembered, so a file that is repaired or added later can still be loaded.
    EXPECT_EQ(SpriteWrapper::CachedCount(), 0u);
}

// Names come from code and from what a user types in the art viewer: each one lands inside
// SpriteData, or is refused with a log line.
TEST_F(SpriteDataFiles, EveryNameStaysInsideSpriteData)
{
    const std::string folder = root.string() + "/SpriteData/";
    struct Case {
        std::string name;
        const char* inside; // null: refused
    };
    // Backslashes count as slashes, and a leading SpriteData/ is optional. Two dots are refused as
    // a whole path part, not as the start of a name, so "..hidden" passes. A name must also end in
    // a file, and control characters are refused. The string with a NUL is built with its length,
    // or it would be cut to "a".
    const Case cases[] = {
        {"homingrocket", "homingrocket"},
        {"SpriteData\\beamstart", "beamstart"},
        {"SpriteData/effects/boom", "effects/boom"},
        {"effects\\boom", "effects/boom"},
        {"..hidden", "..hidden"},
        {"../x", nullptr},
        {"SpriteData/../../etc/passwd", nullptr},
        {"effects/../../x", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"C:\\boom", nullptr},
        {"", nullptr},
        {"SpriteData/", nullptr},
        {"effects/", nullptr},
        {std::string("a\0b", 3), nullptr},
        {"line\nbreak", nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const auto path = System::Graphics::SpriteDataPath(c.name);
        if (c.inside) {
            ASSERT_TRUE(path) << c.name;
            EXPECT_EQ(*path, folder + c.inside);
            EXPECT_EQ(log.text, "") << c.name;
        } else {
            // value_or lets the message print the path that was wrongly given.
            EXPECT_FALSE(path) << c.name << " gave " << path.value_or("");
            EXPECT_TRUE(log.Has("Refused the sprite data name")) << c.name;
        }
    }
    EXPECT_EQ(System::Graphics::SpriteDataFolder(), folder);
}

TEST_F(SpriteDataFiles, ANameOutsideSpriteDataIsNeitherReadNorWritten)
{
    // The file exists and is valid JSON, so a failed load can be put down to its name and not to
    // its content.
    std::ofstream(root / "outside", std::ios::binary) << R"({"textureName": "outside"})";
    SpriteWrapper wrapper;
    wrapper.spriteData = &target;
    wrapper.textureName = "mine";
    EXPECT_EQ(wrapper.Load("../outside"), Result::BAD_JSON);
    EXPECT_EQ(wrapper.Load((root / "outside").string()), Result::BAD_JSON);
    EXPECT_EQ(wrapper.textureName, "mine");
    // Load reports a refused name like unreadable data, while Save has a different result for it.
    EXPECT_EQ(wrapper.Save("../escaped"), Result::UNSPECIFIED_ERROR);
    EXPECT_EQ(wrapper.Save((root / "escaped").string()), Result::UNSPECIFIED_ERROR);
    // Seen from SpriteData, "../escaped" is the same file as the absolute path, so one check
    // covers both attempts.
    EXPECT_FALSE(std::filesystem::exists(root / "escaped"));
    EXPECT_EQ(SpriteWrapper::CachedCount(), 0u);
}

} // namespace
