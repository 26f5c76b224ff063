// The level's rules on a real arena: knock-outs and their credit, respawns, the clock, the debug keys,
// the HUD, and the backdrop.
#include "Game/Backdrop.h"
#include "Game/LevelScene.h"
#include "Game/PromptPlacement.h"

#include "ObjectComponent/BrawlerState.h"
#include "ObjectComponent/PlayerController.h"
#include "ObjectComponent/TileMapComponent.h"
#include "ObjectComponent/VFX.h"
#include "Game/SpawnSystem.h"
#include "System/Graphics/Texture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace ObjectComponent;
using namespace System::Graphics::GUI;

class LevelTest : public LevelScene {
protected:
    glm::vec2 SpawnOf(int v) const
    {
        const auto point = level->spawnSystem->FindPoint(static_cast<Game::SpawnPointType>(v));
        return point == level->spawnSystem->points.end() ? glm::vec2(0.0f) : point->location;
    }
    static void Place(const std::shared_ptr<Game::GameObject>& object, glm::vec2 p)
    {
        object->Transform()->Position.x = p.x;
        object->Transform()->Position.y = p.y;
    }
    // Lets the brawlers land in the states the level asked for.
    void Settle() { Frames(2); }

    // The box a HUD picture covers on the screen, turned by its angle about its centre.
    static Game::Box Covered(const GUINode& node)
    {
        const float angle = node.GetSprite() ? node.GetSprite()->Angle : 0.0f;
        const glm::vec2 half = node.size * 0.5f;
        const float c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
        const glm::vec2 reach(half.x * c + half.y * s, half.x * s + half.y * c);
        return {node.position - reach, node.position + reach};
    }
    // Every picture of a player's panel, the button prompt whether it shows yet or not: the panel,
    // its meter, the meter's frame and prompt, and the dial.
    static std::vector<Game::Box> PicturesOf(const Game::Level::PlayerHUD& hud)
    {
        std::vector<Game::Box> boxes;
        for (const std::shared_ptr<GUINode>& node :
             {hud.panel.lock(), std::shared_ptr<GUINode>(hud.meter.lock()), hud.meterFrame.lock(), hud.prompt.lock(),
              std::shared_ptr<GUINode>(hud.dial.lock())}) {
            EXPECT_TRUE(node);
            if (node) boxes.push_back(Covered(*node));
        }
        return boxes;
    }
    static Game::Box Around(const std::vector<Game::Box>& boxes)
    {
        Game::Box all = boxes.empty() ? Game::Box{} : boxes.front();
        for (const Game::Box& box : boxes) all = {glm::min(all.min, box.min), glm::max(all.max, box.max)};
        return all;
    }
    static constexpr Game::Box kScreen{{-640.0f, -360.0f}, {640.0f, 360.0f}};
    // Inside the screen but for the floats' rounding.
    static bool OnScreen(const Game::Box& box) { return box.Grown(-0.01f).Inside(kScreen); }
};

TEST_F(LevelTest, HandOverPlacesEachBrawlerAtItsSpawnPointFalling)
{
    HandedOver("Korvex.tmx", 2);
    Settle();
    ASSERT_NE(level->tileMap, nullptr);
    EXPECT_TRUE(level->tileMap->IsLoaded());
    EXPECT_EQ(level->cameraAnchor, level->boundsCentre * 0.5f);
    EXPECT_EQ(level->tileMap->offset, glm::vec3(-80.0f, 1.0f, 1.0f));
    for (int v : {1, 2}) {
        const auto brawler = Player(v);
        ASSERT_NE(brawler, nullptr);
        EXPECT_TRUE(BrawlerOf(brawler).bAlive) << v;
        EXPECT_EQ(level->respawnTimer[v], -1.0f);
    }
    EXPECT_EQ(CountParticles(15), 2u); // one respawn effect each
}

