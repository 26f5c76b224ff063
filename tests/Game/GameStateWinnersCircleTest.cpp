// The winners' circle: where everyone stands, who is crowned and named, what the announcer says, the
// wait before the screen can be left, and what leaving takes down. With BLASTOVAR_SHOT_DIR set the
// pictures are written there.
#include "Game/GameStateWinnersCircle.h"
#include "ObjectComponent/BrawlerState.h"
#include "ObjectComponent/Collider.h"
#include "Game/LevelScene.h"
#include "System/Graphics/Particles/ParticleDraw.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleModule.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Particles/ParticleTypeManager.h"
#include "System/Graphics/Texture.h"
#include "support/EngineFrameSupport.h"
#include "support/VirtualPad.h"

#include <SDL.h>
#include <SDL2/SDL_scancode.h>

#include <any>
#include <array>
#include <string>

using namespace ObjectComponent;
using System::InputFrame;

// Tests the podium screen at three levels. Plain tests feed tables of inputs to PodiumX,
// ReadMatchResult and SlotHoldingContinue; a fixture built on a level scene enters the state by
// hand and steps it frame by frame; the last test lets the engine run its own loop. In the
// fixture, Enter makes the one live state, StateFrame advances it, and the tests then read its
// fields, the draw lists, the audio events and the emitters. A state has to be exited and deleted
// before the next Enter. Effects asked for in one frame are seen in the next, and the wait before
// leaving is counted in fixed steps on the state's timer.
TEST(WinnersCircleRulesTest, PodiumPlaces)
{
    struct Case {
        int players;
        std::vector<int> xs;
    };
    // The exact integers are pinned: the two-player row is not a mirror image (-214 and 212), so a
    // formula that assumes symmetry would fail here.
    const Case cases[] = {
        {1, {0}},
        {2, {-214, 212}},
        {3, {-320, 0, 320}},
        {4, {-384, -128, 128, 384}},
    };
    // Players count from 1 and the table from 0, so player 2 of 3 is compared with xs[1], which is
    // 0.
    for (const Case& c : cases)
        for (int i = 1; i <= c.players; ++i) EXPECT_EQ(Game::PodiumX(i, c.players), c.xs[std::size_t(i - 1)]) << c.players << " players, player " << i;
}

