// The match as a player sees it, drawn the way the frame draws it (the world, then the GUI over it):
// the Korvex backdrop and arena, the HUD panels and clock, the countdown, the death flash, a rocket's
// trail and explosion, the crown and the pause menu. With BLASTOVAR_SHOT_DIR set the pictures are written there.
#include "Game/GameStateGame.h"
#include "Game/LevelScene.h"
#include "ObjectComponent/TileMapComponent.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"

#include <glm/geometric.hpp>

#include <functional>

using namespace ObjectComponent;
using System::Graphics::ParticleEmitterCPU;

class LevelPicturesTest : public LevelScene {
protected:
    static constexpr int kW = 1280, kH = 720;

    void TearDown() override
    {
        if (ready) {
            delete state;
            state = nullptr;
            level = nullptr;
        }
        LevelScene::TearDown();
    }

    // One frame, run and drawn; the state's update when there is one, else the level's. With
    // `withoutParticles`, the same frame is also drawn there without its particles.
    std::vector<std::uint8_t> Shot(TestSupport::SceneTarget& target, const std::string& name,
                                   std::vector<std::uint8_t>* withoutParticles = nullptr)
    {
        return DrawnFrame(target, name, [this] {
            Frame();
            if (state) state->Update(nullptr);
            else if (level) level->Update();
            ParticleSystem::UpdateEmitters();
        }, withoutParticles);
    }

    // Pixels matching `test` inside a logical rectangle (origin at the screen's centre, y up).
    static int Count(const std::vector<std::uint8_t>& pixels, glm::vec2 centre, glm::vec2 size,
                     const std::function<bool(int r, int g, int b)>& test)
    {
        int n = 0;
        const int x0 = std::max(0, int(centre.x - size.x * 0.5f) + kW / 2), x1 = std::min(kW, int(centre.x + size.x * 0.5f) + kW / 2);
        const int y0 = std::max(0, int(centre.y - size.y * 0.5f) + kH / 2), y1 = std::min(kH, int(centre.y + size.y * 0.5f) + kH / 2);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &pixels[std::size_t((y * kW + x) * 4)];
                n += test(p[0], p[1], p[2]);
            }
        return n;
    }
    // Pixels around a world point that differ clearly between two pictures of one frame.
    static int ChangedAround(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, glm::vec2 world, float half)
    {
        const glm::vec2 onScreen = (world - 2.0f * Renderer::camera->position) / Renderer::camera->zoom;
        int changed = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (std::abs(x - kW / 2 - onScreen.x) > half || std::abs(y - kH / 2 - onScreen.y) > half) continue;
                const std::size_t i = std::size_t((y * kW + x) * 4);
                changed += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) + std::abs(int(a[i + 2]) - int(b[i + 2])) > 40;
            }
        return changed;
    }
    static bool Cyan(int r, int g, int b) { return r < 90 && g > 150 && b > 150; }
    static bool Red(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }
    static bool Orange(int r, int g, int b) { return r > 200 && g > 120 && g < 220 && b < 120; }

    // The room's hand-over entered into the match state; the bench has no music, so the fight is on.
    void EnterMatch(int players)
    {
        HandedOver("Korvex.tmx", players);
        state = new Game::GameStateGame();
        state->OnEnter(level);
        Frames(30); // the brawlers land
    }

    Game::GameStateGame* state = nullptr;
};

TEST_F(LevelPicturesTest, MatchOnKorvexWithItsHUD)
{
    EnterMatch(2);
    TestSupport::SceneTarget target(kW, kH);
    BrawlerOf(Player(1)).damage = 7.4f;
    BrawlerOf(Player(2)).damage = 250.0f;
    BrawlerOf(Player(2)).ultimateCharge = Game::designerValues.SuperPointThreshold;
    for (int i = 0; i < 20; ++i) Shot(target, "unused");
    const auto match = Shot(target, "level-match-hud");
    // Each panel in its player's colour, in its corner.
    EXPECT_GT(Count(match, {-544.0f, 270.0f}, {160.0f, 160.0f}, Cyan), 500);
    EXPECT_GT(Count(match, {512.0f, 270.0f}, {160.0f, 160.0f}, Red), 500);
    // The clock at the top.
    EXPECT_GT(Count(match, {0.0f, 306.0f}, {200.0f, 100.0f}, Orange), 100);

    // The backdrop moves with the camera: the picture changes as it pans.
    Renderer::camera->position += glm::vec2(200.0f, 0.0f);
    level->bCameraFollow = false;
    Shot(target, "unused"); // the layers follow the camera a frame later, as in the game
    const auto panned = Shot(target, "level-match-panned");
    int changed = 0;
    for (std::size_t i = 0; i < match.size(); i += 4) changed += match[i] != panned[i];
    EXPECT_GT(changed, kW * kH / 10);
}