TEST_F(LevelTest, KnockOutCreditsTheLastAttackerInATimedMatchOnly)
{
    struct Case {
        const char* name;
        bool timed;
        int attacker; // 0: none recorded
        int score1, score2;
    };
    const Case cases[] = {
        {"knocked out by player 2", true, 2, -5, 5},
        {"fell off alone", true, 0, 0, 0},
        {"practice arena", false, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete level;
        level = nullptr;
        record = Game::MatchRecord();
        if (c.timed) Match("Korvex.tmx", 2);
        else HandedOver("Korvex.tmx", 2);
        Settle();
        auto victim = Player(1);
        if (c.attacker) BrawlerOf(victim).lastAttacker = c.attacker;
        level->KillPlayer(victim);
        EXPECT_EQ(record.score[1], c.score1);
        EXPECT_EQ(record.score[2], c.score2);
        EXPECT_FALSE(BrawlerOf(victim).bAlive);
        EXPECT_EQ(level->respawnTimer[1], 0.0f);
        Frame();
        EXPECT_EQ(BrawlerOf(victim).CurrentStateId(), BRAWLER_DEAD);
    }
}

TEST_F(LevelTest, LeavingTheBoundsFlashesFromThatSideAndKnocksOut)
{
    Match("Korvex.tmx", 1, false);
    level->bAnnouncer = false;
    Settle();
    const glm::vec2 c = level->tileMap->bounds.centre, s = level->tileMap->bounds.size;
    const float pi = 3.14159265f;
    struct Case {
        const char* name;
        glm::vec2 p;
        float angle;
        glm::vec2 flashAt;
    };
    const glm::vec2 left(c.x - s.x * 0.5f - 10.0f, c.y), top(c.x, c.y + s.y * 0.5f + 10.0f);
    const glm::vec2 right(c.x + s.x * 0.5f + 10.0f, c.y), bottom(c.x, c.y - s.y * 0.5f - 10.0f);
    const Case cases[] = {
        {"left", left, 1.5f * pi, left + glm::vec2(600.0f, 0.0f)},
        {"top", top, pi, top + glm::vec2(0.0f, -600.0f)},
        {"right", right, 0.5f * pi, right + glm::vec2(-600.0f, 0.0f)},
        {"bottom", bottom, 0.0f, bottom + glm::vec2(0.0f, 600.0f)},
        {"left and top", glm::vec2(left.x, top.y), 1.5f * pi, glm::vec2(left.x + 600.0f, top.y)},
    };
    auto brawler = Player(1);
    for (const Case& e : cases) {
        SCOPED_TRACE(e.name);
        level->SpawnPlayer(brawler);
        Settle();
        particles.clear();
        Place(brawler, e.p);
        level->CheckOutOfBounds(brawler);
        MessageQueue::GetInstance()->Dispatch();
        EXPECT_FALSE(BrawlerOf(brawler).bAlive);
        ASSERT_EQ(CountParticles(16), 1u);
        EXPECT_EQ(particles.back().position, e.p);
        std::shared_ptr<Game::GameObject> flash;
        for (const auto& object : GameObjectManager::objectList)
            if (object && object->name == "VFX" && !object->destroyFlag) flash = object;
        ASSERT_NE(flash, nullptr);
        const auto* sprite = flash->Get<System::Graphics::Sprite>();
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->texture, System::ResourceManager::GetTexture("deatheffect"));
        EXPECT_EQ(sprite->size, glm::vec2(1200.0f, 1200.0f));
        EXPECT_EQ(sprite->layer, 3);
        EXPECT_EQ(sprite->zOffset, 0.75f);
        EXPECT_NEAR(sprite->Angle, e.angle, 1e-5f);
        EXPECT_EQ(glm::vec2(flash->Transform()->Position), e.flashAt);
        flash->destroyFlag = true;
    }

    // A brawler on the edge, one already dead, and one in its ultimate are left alone.
    level->SpawnPlayer(brawler);
    Settle();
    particles.clear();
    Place(brawler, glm::vec2(c.x - s.x * 0.5f, c.y));
    level->CheckOutOfBounds(brawler);
    EXPECT_TRUE(BrawlerOf(brawler).bAlive) << "on the edge";
    Place(brawler, left);
    BrawlerOf(brawler).bAlive = false;
    level->CheckOutOfBounds(brawler);
    MessageQueue::GetInstance()->Dispatch();
    EXPECT_EQ(CountParticles(16), 0u) << "dead";
    level->SpawnPlayer(brawler);
    Settle();
    BrawlerOf(brawler).ultimateCharge = Game::designerValues.SuperPointThreshold;
    ASSERT_TRUE(BrawlerOf(brawler).RequestState(BRAWLER_ABILITY));
    Frame();
    ASSERT_EQ(BrawlerOf(brawler).CurrentStateId(), BRAWLER_ABILITY);
    Place(brawler, left);
    level->CheckOutOfBounds(brawler);
    MessageQueue::GetInstance()->Dispatch();
    EXPECT_TRUE(BrawlerOf(brawler).bAlive) << "in the ultimate";
    EXPECT_EQ(CountParticles(16), 0u);
}