// A result of the right type is pulled into range instead of being dropped: {7, 9} becomes four
// players with winner 4, and {2, 3} becomes winner 2. Anything of another type reads as 0 and 0.
// Each correction must leave a message, while a valid tie, winner 0, must not.
TEST(WinnersCircleRulesTest, MatchResultIsReadSafely)
{
    struct Case {
        const char* name;
        std::any data;
        int players, winner;
        bool logged;
    };
    const Case cases[] = {
        {"two players, player 1 won", std::array<int, 2>{2, 1}, 2, 1, false},
        {"a tie of four", std::array<int, 2>{4, 0}, 4, 0, false},
        {"nothing handed on", std::any(), 0, 0, true},
        {"something else handed on", std::string("Korvex"), 0, 0, true},
        {"too many players and a winner beyond them", std::array<int, 2>{7, 9}, 4, 4, true},
        {"a winner beyond the players", std::array<int, 2>{2, 3}, 2, 2, true},
        {"negative numbers", std::array<int, 2>{-1, -2}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(true);
        Log::RegisterCallID("GSM", Log::INFO);
        const Game::MatchResult result = Game::ReadMatchResult(c.data);
        EXPECT_EQ(result.players, c.players);
        EXPECT_EQ(result.winner, c.winner);
        // This only asks whether the buffer is empty, so text left over from an earlier case would
        // satisfy any later row that expects a message.
        EXPECT_EQ(!Log::GetBufferText("GSM").empty(), c.logged) << Log::GetBufferText("GSM");
    }
}

// A slot counts only when Start, Escape or Return is down in both the last and the current frame,
// which rules out a fresh press and a release. When several slots qualify the lowest number is
// returned, and -1 means none.
TEST(WinnersCircleRulesTest, ContinueNeedsAHeldButton)
{
    // Key codes, not raw scancodes, index InputFrame::keys, so the table converts them once here.
    const int escape = Engine::KeyCode(SDL_SCANCODE_ESCAPE), enter = Engine::KeyCode(SDL_SCANCODE_RETURN);
    const int space = Engine::KeyCode(SDL_SCANCODE_SPACE);
    // One input on one slot, with its state in the previous and the current frame. A button of 0
    // or more is used and key is ignored; -1 selects key instead.
    struct Press {
        int slot;
        int button; // -1: a key
        int key;
        bool last, current;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        int slot;
    };
    const Case cases[] = {
        {"nothing", {}, -1},
        {"Start held on slot 2", {{2, System::FrameStart, 0, true, true}}, 2},
        {"Start pressed this frame only", {{0, System::FrameStart, 0, false, true}}, -1},
        {"Start let go this frame", {{0, System::FrameStart, 0, true, false}}, -1},
        {"Escape held", {{1, -1, escape, true, true}}, 1},
        {"Return held", {{3, -1, enter, true, true}}, 3},
        {"another key held", {{0, -1, space, true, true}}, -1},
        {"A held", {{0, System::FrameA, 0, true, true}}, -1},
        {"two slots: the first wins", {{3, System::FrameStart, 0, true, true}, {1, -1, enter, true, true}}, 1},
    };
    for (const Case& c : cases) {
        std::array<InputFrame, 4> last, current;
        for (const Press& p : c.presses) {
            // Pointers to the two arrays let one body write the same press into both frames, each
            // with its own down flag. "Start let go this frame" sets last[0] to true and
            // current[0] to false, so the expected slot is -1.
            for (auto [frames, down] : {std::pair{&last, p.last}, std::pair{&current, p.current}}) {
                InputFrame& f = (*frames)[std::size_t(p.slot)];
                if (p.button >= 0) f.buttons[std::size_t(p.button)] = down;
                else f.keys[std::size_t(p.key)] = down;
            }
        }
        EXPECT_EQ(Game::SlotHoldingContinue(last, current), c.slot) << c.name;
    }
}

// Adds to the level scene what this screen needs beyond it: the pack's sound banks, the effect
// archetypes and the particle pass. It also owns the state under test, so a test that stops early
// is still cleaned up in TearDown.
class GameStateWinnersCircleTest : public LevelScene {
protected:
    static constexpr int kW = 1280, kH = 720;

    void SetUp() override
    {
        LevelScene::SetUp();
        // A return in the base SetUp only leaves that function, so a skip or fatal failure there
        // has to be checked for before anything is built on top of it.
        if (IsSkipped() || HasFatalFailure()) return;
        // The pack's banks, mixed only when the test asks: the announcer and the music are heard.
        Game::UseGameplayAudio(nullptr);
        // The assignment destroys any engine the pointer held before. Gameplay code is detached
        // from it first and attached to the new one afterwards, so it never holds a pointer to a
        // destroyed engine.
        audio = std::make_unique<System::Audio::AudioEngine>(PackRoot(), FMOD_INIT_MIX_ON_DEMAND);
        Game::UseGameplayAudio(audio.get());
        // The pack's effects, as start-up reads them.
        savedNames = ParticleSystem::Names().nameList;
        // The name list must be copied before this call, because TearDown puts the copy back;
        // taken later, it would contain whatever the load left there.
        ParticleSystem::LoadAllArchetypes();
        Renderer::particlePass = &System::Graphics::DrawParticlePass; // as the engine's start-up sets it
    }

    void TearDown() override
    {
        // Reached with a live state when an assertion ended the test early or the test left the
        // cleanup to the fixture. OnExit runs only if it has not run yet; a test that called it
        // itself clears entered and leaves just the delete.
        if (ready && state) {
            if (entered) state->OnExit();
            delete state;
            state = nullptr;
        }
        // savedNames is filled only when SetUp ran to its end. After an early return it still
        // holds empty strings, and restoring those would blank the shared name list.
        if (ready) {
            ParticleSystem::Clear();
            ParticleSystem::ReleaseArchetypes();
            ParticleSystem::Names().nameList = savedNames;
            Renderer::particlePass = nullptr;
        }
        // The base comes last so that the state is exited and deleted while the scene it lives in
        // still stands.
        LevelScene::TearDown();
    }

    // Overwrites the state pointer without deleting the old one, so a test that enters more than
    // once must first exit, delete and reset both state and entered.
    Game::GameStateWinnersCircle& Enter(std::any data)
    {
        state = new Game::GameStateWinnersCircle();
        state->OnEnter(std::move(data));
        // Set only once OnEnter has returned, so TearDown calls OnExit for a completed entry only.
        entered = true;
        return *state;
    }

    // A frame with the state's update and then the effects' where the engine runs them; what they
    // submit stays in the lists.
    void StateFrame()
    {
        // Emptying the lists first makes Submitted count the sprites of this one frame; otherwise
        // the expected counts of 1 would add up over the frames.
        Renderer::ClearLists();
        keepDrawLists = true;
        Frame();
        // Runs after Frame, which delivers the pending effect requests, so effects asked for
        // earlier already exist when the emitters are updated below.
        state->Update(nullptr);
        ParticleSystem::UpdateEmitters();
        keepDrawLists = false;
    }

    // The live effects by archetype name, in slot order.
    static std::vector<System::Graphics::ParticleEmitterCPU*> LiveEffects()
    {
        std::vector<System::Graphics::ParticleEmitterCPU*> live;
        // Slots may be null or hold an emitter that has died, and both are passed over. The cast
        // is unchecked and relies on the emitters here being of the CPU kind.
        for (auto* emitter : ParticleSystem::ActiveEmitters())
            if (emitter && !emitter->dead) live.push_back(static_cast<System::Graphics::ParticleEmitterCPU*>(emitter));
        return live;
    }

    // The state's frames until its clock has passed `seconds`.
    void RunUntil(float seconds)
    {
        while (state->timer < seconds) StateFrame();
    }

    // Looks in both sprite lists, so the caller need not know whether a picture is drawn blended.
    // Each match adds 1, which also reveals a sprite submitted twice.
    std::size_t Submitted(const char* texture) const
    {
        std::size_t n = 0;
        for (const auto* list : {&Renderer::spriteList, &Renderer::blendedSpriteList})
            for (const auto& s : *list) n += s.texture == System::ResourceManager::GetTexture(texture);
        return n;
    }

    static glm::vec2 At(const std::shared_ptr<Game::GameObject>& object)
    {
        return {object->Transform()->Position.x, object->Transform()->Position.y};
    }
    static glm::vec2 ScaleOf(const std::shared_ptr<Game::GameObject>& object)
    {
        return {object->Transform()->Scale.x, object->Transform()->Scale.y};
    }

    // Gives -1 when the event is not active. The tests expect values from 1 to 5, so a missing
    // event cannot pass for a match.
    float Parameter(int sfx, const char* name) const
    {
        const auto events = audio->GetActiveEvents();
        const auto it = events.find(audio->GetSoundPath(sfx));
        float value = -1.0f;
        if (it != events.end()) it->second->getParameterValue(name, &value);
        return value;
    }
    // An event that is fading out counts as not playing, so a line stopped with a fade is reported
    // silent at once. An event missing from the active list counts the same.
    bool Playing(int sfx) const
    {
        const auto events = audio->GetActiveEvents();
        const auto it = events.find(audio->GetSoundPath(sfx));
        if (it == events.end()) return false;
        FMOD_STUDIO_PLAYBACK_STATE playback = FMOD_STUDIO_PLAYBACK_STOPPED;
        it->second->getPlaybackState(&playback);
        return playback != FMOD_STUDIO_PLAYBACK_STOPPED && playback != FMOD_STUDIO_PLAYBACK_STOPPING;
    }

    // The world, then the GUI over it, as the frame draws them.
    std::vector<std::uint8_t> Shot(TestSupport::SceneTarget& target, const std::string& name)
    {
        // Steps the state once more, so the clock moves on by one step and the lists hold a full
        // frame for the draw below.
        StateFrame();
        gui().Update(kStep);
        target.Bind();
        target.Clear();
        Renderer::Draw();
        Renderer::DrawWithGUICamera([] { System::Graphics::GUI::GUIManager::GetInstance().Draw(); });
        std::vector<std::uint8_t> pixels = target.Read();
        TestSupport::SaveShotIfAsked(target, pixels, name);
        return pixels;
    }

    // Owned by the fixture through a raw pointer; null whenever no screen exists.
    Game::GameStateWinnersCircle* state = nullptr;
    // True between OnEnter and OnExit. It is separate from state because a screen can be exited
    // but not yet deleted.
    bool entered = false;
    std::array<std::string, ParticleSystem::kNameListSize> savedNames;
};

// Checks the scene straight after OnEnter, before any frame has run, so positions are the starting
// ones and the brawlers are still high in the air.
TEST_F(GameStateWinnersCircleTest, PodiumForTheWinnerAndTheOthers)
{
    struct Case {
        int players, winner;
    };
    // Winner 0 stands for a tie: no pole matches it, so all three players get the low pole and the
    // low plaque.
    for (const Case c : {Case{2, 1}, Case{4, 3}, Case{3, 0}}) {
        SCOPED_TRACE(std::to_string(c.players) + " players, winner " + std::to_string(c.winner));
        Game::GameStateWinnersCircle& s = Enter(std::array<int, 2>{c.players, c.winner});
        // Goes through all four places whatever the player count, to prove that the unused ones
        // stay null.
        for (int i = 1; i <= 4; ++i) {
            const std::size_t k = std::size_t(i - 1);
            if (i > c.players) {
                EXPECT_EQ(s.poles[k], nullptr);
                EXPECT_EQ(s.brawlers[k], nullptr);
                EXPECT_EQ(s.plaques[k], nullptr);
                continue;
            }
            const float x = float(Game::PodiumX(i, c.players));
            const bool won = i == c.winner;
            ASSERT_NE(s.poles[k], nullptr);
            ASSERT_NE(s.plaques[k], nullptr);
            ASSERT_NE(s.brawlers[k], nullptr);

            EXPECT_EQ(At(s.plaques[k]), glm::vec2(x, won ? -90.0f : -205.0f));
            EXPECT_EQ(ScaleOf(s.plaques[k]), glm::vec2(200.0f, 50.0f));
            EXPECT_EQ(s.plaques[k]->Get<System::Graphics::Sprite>()->texture, System::ResourceManager::GetTexture("win plaque"));

            EXPECT_EQ(At(s.poles[k]), glm::vec2(x, -300.0f));
            EXPECT_EQ(ScaleOf(s.poles[k]), won ? glm::vec2(100.0f, 450.0f) : glm::vec2(100.0f, 230.0f));
            const auto* sprite = s.poles[k]->Get<System::Graphics::Sprite>();
            EXPECT_EQ(sprite->texture, System::ResourceManager::GetTexture("pole"));
            EXPECT_EQ(sprite->layer, 3);
            // The component is fetched by its base type, so the cast checks that it really is a
            // box before its size is read.
            const auto* box = dynamic_cast<BoxCollider*>(s.poles[k]->Get<Collider>());
            ASSERT_NE(box, nullptr);
            // The box covers only the head of the pole. Its top lies at the offset plus half the
            // height: 200 + 32 = 232 above the pole's position for the winner, 100 + 16 = 116 for
            // the others.
            EXPECT_EQ(box->Offset, won ? glm::vec2(0.0f, 200.0f) : glm::vec2(0.0f, 100.0f));
            EXPECT_EQ(box->BoxSize, won ? glm::vec2(16.0f, 64.0f) : glm::vec2(16.0f, 32.0f));
            EXPECT_EQ(box->group, Game::CollisionGroup_Floor);

            EXPECT_EQ(At(s.brawlers[k]), glm::vec2(x, 5100.0f));
            const Brawler& brawler = BrawlerOf(s.brawlers[k]);
            EXPECT_EQ(brawler.playerID, i);
            EXPECT_FALSE(Brawler::TakesControls()) << "statues take no controls";
            // No frame has run yet, so the fall is still the queued state, not the current one.
            EXPECT_EQ(brawler.stateMachine.next, static_cast<Types::GenericState*>(brawler.GetState(BRAWLER_FALL)));
        }
        // Every piece has what its components need.
        EXPECT_FALSE(log.Has("required component")) << log.text;
        // The crown exists in a tie as well, but with every colour channel at 0, alpha included,
        // so nothing of it shows.
        if (c.winner) {
            EXPECT_EQ(s.crown->offsetPos, glm::vec2(float(Game::PodiumX(c.winner, c.players)), 32.0f));
            EXPECT_EQ(s.crown->Color, glm::vec4(1.0f));
        } else {
            EXPECT_EQ(s.crown->Color, glm::vec4(0.0f));
        }
        state->OnExit();
        delete state;
        state = nullptr;
        entered = false;
    }
}

// The announcer's "player x" parameter carries the winner's number, and 5 when there is no single
// winner. A missing result is treated like a tie, only with no poles at all.
TEST_F(GameStateWinnersCircleTest, WinnerNamedInTheirColourAndAnnounced)
{
    struct Case {
        const char* name;
        std::any data;
        std::string text;
        glm::vec4 colour;
        float announced;
        int poles;
    };
    // Taken from a fresh Text, so the tie rows check that the label keeps its default colour
    // without repeating the value.
    const glm::vec4 plain = System::Graphics::Text().color;
    const Case cases[] = {
        {"player 1 of 2", std::array<int, 2>{2, 1}, "Player 1 won!", {0.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 2},
        {"player 4 of 4", std::array<int, 2>{4, 4}, "Player 4 won!", {1.0f, 0.0f, 1.0f, 1.0f}, 4.0f, 4},
        {"a tie", std::array<int, 2>{2, 0}, "Battle Finish", plain, 5.0f, 2},
        {"no result handed on", std::any(), "Battle Finish", plain, 5.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the match leaves sounding: its music and the game-over line.
        audio->PlayEvent(audio->GetSoundPath(System::Audio::Music), 1.0f);
        audio->PlayEvent(audio->GetSoundPath(System::Audio::VO_GameOver), 1.0f);
        // Without this, the later check that the line has been silenced would also pass if it had
        // never started.
        ASSERT_TRUE(Playing(System::Audio::VO_GameOver));
        particles.clear();

        Game::GameStateWinnersCircle& s = Enter(c.data);
        // The match music is not restarted or cut: it plays on, and its GameOver parameter is
        // raised to 1.
        EXPECT_TRUE(Playing(System::Audio::Music));
        EXPECT_EQ(Parameter(System::Audio::Music, "GameOver"), 1.0f);
        EXPECT_FALSE(Playing(System::Audio::VO_GameOver));
        EXPECT_TRUE(Playing(System::Audio::VO_WinnerScreen));
        EXPECT_EQ(Parameter(System::Audio::VO_WinnerScreen, "player x"), c.announced);

        auto& gui = LevelScene::gui();
        ASSERT_EQ(gui.GetGUIRoot()->GetChildren().size(), 1u);
        ASSERT_EQ(gui.GetGUIRoot()->GetChildren()[0], s.winnerLabel);
        EXPECT_EQ(s.winnerLabel->GetText()->source, c.text);
        EXPECT_EQ(s.winnerLabel->GetText()->color, c.colour);
        // Alpha 0 hides the label's own panel, so only the text is seen.
        EXPECT_EQ(s.winnerLabel->GetSprite()->Color, glm::vec4(1.0f, 0.0f, 1.0f, 0.0f));
        EXPECT_EQ(s.winnerLabel->anchor, glm::vec2(0.0f, 0.25f));
        EXPECT_EQ(s.winnerLabel->relativeSize, glm::vec2(0.8f, 0.25f));
        EXPECT_EQ(gui.GetGUIRoot()->GetSprite()->Color, glm::vec4(0.0f));
        int poles = 0;
        for (const auto& pole : s.poles) poles += pole != nullptr;
        EXPECT_EQ(poles, c.poles);

        // The confetti is asked for once, across the top, and reaches the screen's handler next frame.
        Frame();
        ASSERT_EQ(particles.size(), 4u);
        const glm::vec2 where[] = {{-600.0f, 450.0f}, {-150.0f, 450.0f}, {150.0f, 450.0f}, {600.0f, 450.0f}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(particles[std::size_t(k)].particleIndex, 27 + k);
            EXPECT_EQ(particles[std::size_t(k)].position, where[k]);
            EXPECT_EQ(particles[std::size_t(k)].duration, -1.0f);
            EXPECT_EQ(particles[std::size_t(k)].follow, nullptr);
        }
        state->OnExit();
        delete state;
        state = nullptr;
        entered = false;
        // Events left sounding would let the next case pass its Playing checks on this case's
        // music and announcement.
        audio->StopAllEvents();
    }
}

// The crown and the prompt wait for 3.8 s of fixed steps; then a Start held since the match leads on
// at once, while a press of a single frame does not.
TEST_F(GameStateWinnersCircleTest, ContinueAfterTheDelayOnlyWhenHeld)
{
    auto* input = System::InputManager::GetInstance();
    struct Case {
        const char* name;
        bool heldFromTheStart;
        bool leads;
    };
    for (const Case c : {Case{"held since the match", true, true}, Case{"one frame only", false, false}}) {
        SCOPED_TRACE(c.name);
        Enter(std::array<int, 2>{2, 2});
        machine->requestedState = GAME_STATE_NONE;
        // Slot 1 is player 2. Setting both the last and the current frame makes Start count as
        // held from the first step, which shows that the wait alone blocks it.
        input->lastInput[1].buttons[System::FrameStart] = c.heldFromTheStart;
        input->currentInput[1].buttons[System::FrameStart] = c.heldFromTheStart;
        int frames = 0;
        // Stops while one more step would still fall short of the delay, so the single StateFrame
        // after the loop is the one that reaches it.
        while (state->timer + Time::incrementDt < Game::kContinueDelay) {
            StateFrame();
            ++frames;
            ASSERT_EQ(Submitted("crown"), 0u) << "frame " << frames;
            ASSERT_EQ(Submitted("press to continue"), 0u) << "frame " << frames;
            ASSERT_EQ(machine->requestedState, GAME_STATE_NONE) << "frame " << frames;
        }
        // 3.8 s at 60 steps a second is 228 steps, and the loop leaves out the last; 220 leaves
        // room for rounding in the step length.
        EXPECT_GT(frames, 220); // 3.8 s of 1/60 s steps, whatever the machine's speed
        if (!c.heldFromTheStart) {
            // The press falls on the very frame the prompt appears: down now but not in the frame
            // before, so it must not lead on.
            input->lastInput[1].buttons[System::FrameStart] = false;
            input->currentInput[1].buttons[System::FrameStart] = true;
        }
        StateFrame();
        EXPECT_EQ(Submitted("crown"), 1u);
        EXPECT_EQ(Submitted("press to continue"), 1u);
        EXPECT_EQ(machine->requestedState, c.leads ? GAME_STATE_LEVEL_SELECT : GAME_STATE_NONE);
        if (!c.heldFromTheStart) {
            // Released again: two frames with it down never happened.
            input->lastInput[1].buttons[System::FrameStart] = true;
            input->currentInput[1].buttons[System::FrameStart] = false;
            StateFrame();
            EXPECT_EQ(machine->requestedState, GAME_STATE_NONE);
        }
        // The input manager is shared, so a button left down here would carry over into the next
        // case or test.
        input->lastInput[1] = input->currentInput[1] = InputFrame();
        state->OnExit();
        delete state;
        state = nullptr;
        entered = false;
    }
}

// The podium of a one-player match whose only pad has gone flat leaves nobody with a device: the
// keyboard, which never joined, leads on (Return held) while the pad is awaited. While no pad is
// awaited a keyboard without a slot leads nowhere, as ever. Through the input manager, with a
// virtual pad, frame by frame as the engine runs them.
TEST_F(GameStateWinnersCircleTest, TheKeyboardLeadsOnWhereNobodysPadIsLeft)
{
    auto* input = System::InputManager::GetInstance();
    // Without this hint SDL drops joystick events while no window of the program has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // A local guard: its destructor runs however the test ends, also when an ASSERT returns early.
    // Detaching index 0 again and again works because the remaining devices move down; the loop
    // ends at the first one that is not virtual.
    struct Joysticks {
        ~Joysticks()
        {
            while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) SDL_JoystickDetachVirtual(0);
            System::InputManager::GetInstance()->ResetForTests();
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        }
    } joysticks;
    // Asked anew at each call, so it follows the podium's player list, which is filled only once
    // the state is entered.
    input->playerCount = [] { return static_cast<int>(GameObjectManager::playerList.size()); };
    // Events are polled at the end of a frame, after the input update and the state, so a pushed
    // event takes effect in the following frame.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            input->Update();
            StateFrame();
            SDL_Event event;
            while (SDL_PollEvent(&event)) input->HandleEvent(event);
        }
    };
    Enter(std::array<int, 2>{1, 1});
    machine->requestedState = GAME_STATE_NONE;
    const SDL_VirtualJoystickDesc desc = TestSupport::ControllerPad("Podium Pad");
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The index is only a place in SDL's current device list; the instance ID stays with the
    // device, and slots are assigned by it.
    const int pad = SDL_JoystickGetDeviceInstanceID(index);
    frames(2);
    input->AssignController(pad, 0);
    state->timer = Game::kContinueDelay; // the podium's wait is over
    // The pad is present in the first round and detached in the second, so the order matters: the
    // first round needs it still attached. That round requests nothing, so requestedState needs no
    // reset in between.
    for (bool awaited : {false, true}) {
        SCOPED_TRACE(awaited ? "the pad awaited" : "the pad here");
        if (awaited) {
            SDL_JoystickDetachVirtual(index);
            frames(1);
            ASSERT_TRUE(input->bReconnectPending);
        }
        TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
        // Three frames are needed: the key is polled at the end of the first, seen as new in the
        // second, and down in two frames running only in the third.
        frames(3);
        // The keyboard has no slot in either round, so what leads on in the second cannot be an
        // ordinary slot holding the button.
        EXPECT_EQ(input->FindSlot(System::InputManager::kKeyboardDevice), -1);
        EXPECT_EQ(machine->requestedState, awaited ? GAME_STATE_LEVEL_SELECT : GAME_STATE_NONE);
        TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
        frames(2);
    }
}

