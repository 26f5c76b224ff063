// A damaged resource pack: the game started with -r on a copy of the pack in which one file is cut
// short, overwritten with noise or gone, then played along the road (splash, menu, level select and
// on into the room) for a few hundred frames. Every case must name the file in a log line, keep
// running to the end of the road, and leave every file of the copy as it was: the game writes
// nothing on this road, and a loader must never "repair" a file by writing over it.
#include "Game/DesignerValues.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/LogCapture.h"
#include "System/Time.h"
#include "System/WindowManager.h"
#include "support/EngineFrameSupport.h"
#include "support/SaveFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Damage { Truncate, Noise, Remove };

struct DamageCase {
    const char* kind;
    const char* file; // under the resource root
    Damage damage;
};

const char* DamageName(Damage d) { return d == Damage::Truncate ? "Truncated" : d == Damage::Noise ? "Noise" : "Removed"; }

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.file << " " << DamageName(c.damage); }

// One file of each kind the game reads on its way to the room.
const char* const kFiles[][2] = {
    {"Texture", "Textures/Menu/MainMenuBackground.png"},
    {"Skeleton", "Spine/CH_CharcterSprite_Redesign_03.json"},
    {"Bank", "Banks/Music.bank"},
    {"Map", "Maps/RegistrationLevel.tmx"}, // the room's own arena
    {"Font", "fonts/Borg.ttf"},
    {"DesignValues", "SaveObjects/DesignValue.txt"},
    {"Particle", "SaveObjects/Particles/HitSparks.json"},
    {"TextureAliases", "SaveObjects/TextureAliases.json"},
};

// What the log must say: the damaged file's name, except for a bank that is gone: banks are found
// by listing their folder, so nothing asks for it by name, and it shows as its events going silent.
std::string Said(const DamageCase& c)
{
    if (c.damage == Damage::Remove && std::string(c.kind) == "Bank") return "is in no loaded bank";
    return fs::path(c.file).filename().string();
}

std::vector<DamageCase> Cases()
{
    std::vector<DamageCase> cases;
    for (const auto& file : kFiles)
        for (Damage damage : {Damage::Truncate, Damage::Noise, Damage::Remove}) cases.push_back({file[0], file[1], damage});
    return cases;
}

void Spoil(const std::string& path, Damage damage)
{
    std::string bytes = TestSupport::ReadAll(path);
    ASSERT_FALSE(bytes.empty()) << path;
    switch (damage) {
    case Damage::Truncate:
        bytes.resize(bytes.size() / 3);
        break;
    case Damage::Noise: {
        std::mt19937 random(static_cast<unsigned>(bytes.size()));
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        break;
    }
    case Damage::Remove:
        fs::remove(path);
        return;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = TestSupport::ReadAll(entry.path().string());
    return files;
}

class CorruptPackTest : public TestSupport::EngineStateFixture, public ::testing::WithParamInterface<DamageCase> {
protected:
    void TearDown() override
    {
        EngineStateFixture::TearDown();
        Game::designerValues = Game::DesignerValues();
    }
    TestSupport::TempFolder folder;
};

TEST_P(CorruptPackTest, LogsTheFileAndPlaysOnWithoutWritingIt)
{
    const DamageCase& c = GetParam();
    const std::string root = folder / "Resource/";
    fs::copy(std::string(BLASTOVAR_SOURCE_DIR) + "/Resource", root, fs::copy_options::recursive);
    Spoil(root + c.file, c.damage);
    const auto before = Contents(root);

    std::string program = "blastovar", option = "-r";
    std::string rootArg = root;
    char* argv[] = {program.data(), option.data(), rootArg.data()};
    ParseCommandLine(3, argv);
    ASSERT_EQ(System::FileSystem::instance->resourcePath, root);

    LogCapture log;
    INIT_ENGINE(GAME_STATE_SPLASH_SCREEN);
    Time::SetFPSCap(0.0f);
    // Steps of 1/30 s, as the end-to-end road takes them: the logos, the doors and the waits below
    // are game time, reached in half the frames, and what is read on the way is the same.
    Time::SetIncrementFPS(30.0f);
    TestSupport::StepsAFrame();
    auto run = [](int id, int limit) { return TestSupport::UpdateUntil([id] { return TestSupport::IsCurrentState(id); }, limit) > 0; };
    // A few seconds of logos, then a key to the menu, Play, and a map of the level select to the room.
    // A small window: what is read and played is the same, the software renderer's fill is not.
    TestSupport::SmallWindow(320, 180);
    for (int n = 0; n < 30; ++n) Engine::Update();
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_F7);
    ASSERT_TRUE(run(GAME_STATE_MAIN_MENU, 60)) << log.text;
    TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_F7);
    for (int n = 0; n < 15; ++n) Engine::Update();
    TestSupport::TapKey(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(run(GAME_STATE_LEVEL_SELECT, 200)) << log.text;
    for (int n = 0; n < 15; ++n) Engine::Update();
    for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN}) TestSupport::TapKey(key);
    ASSERT_TRUE(run(GAME_STATE_REGISTER_TUTORIAL, 200)) << log.text;
    for (int n = 0; n < 30; ++n) Engine::Update();
    Engine::Shutdown();

    const std::string said = Said(c);
    EXPECT_TRUE(log.Has(said)) << "no log line says " << said << ":\n" << log.text;
    const auto after = Contents(root);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [file, bytes] : before) {
        const auto found = after.find(file);
        EXPECT_TRUE(found != after.end() && found->second == bytes) << file << " was written";
    }
}

INSTANTIATE_TEST_SUITE_P(EachKindOfFile, CorruptPackTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.kind) + DamageName(info.param.damage);
                         });

} // namespace