TEST_F(LevelPicturesTest, CountdownLabel)
{
    EnterMatch(2);
    TestSupport::SceneTarget target(kW, kH);
    level->ShowGetReady();
    const auto ready = Shot(target, "level-get-ready");
    EXPECT_GT(Count(ready, {0.0f, 0.0f}, {600.0f, 200.0f}, Orange), 500);
    level->getReadyLabel->SetText("3");
    Shot(target, "level-countdown-3");
    level->StartBattle();
    const auto fight = Shot(target, "level-fight");
    EXPECT_LT(Count(fight, {0.0f, 0.0f}, {600.0f, 200.0f}, Orange), Count(ready, {0.0f, 0.0f}, {600.0f, 200.0f}, Orange) / 4);
}

TEST_F(LevelPicturesTest, DeathFlashAndRespawnLabel)
{
    EnterMatch(2);
    TestSupport::SceneTarget target(kW, kH);
    level->bCameraFollow = false;
    Renderer::camera->position = level->cameraAnchor;
    Renderer::camera->zoom = 2.0f;
    Renderer::UpdateProjection();
    Renderer::camera->UpdateView();
    const auto before = Shot(target, "unused");
    auto victim = Player(1);
    const glm::vec2 c = level->tileMap->bounds.centre, s = level->tileMap->bounds.size;
    victim->Transform()->Position = glm::vec3(c.x - s.x * 0.5f - 20.0f, c.y, victim->Transform()->Position.z);
    for (int i = 0; i < 16; ++i) Shot(target, "unused"); // the burst has grown to its fifth cell
    const auto flash = Shot(target, "level-death-flash");
    EXPECT_FALSE(BrawlerOf(victim).bAlive);
    // The burst fans in from the left edge of the screen.
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW / 3; ++x) {
            const std::size_t i = std::size_t((y * kW + x) * 4);
            changed += std::abs(int(flash[i]) - int(before[i])) + std::abs(int(flash[i + 1]) - int(before[i + 1])) > 60;
        }
    EXPECT_GT(changed, 5000);
    EXPECT_EQ(level->playerHUD[0].respawnLabel.lock()->GetText()->source.rfind("Respawn ", 0), 0u);
}

// A rocket from player 1 towards player 2: its trail follows it, its explosion bursts where it lands;
// both are drawn over the arena.
TEST_F(LevelPicturesTest, RocketTrailAndExplosion)
{
    LoadEffects();
    EnterMatch(2);
    TestSupport::SceneTarget target(kW, kH);
    auto shooter = Player(1);
    const glm::vec2 from(shooter->Transform()->Position), to(Player(2)->Transform()->Position);
    BrawlerOf(shooter).aim = glm::normalize(to - from);
    Action(MESSAGE_ACTION_SHOOT, 1);
    std::shared_ptr<Game::GameObject> rocket;
    for (int i = 0; i < 12; ++i) {
        Shot(target, "unused");
        for (const auto& o : GameObjectManager::objectList)
            if (o && o->name == "Rocket1" && !o->destroyFlag) rocket = o;
    }
    ASSERT_TRUE(rocket) << "still in flight";
    const auto trails = Emitters("RocketTrail");
    ASSERT_EQ(trails.size(), 1u);
    std::vector<std::uint8_t> bare;
    const auto trail = Shot(target, "level-rocket-trail", &bare);
    const glm::vec2 head(rocket->Transform()->Position);
    EXPECT_EQ(trails[0]->emitterModule->position, head) << "the trail follows";
    EXPECT_GT(ChangedAround(trail, bare, head, 100.0f), 100);

    bool burst = false;
    for (int i = 0; i < 240 && !burst; ++i) {
        Shot(target, "unused");
        burst = !Emitters("RocketExplosion").empty();
    }
    ASSERT_TRUE(burst) << "the rocket landed";
    for (int i = 0; i < 3; ++i) Shot(target, "unused");
    const glm::vec2 at = Emitters("RocketExplosion")[0]->emitterModule->position;
    const auto blast = Shot(target, "level-rocket-explosion", &bare);
    EXPECT_GT(ChangedAround(blast, bare, at, 120.0f), 100) << "the burst's sparks over the explosion's picture";
}