// The brawlers drop from high above and come to rest on their own poles, the winner's the tallest;
// after 3.8 s the crown sits over the winner and the prompt is up.
TEST_F(GameStateWinnersCircleTest, BrawlersLandOnTheirPoles)
{
    Game::GameStateWinnersCircle& s = Enter(std::array<int, 2>{2, 1});
    RunUntil(Game::kContinueDelay);
    for (int i = 1; i <= 2; ++i) {
        const std::size_t k = std::size_t(i - 1);
        const glm::vec2 at = At(s.brawlers[k]);
        // The winner's pole ends at -300 + 232 = -68 and the other's at -300 + 116 = -184. With
        // half a brawler's height on top, they should rest near -36 and -152.
        const float top = -300.0f + (i == 1 ? 200.0f + 32.0f : 100.0f + 16.0f);
        EXPECT_NEAR(at.x, float(Game::PodiumX(i, 2)), 1.0f) << "player " << i;
        EXPECT_NEAR(at.y, top + 32.0f, 4.0f) << "player " << i; // half the brawler's box above the pole's top
        // Exactly zero, not merely small: a brawler still falling or bouncing would fail here even
        // if it happened to be within 4 units of its place.
        EXPECT_EQ(PhysicsOf(s.brawlers[k]).Velocity.y, 0.0f) << "player " << i;
    }
    StateFrame();
    EXPECT_EQ(Submitted("crown"), 1u);
    EXPECT_EQ(Submitted("press to continue"), 1u);
    TestSupport::SceneTarget target(kW, kH);
    Shot(target, "winners_circle_player1");
}