// Knocked out, the brawler comes back at its spawn point, falling, on the first frame at which the
// summed frame times reach the delay; while anything holds the fight it waits.
TEST_F(LevelTest, RespawnsWhenTheSummedFramesReachTheDelay)
{
    Match("Korvex.tmx", 2);
    Settle();
    int due = 0;
    for (float sum = 0.0f; sum < 1.9f; sum += kStep) ++due; // the float sum the level keeps

    struct Case {
        const char* name;
        bool held;
        Game::FightHold hold;
    };
    const Case cases[] = {
        {"running", false, Game::FightHold::PauseMenu},
        {"paused", true, Game::FightHold::PauseMenu},
        {"pad awaited", true, Game::FightHold::LostPad},
        {"under the room's pop-up", true, Game::FightHold::RoomPopup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto brawler = Player(2);
        level->KillPlayer(brawler);
        Place(brawler, {9000.0f, 9000.0f});
        HoldFight(c.hold, c.held);
        int frames = 0;
        while (!BrawlerOf(brawler).bAlive && frames < 200) {
            LevelFrame();
            ++frames;
        }
        ReleaseFight(c.hold);
        if (c.held) {
            EXPECT_FALSE(BrawlerOf(brawler).bAlive);
            EXPECT_EQ(level->respawnTimer[2], 0.0f);
            level->SpawnPlayer(brawler);
            Settle();
            continue;
        }
        EXPECT_EQ(frames, due);
        EXPECT_EQ(glm::vec2(brawler->Transform()->Position), SpawnOf(2));
        EXPECT_EQ(level->respawnTimer[2], -1.0f);
        Frame();
        EXPECT_EQ(BrawlerOf(brawler).CurrentStateId(), BRAWLER_FALL);
    }
}

// A stall (the load before the match, a dragged window, a debugger) counts for no more than the fixed
// steps one frame runs: the clock, a respawn wait and a stun lose that much of it and no more.
TEST_F(LevelTest, AStallCountsForNoMoreThanTheStepsOfAFrame)
{
    Match("Korvex.tmx", 2);
    Settle();
    level->KillPlayer(Player(2));
    Place(Player(2), {9000.0f, 9000.0f});
    Brawler& stunned = BrawlerOf(Player(1));
    stunned.stunTime = 1.0f;
    stunned.TakeDamage(1.0f);
    Frame();
    ASSERT_EQ(stunned.CurrentStateId(), BRAWLER_HIT);
    const auto& hit = dynamic_cast<const BrawlerStateHit&>(*stunned.GetState(BRAWLER_HIT));
    const float stun = hit.stunLeft, clock = record.timeLeft, waited = level->respawnTimer[2];
    const float bound = static_cast<float>(Time::kMaxFixedSteps) * Time::incrementDt;

    Time::dt = 5.0f;
    LevelFrame();
    Time::dt = kStep;
    EXPECT_NEAR(record.timeLeft, clock - bound, 1e-4f);
    EXPECT_NEAR(level->respawnTimer[2], waited + bound, 1e-4f);
    EXPECT_FALSE(BrawlerOf(Player(2)).bAlive) << "the respawn still waits";
    ASSERT_EQ(stunned.CurrentStateId(), BRAWLER_HIT) << "the stun goes on";
    EXPECT_NEAR(hit.stunLeft, stun - bound, 1e-4f);
}

TEST_F(LevelTest, ClockTicksAndRunsOnlyWhenNothingHoldsIt)
{
    Match("Korvex.tmx", 1);
    Settle();
    struct Case {
        const char* name;
        bool runs;
        Game::FightHold hold; // held unless the clock runs
    };
    const Case cases[] = {{"running", true, Game::FightHold::PauseMenu},
                          {"pause menu open", false, Game::FightHold::PauseMenu},
                          {"pad awaited", false, Game::FightHold::LostPad},
                          {"under the room's pop-up", false, Game::FightHold::RoomPopup}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.timeLeft = 119.5f;
        level->timerCue = 1;
        HoldFight(c.hold, !c.runs);
        for (int i = 0; i < 30; ++i) LevelFrame();
        EXPECT_EQ(level->timerCue, c.runs ? 2 : 1);
        if (c.runs) EXPECT_NEAR(record.timeLeft, 119.5f - 30.0f * kStep, 1e-3f);
        else EXPECT_EQ(record.timeLeft, 119.5f);
        ReleaseFight(c.hold);
    }
}

// What the players hear of a whole timed match, played from the pack's banks: the clock's tick at
// the start, at two minutes, one minute, 30 and 20 seconds and in each of the last ten seconds, the
// announcer's "Mid Game" line as a brawler is knocked out, and the game-over line once the time is
// up. Without the music bank the fight starts at once, as the level does when its music cannot
// play. The clock is run in quarter seconds, so each cue falls on a whole second; each call is
// stamped with the time left as it was made.
TEST_F(LevelTest, ClockCuesKnockOutsAndTheEndAreHeardWhenTheyHappen)
{
    using Stamps = std::vector<double>;
    HearThePack({"Master.bank", "Voice.bank"});
    Match("Korvex.tmx", 2, true);
    Settle();
    ASSERT_LE(level->getReadyTimer, 0.0f);
    const glm::vec2 c = level->tileMap->bounds.centre, s = level->tileMap->bounds.size;
    const glm::vec2 outside(c.x + s.x, c.y);

    // The fixed step as long as the frame, so that no bound on a long frame shortens a quarter.
    const float savedDt = Time::dt, savedStep = Time::incrementDt;
    Time::dt = 0.25f;
    Time::incrementDt = 0.25f;
    const std::pair<float, int> leaves[] = {{90.0f, 2}, {45.0f, 1}}; // (time left, player)
    Stamps knockOuts;
    for (int i = 0; i < 800 && !level->bGameOver; ++i) {
        const float now = record.timeLeft;
        heard->At(now);
        int leaving = 0;
        for (const auto& [at, v] : leaves)
            if (now == at) leaving = v;
        if (leaving) Place(Player(leaving), outside);
        level->Update();
        if (leaving && !BrawlerOf(Player(leaving)).bAlive) knockOuts.push_back(now);
        audio->GetBase()->Update();
    }
    Time::dt = savedDt;
    Time::incrementDt = savedStep;
    ASSERT_TRUE(level->bGameOver);

    EXPECT_EQ(heard->Starts(System::Audio::Ingame_Timer), (Stamps{180, 120, 60, 30, 20, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(knockOuts, (Stamps{90, 45}));
    EXPECT_EQ(heard->Starts(System::Audio::VO_MidGame), knockOuts);
    EXPECT_EQ(heard->Starts(System::Audio::VO_GameOver), Stamps{0.0}) << "the update that takes the time below 0";
}

TEST_F(LevelTest, DebugKeysNeedLeftControl)
{
    Match("Korvex.tmx", 2);
    Settle();
    struct Case {
        SDL_Scancode key;
        bool ctrl;
        bool invulnerable, full, damaged, dead;
    };
    const Case cases[] = {
        {SDL_SCANCODE_F2, true, true, false, false, false},   {SDL_SCANCODE_F3, true, false, true, false, false},
        {SDL_SCANCODE_F4, true, false, false, true, false},   {SDL_SCANCODE_F5, true, false, false, false, true},
        {SDL_SCANCODE_F4, false, false, false, false, false}, {SDL_SCANCODE_F5, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetScancodeName(c.key)) + (c.ctrl ? " with Ctrl" : " alone"));
        for (int v : {1, 2}) {
            level->SpawnPlayer(Player(v));
            BrawlerOf(Player(v)).bInvulnerable = false;
            BrawlerOf(Player(v)).damage = 0.0f;
            BrawlerOf(Player(v)).ultimateCharge = 0.0f;
        }
        Settle();
        PressKey(c.key);
        HoldKey(SDL_SCANCODE_LCTRL, c.ctrl);
        level->Update();
        Engine::keyStates = {};
        for (int v : {1, 2}) {
            const Brawler& b = BrawlerOf(Player(v));
            EXPECT_EQ(b.bInvulnerable, c.invulnerable) << v;
            EXPECT_EQ(b.ultimateCharge == Game::designerValues.SuperPointThreshold, c.full) << v;
            EXPECT_EQ(b.damage == 200.0f, c.damaged) << v;
            EXPECT_EQ(!b.bAlive, c.dead) << v;
        }
    }
}

// Time 0 is not yet below 0: the match ends on the next frame, and from then on the level's frame
// does nothing.
TEST_F(LevelTest, CtrlF6EndsTheMatchOnTheNextFrame)
{
    Match("Korvex.tmx", 2);
    Settle();
    PressKey(SDL_SCANCODE_F6);
    HoldKey(SDL_SCANCODE_LCTRL, true);
    LevelFrame();
    EXPECT_EQ(record.timeLeft, 0.0f);
    EXPECT_FALSE(level->bGameOver);
    LevelFrame();
    EXPECT_TRUE(level->bGameOver);
    EXPECT_EQ(Requested(), GAME_STATE_NONE) << "no announcer, nothing asked for";

    const float left = record.timeLeft;
    const glm::vec2 camera = Renderer::camera->position;
    auto brawler = Player(1);
    Place(brawler, {9000.0f, 0.0f});
    for (int i = 0; i < 10; ++i) LevelFrame();
    EXPECT_EQ(record.timeLeft, left);
    EXPECT_EQ(Renderer::camera->position, camera);
    EXPECT_TRUE(BrawlerOf(brawler).bAlive) << "no knock-out once the match is over";
}

TEST_F(LevelTest, StartedTwiceKeepsOneMapAndOneClock)
{
    Match("Korvex.tmx", 2);
    EXPECT_EQ(CountObjects("TileMap"), 1u);
    std::size_t labels = 0;
    for (const auto& child : gui().GetHUDRoot()->GetChildren()) labels += dynamic_cast<GUILabel*>(child.get()) != nullptr;
    EXPECT_EQ(labels, 1u);
    ASSERT_NE(level->timerLabel, nullptr);
    EXPECT_EQ(level->timerLabel->GetParent(), gui().GetHUDRoot().get());
    level->Stop();
    EXPECT_EQ(Renderer::camera->position, glm::vec2(0.0f));
    EXPECT_EQ(Renderer::camera->zoom, 1.0f);
}

TEST_F(LevelTest, HUDShowsDamageDialMeterAndRespawnCountdown)
{
    Match("Korvex.tmx", 2);
    Settle();
    const float threshold = Game::designerValues.SuperPointThreshold;
    struct Case {
        float damage, charge;
        float respawnTimer;
        const char* text;
        float dial;
        unsigned frame;
        bool prompt;
        const char* respawn;
    };
    const Case cases[] = {
        {0.0f, 0.0f, -1.0f, "000", 90.0f, 0, false, ""},
        {7.4f, threshold * 2.0f / 3.0f, -1.0f, "007", 86.67f, 2, false, ""},
        {400.0f, threshold, 0.3f, "400", -90.0f, 3, true, "Respawn 1.6"},
    };
    const Game::Level::PlayerHUD& hud = level->playerHUD[1];
    ASSERT_EQ(hud.player, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Brawler& b = BrawlerOf(Player(2));
        b.damage = c.damage;
        b.ultimateCharge = c.charge;
        level->respawnTimer[2] = c.respawnTimer;
        level->UpdateHUD();
        auto panel = hud.panel.lock();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetText()->source, c.text);
        EXPECT_EQ(panel->GetText()->font, System::Graphics::FontManager::GetInstance().Get(System::Graphics::FontManager::TTB_72));
        EXPECT_EQ(panel->GetText()->position, panel->position - glm::vec2(0.0f, 45.0f));
        EXPECT_NEAR(hud.dial.lock()->angle, c.dial, 1e-3f);
        EXPECT_EQ(hud.meter.lock()->GetSprite()->spriteSheet.frame, c.frame);
        EXPECT_NEAR(hud.meter.lock()->GetSprite()->UVcoords.x, 0.25f * static_cast<float>(c.frame), 1e-6f);
        EXPECT_EQ(hud.prompt.lock()->GetSprite()->Color, c.prompt ? glm::vec4(1.0f) : glm::vec4(0.0f));
        EXPECT_EQ(hud.respawnLabel.lock()->GetText()->source, c.respawn);
    }
    record.timeLeft = 87.4f;
    level->UpdateHUD();
    EXPECT_EQ(level->timerLabel->GetText()->source, "87");
}

TEST_F(LevelTest, HUDPanelsTakeTheirPlayersColourAndCorner)
{
    HandedOver("Korvex.tmx", 4);
    auto fifth = SpawnBrawler(5, {0.0f, 0.0f});
    level->AddPlayer(fifth);
    // The corner's anchor, and whether the meter, hanging half out of the panel's lower right
    // corner, runs off the screen there: past the right edge, past the foot.
    struct Case {
        int player;
        glm::vec4 colour;
        glm::vec2 anchor;
        bool pastRight, pastFoot;
    };
    const Case cases[] = {
        {1, {0.0f, 1.0f, 1.0f, 1.0f}, {-0.85f, 0.75f}, false, false},  {2, {1.0f, 0.0f, 0.0f, 1.0f}, {0.8f, 0.75f}, true, false},
        {3, {0.0f, 1.0f, 0.0f, 1.0f}, {-0.85f, -0.678f}, false, true}, {4, {1.0f, 0.0f, 1.0f, 1.0f}, {0.8f, -0.678f}, true, true},
        {5, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f}, false, false},
    };
    ASSERT_EQ(level->playerHUD.size(), 5u);
    for (const Case& c : cases) {
        const auto& hud = level->playerHUD[static_cast<std::size_t>(c.player - 1)];
        auto panel = hud.panel.lock();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(hud.player, c.player);
        // At its corner, but where that leaves a picture cut by the screen's edge, moved in just
        // until its pictures reach that edge.
        const Game::Box pictures = Around(PicturesOf(hud));
        EXPECT_TRUE(OnScreen(pictures)) << c.player;
        if (c.pastRight) {
            EXPECT_LT(panel->anchor.x, c.anchor.x) << c.player;
            EXPECT_NEAR(pictures.max.x, kScreen.max.x, 0.01f) << c.player;
        } else {
            EXPECT_EQ(panel->anchor.x, c.anchor.x) << c.player;
        }
        if (c.pastFoot) {
            EXPECT_GT(panel->anchor.y, c.anchor.y) << c.player;
            EXPECT_NEAR(pictures.min.y, kScreen.min.y, 0.01f) << c.player;
        } else {
            EXPECT_EQ(panel->anchor.y, c.anchor.y) << c.player;
        }
        EXPECT_EQ(panel->GetSprite()->Color, c.colour) << c.player;
        EXPECT_EQ(hud.meterFrame.lock()->GetSprite()->Color, c.colour) << c.player;
        // The panel's children in order: meter, dial, respawn label; the frame and the prompt below.
        const auto& children = panel->GetChildren();
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[0], hud.meter.lock());
        EXPECT_EQ(children[1], hud.dial.lock());
        EXPECT_EQ(children[2], hud.respawnLabel.lock());
        EXPECT_EQ(hud.meter.lock()->GetChildren().front(), hud.meterFrame.lock());
        EXPECT_EQ(hud.meterFrame.lock()->GetChildren().front(), hud.prompt.lock());
    }
}