TEST_F(LevelPicturesTest, CrownOverTheLeader)
{
    EnterMatch(2);
    TestSupport::SceneTarget target(kW, kH);
    state->record->score[2] = 3;
    const auto crowned = Shot(target, "level-crown");
    const glm::vec2 p(Player(2)->Transform()->Position);
    const glm::vec2 onScreen = (p - 2.0f * Renderer::camera->position) / Renderer::camera->zoom;
    const auto yellow = [](int r, int g, int b) { return r > 180 && g > 140 && b < 100; };
    EXPECT_GT(Count(crowned, onScreen + glm::vec2(0.0f, 80.0f / Renderer::camera->zoom), {80.0f, 60.0f}, yellow), 50);
    state->record->score[1] = 3;
    const auto tied = Shot(target, "level-no-crown");
    EXPECT_LT(Count(tied, onScreen + glm::vec2(0.0f, 80.0f / Renderer::camera->zoom), {80.0f, 60.0f}, yellow),
              Count(crowned, onScreen + glm::vec2(0.0f, 80.0f / Renderer::camera->zoom), {80.0f, 60.0f}, yellow));
}

TEST_F(LevelPicturesTest, PauseMenuOverTheFrozenMatch)
{
    EnterMatch(2);
    TestSupport::SceneTarget target(kW, kH);
    auto* input = System::InputManager::GetInstance();
    input->lastInput[0] = System::InputFrame();
    input->currentInput[0].buttons[System::FrameStart] = 1;
    const auto paused = Shot(target, "level-pause-menu");
    input->currentInput[0] = System::InputFrame();
    ASSERT_TRUE(level->bPaused);
    // The seven rows down the middle: something is drawn in each.
    for (float y : {0.75f, 0.498f, 0.245f, 0.0f, -0.245f, -0.498f, -0.75f})
        EXPECT_GT(Count(paused, {0.0f, y * 360.0f}, {400.0f, 40.0f}, [](int r, int g, int b) { return r + g + b > 200; }), 1000) << y;
    // The first row holds one word, its label: its button's pictures are plain, as every other row's
    // are. Without the label, the focused row shows what a plain button shows focused there.
    const auto resume = std::dynamic_pointer_cast<System::Graphics::GUI::GUIButton>(gui().GetGUIRoot()->GetChildren().at(1));
    ASSERT_NE(resume, nullptr);
    ASSERT_EQ(resume->GetText()->source, "Resume Game");
    ASSERT_EQ(gui().GetFocused(), resume);
    // Pixels of the row's box (rows from the bottom, as Count reads them) that differ between two pictures.
    const auto rowChanges = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int n = 0;
        for (int y = kH / 2 + 179 - 30; y < kH / 2 + 179 + 30; ++y)
            for (int x = kW / 2 - 180; x < kW / 2 + 180; ++x)
                for (int k = 0; k < 3; ++k) n += a[std::size_t((y * kW + x) * 4 + k)] != b[std::size_t((y * kW + x) * 4 + k)];
        return n;
    };
    resume->SetText("");
    const auto unlabelled = Shot(target, "level-pause-menu-resume-unlabelled");
    resume->SetTextureNames("button", "buttonFocused", "buttonPressed");
    resume->OnFocus(); // the pictures changed under the focus: shown focused again
    const auto plain = Shot(target, "level-pause-menu-resume-plain");
    EXPECT_EQ(rowChanges(unlabelled, plain), 0) << "the row's own pictures show something a plain button does not";
    EXPECT_GT(rowChanges(paused, unlabelled), 200) << "the label is what the row shows";
    resume->SetTextureNames("resumeButton", "resumeButtonFocused", "resumeButtonPressed");
    resume->OnFocus();
    resume->SetText("Resume Game");
    level->ConfirmQuitGame(nullptr);
    Shot(target, "level-pause-confirm");
}