TEST_F(GameStateWinnersCircleTest, LeavingTakesEverythingDown)
{
    Enter(std::array<int, 2>{3, 2});
    Frames(3);
    auto& gui = LevelScene::gui();
    // The flags are raised and a HUD element added by hand, so that the checks after OnExit show
    // real clearing, not values that were never set.
    gui.bOverlay = gui.bGUIActive = true;
    gui.AddToHUD(std::make_shared<System::Graphics::GUI::GUILabel>());
    ASSERT_FALSE(GameObjectManager::objectList.empty());

    EXPECT_FALSE(state->OnExit().has_value());
    entered = false;
    EXPECT_TRUE(GameObjectManager::objectList.empty());
    EXPECT_TRUE(GameObjectManager::playerList.empty());
    EXPECT_TRUE(gui.GetGUIRoot()->GetChildren().empty());
    EXPECT_TRUE(gui.GetHUDRoot()->GetChildren().empty());
    EXPECT_FALSE(gui.bOverlay);
    EXPECT_FALSE(gui.bGUIActive);
    // No longer listening: a request after the screen is gone makes nothing of its own.
    particles.clear();
    Game::RequestEffect(27, {0.0f, 0.0f});
    Frame();
    // The one entry is the request made above, recorded by the fixture; a second would mean the
    // closed screen had still reacted.
    EXPECT_EQ(particles.size(), 1u);
}

