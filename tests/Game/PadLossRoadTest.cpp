// A pad pulled out wherever a screen has players, on the whole road in the engine's own frame, with
// virtual pads: the room, its question, the doors to the match, "Get Ready", the match, its pause
// menu, the doors to the winners' circle and the podium. Two tables over the same places and lost
// slots (the first, the last, the first and the last at once): the pad comes back pressing a button,
// which takes its slot back and does nothing else, and the fight runs again only where nothing else
// holds it; or the pad never comes back, and the players still here reach the menus all the same,
// the keyboard among them where nobody's pad is left, though it never joined.
//
// Lean, as the whole suite runs in every check: one engine plays one road through every place, each
// place loaded once. At each place every lost slot comes back pressing the button that something
// there reads first, and the last slot (whose loss used to lock the game) with each of the others
// that something there could read; where nothing reads a button (behind "Get Ready", through the
// doors) Start stands for all. The doors are passed once each on that road; a second road passes the
// doors to the match with two pads lost, one of which never comes back, and leaves through the pause
// menu, as the first road leaves through the podium.
#include "Game/DesignerValues.h"
#include "Game/FightHolds.h"
#include "Game/GameObject.h"
#include "Game/GameObjectManager.h"
#include "Game/GameState.h"
#include "Game/GameStateGame.h"
#include "Game/GameStateLevelSelect.h"
#include "Game/GameStateRegisterTutorial.h"
#include "Game/GameStateWinnersCircle.h"
#include "Game/Level.h"
#include "Game/TutorialSequencer.h"
#include "ObjectComponent/Brawler.h"
#include "System/Engine.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"
#include "debug/DebugMenuRegistry.h"
#include "support/EngineFrameSupport.h"
#include "support/VirtualPad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace {

using System::InputManager;
using System::Graphics::GUI::GUIManager;

enum class Place { Room, RoomQuestion, DoorsToMatch, GetReady, Match, MatchPaused, DoorsToCircle, Circle };

const char* NameOf(Place place)
{
    switch (place) {
    case Place::Room: return "room";
    case Place::RoomQuestion: return "room's question";
    case Place::DoorsToMatch: return "doors to the match";
    case Place::GetReady: return "Get Ready";
    case Place::Match: return "match";
    case Place::MatchPaused: return "pause menu";
    case Place::DoorsToCircle: return "doors to the winners' circle";
    case Place::Circle: return "winners' circle";
    }
    return "?";
}

// Whose pads go, of three players on pads in slots 0, 1 and 2. Player 2's pad stays, but where every
// pad goes, or the first two while the last is already awaited: then nobody's pad is left.
enum class Lost { First, Last, FirstAndLast, FirstTwo, Every };
constexpr Lost kLost[] = {Lost::First, Lost::Last, Lost::FirstAndLast};

std::vector<int> SlotsOf(Lost lost)
{
    switch (lost) {
    case Lost::First: return {0};
    case Lost::Last: return {2};
    case Lost::FirstAndLast: return {0, 2};
    case Lost::FirstTwo: return {0, 1};
    case Lost::Every: return {0, 1, 2};
    }
    return {};
}

const char* NameOf(Lost lost)
{
    switch (lost) {
    case Lost::First: return "first slot";
    case Lost::Last: return "last slot";
    case Lost::FirstAndLast: return "first and last slots";
    case Lost::FirstTwo: return "first two slots";
    case Lost::Every: return "every slot";
    }
    return "?";
}

// Who takes the way to the menus: the pad still here, or, where nobody's pad is left, the keyboard,
// which has not joined.
enum class Hand { Pad, Keyboard };
enum class Act { Pause, Question, Up, Down, Select, Close };

