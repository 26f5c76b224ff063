#pragma once
// A four-player match on Korvex (or another arena) in the real engine, played from SDL virtual
// pads, for the frame tests and the match benchmark. The registration room is stood in for by a
// screen that hands the arena over as the room does (brawlers 1 to 4, dead and inactive, the level
// stopped); the match state then starts it as in the game. Needs a display and the resource pack
// the engine finds.
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameState.h"
#include "Game/GameStateGame.h"
#include "Game/DesignerValues.h"
#include "Game/Level.h"
#include "ObjectComponent/Brawler.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/InputManager.h"
#include "System/Random.h"
#include "System/Time.h"

#include "support/DrawLists.h"
#include "support/VirtualPad.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// The arena the next match is played on: a map of the pack's Maps folder, by name.
inline std::string& MatchArena()
{
    static std::string arena = "Korvex";
    return arena;
}

// Hands over the arena (Korvex unless another is named) with four brawlers, player p with
// ultimate p (beam, homing rocket, mines, sniper), the way the registration room ends.
class HandOverRoom : public Game::GameState {
public:
    void OnEnter(Types::StateData) override
    {
        const std::string root = System::FileSystem::instance->resourcePath;
        level = new Game::Level(root + "Maps/" + MatchArena() + ".tmx", {"tileset"}, 1.9f, Game::designerValues.Gravity);
        level->Start(false, false, false, false, false, true);
        for (int p = 1; p <= 4; ++p) {
            auto brawler = GameObjectManager::CreateFromArchetype("Brawler", {0.0f, 0.0f}, p, p);
            brawler->Get<ObjectComponent::Brawler>()->Die();
            level->AddPlayer(brawler);
        }
        level->Stop();
    }
    Types::StateData OnExit() override
    {
        Game::Level* handed = level;
        level = nullptr;
        return handed;
    }
    ~HandOverRoom() override { delete level; }

private:
    Game::Level* level = nullptr;
};

inline Game::GameState* MatchStateFactory(int id)
{
    if (id == GAME_STATE_REGISTER_TUTORIAL) return new HandOverRoom();
    GameStateManager::SetStateFactory(nullptr);
    Game::GameState* state = GameStateManager::CreateState(id);
    GameStateManager::SetStateFactory(&MatchStateFactory);
    return state;
}

// Four virtual game-controller pads, one per player slot. Axes 0-3 are the sticks, 4 and 5 the
// left (jump) and right (shoot) triggers; button 2 is the left face button (ultimate).
class MatchPads {
public:
    static constexpr int kMoveX = 0, kAimX = 2, kAimY = 3, kJump = 4, kShoot = 5, kUltimateButton = 2;

    // Attaches the pads; the engine's next frames open them. False with SDL's reason.
    bool Attach(std::string& error)
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        for (int slot = 0; slot < 4; ++slot) {
            const SDL_VirtualJoystickDesc desc = TestSupport::ControllerPad("Match Pad");
            const int index = SDL_JoystickAttachVirtualEx(&desc);
            if (index < 0) {
                error = SDL_GetError();
                return false;
            }
            ids[slot] = SDL_JoystickGetDeviceInstanceID(index);
            // Our own handle keeps the device's state writable whoever else opens it.
            own[slot] = SDL_JoystickOpen(index);
            SDL_JoystickSetVirtualAxis(own[slot], kJump, -32768);
            SDL_JoystickSetVirtualAxis(own[slot], kShoot, -32768);
        }
        return true;
    }
    // Once the engine has seen the pads: slot s belongs to pad s.
    void Assign() const
    {
        for (int slot = 0; slot < 4; ++slot) System::InputManager::GetInstance()->AssignController(ids[slot], slot);
    }
    void Detach()
    {
        for (SDL_Joystick*& handle : own) {
            if (handle) SDL_JoystickClose(handle);
            handle = nullptr;
        }
        for (int& id : ids) {
            for (int index = 0; index < SDL_NumJoysticks(); ++index)
                if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
            id = -1;
        }
    }
    ~MatchPads() { Detach(); }

    void Axis(int slot, int axis, int value) const { SDL_JoystickSetVirtualAxis(own[slot], axis, static_cast<Sint16>(value)); }
    void Trigger(int slot, int axis, bool pulled) const { Axis(slot, axis, pulled ? 32767 : -32768); }
    void Button(int slot, int button, bool down) const { SDL_JoystickSetVirtualButton(own[slot], button, down ? 1 : 0); }

    // The recorded match: each player walks to and fro, turns its aim, shoots, jumps and now and
    // then fires its ultimate, each on its own rhythm. Frame f of the recording.
    void Play(int f) const
    {
        for (int s = 0; s < 4; ++s) {
            const int t = f + 37 * s;
            Axis(s, kMoveX, (t / 80) % 2 ? 32767 : -32768);
            const double angle = 0.03 * t + 1.57 * s;
            Axis(s, kAimX, static_cast<int>(32767.0 * std::cos(angle)));
            Axis(s, kAimY, static_cast<int>(32767.0 * std::sin(angle)));
            Trigger(s, kShoot, t % 20 < 4);
            Trigger(s, kJump, t % 70 < 3);
            Button(s, kUltimateButton, t % 300 < 3);
        }
    }

    std::array<int, 4> ids{-1, -1, -1, -1};
    std::array<SDL_Joystick*, 4> own{};
};

// A frame's passes (the world's, then the GUI's) drawn again from what they were given, on the
// framebuffer bound, after the engine's own start of a frame there.
inline void DrawAgain(const std::vector<DrawLists>& passes)
{
    if (!passes.empty()) {
        passes[0].Restore();
        Renderer::Draw();
    }
    Renderer::DrawWithGUICamera([&] {
        if (passes.size() > 1) passes[1].Restore();
    });
}

// The match state while it runs, else null.
inline Game::GameStateGame* RunningMatch()
{
    if (GameStateManager::CurrentId() != GAME_STATE_GAME) return nullptr;
    return dynamic_cast<Game::GameStateGame*>(GameStateList[GAME_STATE_GAME].state);
}

// Frames until the engine has no change pending and the doors stand open; false after `limit`.
inline bool SettleStateChange(int limit = 600)
{
    for (int n = 0; n < limit; ++n) {
        Engine::Update();
        if (Engine::stateMachine->requestedState == GAME_STATE_NONE && Engine::stateMachine->doorProgress <= 0.0f &&
            Engine::stateMachine->current)
            return true;
    }
    return false;
}

// From a started engine: the pads attached and assigned, the room, then the match with its fight
// begun. The engine must have been started with the factory above in place.
// The same match every time, however fast the machine: every frame from here on lasts a sixtieth of
// a second of play, the effects draw their random numbers from `seed`, and the countdown ends as the
// match stands (its voice line would end it on the audio device's own clock, a frame sooner or
// later from one run to the next).
inline bool EnterMatch(MatchPads& pads, std::string& error, std::uint64_t seed = 45)
{
    Time::SetClock([clock = std::int64_t{0}]() mutable { return clock += 16666667; }, [](std::uint32_t) {});
    if (!pads.Attach(error)) return false;
    Engine::RequestState(GAME_STATE_REGISTER_TUTORIAL);
    if (!SettleStateChange()) {
        error = "the room never stood";
        return false;
    }
    pads.Assign();
    Random::Seed(seed);
    Engine::RequestState(GAME_STATE_GAME);
    if (!SettleStateChange() || !RunningMatch()) {
        error = "the match never started";
        return false;
    }
    // The loading screen runs as many frames as the worker takes.
    Random::Seed(seed);
    RunningMatch()->level->StartBattle();
    return true;
}

} // namespace TestSupport