// The hangar's seven layers stand where the camera looks, the farthest taller; a second visit shows
// the same pictures, put back rather than read from their files again, and holds no more of them.
TEST_F(GameStateWinnersCircleTest, HangarBackdropAtTheCamera)
{
    // Away from the origin, so layers left at a default position of zero would be noticed.
    Renderer::camera->position = glm::vec2(3.0f, -4.0f);
    std::vector<GLuint> firstVisit;
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit == 0 ? "first visit" : "second visit");
        Enter(std::array<int, 2>{2, 1});
        std::vector<std::shared_ptr<Game::GameObject>> layers;
        for (const auto& object : GameObjectManager::objectList)
            if (object && object->name == "Background") layers.push_back(object);
        ASSERT_EQ(layers.size(), 7u);
        for (std::size_t p = 0; p < layers.size(); ++p) {
            const auto* sprite = layers[p]->Get<System::Graphics::Sprite>();
            ASSERT_NE(sprite, nullptr);
            // Textures are named from 1 and layers counted from 0, so layer 0 must show BGL1 and
            // layer 6 BGL7. The test relies on the layers standing in the object list in that
            // order.
            auto* texture = System::ResourceManager::GetTexture("BGL" + std::to_string(p + 1));
            EXPECT_EQ(sprite->texture, texture) << p;
            EXPECT_GT(texture->width, 0) << p;
            EXPECT_EQ(sprite->layer, 0) << p;
            EXPECT_EQ(sprite->zOffset, float(p)) << p;
            EXPECT_EQ(sprite->blendMode, System::Graphics::BM_Multiply) << p;
            EXPECT_EQ(At(layers[p]), glm::vec2(3.0f, -4.0f)) << p;
            EXPECT_EQ(ScaleOf(layers[p]), glm::vec2(0.425f, p == 6 ? 0.7f : 0.5f)) << p;
            if (visit == 0) firstVisit.push_back(texture->GetID());
        }
        // An unchanged GL texture ID shows that the second visit uses the textures of the first.
        if (visit == 1)
            for (std::size_t p = 0; p < layers.size(); ++p)
                EXPECT_EQ(System::ResourceManager::GetTexture("BGL" + std::to_string(p + 1))->GetID(), firstVisit[p]) << p;
        state->OnExit();
        delete state;
        state = nullptr;
        entered = false;
    }
}

