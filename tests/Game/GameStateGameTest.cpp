// The match state: it adopts the handed-over arena, scores deeds, crowns the leader and hands the
// result on; entered without an arena it goes back to the level select.
#include "Game/GameStateGame.h"
#include "Game/LevelScene.h"

#include "Game/MenuPages.h"
#include "System/Audio/AudioEngine.h"
#include "System/FileSystem.h"
#include "debug/DebugMenuRegistry.h"
#include "support/EngineFrameSupport.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace ObjectComponent;

TEST(GameStateGameLeaderTest, LeaderAndCatchUp)
{
    struct Case {
        std::array<int, 4> scores;
        int leader;
        std::array<int, 4> after;
    };
    const Case cases[] = {
        {{5, 5, 7, 0}, 3, {5, 5, 7, 0}},
        {{30, -10, 0, 0}, 1, {30, 5, 5, 5}},
        {{10, 10, 0, 0}, 0, {10, 10, 0, 0}},
        {{40, 40, 0, 0}, 0, {40, 40, 15, 15}},
        {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        {{-3, 0, 0, 2}, 4, {-3, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        Game::MatchRecord record;
        for (int p = 1; p <= 4; ++p) record.score[p] = c.scores[p - 1];
        EXPECT_EQ(Game::MatchLeader(record), c.leader);
        for (int p = 1; p <= 4; ++p) EXPECT_EQ(record.score[p], c.after[p - 1]) << "player " << p;
    }
}

class GameStateGameTest : public LevelScene {
protected:
    void TearDown() override
    {
        if (ready) {
            delete state; // the state frees the level it still holds
            state = nullptr;
            level = nullptr;
        }
        LevelScene::TearDown();
    }

    Game::GameStateGame& Enter(int players)
    {
        HandedOver("Korvex.tmx", players);
        state = dynamic_cast<Game::GameStateGame*>(GameStateManager::CreateState(GAME_STATE_GAME));
        EXPECT_NE(state, nullptr);
        state->OnEnter(level);
        return *state;
    }

    // A frame with the state's update where the engine runs it; the crown stays in the draw lists.
    void StateFrame()
    {
        keepDrawLists = true;
        Renderer::ClearLists();
        Frame();
        state->Update(nullptr);
        keepDrawLists = false;
    }

    std::vector<System::Graphics::Sprite> Crowns() const
    {
        std::vector<System::Graphics::Sprite> crowns;
        for (const auto* list : {&Renderer::spriteList, &Renderer::blendedSpriteList})
            for (const auto& s : *list)
                if (s.texture == System::ResourceManager::GetTexture("crown")) crowns.push_back(s);
        return crowns;
    }

    Game::GameStateGame* state = nullptr;
};

TEST_F(GameStateGameTest, AdoptsTheArenaWithAFreshTimedRecord)
{
    Game::GameStateGame& game = Enter(2);
    ASSERT_EQ(game.level, level);
    ASSERT_NE(game.record, nullptr);
    EXPECT_EQ(level->match, game.record);
    EXPECT_EQ(game.record->mode, Game::MATCH_MODE_TIMED);
    EXPECT_EQ(game.record->timeLeft, 180.0f);
    EXPECT_EQ(game.record->score, (std::array<int, 5>{}));
    EXPECT_TRUE(level->bPausable && level->bAnnouncer && level->bGetReady && level->bCameraFollow);
    EXPECT_EQ(level->backgrounds.size(), 6u);
    EXPECT_TRUE(gui().bIgnoreLeftRight);
    // The bench has no music: the fight starts at once.
    EXPECT_EQ(level->getReadyTimer, 0.0f);
    EXPECT_TRUE(Brawler::TakesControls());
    EXPECT_EQ(game.crown->size, glm::vec2(64.0f, 64.0f));
    EXPECT_EQ(game.crown->layer, 3);
}

TEST_F(GameStateGameTest, DirectHitsAndUltimatesScore)
{
    Game::GameStateGame& game = Enter(2);
    StateFrame();
    Brawler& one = BrawlerOf(Player(1));
    one.directHits += 2;
    one.ultimatesUsed += 1;
    StateFrame();
    EXPECT_EQ(game.record->score[1], 5);
    EXPECT_EQ(game.record->score[2], 0);
    EXPECT_EQ(game.record->score[3], 0) << "an absent player gains nothing";
    StateFrame();
    EXPECT_EQ(game.record->score[1], 5) << "each deed counts once";
}

TEST_F(GameStateGameTest, CrownOverTheSingleLeader)
{
    Game::GameStateGame& game = Enter(2);
    game.record->score[1] = 10;
    game.record->score[2] = 10;
    StateFrame();
    EXPECT_TRUE(Crowns().empty());

    game.record->score[2] = 12;
    StateFrame();
    const auto crowns = Crowns();
    ASSERT_EQ(crowns.size(), 1u);
    const glm::vec3 p = Player(2)->Transform()->Position;
    EXPECT_EQ(crowns[0].offsetPos, glm::vec2(p.x, p.y + 80.0f));
    EXPECT_EQ(crowns[0].layer, 3);
}

TEST_F(GameStateGameTest, LeavingHandsPlayersAndWinnerAndTearsTheArenaDown)
{
    DebugMenuRegistry::Register("TestingDesign", [] {});
    Game::GameStateGame& game = Enter(3);
    game.record->score[3] = 9;
    const Types::StateData result = game.OnExit();
    const auto* pair = std::any_cast<std::array<int, 2>>(&result);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ((*pair)[0], 3);
    EXPECT_EQ((*pair)[1], 3);
    EXPECT_EQ(game.level, nullptr);
    EXPECT_EQ(game.record, nullptr);
    level = nullptr; // deleted by the exit
    EXPECT_TRUE(GameObjectManager::playerList.empty());
    EXPECT_TRUE(gui().GetHUDRoot()->GetChildren().empty());
    EXPECT_FALSE(gui().bIgnoreLeftRight || gui().bGUIActive || gui().bOverlay);
    EXPECT_FALSE(DebugMenuRegistry::Unregister("TestingDesign")) << "the exit removed it";
    EXPECT_EQ(Renderer::camera->zoom, 1.0f);
}

TEST_F(GameStateGameTest, EnteredWithoutAnArenaGoesBackToTheLevelSelect)
{
    for (const Types::StateData& data : {Types::StateData(), Types::StateData(static_cast<Game::Level*>(nullptr)), Types::StateData(42)}) {
        delete state;
        machine->requestedState = GAME_STATE_NONE;
        state = new Game::GameStateGame();
        state->OnEnter(data);
        EXPECT_EQ(Requested(), GAME_STATE_LEVEL_SELECT);
        EXPECT_EQ(state->level, nullptr);
        state->Update(nullptr);
        const Types::StateData result = state->OnExit();
        const auto* pair = std::any_cast<std::array<int, 2>>(&result);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(*pair, (std::array<int, 2>{0, 0}));
    }
}

// The engine deletes a state whose enter threw without leaving it: the state frees the arena and the
// record itself (the leak check sees them otherwise).
TEST_F(GameStateGameTest, DeletedWithoutLeavingFreesTheArena)
{
    Enter(2);
    level = nullptr; // the state owns it now
    delete state;
    state = nullptr;
    EXPECT_TRUE(GameObjectManager::playerList.empty());
}

// ---- the match in the engine's own frame ----------------------------------------------------------

namespace {

// Stands in for the registration room: leaving, it hands the match its arena as the room does.
class HandOverRoom : public Game::GameState {
public:
    Types::StateData OnExit() override
    {
        auto* level = new Game::Level(System::ResourceRoot() + "Maps/Korvex.tmx", {"tileset"}, 1.9f, Game::designerValues.Gravity);
        level->Start(false, false, false, false, false, true);
        for (int j = 1; j <= 2; ++j) {
            auto brawler = GameObjectManager::CreateFromArchetype("Brawler", {0.0f, 0.0f}, j, 1);
            brawler->Get<Brawler>()->Die();
            level->AddPlayer(brawler);
        }
        level->Stop();
        return level;
    }
};

Game::GameState* RoomThenGame(int id)
{
    if (id == GAME_STATE_REGISTER_TUTORIAL) return new HandOverRoom();
    GameStateManager::SetStateFactory(nullptr);
    Game::GameState* state = GameStateManager::CreateState(id);
    GameStateManager::SetStateFactory(&RoomThenGame);
    return state;
}

class GameStateGameEngineTest : public TestSupport::EngineStateFixture {
protected:
    void SetUp() override
    {
        EngineStateFixture::SetUp();
        GameStateManager::SetStateFactory(&RoomThenGame);
    }
    void TearDown() override
    {
        EngineStateFixture::TearDown();
        GameStateManager::SetStateFactory(nullptr);
        System::Audio::AudioEngine::GetInstance()->SetMusicMuted(false);
        Game::menuReturnCallback = nullptr;
        Time::UseSystemClock();
    }
    static Game::GameStateGame* Match()
    {
        return GameStateManager::CurrentId() == GAME_STATE_GAME ? dynamic_cast<Game::GameStateGame*>(GameStateList[GAME_STATE_GAME].state)
                                                                 : nullptr;
    }

    // A clock on which every frame takes a sixtieth of a second, but for a stall put on the next.
    void UseSteadyClock()
    {
        Time::SetClock([this] { return clockNow += 16'666'667 + std::exchange(stall, 0); }, [](std::uint32_t) {});
    }
    std::int64_t clockNow = 0;
    std::int64_t stall = 0;
};

// With the game's pack, for the match's music and countdown voice.
class LongFirstFrameTest : public GameStateGameEngineTest {
protected:
    // The match entered, the room before it, on the steady clock; the next frame is the match's first.
    Game::GameStateGame* EnterMatch(bool musicMuted)
    {
        System::Audio::AudioEngine::GetInstance()->SetMusicMuted(musicMuted);
        if (TestSupport::UpdateUntil([] { return GameStateManager::CurrentId() == GAME_STATE_REGISTER_TUTORIAL; }, 600) < 0) return nullptr;
        Engine::RequestState(GAME_STATE_GAME);
        // Entered behind the loading screen; it runs from the next frame on.
        if (TestSupport::UpdateUntil([] { return Match() && Match()->record; }, 600) < 0) return nullptr;
        return Match();
    }

    TestSupport::PackResourceRoot pack;
};

// The first frame of a match carries the whole change before it (the room's exit that builds the
// arena, the match's enter with its backdrop): seconds on a slow machine. It takes no more from the
// match than the fixed steps of one frame.
TEST_F(LongFirstFrameTest, LeavesTheClockAt180)
{
    UseSteadyClock();
    INIT_ENGINE(GAME_STATE_REGISTER_TUTORIAL);
    Time::SetFPSCap(0.0f);
    Game::GameStateGame* match = EnterMatch(true); // the fight starts without the countdown
    ASSERT_NE(match, nullptr);
    ASSERT_EQ(match->record->timeLeft, 180.0f) << "the match has not run yet";
    stall = 12'000'000'000;
    Engine::Update();
    const float bound = static_cast<float>(Time::kMaxFixedSteps) * Time::incrementDt;
    EXPECT_GE(match->record->timeLeft, 180.0f - bound - 1e-4f);
    EXPECT_EQ(match->level->timerCue, 1) << "the opening tick";
    Engine::Update();
    EXPECT_EQ(match->level->timerLabel->GetText()->source, "180");
}

TEST_F(LongFirstFrameTest, LeavesGetReadyWaitingForItsVoice)
{
    UseSteadyClock();
    INIT_ENGINE(GAME_STATE_REGISTER_TUTORIAL);
    Time::SetFPSCap(0.0f);
    Game::GameStateGame* match = EnterMatch(false);
    ASSERT_NE(match, nullptr);
    ASSERT_GT(match->level->getReadyTimer, 0.0f) << "the countdown voice plays";
    stall = 12'000'000'000;
    Engine::Update();
    const float bound = static_cast<float>(Time::kMaxFixedSteps) * Time::incrementDt;
    EXPECT_GT(match->level->getReadyTimer, 0.0f) << "still counting down";
    EXPECT_LE(match->level->getReadyWaited, bound + 1e-4f);
    EXPECT_FALSE(Brawler::TakesControls());
    EXPECT_EQ(match->record->timeLeft, 180.0f);
}

// The arena crosses from the room into the match behind the loading screen, where the match starts it
// on the loading worker; Ctrl+F6 ends the match, and without a game-over voice the winners' circle
// follows at once and the arena is gone.
TEST_F(GameStateGameEngineTest, ArenaHandedOverPlayedAndTornDown)
{
    INIT_ENGINE(GAME_STATE_REGISTER_TUTORIAL);
    Time::SetFPSCap(0.0f);
    TestSupport::SmallWindow(320, 180);
    TestSupport::StepsAFrame();
    System::Audio::AudioEngine::GetInstance()->SetMusicMuted(true); // the fight starts without the countdown
    ASSERT_GT(TestSupport::UpdateUntil([] { return GameStateManager::CurrentId() == GAME_STATE_REGISTER_TUTORIAL; }, 600), 0);
    Engine::RequestState(GAME_STATE_GAME);
    ASSERT_GT(TestSupport::UpdateUntil([] { return Match() && Engine::stateMachine->current == Match(); }, 600), 0);

    Game::GameStateGame& match = *Match();
    ASSERT_NE(match.level, nullptr);
    EXPECT_EQ(match.level->match, match.record);
    EXPECT_EQ(match.level->backgrounds.size(), 6u);
    EXPECT_EQ(GameObjectManager::playerList.size(), 2u);
    for (int i = 0; i < 30; ++i) Engine::Update();
    EXPECT_TRUE(Brawler::TakesControls());
    // The level turns the match's effect requests into the engine's effects.
    Game::RequestEffect(Game::EFFECT_ROCKET_TRAIL, {0.0f, 0.0f}, 5.0f, GameObjectManager::playerList.front());
    Engine::Update();
    ASSERT_EQ(match.level->followedEmitters.size(), 1u);
    const ParticleSystem::EmitterHandle effect = match.level->followedEmitters[0].emitter;
    EXPECT_NE(ParticleSystem::Find(effect), nullptr);

    std::vector<std::weak_ptr<Game::GameObject>> fighters(GameObjectManager::playerList.begin(), GameObjectManager::playerList.end());
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_F6);
    EXPECT_GT(TestSupport::UpdateUntil([] { return GameStateManager::CurrentId() == GAME_STATE_WINNERS_CIRCLE; }, 600), 0);
    // The winners' circle drops brawlers of its own onto the podium; the match's are gone.
    for (const auto& fighter : fighters) {
        const auto object = fighter.lock();
        EXPECT_TRUE(!object || std::find(GameObjectManager::playerList.begin(), GameObjectManager::playerList.end(), object) ==
                                   GameObjectManager::playerList.end());
    }
    EXPECT_FALSE(static_cast<bool>(Game::menuReturnCallback));
    EXPECT_EQ(ParticleSystem::Find(effect), nullptr) << "the match's effects end with it";
}

} // namespace