struct Button {
    const char* name;
    int button; // SDL's game-controller numbering
};
constexpr Button kButtons[] = {
    {"A", SDL_CONTROLLER_BUTTON_A},         {"B", SDL_CONTROLLER_BUTTON_B},         {"X", SDL_CONTROLLER_BUTTON_X},
    {"Y", SDL_CONTROLLER_BUTTON_Y},         {"Start", SDL_CONTROLLER_BUTTON_START}, {"Back", SDL_CONTROLLER_BUTTON_BACK},
    {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP},
};
constexpr Button kStart = kButtons[4];
constexpr Button kNeutral = kButtons[3]; // Y: nothing anywhere reads it

// The buttons that something at the place could read: the room's ready step (Start, B), its
// question (Back) and its choice of ultimate (the d-pad), the fight's ultimate (X), the question's
// answers (A, the d-pad), the pause menu (Start, and under it A, B, the d-pad), the podium's way on
// (Start). The first is the one every lost slot tries; the slot whose loss was the fault (the last)
// tries them all. Elsewhere (behind "Get Ready") Start stands for every button.
std::vector<Button> ButtonsReadAt(Place place)
{
    const Button a = kButtons[0], b = kButtons[1], x = kButtons[2], start = kButtons[4], back = kButtons[5], up = kButtons[6];
    switch (place) {
    case Place::Room: return {start, b, back, x, up};
    case Place::RoomQuestion: return {a, up};
    case Place::Match: return {start, x};
    case Place::MatchPaused: return {a, b, start, up};
    default: return {start};
    }
}

// Whether the fight runs once every pad is back: only what shows at the place holds it (the
// question, the pause menu, the countdown, the podium).
bool FightRunsAt(Place place) { return place == Place::Room || place == Place::Match; }

class PadLossRoadTest : public TestSupport::EngineStateFixture {
protected:
    struct Pad {
        int id = -1;
        SDL_Joystick* own = nullptr; // held open so that its buttons can be set whoever else opens it
    };