// The four confetti effects, and anything else asked for while the screen is up, never stop: they
// are still spawning long after their archetypes' own cycle would have ended.
TEST_F(GameStateWinnersCircleTest, EveryEffectRunsUntilTheScreenIsLeft)
{
    Enter(std::array<int, 2>{2, 1});
    Game::RequestEffect(4, {10.0f, 20.0f});  // sparks from elsewhere
    Game::RequestEffect(13, {0.0f, 0.0f});   // a number without an effect
    Game::RequestEffect(99, {0.0f, 0.0f});   // beyond the list
    Game::RequestEffect(-1, {0.0f, 0.0f});
    StateFrame();

    const std::vector<System::Graphics::ParticleEmitterCPU*> live = LiveEffects();
    // Four confetti effects plus the sparks make five; the requests for 13, 99 and -1 must be
    // ignored without taking a slot.
    ASSERT_EQ(live.size(), 5u);
    const std::pair<const char*, glm::vec2> expected[] = {{"ConfettiP1", {-600.0f, 450.0f}}, {"ConfettiP2", {-150.0f, 450.0f}},
                                                          {"ConfettiP3", {150.0f, 450.0f}},  {"ConfettiP4", {600.0f, 450.0f}},
                                                          {"HitSparks", {10.0f, 20.0f}}};
    // Handles, not pointers, are kept for the long run below: Find can be asked about an emitter
    // that no longer exists, while a stored pointer would dangle.
    std::vector<ParticleSystem::EmitterHandle> handles;
    for (std::size_t k = 0; k < live.size(); ++k) {
        EXPECT_EQ(live[k]->Name, expected[k].first);
        EXPECT_EQ(live[k]->emitterModule->position, expected[k].second) << expected[k].first;
        EXPECT_EQ(live[k]->emitterModule->duration, std::numeric_limits<float>::infinity()) << expected[k].first;
        EXPECT_EQ(live[k]->emitterModule->spawnDuration, std::numeric_limits<float>::infinity()) << expected[k].first;
        handles.push_back(ParticleSystem::HandleOf(live[k]));
    }
    // A cycle of zero would make the run below too short to prove anything, so it is ruled out
    // first.
    ASSERT_GT(ParticleSystem::Archetypes().at("ConfettiP1")->emitterModule->duration, 0.0f);
    const float cycle = ParticleSystem::Archetypes().at("ConfettiP1")->emitterModule->duration;
    RunUntil(cycle + 1.0f);
    for (std::size_t k = 0; k < handles.size(); ++k) {
        auto* emitter = static_cast<System::Graphics::ParticleEmitterCPU*>(ParticleSystem::Find(handles[k]));
        ASSERT_NE(emitter, nullptr) << expected[k].first;
        EXPECT_FALSE(emitter->dead) << expected[k].first;
        EXPECT_TRUE(emitter->emitting) << expected[k].first;
        EXPECT_GT(emitter->LiveParticles(), 0u) << expected[k].first;
        // Exactly one entry in the last frame's list: the effect is still drawn, and not twice.
        EXPECT_EQ(std::count(Renderer::particleList.begin(), Renderer::particleList.end(), emitter), 1) << expected[k].first;
    }

    // Once the screen is gone, a request is no longer its business.
    state->OnExit();
    entered = false;
    // Removes the endless effects still alive, so that the count of 0 below speaks only for the
    // new request.
    ParticleSystem::Clear();
    Game::RequestEffect(27, {0.0f, 0.0f});
    Frame();
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
}