// Four players' HUD, each meter full (its button prompt showing) and each respawn countdown running,
// with the clock and the countdown to the fight, at every window size a player may play at: every
// picture stands whole on the screen, and every caption a player must read stands whole on the
// screen (the damage on its own panel) and clear of every panel's pictures (the countdowns, the clock
// and "Get Ready"); a respawn countdown that has room under its panel stays there.
TEST_F(LevelTest, EveryHUDPictureAndCaptionStandsWholeOnTheScreen)
{
    Match("Korvex.tmx", 4);
    Settle();
    level->ShowGetReady(); // the level's update then runs just the HUD and the camera
    record.timeLeft = 180.0f;
    ASSERT_EQ(level->playerHUD.size(), 4u);
    ASSERT_TRUE(level->timerLabel);
    // The countdowns' longest and shortest figures with the damage's, and the fight's countdown.
    struct Row {
        float timer, damage;
        const char* getReady;
    };
    const Row rows[] = {{0.0f, 0.0f, "Get Ready"}, {0.3f, 7.4f, "3"}, {1.85f, 400.0f, "Battle!"}};
    int moved = 0;
    for (glm::ivec2 size : WindowSizes()) {
        ResizeWindow(size);
        for (const Row& row : rows) {
            for (int v = 1; v <= 4; ++v) {
                level->respawnTimer[static_cast<std::size_t>(v)] = row.timer;
                BrawlerOf(Player(v)).damage = row.damage;
                BrawlerOf(Player(v)).ultimateCharge = Game::designerValues.SuperPointThreshold;
            }
            level->getReadyLabel->SetText(row.getReady);
            LevelFrame();
            Renderer::ClearLists();
            gui().Draw();
            const std::vector<System::Graphics::Text> drawn = Renderer::textList;
            Renderer::ClearLists();

            std::vector<Game::Box> pictures;
            for (const auto& hud : level->playerHUD) {
                ASSERT_EQ(hud.prompt.lock()->GetSprite()->Color, glm::vec4(1.0f));
                for (const Game::Box& picture : PicturesOf(hud)) {
                    EXPECT_TRUE(OnScreen(picture)) << "player " << hud.player << "'s picture from " << picture.min.x << "," << picture.min.y
                                                   << " to " << picture.max.x << "," << picture.max.y << " at " << size.x << "x" << size.y;
                    pictures.push_back(picture);
                }
            }
            // The lines a node's caption was drawn in this frame.
            const auto linesOf = [&](const GUINode& node) {
                std::vector<Game::Box> lines;
                const System::Graphics::Text& caption = *node.GetText();
                for (const System::Graphics::Text& line : drawn) {
                    if (line.source != caption.source || line.position != caption.position) continue;
                    Game::Box ink;
                    EXPECT_TRUE(line.InkBox(ink.min, ink.max)) << line.DrawnString();
                    lines.push_back(ink);
                }
                EXPECT_FALSE(lines.empty()) << '"' << caption.source << "\" drawn";
                return lines;
            };
            const auto expectReadable = [&](const GUINode& node, bool clearOfPanels) {
                for (const Game::Box& ink : linesOf(node)) {
                    SCOPED_TRACE(testing::Message() << '"' << node.GetText()->source << "\" from " << ink.min.x << "," << ink.min.y << " to "
                                                    << ink.max.x << "," << ink.max.y << " at " << size.x << "x" << size.y);
                    EXPECT_TRUE(OnScreen(ink));
                    if (clearOfPanels)
                        for (const Game::Box& picture : pictures)
                            EXPECT_FALSE(ink.Overlaps(picture)) << "runs over a picture at " << picture.min.x << "," << picture.min.y;
                }
            };
            for (const auto& hud : level->playerHUD) {
                const auto panel = hud.panel.lock();
                const auto label = hud.respawnLabel.lock();
                ASSERT_EQ(label->GetText()->source.rfind("Respawn ", 0), 0u);
                expectReadable(*panel, false);
                expectReadable(*label, true);
                // Under its panel, where it has room there with the gap to spare.
                System::Graphics::Text atSpot = *label->GetText();
                atSpot.position = panel->position + panel->size * glm::vec2(0.0f, -1.15f) * 0.5f;
                std::vector<Game::Box> spotLines;
                for (const System::Graphics::Text& line : atSpot.WrappedLines(label->GetSprite()->size.x)) {
                    Game::Box ink;
                    ASSERT_TRUE(line.InkBox(ink.min, ink.max));
                    spotLines.push_back(ink.Grown(Game::kPromptGap));
                }
                const Game::Box spot = Around(spotLines);
                const bool room = spot.Inside(kScreen) &&
                                  std::none_of(pictures.begin(), pictures.end(), [&](const Game::Box& p) { return spot.Overlaps(p); });
                if (room) EXPECT_EQ(label->position, atSpot.position) << "moved though it had room";
                moved += !room;
            }
            expectReadable(*level->timerLabel, true);
            expectReadable(*level->getReadyLabel, true);
        }
    }
    // The table holds the countdowns that ran over their meters' frames under the panels.
    EXPECT_GT(moved, 0);
}