    void SetUp() override
    {
        EngineStateFixture::SetUp();
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
    void TearDown() override
    {
        for (Pad& pad : pads) Detach(pad);
        EngineStateFixture::TearDown();
        Time::SetIncrementFPS(60.0f);
        DebugMenuRegistry::Unregister("TestingDesign");
    }

    // ---- the engine and its input ----

    void Frame() { clock.Frame(); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    template <typename Pred>
    bool Until(Pred done, int limit = 900)
    {
        return clock.Until(done, limit) > 0;
    }
    static bool Showing(int id)
    {
        return GameStateManager::CurrentId() == id && Engine::stateMachine->current == GameStateList[id].state &&
               Engine::stateMachine->doorProgress <= 0.0f;
    }

    Pad Attach()
    {
        const SDL_VirtualJoystickDesc desc = TestSupport::ControllerPad("Road Pad");
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        Pad pad;
        pad.id = SDL_JoystickGetDeviceInstanceID(index);
        pad.own = SDL_JoystickOpen(index);
        Frame(); // the game opens it
        return pad;
    }
    static void Detach(Pad& pad)
    {
        if (pad.own) SDL_JoystickClose(pad.own);
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == pad.id) SDL_JoystickDetachVirtual(index);
        pad = Pad();
    }
    static void Set(const Pad& pad, int button, bool down) { SDL_JoystickSetVirtualButton(pad.own, button, down ? 1 : 0); }
    // Down for three frames, long enough for the frame readers and the bindings; up for three.
    void Tap(const Pad& pad, int button)
    {
        Set(pad, button, true);
        Frames(3);
        Set(pad, button, false);
        Frames(3);
    }
    static void Key(SDL_Scancode key, bool down) { TestSupport::PushKey(down ? SDL_KEYDOWN : SDL_KEYUP, key); }
    void TapKey(SDL_Scancode key)
    {
        Key(key, true);
        Frames(3);
        Key(key, false);
        Frames(3);
    }

    static InputManager& Input() { return *InputManager::GetInstance(); }
    static GUIManager& Gui() { return GUIManager::GetInstance(); }
    static Game::GameStateRegisterTutorial* Room()
    {
        return dynamic_cast<Game::GameStateRegisterTutorial*>(GameStateList[GAME_STATE_REGISTER_TUTORIAL].state);
    }
    static Game::GameStateGame* MatchState() { return dynamic_cast<Game::GameStateGame*>(GameStateList[GAME_STATE_GAME].state); }
    static Game::GameStateWinnersCircle* Circle()
    {
        return dynamic_cast<Game::GameStateWinnersCircle*>(GameStateList[GAME_STATE_WINNERS_CIRCLE].state);
    }
    static ObjectComponent::Brawler* BrawlerOf(int player)
    {
        const auto object = GameObjectManager::GetPlayer(player);
        return object ? object->Get<ObjectComponent::Brawler>() : nullptr;
    }
    static std::string FocusedText()
    {
        const auto focused = Gui().GetFocused();
        return focused ? focused->GetText()->source : "";
    }

    // ---- what a press could change ----

    // Everything a press at one of the places could change, as text: two looks are compared whole,
    // and a failure shows what moved.
    static std::string Look()
    {
        std::ostringstream out;
        out << "state " << GameStateManager::CurrentId() << ", asked " << Engine::stateMachine->requestedState;
        out << "; GUI " << (Gui().bGUIActive ? "on" : "off") << ", " << Gui().GetGUIRoot()->GetChildren().size() << " nodes, focus \""
            << FocusedText() << "\"";
        if (auto* match = MatchState(); match && GameStateManager::CurrentId() == GAME_STATE_GAME && match->level)
            out << "; paused " << match->level->bPaused;
        if (auto* room = Room(); room && GameStateManager::CurrentId() == GAME_STATE_REGISTER_TUTORIAL && room->sequencer) {
            out << "; question " << room->bPopupShown << "; steps";
            for (const auto& step : room->sequencer->steps) out << " " << step.step;
        }
        for (int player = 1; player <= 4; ++player)
            if (const auto* brawler = BrawlerOf(player))
                out << "; player " << player << " ultimate " << brawler->ultimateType << " used " << brawler->ultimatesUsed;
        return out.str();
    }

    // Every player's ultimate full, so that a returning X would fire one if anything read it.
    static void ChargeEveryone()
    {
        for (int player = 1; player <= 4; ++player)
            if (auto* brawler = BrawlerOf(player)) brawler->ultimateCharge = Game::designerValues.SuperPointThreshold;
    }

    // ---- the rows ----

    // The pads of `lost` go; the game notices and waits for them, and nothing takes the fight on.
    // The prompt names the first of them, unless it already names a player awaited before.
    void Lose(Lost lost)
    {
        const auto prompt = Gui().GetReconnectPrompt();
        const std::string text = prompt ? prompt->GetText()->source
                                        : "Player " + std::to_string(SlotsOf(lost)[0] + 1) + "- reconnect and press any button.";
        for (int slot : SlotsOf(lost)) Detach(pads[static_cast<std::size_t>(slot)]);
        Frame();
        ASSERT_TRUE(Input().bReconnectPending);
        for (int slot : SlotsOf(lost)) EXPECT_TRUE(Input().awaitedSlots[static_cast<std::size_t>(slot)]) << slot;
        ASSERT_NE(Gui().GetReconnectPrompt(), nullptr);
        EXPECT_EQ(Gui().GetReconnectPrompt()->GetText()->source, text);
        EXPECT_FALSE(Game::FightRuns());
    }

    // New pads come for the lost ones, each pressing `press` (down long enough to count as held,
    // then let go): each takes the first slot awaited, and nothing else changes; the wait ends with
    // the last of them unless another pad is still `awaited`.
    void Return(Lost lost, const Button& press, bool awaited = false)
    {
        const std::string before = Look();
        for (int slot : SlotsOf(lost)) {
            Pad& pad = pads[static_cast<std::size_t>(slot)];
            pad = Attach();
            Set(pad, press.button, true);
            Frames(3);
            EXPECT_EQ(Input().FindSlot(pad.id), slot) << "the pad took another slot";
            Set(pad, press.button, false);
            Frames(3);
        }
        EXPECT_EQ(Input().bReconnectPending, awaited);
        EXPECT_EQ(Gui().GetReconnectPrompt() != nullptr, awaited);
        EXPECT_EQ(Look(), before) << "the returning " << press.name << " did something";
    }

    // A row of the returning table: lost at `place`, back pressing `press`.
    void ReturningRow(Place place, Lost lost, const Button& press)
    {
        SCOPED_TRACE(std::string("lost at the ") + NameOf(place) + ", " + NameOf(lost) + ", back with " + press.name);
        Lose(lost);
        Return(lost, press);
        EXPECT_EQ(Game::FightRuns(), FightRunsAt(place));
    }
    // The place's rows: every lost slot back with the place's first button; the last slot with
    // each of the others.
    void ReturningRows(Place place)
    {
        const std::vector<Button> buttons = ButtonsReadAt(place);
        for (Lost lost : kLost) ReturningRow(place, lost, buttons[0]);
        for (std::size_t i = 1; i < buttons.size(); ++i) ReturningRow(place, Lost::Last, buttons[i]);
    }

    // ---- the ways to the menus ----

    // What the pad still here or the keyboard presses for each step on the way.
    void Do(Hand hand, Act act)
    {
        const int buttons[] = {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_DPAD_UP,
                               SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B};
        const SDL_Scancode keys[] = {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE};
        const auto step = static_cast<std::size_t>(act);
        if (hand == Hand::Pad)
            Tap(pads[1], buttons[step]);
        else
            TapKey(keys[step]);
    }
    // Nobody's pad is left where the pad still here goes too.
    static Hand HandLeftAfter(Lost lost)
    {
        for (int slot : SlotsOf(lost))
            if (slot == 1) return Hand::Keyboard;
        return Hand::Pad;
    }

    // The room's question, asked by the player still here and answered "No" under the wait (which
    // holds on after it). The keyboard, which has not joined, steers to "Yes" and back on the way:
    // it joins nobody meanwhile.
    void AskAndAnswerNo(Hand hand)
    {
        if (!Room()->bPopupShown) Do(hand, Act::Question);
        ASSERT_TRUE(Room()->bPopupShown) << "the question under the wait";
        EXPECT_EQ(FocusedText(), "No");
        if (hand == Hand::Keyboard) {
            Do(hand, Act::Up);
            EXPECT_EQ(FocusedText(), "Yes");
            Do(hand, Act::Down);
            EXPECT_EQ(FocusedText(), "No");
        }
        Do(hand, Act::Select);
        EXPECT_FALSE(Room()->bPopupShown);
        EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_NONE);
        EXPECT_TRUE(Input().bReconnectPending);
        EXPECT_FALSE(Game::FightRuns());
        if (hand == Hand::Keyboard) EXPECT_EQ(Input().FindSlot(InputManager::kKeyboardDevice), -1) << "the keyboard joined";
    }