// In the engine's own frame: the circle entered as the state-manager window enters it (no result),
// its confetti flying, Return held after 3.8 s of steps; the level select starts with no effect left
// over.
class WinnersCircleEngineTest : public TestSupport::EngineStateFixture {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it covers the engine's
    // whole run.
    TestSupport::PackResourceRoot pack;
};

TEST_F(WinnersCircleEngineTest, TheLevelSelectStartsWithoutTheConfetti)
{
    INIT_ENGINE(GAME_STATE_WINNERS_CIRCLE);
    Time::SetFPSCap(0.0f);
    TestSupport::SmallWindow(320, 180);
    // Tenth-of-a-second steps: the wait is counted in steps, and nothing here needs finer ones.
    Time::SetIncrementFPS(10.0f);
    TestSupport::StepsAFrame();
    // The id and the machine's own current state must both agree before a change counts as done.
    const auto current = [](int id) { return GameStateManager::CurrentId() == id && Engine::stateMachine->current == GameStateList[id].state; };
    ASSERT_GT(TestSupport::UpdateUntil([&] { return current(GAME_STATE_WINNERS_CIRCLE); }, 600), 0);
    auto* circle = static_cast<Game::GameStateWinnersCircle*>(GameStateList[GAME_STATE_WINNERS_CIRCLE].state);
    // The confetti is requested on entry and delivered a frame later, so one more update is needed
    // before four emitters can be counted.
    Engine::Update();
    ASSERT_EQ(ParticleSystem::ActiveCount(), 4u);
    std::vector<ParticleSystem::EmitterHandle> confetti;
    for (auto* emitter : ParticleSystem::ActiveEmitters()) confetti.push_back(ParticleSystem::HandleOf(emitter));

    // At ten steps a second the wait is about 38 steps; the limit of 1000 updates only keeps a
    // stuck clock from hanging the test.
    ASSERT_GT(TestSupport::UpdateUntil([&] { return circle->timer >= Game::kContinueDelay; }, 1000), 0);
    // The keyboard takes a slot with its first key, as it does on the screens that let players join.
    System::InputManager::GetInstance()->bAssigningMode = true;
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    ASSERT_GT(TestSupport::UpdateUntil([&] { return current(GAME_STATE_LEVEL_SELECT); }, 100), 0);
    TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
    // Checks each old emitter by its handle as well as by the count.
    for (const auto& handle : confetti) EXPECT_EQ(ParticleSystem::Find(handle), nullptr);
    // One frame more would bring to light an effect request still waiting when the screens
    // changed.
    Engine::Update();
    EXPECT_EQ(ParticleSystem::ActiveCount(), 0u);
}