// The "GUI Debug" window's "Clear" empties the HUD under the level: its panels are then left alone.
TEST_F(LevelTest, HUDClearedUnderTheLevelIsSkipped)
{
    Match("Korvex.tmx", 2);
    Settle();
    gui().ClearGUI();
    gui().GetHUDRoot()->ClearChildren();
    BrawlerOf(Player(1)).damage = 50.0f;
    for (int i = 0; i < 3; ++i) LevelFrame();
    for (const auto& hud : level->playerHUD) EXPECT_TRUE(hud.dial.expired());
}

TEST_F(LevelTest, BackdropLayersOfEachArena)
{
    struct Layer {
        float parallax;
        int renderLayer;
        float zOffset;
    };
    struct Case {
        const char* map;
        float scale0, scaleStep;
        std::vector<Layer> layers;
    };
    const Case cases[] = {
        {"Korvex.tmx", 0.75f, 0.05f, {{1.0f, 0, 0.0f}, {0.8f, 0, 1.0f}, {0.6f, 0, 2.0f}, {0.4f, 0, 3.0f}, {0.0f, 0, 4.0f}, {-0.2f, 3, 1.0f}}},
        {"Foundry.tmx",
         0.9f,
         0.1f,
         {{1.0f, 0, 0.0f}, {0.8f, 0, 1.0f}, {0.6f, 0, 2.0f}, {0.4f, 0, 3.0f}, {0.25f, 0, 4.0f}, {0.15f, 0, 5.0f}, {0.0f, 0, 6.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        delete level;
        level = nullptr;
        HandedOver(c.map, 1);
        level->SetupBackgrounds();
        ASSERT_EQ(level->backgrounds.size(), c.layers.size());
        Renderer::camera->position = {100.0f, -40.0f};
        level->UpdateBackgrounds();
        for (std::size_t x = 0; x < c.layers.size(); ++x) {
            std::shared_ptr<Game::GameObject> object;
            for (const auto& o : GameObjectManager::objectList)
                if (o && o->ID == level->backgrounds[x].objectID) object = o;
            ASSERT_NE(object, nullptr) << x;
            const auto* sprite = object->Get<System::Graphics::Sprite>();
            EXPECT_EQ(level->backgrounds[x].parallax, c.layers[x].parallax) << x;
            EXPECT_EQ(sprite->texture, System::ResourceManager::GetTexture("BGL" + std::to_string(x + 1))) << x;
            EXPECT_EQ(sprite->layer, c.layers[x].renderLayer) << x;
            EXPECT_EQ(sprite->zOffset, c.layers[x].zOffset) << x;
            EXPECT_EQ(sprite->blendMode, System::Graphics::BM_Multiply) << x;
            const float s = c.scale0 + c.scaleStep * static_cast<float>(x);
            EXPECT_NEAR(object->Transform()->Scale.x, s, 1e-6f) << x;
            const float f = c.layers[x].parallax;
            EXPECT_NEAR(object->Transform()->Position.x, (200.0f + 130.0f) * f - 130.0f, 1e-3f) << x;
            EXPECT_NEAR(object->Transform()->Position.y, (-80.0f - 100.0f) * f + 100.0f, 1e-3f) << x;
        }
    }
}

// Each set-up swaps the "BGL" pictures: the old ones are deleted (the leak check sees any that are
// not), the registry holds the same number, and no object shows a deleted one.
TEST_F(LevelTest, BackdropSetUpTwiceSwapsThePictures)
{
    HandedOver("Korvex.tmx", 1);
    level->SetupBackgrounds();
    const std::size_t textures = System::ResourceManager::GetTextureNames().size();
    const System::Graphics::Texture* first = System::ResourceManager::GetTexture("BGL1");
    const GLuint firstName = first->GetID();
    level->SetupBackgrounds();
    EXPECT_EQ(System::ResourceManager::GetTextureNames().size(), textures);
    // The same arena's pictures are put back, not read from their files again.
    EXPECT_EQ(System::ResourceManager::GetTexture("BGL1"), first);
    EXPECT_EQ(System::ResourceManager::GetTexture("BGL1")->GetID(), firstName);
    EXPECT_EQ(level->backgrounds.size(), 6u);
    Frames(2);
    EXPECT_EQ(CountObjects("Background"), 6u);
    std::size_t shown = 0;
    for (const auto& object : GameObjectManager::objectList) {
        const auto* sprite = object ? object->Get<System::Graphics::Sprite>() : nullptr;
        if (!sprite || object->name != "Background") continue;
        for (int n = 1; n <= 6; ++n) shown += sprite->texture == System::ResourceManager::GetTexture("BGL" + std::to_string(n));
    }
    EXPECT_EQ(shown, 6u);

    // A layer whose object is gone is reported and kept.
    for (const auto& object : GameObjectManager::objectList)
        if (object && object->ID == level->backgrounds[2].objectID) object->destroyFlag = true;
    Frames(2);
    level->UpdateBackgrounds();
    EXPECT_NE(Log::GetBufferText("Error").find("Attempted to update invalid background!"), std::string::npos);
    EXPECT_EQ(level->backgrounds.size(), 6u);

    // Another arena's pictures replace them all, none of the old ones kept by mistake, and the old
    // ones are deleted.
    std::vector<GLuint> korvex;
    for (int n = 1; n <= 6; ++n) korvex.push_back(System::ResourceManager::GetTexture("BGL" + std::to_string(n))->GetID());
    EXPECT_EQ(Game::Backdrop::LoadTextures("BG_HangarMap_Layer_0", 7), 7);
    for (GLuint id : korvex) EXPECT_FALSE(glIsTexture(id)) << "the old arena's picture " << id << " is still alive";
    for (int n = 1; n <= 7; ++n) {
        const auto* texture = System::ResourceManager::GetTexture("BGL" + std::to_string(n));
        const std::string file = "BG_HangarMap_Layer_0" + std::to_string(n) + ".png";
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->path.substr(texture->path.size() - std::min(texture->path.size(), file.size())), file);
    }
}