    // The pause menu, opened under the wait by the player still here, walked down to "Quit to Main
    // Menu", whose "Are you sure?" is answered "No", and closed: the wait and its clock stand.
    void PauseToQuitAndBack(Hand hand)
    {
        auto* level = MatchState()->level;
        const float clock = MatchState()->record->timeLeft;
        if (!level->bPaused) Do(hand, Act::Pause);
        ASSERT_TRUE(level->bPaused) << "the pause menu under the wait";
        ASSERT_EQ(FocusedText(), "Resume Game");
        for (int i = 0; i < 4; ++i) Do(hand, Act::Down);
        ASSERT_EQ(FocusedText(), "Quit to Main Menu");
        Do(hand, Act::Select);
        ASSERT_EQ(FocusedText(), "No") << "are you sure?";
        Do(hand, Act::Select);
        EXPECT_EQ(FocusedText(), "Resume Game");
        Do(hand, Act::Close);
        EXPECT_FALSE(level->bPaused);
        EXPECT_EQ(Engine::stateMachine->requestedState, GAME_STATE_NONE);
        EXPECT_TRUE(Input().bReconnectPending);
        EXPECT_FALSE(Game::FightRuns());
        EXPECT_EQ(MatchState()->record->timeLeft, clock);
    }

    // A row of the never-returns table where the road goes on: the menus answer under the wait, to
    // the pad still here or, where none is, to the keyboard; then the pads come back (pressing Y,
    // which nothing reads). `awaited`: another pad is still awaited after them.
    void NeverReturnsRow(Place place, Lost lost, bool awaited = false)
    {
        SCOPED_TRACE(std::string("never back from the ") + NameOf(place) + ", " + NameOf(lost));
        Lose(lost);
        if (place == Place::GetReady) {
            ASSERT_GT(MatchState()->level->getReadyTimer, 0.0f) << "lost behind Get Ready";
            ASSERT_TRUE(Until([] { return MatchState()->level->getReadyTimer <= 0.0f; })) << "the countdown ends";
        }
        if (place == Place::Room || place == Place::RoomQuestion)
            AskAndAnswerNo(HandLeftAfter(lost));
        else
            PauseToQuitAndBack(HandLeftAfter(lost));
        Return(lost, kNeutral, awaited);
    }

    // ---- the road ----

    // Small window, long fixed steps, and a clock on which a voice line lasts as many frames as it
    // is long: the road takes as few frames as it can, the same on any machine.
    bool ReachTheLevelSelect()
    {
        Time::SetFPSCap(0.0f);
        TestSupport::SmallWindow(320, 180);
        Time::SetIncrementFPS(20.0f);
        clock.Start();
        return Until([] { return Showing(GAME_STATE_LEVEL_SELECT); });
    }

    // From the level select into the room, where three pads join (left: rockets, right: mines,
    // down: sniper).
    void IntoTheRoom()
    {
        auto* select = dynamic_cast<Game::GameStateLevelSelect*>(GameStateList[GAME_STATE_LEVEL_SELECT].state);
        ASSERT_NE(select, nullptr);
        select->OnGo(nullptr);
        ASSERT_TRUE(Until([] { return Showing(GAME_STATE_REGISTER_TUTORIAL); })) << "into the room";
        const int directions[] = {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_DOWN};
        for (std::size_t slot = 0; slot < pads.size(); ++slot) {
            pads[slot] = Attach();
            Set(pads[slot], directions[slot], true);
            Tap(pads[slot], SDL_CONTROLLER_BUTTON_A);
            Set(pads[slot], directions[slot], false);
            ASSERT_EQ(Input().FindSlot(pads[slot].id), static_cast<int>(slot));
        }
        ASSERT_EQ(GameObjectManager::playerList.size(), 3u);
    }
    void EveryoneReady(bool keyboard)
    {
        for (const Pad& pad : pads) Tap(pad, SDL_CONTROLLER_BUTTON_START);
        if (keyboard) TapKey(SDL_SCANCODE_RETURN);
        ASSERT_EQ(Room()->banner->textureName, "press to rumble light") << "everyone ready";
    }

    // Start with everyone ready; the pads of `lost` go while the doors close, and the match begins
    // with every player of the room, waiting for the lost ones behind "Get Ready".
    void ThroughTheDoorsToTheMatch(Lost lost)
    {
        const std::size_t players = GameObjectManager::playerList.size();
        Set(pads[1], SDL_CONTROLLER_BUTTON_START, true);
        ASSERT_TRUE(Until([] { return Engine::stateMachine->doorProgress > 0.3f; }, 60)) << "the doors close";
        Set(pads[1], SDL_CONTROLLER_BUTTON_START, false);
        ASSERT_EQ(GameStateManager::CurrentId(), GAME_STATE_REGISTER_TUTORIAL);
        Lose(lost);
        ASSERT_TRUE(Until([] { return Showing(GAME_STATE_GAME) && MatchState()->level; })) << "into the match";
        EXPECT_EQ(GameObjectManager::playerList.size(), players) << "every player of the room plays";
        EXPECT_TRUE(Input().bReconnectPending) << "the lost are awaited in the match";
        ASSERT_GT(MatchState()->level->getReadyTimer, 0.0f) << "Get Ready";
    }

    // The match ended from its clock; the pads of `lost` go while the doors close on it, and the
    // podium waits for them.
    void ThroughTheDoorsToTheCircle(Lost lost)
    {
        const int players = static_cast<int>(GameObjectManager::playerList.size());
        MatchState()->record->timeLeft = 0.0f;
        ASSERT_TRUE(Until([] { return Engine::stateMachine->doorProgress > 0.3f; })) << "the game-over line ends";
        Lose(lost);
        ASSERT_TRUE(Until([] { return Showing(GAME_STATE_WINNERS_CIRCLE); })) << "onto the podium";
        EXPECT_EQ(Circle()->result.players, players);
        EXPECT_TRUE(Input().bReconnectPending);
    }

    void FirstRoad();
    void SecondRoad();

    std::array<Pad, 3> pads;
    TestSupport::PackResourceRoot pack;
    TestSupport::FrameClock clock;
};

// The first road: the returning table through every place, and the never-returns table beside it
// where the road goes on; the keyboard, which had not joined, joins the room under the wait. The
// podium is left while the pads of the first and last slots are still missing.
//
// The second road: every pad lost in the room, where the keyboard, which never joined, asks the
// question and answers it. The first and last slots lost while the doors close on the match, which
// is built for all three players; the first comes back behind "Get Ready" pressing Start, which
// opens nothing; then the first two go behind "Get Ready", leaving nobody's pad: the keyboard walks
// the pause menu once the countdown is over. The last never comes back, and the player still here
// walks the pause menu out to the main menu and on to the level select.
TEST_F(PadLossRoadTest, EveryPlaceOnTwoRoads)
{
    INIT_ENGINE(GAME_STATE_LEVEL_SELECT);
    ASSERT_TRUE(ReachTheLevelSelect());
    FirstRoad();
    if (HasFatalFailure()) return;
    SecondRoad();
}

void PadLossRoadTest::FirstRoad()
{
    IntoTheRoom();
    if (HasFatalFailure()) return;
    EveryoneReady(false);
    Frames(25); // everyone lands
    ChargeEveryone();
    ReturningRows(Place::Room);
    {
        // Never back: the keyboard joins in a slot nobody awaits and asks the question.
        SCOPED_TRACE("never back from the room, last slot; the keyboard joins");
        Lose(Lost::Last);
        Key(SDL_SCANCODE_UP, true);
        Frames(3);
        Key(SDL_SCANCODE_UP, false);
        Frames(2);
        EXPECT_EQ(Input().FindSlot(InputManager::kKeyboardDevice), 3);
        ASSERT_EQ(GameObjectManager::playerList.size(), 4u);
        TapKey(SDL_SCANCODE_ESCAPE);
        ASSERT_TRUE(Room()->bPopupShown) << "the keyboard asks the question";
        TapKey(SDL_SCANCODE_RETURN); // "No"
        EXPECT_FALSE(Room()->bPopupShown);
        EXPECT_TRUE(Input().bReconnectPending);
        Return(Lost::Last, kNeutral);
    }
    Tap(pads[1], SDL_CONTROLLER_BUTTON_BACK);
    ASSERT_TRUE(Room()->bPopupShown);
    ReturningRows(Place::RoomQuestion);
    NeverReturnsRow(Place::RoomQuestion, Lost::First);

    EveryoneReady(true);
    ThroughTheDoorsToTheMatch(Lost::Last);
    if (HasFatalFailure()) return;
    {
        SCOPED_TRACE(std::string("lost at the ") + NameOf(Place::DoorsToMatch) + ", back behind Get Ready");
        Return(Lost::Last, kStart);
    }
    ReturningRows(Place::GetReady);
    ASSERT_TRUE(Until([] { return MatchState()->level->getReadyTimer <= 0.0f; })) << "the countdown ends";
    ChargeEveryone();
    ReturningRows(Place::Match);
    NeverReturnsRow(Place::Match, Lost::FirstAndLast);
    Tap(pads[1], SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(MatchState()->level->bPaused);
    ReturningRows(Place::MatchPaused);
    NeverReturnsRow(Place::MatchPaused, Lost::Last);

    ThroughTheDoorsToTheCircle(Lost::First);
    if (HasFatalFailure()) return;
    {
        SCOPED_TRACE(std::string("lost at the ") + NameOf(Place::DoorsToCircle));
        Return(Lost::First, kStart);
    }
    ASSERT_TRUE(Until([] { return Circle()->timer >= Game::kContinueDelay; }));
    ReturningRows(Place::Circle);
    {
        // Never back: the player still here leads on with Start held, to a level select that waits
        // for nobody.
        SCOPED_TRACE("never back from the winners' circle, first and last slots");
        Lose(Lost::FirstAndLast);
        Set(pads[1], SDL_CONTROLLER_BUTTON_START, true);
        ASSERT_TRUE(Until([] { return Engine::stateMachine->requestedState == GAME_STATE_LEVEL_SELECT; }, 10));
        Set(pads[1], SDL_CONTROLLER_BUTTON_START, false);
        ASSERT_TRUE(Until([] { return Showing(GAME_STATE_LEVEL_SELECT); }));
        EXPECT_FALSE(Input().bReconnectPending);
        EXPECT_EQ(Gui().GetReconnectPrompt(), nullptr);
    }
    for (Pad& pad : pads) Detach(pad); // the keyboard and the pads start afresh on the next road
}

void PadLossRoadTest::SecondRoad()
{
    SCOPED_TRACE("second road");
    IntoTheRoom();
    if (HasFatalFailure()) return;
    EveryoneReady(false);
    NeverReturnsRow(Place::Room, Lost::Every);
    ThroughTheDoorsToTheMatch(Lost::FirstAndLast);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Gui().GetReconnectPrompt()->GetText()->source, "Player 1- reconnect and press any button.");
    Return(Lost::First, kStart, true);
    EXPECT_EQ(Gui().GetReconnectPrompt()->GetText()->source, "Player 3 disconnected. Reconnect and press any button.");
    NeverReturnsRow(Place::GetReady, Lost::FirstTwo, true);
    ASSERT_TRUE(Until([] { return MatchState()->level->getReadyTimer <= 0.0f; })) << "the countdown ends";
    EXPECT_FALSE(Game::FightRuns());

    Tap(pads[1], SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(MatchState()->level->bPaused) << "the pause menu under the wait";
    for (int i = 0; i < 4; ++i) Tap(pads[1], SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    Tap(pads[1], SDL_CONTROLLER_BUTTON_A);
    Tap(pads[1], SDL_CONTROLLER_BUTTON_DPAD_UP);
    ASSERT_EQ(FocusedText(), "Yes");
    Tap(pads[1], SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(Until([] { return Showing(GAME_STATE_MAIN_MENU); })) << "to the main menu";
    EXPECT_FALSE(Input().bReconnectPending) << "the menus wait for nobody";
    Tap(pads[1], SDL_CONTROLLER_BUTTON_A); // "Play"
    EXPECT_TRUE(Until([] { return Showing(GAME_STATE_LEVEL_SELECT); })) << "to the level select";
}

} // namespace
