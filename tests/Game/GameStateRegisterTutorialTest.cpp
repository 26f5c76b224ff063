// The registration room with pads as the platform reports them (SDL virtual joysticks) and the
// keyboard: joining with a held direction, readying up, the back popup, what it hands the match,
// how it looks, and the whole road through the engine's own frame.
#include "Game/GameStateGame.h"
#include "Game/GameStateLevelSelect.h"
#include "Game/GameStateRegisterTutorial.h"
#include "Game/GameStateWinnersCircle.h"
#include "Game/LevelScene.h"
#include "Game/MenuPages.h"
#include "Game/PromptPlacement.h"
#include "Game/TutorialSequencer.h"
#include "ObjectComponent/BrawlerState.h"
#include "ObjectComponent/TextComponent.h"
#include "System/WindowManager.h"
#include "debug/DebugMenuRegistry.h"
#include "support/EngineFrameSupport.h"
#include "support/HeardEvents.h"

#include <algorithm>
#include <any>
#include <functional>
#include <initializer_list>

namespace {

using Game::GameStateRegisterTutorial;
using ObjectComponent::Brawler;

constexpr int kA = SDL_CONTROLLER_BUTTON_A, kB = SDL_CONTROLLER_BUTTON_B, kBack = SDL_CONTROLLER_BUTTON_BACK,
              kStart = SDL_CONTROLLER_BUTTON_START;
constexpr int kUp = SDL_CONTROLLER_BUTTON_DPAD_UP, kDown = SDL_CONTROLLER_BUTTON_DPAD_DOWN, kLeft = SDL_CONTROLLER_BUTTON_DPAD_LEFT,
              kRight = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;

// Pads plugged in for one test, pressed through the platform's virtual joysticks.
class VirtualPads {
public:
    ~VirtualPads()
    {
        for (int id : pads)
            for (int index = 0; index < SDL_NumJoysticks(); ++index)
                if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    }
    // A game controller; returns its instance id. The frames after it let the game see it.
    int Attach()
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = 15;
        desc.name = "Virtual Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        pads.push_back(id);
        return id;
    }
    // Pulls one pad out; the frames after it let the game notice.
    void Detach(int pad)
    {
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == pad) SDL_JoystickDetachVirtual(index);
        pads.erase(std::remove(pads.begin(), pads.end(), pad), pads.end());
    }
    // Through the game's own handle, which exists once the game has opened the pad.
    static void Set(int pad, int button, bool down)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(pad), button, down ? 1 : 0), 0) << SDL_GetError();
    }
    static void Stick(int pad, int axis, int value)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(pad), axis, static_cast<Sint16>(value)), 0) << SDL_GetError();
    }

    std::vector<int> pads;
};

class RegistrationRoomTest : public LevelScene {
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        LevelScene::SetUp();
        if (!ready) return;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        joysticksOn = true;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        input->playerCount = [] { return static_cast<int>(GameObjectManager::playerList.size()); };
        for (int id : {MESSAGE_PAUSE_GAMEPLAY, MESSAGE_RESUME_GAMEPLAY})
            MessageQueue::GetInstance()->Register(id, "Test", [this, id](std::shared_ptr<System::Message>) { gameplayMessages.push_back(id); });
        NewRoom();
    }

    void TearDown() override
    {
        room.reset();
        pads.reset();
        if (ready) DebugMenuRegistry::Unregister("TestingDesign");
        LevelScene::TearDown();
        if (joysticksOn) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    void NewRoom()
    {
        room.reset(dynamic_cast<GameStateRegisterTutorial*>(GameStateManager::CreateState(GAME_STATE_REGISTER_TUTORIAL)));
        ASSERT_TRUE(room);
    }
    void Enter(const std::string& map = "Korvex")
    {
        room->OnEnter(map);
        RoomFrame();
    }

    // One engine frame as far as the room is concerned: input, dispatch, physics and objects, the
    // platform's events, then the room.
    void RoomFrame()
    {
        Engine::BeginInputFrame();
        input->Update();
        Frame();
        SDL_Event event;
        while (SDL_PollEvent(&event)) input->HandleEvent(event);
        room->Update(nullptr);
    }
    void RoomFrames(int n)
    {
        for (int i = 0; i < n; ++i) RoomFrame();
    }

    int AttachPad()
    {
        const int pad = pads->Attach();
        RoomFrames(2);
        return pad;
    }
    // Pressed and let go, with the frames a binding needs to act on both (a menu button acts on
    // its release, three frames after the pad reports it).
    void Tap(int pad, int button)
    {
        VirtualPads::Set(pad, button, true);
        RoomFrames(3);
        VirtualPads::Set(pad, button, false);
        RoomFrames(3);
    }
    // Holds the d-pad directions, presses A, lets go.
    void Join(int pad, std::initializer_list<int> directions)
    {
        for (int d : directions) VirtualPads::Set(pad, d, true);
        RoomFrames(2);
        Tap(pad, kA);
        for (int d : directions) VirtualPads::Set(pad, d, false);
        RoomFrames(2);
    }
    static void Key(SDL_Scancode key, bool down)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = key;
        SDL_PushEvent(&event);
    }
    void TapKey(SDL_Scancode key)
    {
        Key(key, true);
        RoomFrames(2);
        Key(key, false);
        RoomFrames(2);
    }

    int Step(int slot) const { return room->sequencer->steps[static_cast<std::size_t>(slot)].step; }
    std::string Prompt(int slot) const { return room->sequencer->steps[static_cast<std::size_t>(slot)].prompt->text->source; }
    std::string Icon(int slot) const { return room->sequencer->steps[static_cast<std::size_t>(slot)].icon->textureName; }
    int UltimateOf(int player) const
    {
        const auto object = Player(player);
        return object ? BrawlerOf(object).ultimateType : -1;
    }
    std::size_t GUIChildren() const { return gui().GetGUIRoot()->GetChildren().size(); }
    static std::size_t LiveObjects()
    {
        return static_cast<std::size_t>(std::count_if(GameObjectManager::objectList.begin(), GameObjectManager::objectList.end(),
                                                      [](const auto& o) { return o && !o->destroyFlag; }));
    }

    std::vector<std::uint8_t> Shot(TestSupport::SceneTarget& target, const std::string& name)
    {
        return DrawnFrame(target, name, [this] { RoomFrame(); });
    }

    System::InputManager* input = System::InputManager::GetInstance();
    std::unique_ptr<VirtualPads> pads = std::make_unique<VirtualPads>();
    std::unique_ptr<GameStateRegisterTutorial> room;
    std::vector<int> gameplayMessages;
    bool joysticksOn = false;
};

TEST_F(RegistrationRoomTest, AHeldDirectionChoosesTheUltimateUntilFourHaveJoined)
{
    Enter();
    EXPECT_TRUE(input->bAssigningMode);
    struct Case {
        const char* what;
        std::initializer_list<int> held;
        int ultimate;
    };
    const Case cases[] = {{"left and up", {kLeft, kUp}, 2}, {"up", {kUp}, 1}, {"right", {kRight}, 3}, {"down", {kDown}, 4}};
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int pad = AttachPad();
        Join(pad, c.held);
        ASSERT_EQ(input->controllerIds[static_cast<std::size_t>(slot)], pad);
        EXPECT_EQ(UltimateOf(slot + 1), c.ultimate);
        EXPECT_TRUE(BrawlerOf(Player(slot + 1)).bAlive) << "placed at its spawn point";
        EXPECT_EQ(room->level->playerHUD.size(), static_cast<std::size_t>(slot + 1));
        EXPECT_EQ(Step(slot), Tutorial::STEP_MOVE);
        EXPECT_EQ(Prompt(slot), "Try moving your korvex.");
        EXPECT_EQ(Icon(slot), "left stick");
        EXPECT_EQ(input->bAssigningMode, slot < 3);
        ++slot;
    }
    // A fifth player finds no slot and no place.
    TapKey(SDL_SCANCODE_DOWN);
    EXPECT_EQ(input->FindSlot(System::InputManager::kKeyboardDevice), -1);
    EXPECT_EQ(GameObjectManager::playerList.size(), 4u);
}

TEST_F(RegistrationRoomTest, WithoutADirectionTheJoinIsUndoneAndCanBeTriedAgain)
{
    Enter();
    const int pad = AttachPad();
    Tap(pad, kA);
    EXPECT_EQ(input->controllerIds, (std::array<int, 4>{-99, -99, -99, -99}));
    EXPECT_EQ(input->unassignedDevices.count(pad), 1u);
    EXPECT_EQ(input->numConnectedControllers, 0);
    EXPECT_TRUE(GameObjectManager::playerList.empty());
    EXPECT_EQ(Step(0), Tutorial::STEP_NOT_JOINED);
    EXPECT_EQ(Prompt(0), "Choose your Ultimate!");

    // The keyboard alike: Return alone claims a slot only to give it back.
    TapKey(SDL_SCANCODE_RETURN);
    EXPECT_EQ(input->FindSlot(System::InputManager::kKeyboardDevice), -1);
    EXPECT_TRUE(GameObjectManager::playerList.empty());

    Join(pad, {kDown});
    EXPECT_EQ(input->controllerIds[0], pad);
    EXPECT_EQ(input->numConnectedControllers, 1);
    EXPECT_EQ(UltimateOf(1), 4);
}

TEST_F(RegistrationRoomTest, ArrowsAndTheDPadChangeTheChoiceAfterJoining)
{
    Enter();
    // The keyboard joins with the arrow it presses.
    Key(SDL_SCANCODE_RIGHT, true);
    RoomFrames(2);
    EXPECT_EQ(input->FindSlot(System::InputManager::kKeyboardDevice), 0);
    EXPECT_EQ(UltimateOf(1), 3);
    // Every key press reads the arrows held: left wins over the others.
    Key(SDL_SCANCODE_DOWN, true);
    Key(SDL_SCANCODE_LEFT, true);
    RoomFrames(2);
    EXPECT_EQ(UltimateOf(1), 2);
    for (SDL_Scancode key : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT}) Key(key, false);
    TapKey(SDL_SCANCODE_SPACE); // no arrow held: the choice stands
    EXPECT_EQ(UltimateOf(1), 2);

    const int pad = AttachPad();
    Join(pad, {kUp});
    EXPECT_EQ(UltimateOf(2), 1);
    Tap(pad, kRight);
    EXPECT_EQ(UltimateOf(2), 3);
    // A stick moves without a d-pad direction: the choice stands.
    VirtualPads::Stick(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    RoomFrames(2);
    VirtualPads::Stick(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    RoomFrames(2);
    EXPECT_EQ(UltimateOf(2), 3);
    EXPECT_EQ(UltimateOf(1), 2) << "the pad changes only its own player's";
}

// The question steered with the stick, the d-pad and the arrow keys, up to "Yes" and back down to
// "No", and answered "No" while the last direction is still held (and, on the keyboard, repeats):
// the directions steer the question only, and every player keeps the ultimate they chose. Let go
// and pressed again after the answer, a direction chooses again.
TEST_F(RegistrationRoomTest, SteeringTheQuestionChangesNobodysUltimate)
{
    Enter();
    const int pad = AttachPad();
    Join(pad, {kLeft}); // player 1: rockets
    Key(SDL_SCANCODE_RIGHT, true); // player 2, the keyboard: mines
    RoomFrames(2);
    Key(SDL_SCANCODE_RIGHT, false);
    RoomFrames(2);
    ASSERT_EQ(UltimateOf(1), 2);
    ASSERT_EQ(UltimateOf(2), 3);
    struct Steer {
        const char* name;
        std::function<void(bool up, bool down)> direction; // held (true) or let go
        std::function<void()> answer;
    };
    const Steer steers[] = {
        {"stick",
         [&](bool up, bool down) { VirtualPads::Stick(pad, SDL_CONTROLLER_AXIS_LEFTY, up ? -30000 : down ? 30000 : 0); },
         [&] { Tap(pad, kA); }},
        {"d-pad",
         [&](bool up, bool down) {
             VirtualPads::Set(pad, kUp, up);
             VirtualPads::Set(pad, kDown, down);
         },
         [&] { Tap(pad, kA); }},
        {"arrow keys",
         [&](bool up, bool down) {
             Key(SDL_SCANCODE_UP, up);
             Key(SDL_SCANCODE_DOWN, down);
         },
         [&] {
             Key(SDL_SCANCODE_DOWN, true); // held, it repeats
             TapKey(SDL_SCANCODE_RETURN);
             Key(SDL_SCANCODE_DOWN, true);
             RoomFrames(3);
         }},
    };
    for (const Steer& steer : steers) {
        SCOPED_TRACE(steer.name);
        Tap(pad, kBack);
        ASSERT_TRUE(room->bPopupShown);
        steer.direction(true, false);
        RoomFrames(3);
        ASSERT_EQ(gui().GetFocused(), room->yesButton);
        steer.direction(false, false);
        RoomFrames(2);
        steer.direction(false, true);
        RoomFrames(3);
        ASSERT_EQ(gui().GetFocused(), room->noButton);
        steer.answer(); // "No", the direction still held
        EXPECT_FALSE(room->bPopupShown);
        EXPECT_EQ(Requested(), GAME_STATE_NONE);
        EXPECT_EQ(UltimateOf(1), 2);
        EXPECT_EQ(UltimateOf(2), 3);
        steer.direction(false, false);
        RoomFrames(2);
    }
    // The room has its presses back: the d-pad and the arrows choose again.
    Tap(pad, kDown);
    Key(SDL_SCANCODE_UP, true);
    RoomFrames(2);
    Key(SDL_SCANCODE_UP, false);
    RoomFrames(2);
    EXPECT_EQ(UltimateOf(1), 4);
    EXPECT_EQ(UltimateOf(2), 1);
}

TEST_F(RegistrationRoomTest, StartReadiesBUnreadiesAndEveryoneReadyStartsTheMatch)
{
    Enter();
    // Nobody has joined: Start and Return change nothing.
    const int one = AttachPad();
    Tap(one, kStart);
    TapKey(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Requested(), GAME_STATE_NONE);
    EXPECT_EQ(room->banner->textureName, "press to rumble dark");

    Join(one, {kLeft});
    const int two = AttachPad();
    Join(two, {kDown});
    Tap(one, kStart);
    EXPECT_EQ(Step(0), Tutorial::STEP_READY);
    EXPECT_EQ(Prompt(0), "Ready!");
    EXPECT_EQ(Icon(0), "ready symbol");
    EXPECT_EQ(room->banner->textureName, "press to rumble dark");
    Tap(one, kB);
    EXPECT_EQ(Step(0), Tutorial::STEP_NOT_READY);
    EXPECT_EQ(Prompt(0), "Press Start to ready up.");
    EXPECT_EQ(Icon(0), "unready symbol");
    VirtualPads::Set(two, kStart, true);
    Tap(one, kStart);
    VirtualPads::Set(two, kStart, false);
    EXPECT_EQ(room->banner->textureName, "press to rumble light");
    EXPECT_EQ(Requested(), GAME_STATE_NONE);

    // One un-readies in the frame the other presses Start: not everyone is ready in that frame.
    VirtualPads::Set(one, kB, true);
    VirtualPads::Set(two, kStart, true);
    RoomFrames(2);
    EXPECT_EQ(Requested(), GAME_STATE_NONE);
    EXPECT_EQ(Step(0), Tutorial::STEP_NOT_READY);
    EXPECT_EQ(room->banner->textureName, "press to rumble dark");
    VirtualPads::Set(one, kB, false);
    VirtualPads::Set(two, kStart, false);
    RoomFrames(2);

    Tap(one, kStart);
    EXPECT_EQ(Requested(), GAME_STATE_NONE);
    EXPECT_EQ(room->banner->textureName, "press to rumble light");
    gui().bOverlay = gui().bGUIActive = true;
    Tap(two, kStart);
    EXPECT_EQ(Requested(), GAME_STATE_GAME);
    EXPECT_FALSE(gui().bOverlay || gui().bGUIActive);
    // The room has asked to go: Back now opens nothing that could ask for something else.
    Tap(one, kBack);
    EXPECT_FALSE(room->bPopupShown);
    EXPECT_EQ(Requested(), GAME_STATE_GAME);
}

TEST_F(RegistrationRoomTest, BackPopupOpensOnceNoResumesYesLeavesAfterTheDoors)
{
    Enter();
    const int pad = AttachPad();
    Join(pad, {kUp});
    Tap(pad, kBack);
    Tap(pad, kBack);
    ASSERT_TRUE(room->bPopupShown);
    const auto children = gui().GetGUIRoot()->GetChildren();
    ASSERT_EQ(children.size(), 3u) << "Back again opens no second popup";
    EXPECT_EQ(children[0], room->questionLabel);
    EXPECT_EQ(children[1], room->yesButton);
    EXPECT_EQ(children[2], room->noButton);
    EXPECT_EQ(room->questionLabel->GetText()->source, "Go back to Level Select?");
    EXPECT_EQ(room->yesButton->anchor, glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(room->noButton->relativeSize, glm::vec2(0.38f, 0.38f));
    EXPECT_EQ(gui().GetFocused(), room->noButton);
    EXPECT_EQ(gameplayMessages, (std::vector<int>{MESSAGE_PAUSE_GAMEPLAY}));

    Tap(pad, kA); // "No"
    EXPECT_FALSE(room->bPopupShown);
    EXPECT_EQ(GUIChildren(), 0u);
    EXPECT_EQ(gameplayMessages, (std::vector<int>{MESSAGE_PAUSE_GAMEPLAY, MESSAGE_RESUME_GAMEPLAY}));
    EXPECT_EQ(Requested(), GAME_STATE_NONE);

    TapKey(SDL_SCANCODE_ESCAPE); // the keyboard has not joined: its Escape belongs to nobody
    EXPECT_FALSE(room->bPopupShown);
    Tap(pad, kBack);
    ASSERT_TRUE(room->bPopupShown);
    MessageQueue::GetInstance()->Send(MESSAGE_MENU_UP);
    RoomFrame();
    ASSERT_EQ(gui().GetFocused(), room->yesButton);
    Tap(pad, kA); // "Yes"
    EXPECT_EQ(Requested(), GAME_STATE_LEVEL_SELECT);
    EXPECT_FALSE(room->bPopupShown);
    EXPECT_EQ(GUIChildren(), 0u);
    EXPECT_EQ(gameplayMessages.back(), MESSAGE_RESUME_GAMEPLAY);

    // The doors take a while: the room runs on, and a pad that joins meanwhile finds it whole.
    ASSERT_NE(room->level, nullptr);
    const int late = AttachPad();
    Join(late, {kRight});
    EXPECT_EQ(UltimateOf(2), 3);
    Tap(pad, kStart);
    Tap(late, kStart);
    Tap(pad, kStart);
    EXPECT_EQ(Requested(), GAME_STATE_LEVEL_SELECT) << "Start cannot replace the way back";

    EXPECT_FALSE(room->OnExit().has_value());
    EXPECT_EQ(tutorialSequencer, nullptr);
    EXPECT_EQ(room->level, nullptr);
    EXPECT_EQ(LiveObjects(), 0u);
    EXPECT_TRUE(GameObjectManager::playerList.empty());
    // The handlers went with it: a join now touches nothing.
    MessageQueue::GetInstance()->Send(MESSAGE_PLAYER_ASSIGNED, std::make_shared<System::MessageType_I32>(2));
    MessageQueue::GetInstance()->Dispatch();
    EXPECT_TRUE(GameObjectManager::playerList.empty());
}

// The press that answers the back popup counts for the popup alone: Return or pad A, on "Yes" or on
// "No", with one player ready or both, readies nobody and starts no match; "Yes" leads back to the
// level select.
TEST_F(RegistrationRoomTest, ThePressThatAnswersThePopupCountsForNothingElse)
{
    struct Case {
        const char* name;
        bool byKeyboard; // Return, else the pad's A
        bool yes;
        bool bothReady; // else the pad's player alone
    };
    const Case cases[] = {
        {"Return on No, one ready", true, false, false},   {"Return on No, both ready", true, false, true},
        {"Return on Yes, one ready", true, true, false},   {"Return on Yes, both ready", true, true, true},
        {"pad A on No, one ready", false, false, false},   {"pad A on No, both ready", false, false, true},
        {"pad A on Yes, one ready", false, true, false},   {"pad A on Yes, both ready", false, true, true},
    };
    const int pad = AttachPad();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room->OnExit();
        machine->requestedState = GAME_STATE_NONE;
        NewRoom();
        Enter();
        Join(pad, {kUp});
        Key(SDL_SCANCODE_UP, true); // the keyboard joins second
        RoomFrames(2);
        Key(SDL_SCANCODE_UP, false);
        RoomFrames(2);
        ASSERT_EQ(input->FindSlot(System::InputManager::kKeyboardDevice), 1);
        Tap(pad, kStart);
        if (c.bothReady) TapKey(SDL_SCANCODE_RETURN);
        RoomFrames(2);
        const int keyboardStep = Step(1);
        ASSERT_EQ(Step(0), Tutorial::STEP_READY);
        ASSERT_EQ(keyboardStep == Tutorial::STEP_READY, c.bothReady);

        Tap(pad, kBack);
        ASSERT_TRUE(room->bPopupShown);
        if (c.yes) {
            MessageQueue::GetInstance()->Send(MESSAGE_MENU_UP);
            RoomFrame();
            ASSERT_EQ(gui().GetFocused(), room->yesButton);
        }
        if (c.byKeyboard) {
            TapKey(SDL_SCANCODE_RETURN);
            RoomFrames(2); // the binding acts on the release
        } else {
            Tap(pad, kA);
        }
        RoomFrames(3);
        EXPECT_FALSE(room->bPopupShown);
        EXPECT_EQ(Step(0), Tutorial::STEP_READY);
        EXPECT_EQ(Step(1), keyboardStep) << "the answer readied the keyboard's player";
        EXPECT_EQ(Requested(), c.yes ? GAME_STATE_LEVEL_SELECT : GAME_STATE_NONE);
    }
}

// The popup and a lost pad's wait hold the room each on its own: the popup answered under the
// prompt, or a pad back under the popup, lets nothing run while the other holds. Meanwhile nobody
// moves, not a player who joins under the wait nor a dummy in its stun, and the stick that steers
// the popup's answers moves no brawler; the pad back under the popup presses A, which answers
// nothing, and a pad that presses to join under the popup joins once it is answered. Once both have
// let go everything runs again.
TEST_F(RegistrationRoomTest, ThePopupAndALostPadHoldTheRoomEachOnItsOwn)
{
    using ObjectComponent::BRAWLER_HIT;
    Enter();
    const int one = AttachPad();
    Join(one, {kUp});
    const int two = AttachPad();
    Join(two, {kDown});
    // A dummy for player 1, landed.
    room->sequencer->SetStep(0, Tutorial::STEP_AIM);
    room->sequencer->Advance(0, Tutorial::Deed::Aimed);
    const auto dummy = room->sequencer->dummies[0];
    ASSERT_TRUE(dummy);
    RoomFrames(150); // the players out of their first respawn, everyone standing
    BrawlerOf(dummy).stunTime = 30.0f;
    BrawlerOf(dummy).TakeDamage(5.0f);
    RoomFrames(2);
    ASSERT_EQ(BrawlerOf(dummy).CurrentStateId(), BRAWLER_HIT);
    const auto still = [](const std::shared_ptr<Game::GameObject>& object) { return BrawlerOf(object).IsPaused() && !Brawler::TakesControls(); };
    const auto placeOf = [](const std::shared_ptr<Game::GameObject>& object) { return glm::vec2(object->Transform()->Position); };
    const auto stunOf = [&] { return dynamic_cast<ObjectComponent::BrawlerStateHit&>(*BrawlerOf(dummy).GetState(BRAWLER_HIT)).stunLeft; };
    gameplayMessages.clear();

    // Player 2's pad goes; Back on pad one opens the popup under the prompt; "No" leaves the wait
    // holding the room.
    pads->Detach(two);
    RoomFrames(3);
    ASSERT_TRUE(input->bReconnectPending);
    Tap(one, kBack);
    ASSERT_TRUE(room->bPopupShown);
    Tap(one, kA); // "No"
    ASSERT_FALSE(room->bPopupShown);
    RoomFrames(30);
    EXPECT_TRUE(still(Player(1)) && still(Player(2))) << "the prompt holds on";
    EXPECT_EQ(gameplayMessages, (std::vector<int>{MESSAGE_PAUSE_GAMEPLAY})) << "no resume while a pad is missing";
    // A third player, the keyboard, joins under the wait, in a slot nobody awaits.
    Key(SDL_SCANCODE_RIGHT, true);
    RoomFrames(2);
    Key(SDL_SCANCODE_RIGHT, false);
    RoomFrames(2);
    ASSERT_EQ(GameObjectManager::playerList.size(), 3u);
    ASSERT_EQ(input->FindSlot(System::InputManager::kKeyboardDevice), 2);

    // The popup again, and player 2's pad back under it pressing A: the slot is back, the popup
    // holds on, unanswered.
    Tap(one, kBack);
    ASSERT_TRUE(room->bPopupShown);
    const auto focused = gui().GetFocused();
    const int back = AttachPad();
    Tap(back, kA);
    ASSERT_EQ(input->FindSlot(back), 1);
    ASSERT_FALSE(input->bReconnectPending);
    EXPECT_TRUE(room->bPopupShown) << "the press that took the slot back answered the popup";
    EXPECT_EQ(gui().GetFocused(), focused);
    // A fourth pad presses to join under the popup: it joins nobody and answers nothing.
    const int late = AttachPad();
    Join(late, {kRight});
    EXPECT_EQ(input->FindSlot(late), -1);
    EXPECT_EQ(GameObjectManager::playerList.size(), 3u);
    EXPECT_TRUE(room->bPopupShown);
    const glm::vec2 p1 = placeOf(Player(1)), p3 = placeOf(Player(3)), d = placeOf(dummy);
    const float stun = stunOf();
    VirtualPads::Stick(one, SDL_CONTROLLER_AXIS_LEFTX, 30000); // steering the answers
    RoomFrames(60);
    VirtualPads::Stick(one, SDL_CONTROLLER_AXIS_LEFTX, 0);
    RoomFrames(2);
    EXPECT_TRUE(still(Player(1)) && still(Player(2)) && still(Player(3))) << "the popup holds on";
    EXPECT_EQ(placeOf(Player(1)), p1) << "the stick that steers the answers moved player 1";
    EXPECT_EQ(placeOf(Player(3)), p3) << "the player who joined under the wait moved";
    EXPECT_EQ(placeOf(dummy), d);
    EXPECT_EQ(stunOf(), stun) << "the dummy's stun ran";

    // "No": the room runs again, the keyboard's player drops from where it stood, the dummy's stun
    // runs.
    for (int i = 0; i < 3 && gui().GetFocused() != room->noButton; ++i) {
        MessageQueue::GetInstance()->Send(MESSAGE_MENU_DOWN);
        RoomFrame();
    }
    ASSERT_EQ(gui().GetFocused(), room->noButton);
    Tap(one, kA);
    ASSERT_FALSE(room->bPopupShown);
    EXPECT_EQ(gameplayMessages.back(), MESSAGE_RESUME_GAMEPLAY);
    EXPECT_TRUE(Brawler::TakesControls());
    EXPECT_LT(glm::length(placeOf(Player(3)) - p3), 20.0f) << "its pushes landed all at once";
    RoomFrames(30);
    EXPECT_LT(stunOf(), stun);
    for (int player : {1, 2, 3}) EXPECT_FALSE(BrawlerOf(Player(player)).IsPaused()) << player;
    // The question answered, the fourth pad joins.
    Join(late, {kRight});
    EXPECT_EQ(input->FindSlot(late), 3);
    EXPECT_EQ(UltimateOf(4), 3);
}

// Player 2's pad goes while the room asks "Go back to Level Select?": the question stands alone, so
// the reconnect prompt stands beside it in the top right-hand corner, where player 2's tutorial
// prompt stands too. The tutorial prompts keep clear of the prompt's plate, and of the question's
// lines and buttons: all of them read whole, at every window size the Options page offers, whatever
// step player 2 is at.
TEST_F(RegistrationRoomTest, TheTutorialPromptsKeepClearOfTheReconnectPromptAndTheQuestion)
{
    Enter();
    const int one = AttachPad();
    Join(one, {kLeft});
    const int two = AttachPad();
    Join(two, {kRight});
    RoomFrames(60); // the brawlers land
    pads->Detach(two);
    RoomFrames(3);
    ASSERT_TRUE(input->bReconnectPending);
    Tap(one, kBack);
    ASSERT_TRUE(room->bPopupShown);
    // As the engine's frame does: the room, then the prompt laid out beside what shows.
    const auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) {
            RoomFrame();
            gui().ShowReconnectPrompt(input->reconnectPopup.get());
        }
    };
    // A node's box of the GUI's space, in the world.
    const auto worldBox = [](const System::Graphics::GUI::GUINode& node) {
        return Game::GUIBoxInWorld({node.position - node.size * 0.5f, node.position + node.size * 0.5f});
    };

    for (const auto& resolution : Game::kWindowedResolutions) {
        ResizeWindow({resolution.width, resolution.height});
        for (int step : {Tutorial::STEP_READY, Tutorial::STEP_MOVE, Tutorial::STEP_DOUBLE_JUMP, Tutorial::STEP_UNLEASH, Tutorial::STEP_NOT_READY}) {
            SCOPED_TRACE(testing::Message() << resolution.width << "x" << resolution.height << ", step " << step);
            room->sequencer->SetStep(1, step);
            frames(2);
            const auto plate = gui().GetReconnectPrompt();
            ASSERT_NE(plate, nullptr);
            ASSERT_EQ(plate->GetParent(), gui().GetHUDRoot().get());
            std::vector<std::pair<std::string, Game::Box>> over = {
                {"the reconnect prompt", worldBox(*plate)}, {"Yes", worldBox(*room->yesButton)}, {"No", worldBox(*room->noButton)}};
            System::Graphics::Text question = *room->questionLabel->GetText();
            question.position = room->questionLabel->position;
            for (const System::Graphics::Text& line : question.WrappedLines(room->questionLabel->GetSprite()->size.x)) {
                Game::Box ink;
                ASSERT_TRUE(line.InkBox(ink.min, ink.max));
                over.push_back({"the question's \"" + line.DrawnString() + "\"", Game::GUIBoxInWorld(ink)});
            }
            int prompts = 0;
            for (const auto& step : room->sequencer->steps)
                for (const System::Graphics::Text& line : Renderer::textList) {
                    Game::Box ink;
                    if (line.source != step.prompt->text->source || line.position != step.prompt->offset || !line.InkBox(ink.min, ink.max))
                        continue;
                    ++prompts;
                    EXPECT_TRUE(ink.Inside(Game::ShownWorld())) << '"' << line.DrawnString() << "\" runs off the screen";
                    for (const auto& [name, box] : over) EXPECT_FALSE(ink.Overlaps(box)) << '"' << line.DrawnString() << "\" under " << name;
                }
            EXPECT_GE(prompts, 4) << "every slot's prompt drawn";
        }
    }
}

TEST_F(RegistrationRoomTest, LeavingForTheMatchBuildsItWithTheChosenUltimates)
{
    Enter("Foundry");
    const int one = AttachPad();
    Join(one, {kRight});
    Key(SDL_SCANCODE_UP, true); // the keyboard joins second, with the beam
    RoomFrames(2);
    Key(SDL_SCANCODE_UP, false);
    Tap(one, kDown); // and the pad changes its mind
    Tap(one, kA);
    // A dummy is out on the floor: it must not come along.
    room->sequencer->SetStep(0, Tutorial::STEP_AIM);
    room->sequencer->Advance(0, Tutorial::Deed::Aimed);
    ASSERT_TRUE(room->sequencer->dummies[0]);
    gui().bIgnoreLeftRight = true;

    machine->requestedState = GAME_STATE_GAME;
    const Types::StateData data = room->OnExit();
    Game::Level* const* handed = std::any_cast<Game::Level*>(&data);
    ASSERT_NE(handed, nullptr);
    ASSERT_NE(*handed, nullptr);
    level = *handed; // the fixture frees it
    EXPECT_EQ(room->level, nullptr);
    EXPECT_EQ(level->mapPath, PackRoot() + "Maps/Foundry.tmx");
    EXPECT_TRUE(level->bCameraFollow);
    ASSERT_EQ(GameObjectManager::playerList.size(), 2u);
    EXPECT_EQ(UltimateOf(1), 4);
    EXPECT_EQ(UltimateOf(2), 1);
    EXPECT_EQ(CountObjects("Dummy1"), 0u);
    EXPECT_EQ(tutorialSequencer, nullptr);
    EXPECT_FALSE(input->bAssigningMode);
    EXPECT_FALSE(gui().bIgnoreLeftRight);
    EXPECT_EQ(Renderer::camera->zoom, 1.0f) << "stopped: the camera is home";

    // The match takes it as it is.
    Game::GameStateGame match;
    match.OnEnter(level);
    level = nullptr;
    EXPECT_EQ(match.level->playerHUD.size(), 2u);
    match.OnExit();
}

// A player taken off the list keeps its pad's slot: the match gets a brawler per player left, not
// per slot (more slots than ultimates would read past the list).
TEST_F(RegistrationRoomTest, APlayerRemovedFromTheListDoesNotComeToTheMatch)
{
    Enter();
    const int one = AttachPad();
    Join(one, {kUp});
    const int two = AttachPad();
    Join(two, {kRight});
    for (int index : {-1, 2, 0}) MessageQueue::GetInstance()->Send(MESSAGE_PLAYER_REMOVED, std::make_shared<System::MessageType_I32>(index));
    RoomFrame();
    ASSERT_EQ(GameObjectManager::playerList.size(), 1u);
    EXPECT_EQ(UltimateOf(2), 3);
    EXPECT_EQ(input->CountAssignedControllers(), 2);

    machine->requestedState = GAME_STATE_GAME;
    const Types::StateData data = room->OnExit();
    Game::Level* const* handed = std::any_cast<Game::Level*>(&data);
    ASSERT_TRUE(handed && *handed);
    level = *handed;
    ASSERT_EQ(GameObjectManager::playerList.size(), 1u);
    EXPECT_EQ(UltimateOf(1), 3);
}

// Leaving for anything but the match builds nothing. What the room plays is heard on the program's
// own engine and the pack's banks: entering stops what the screen before left playing and then,
// unless music is muted, starts the hangar music; leaving lets the hangar music fade out. Calls are
// stamped 0 entering, 1 in the room and 2 leaving. (One test for both: every visit to the room loads
// its hangar, which is most of a room test's time.)
TEST_F(RegistrationRoomTest, LeavingForAnythingButTheMatchBuildsNothingAndLetsTheMusicFade)
{
    using Call = TestSupport::HeardEvents::Call;
    using Stamps = std::vector<double>;
    using System::Audio::Music_Hangar;
    using System::Audio::Music_MainMenu;
    System::Audio::AudioEngine& engine = *System::Audio::AudioEngine::GetInstance();
    TestSupport::HeardEvents heard(engine);
    struct Visit {
        int target;
        bool muted;
    };
    // Closing the window in the room asks for the quit state; the room is left before the swap.
    for (const Visit& visit : {Visit{GAME_STATE_QUIT, false}, Visit{GAME_STATE_LEVEL_SELECT, true}, Visit{GAME_STATE_MAIN_MENU, false}}) {
        SCOPED_TRACE(visit.target);
        SCOPED_TRACE(visit.muted ? "muted" : "music on");
        NewRoom();
        engine.SetMusicMuted(false);
        // The music the screen before leaves playing.
        ASSERT_NE(engine.PlayEvent(engine.GetSoundPath(Music_MainMenu), 1.0f), nullptr);
        engine.SetMusicMuted(visit.muted);
        heard.Clear();
        heard.At(0);
        Enter();
        heard.At(1);
        const int pad = pads->pads.empty() ? AttachPad() : pads->pads[0];
        Join(pad, {kDown});
        ASSERT_EQ(GameObjectManager::playerList.size(), 1u);
        ASSERT_EQ(room->backdrop.size(), 7u) << "every visit brings the hangar back";
        heard.At(2);
        machine->requestedState = visit.target;
        EXPECT_FALSE(room->OnExit().has_value());
        EXPECT_EQ(LiveObjects(), 0u);
        EXPECT_TRUE(GameObjectManager::playerList.empty());
        machine->requestedState = GAME_STATE_NONE;

        const auto before = heard.Of(Music_MainMenu, Call::STOPPED);
        ASSERT_EQ(before.size(), 1u) << "the music before is stopped";
        EXPECT_EQ(before[0].stamp, 0.0);
        EXPECT_EQ(before[0].call.stopMode, FMOD_STUDIO_STOP_IMMEDIATE);
        EXPECT_EQ(heard.Starts(Music_MainMenu), Stamps{});
        // (A hangar music still fading from the visit before is stopped on the way in.)
        std::vector<TestSupport::HeardEvents::Entry> leaving;
        for (const auto& e : heard.Of(Music_Hangar, Call::STOPPED))
            if (e.stamp == 2.0) leaving.push_back(e);
        if (visit.muted) {
            EXPECT_EQ(heard.Starts(Music_Hangar), Stamps{});
            EXPECT_EQ(leaving.size(), 0u);
            continue;
        }
        EXPECT_EQ(heard.Starts(Music_Hangar), Stamps{0.0});
        EXPECT_GT(heard.FirstIndex(Music_Hangar, Call::STARTED), heard.FirstIndex(Music_MainMenu, Call::STOPPED))
            << "the music before stops first";
        ASSERT_EQ(leaving.size(), 1u);
        EXPECT_EQ(leaving[0].call.stopMode, FMOD_STUDIO_STOP_ALLOWFADEOUT) << "it fades out";
    }
    engine.SetMusicMuted(false);
    const auto names = DebugMenuRegistry::Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "TestingDesign"), 1) << "listed once however often the room is entered";
}

TEST_F(RegistrationRoomTest, EnteredWithoutAMapItBuildsNothingAndGoesBack)
{
    const std::size_t handlers = MessageQueue::GetInstance()->HandlerCount(MESSAGE_PLAYER_ASSIGNED);
    for (const Types::StateData& data : {Types::StateData(), Types::StateData(std::string()), Types::StateData(42)}) {
        NewRoom();
        machine->requestedState = GAME_STATE_NONE;
        room->OnEnter(data);
        EXPECT_EQ(Requested(), GAME_STATE_LEVEL_SELECT);
        EXPECT_EQ(room->level, nullptr);
        EXPECT_EQ(tutorialSequencer, nullptr);
        EXPECT_EQ(MessageQueue::GetInstance()->HandlerCount(MESSAGE_PLAYER_ASSIGNED), handlers);
        RoomFrame();
        EXPECT_FALSE(room->OnExit().has_value());
    }
    EXPECT_TRUE(log.Has("entered without a map")) << log.text;
}

// The camera is placed in the first frame, not on the loading worker; the hangar stands behind.
TEST_F(RegistrationRoomTest, HangarBackdropAndTheCameraOfTheFirstFrame)
{
    room->OnEnter(std::string("Korvex"));
    EXPECT_EQ(Renderer::camera->position, glm::vec2(0.0f));
    EXPECT_EQ(Renderer::camera->zoom, 1.0f);
    ASSERT_EQ(room->backdrop.size(), 7u);
    for (std::size_t p = 0; p < room->backdrop.size(); ++p) {
        const auto& layer = room->backdrop[p];
        const auto* transform = layer->Transform();
        EXPECT_EQ(glm::vec2(transform->Position), glm::vec2(-130.0f, 100.0f));
        EXPECT_FLOAT_EQ(transform->Scale.x, 0.8f + 0.05f * static_cast<float>(p));
        const auto sprite = layer->GetComponent<System::Graphics::Sprite>();
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->texture, System::ResourceManager::GetTexture("BGL" + std::to_string(p + 1)));
        EXPECT_NE(sprite->texture, System::ResourceManager::GetTexture("notexture"));
        EXPECT_EQ(sprite->zOffset, static_cast<float>(p));
        EXPECT_EQ(sprite->layer, 0);
    }
    RoomFrame();
    EXPECT_EQ(Renderer::camera->position, 0.5f * room->level->cameraAnchor);
    EXPECT_EQ(Renderer::camera->zoom, Game::designerValues.DefaultZoom);
    EXPECT_EQ(room->sequencer->steps[3].prompt->offset, glm::vec2(550.0f, -300.0f));
    EXPECT_EQ(Game::PhysicsManager::Instance().GetGravity(), Game::designerValues.Gravity);
}

TEST_F(RegistrationRoomTest, TheRoomAndItsPopupAsPlayersSeeThem)
{
    Enter();
    const int one = AttachPad();
    Join(one, {kLeft, kUp});
    const int two = AttachPad();
    Join(two, {kDown});
    Tap(two, kStart);
    RoomFrames(60); // the brawlers land
    TestSupport::SceneTarget target(1280, 720);
    const auto hangar = Shot(target, "room-two-players");
    Tap(one, kBack);
    const auto popup = Shot(target, "room-back-popup");
    // "Press     to Go Back" under the banner, in the room's orange; the popup's "Yes" covers it
    // whole, though the world's texts stand nearest of all in the world's own pass.
    const auto orange = [](const std::vector<std::uint8_t>& pixels) {
        int n = 0;
        for (int y = 360 - 60; y < 360 - 30; ++y)
            for (int x = 640 - 180; x < 640 + 180; ++x) {
                const std::uint8_t* p = &pixels[std::size_t((y * 1280 + x) * 4)];
                n += p[0] > 200 && p[1] > 120 && p[1] < 220 && p[2] < 120;
            }
        return n;
    };
    EXPECT_GT(orange(hangar), 300);
    EXPECT_EQ(orange(popup), 0);

    // Player 2's pad goes under the popup: the popup, the question the players were asked first,
    // stays whole, its "Yes" uncrossed by the prompt; the prompt shows once it is answered.
    pads->Detach(two);
    RoomFrames(3);
    ASSERT_NE(input->reconnectPopup, nullptr);
    gui().ShowReconnectPrompt(input->reconnectPopup.get()); // as the engine's frame does
    const auto both = Shot(target, "room-back-popup-over-prompt");
    int changed = 0; // in the popup's "Yes", which the prompt's plate would cross
    for (int y = 360 - 137; y < 360 + 137; ++y)
        for (int x = 640 - 243; x < 640 + 243; ++x)
            for (int k = 0; k < 3; ++k) changed += popup[std::size_t((y * 1280 + x) * 4 + k)] != both[std::size_t((y * 1280 + x) * 4 + k)];
    EXPECT_EQ(changed, 0) << "the prompt shows over the popup's Yes";
    Tap(one, kA); // "No"
    gui().ShowReconnectPrompt(input->reconnectPopup.get());
    const auto prompt = Shot(target, "room-prompt");
    ASSERT_FALSE(room->bPopupShown);
    int shown = 0; // the prompt's plate across the middle of the screen
    for (int y = 360 - 30; y < 360 + 30; ++y)
        for (int x = 640 - 300; x < 640 + 300; ++x)
            for (int k = 0; k < 3; ++k) shown += hangar[std::size_t((y * 1280 + x) * 4 + k)] != prompt[std::size_t((y * 1280 + x) * 4 + k)];
    EXPECT_GT(shown, 20000) << "the prompt is back on the screen";
}

// The banner, its "Press     to Go Back" plate and line show whole however many have joined: the
// brawlers land clear of them, and so do the tutorial's icons above their heads.
TEST_F(RegistrationRoomTest, BrawlersAndTheirIconsStayClearOfTheBannerAndItsPlate)
{
    Enter();
    TestSupport::SceneTarget target(1280, 720);
    const auto empty = Shot(target, "room-empty");
    // The banner (1696 x 226 at (-100, 0)) and the plate (600 x 120 at (-100, -110)) on the screen,
    // in the picture's rows (bottom row first), a few pixels inside their edges.
    const auto covered = [&](const std::vector<std::uint8_t>& pixels) {
        int n = 0;
        for (int y = 282; y <= 416; ++y)
            for (int x = 194; x <= 1034; ++x) {
                const std::size_t at = std::size_t((y * 1280 + x) * 4);
                n += !std::equal(&pixels[at], &pixels[at] + 3, &empty[at]);
            }
        return n;
    };
    const int directions[] = {kLeft, kUp, kRight, kDown};
    for (int joined = 1; joined <= 4; ++joined) {
        Join(AttachPad(), {directions[joined - 1]});
        // The first joiner, alone; then all four. Each lands after the respawn delay.
        if (joined != 1 && joined != 4) continue;
        RoomFrames(180);
        ASSERT_EQ(GameObjectManager::playerList.size(), std::size_t(joined));
        for (int player = 1; player <= joined; ++player) EXPECT_TRUE(BrawlerOf(Player(player)).bAlive) << player;
        EXPECT_EQ(covered(Shot(target, "room-" + std::to_string(joined) + "-joined")), 0) << joined << " joined";
    }
}

// Every tutorial prompt in every slot and every dummy's label, with all four players' HUD panels
// up, at every window size the Options page offers and in full screen (this display's size and the
// shapes of others), and once more under a closer camera than the designer values give, where the
// long prompts must wrap: each line the frame draws stands whole on the screen, clear of every
// panel's pictures and (but under that camera) of the other prompts, and a prompt that has room at
// the room's spot stays there, as does a label above its dummy. The dummies stand where they land,
// then where their labels would run under a panel or off an edge of the screen; a label also keeps
// clear of the prompts (but under that camera).
TEST_F(RegistrationRoomTest, EveryPromptAndLabelStandsWholeOnTheScreenClearOfTheHUDPanels)
{
    Enter();
    for (int direction : {kLeft, kUp, kRight, kDown}) Join(AttachPad(), {direction});
    for (int slot = 0; slot < Tutorial::kSlots; ++slot) {
        room->sequencer->SetStep(slot, Tutorial::STEP_AIM);
        ASSERT_TRUE(room->sequencer->Advance(slot, Tutorial::Deed::Aimed));
        ASSERT_TRUE(room->sequencer->dummies[std::size_t(slot)]);
    }
    RoomFrames(180); // landed, the respawn countdowns gone
    ASSERT_EQ(room->level->playerHUD.size(), 4u);
    std::array<glm::vec3, Tutorial::kSlots> landed;
    for (int slot = 0; slot < Tutorial::kSlots; ++slot) landed[std::size_t(slot)] = room->sequencer->dummies[std::size_t(slot)]->Transform()->Position;

    struct ScreenBox {
        glm::vec2 min, max;
        bool Overlaps(const ScreenBox& o) const { return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y; }
        bool OnScreen() const { return min.x >= -640.0f && max.x <= 640.0f && min.y >= -360.0f && max.y <= 360.0f; }
        ScreenBox Grown(float by) const { return {min - glm::vec2(by), max + glm::vec2(by)}; }
    };
    // A world box on the screen, in the GUI's units (1280 x 720 about the centre), through the
    // camera's own matrices; and back.
    const auto onScreen = [](glm::vec2 min, glm::vec2 max) {
        const Renderer::View eye = Renderer::CurrentView();
        const auto at = [&](glm::vec2 w) {
            const glm::vec4 clip = eye.projection * eye.view * glm::vec4(w, 0.0f, 1.0f);
            return glm::vec2(clip.x / clip.w * 640.0f, clip.y / clip.w * 360.0f);
        };
        return ScreenBox{glm::min(at(min), at(max)), glm::max(at(min), at(max))};
    };
    const auto inWorld = [](glm::vec2 screen) {
        const Renderer::View eye = Renderer::CurrentView();
        const glm::vec4 world = glm::inverse(eye.projection * eye.view) * glm::vec4(screen.x / 640.0f, screen.y / 360.0f, 0.0f, 1.0f);
        return glm::vec2(world) / world.w;
    };
    // Where the dummies go on the screen, one each a round: below each panel and above its foot,
    // where a label above would run into the panel or its meter, and by each edge of the screen.
    const glm::vec2 dummySpots[] = {{-560.0f, 120.0f}, {560.0f, 120.0f}, {-560.0f, -140.0f}, {560.0f, -140.0f},
                                    {-636.0f, 0.0f},   {636.0f, 0.0f},   {0.0f, 340.0f},     {200.0f, -356.0f}};

    struct View {
        glm::ivec2 size;
        float zoom;
    };
    std::vector<View> views;
    for (glm::ivec2 size : WindowSizes()) views.push_back({size, Game::designerValues.DefaultZoom});
    views.push_back({{1280, 720}, 0.8f});
    ASSERT_GT(Game::designerValues.DefaultZoom, 0.8f);

    int movedOff = 0, wrapped = 0, labelsMoved = 0;
    for (const View& view : views) {
        ResizeWindow(view.size);
        Renderer::camera->zoom = view.zoom;
        Renderer::UpdateProjection();
        RoomFrame(); // the GUI lays itself out again for the new size
        // The pictures of each panel as the HUD laid them out: the panel, its meter, the meter's
        // frame and the dial.
        std::vector<ScreenBox> pictures;
        for (const auto& hud : room->level->playerHUD)
            for (const std::shared_ptr<System::Graphics::GUI::GUINode>& node :
                 {hud.panel.lock(), hud.meterFrame.lock(), std::shared_ptr<System::Graphics::GUI::GUINode>(hud.dial.lock()),
                  std::shared_ptr<System::Graphics::GUI::GUINode>(hud.meter.lock())}) {
                ASSERT_TRUE(node);
                pictures.push_back(ScreenBox{node->position - node->size * 0.5f, node->position + node->size * 0.5f});
            }
        // Clear of them, with the gap to spare (and the unit and a half by which the meter and its
        // frame, turned by a degree, reach past their boxes), and of what a slot's prompt keeps
        // clear around it.
        const auto hasRoom = [&](const ScreenBox& ink, const std::vector<ScreenBox>& others) {
            const ScreenBox spared = ink.Grown(Game::kPromptGap);
            return spared.OnScreen() &&
                   std::none_of(pictures.begin(), pictures.end(), [&](const ScreenBox& b) { return spared.Grown(1.5f).Overlaps(b); }) &&
                   std::none_of(others.begin(), others.end(), [&](const ScreenBox& b) { return ink.Overlaps(b); });
        };
        // What a prompt's line keeps clear around it: three of its word spaces across (side by
        // side, two prompts a space apart read as one line), the gap up and down; less the floats'
        // rounding.
        const auto aroundPrompt = [&](const ScreenBox& line, const System::Graphics::Text& text) {
            const ScreenBox space = onScreen(glm::vec2(0.0f), glm::vec2(text.GetWidth(" "), 0.0f));
            const glm::vec2 reach(std::max(Game::kPromptGap, 3.0f * (space.max.x - space.min.x)), Game::kPromptGap);
            return ScreenBox{line.min - reach, line.max + reach}.Grown(-0.01f);
        };
        const auto expectReadable = [&](const ScreenBox& ink, const std::string& drawn) {
            EXPECT_TRUE(ink.OnScreen()) << '"' << drawn << "\" from " << ink.min.x << "," << ink.min.y << " to " << ink.max.x << "," << ink.max.y;
            for (const ScreenBox& picture : pictures)
                EXPECT_FALSE(ink.Overlaps(picture)) << '"' << drawn << "\" runs under a panel at " << picture.min.x << "," << picture.min.y;
        };
        // Every slot at one step, then each at another step than its neighbours, two ways (the
        // second puts "Fire a rocket to knock the Dummy off." beside "Try moving your korvex." at
        // the top, with just room for both).
        for (int round = 0; round < 3; ++round)
            for (int step = Tutorial::STEP_NOT_JOINED; step <= Tutorial::STEP_NOT_READY; ++step) {
                for (int slot = 0; slot < Tutorial::kSlots; ++slot)
                    room->sequencer->SetStep(slot, (step + 3 * round * slot) % (Tutorial::STEP_NOT_READY + 1));
                RoomFrame();
                std::vector<ScreenBox> placedBefore; // around the lines of the slots placed before this one
                for (int slot = 0; slot < Tutorial::kSlots; ++slot) {
                    const auto& prompt = *room->sequencer->steps[std::size_t(slot)].prompt;
                    const std::string text = Tutorial::LookOf(room->sequencer->steps[std::size_t(slot)].step).prompt;
                    SCOPED_TRACE(testing::Message() << '"' << text << "\" in slot " << slot << " at " << view.size.x << "x" << view.size.y
                                                    << " zoom " << view.zoom);
                    ASSERT_EQ(prompt.text->source, text);
                    std::vector<ScreenBox> lines;
                    for (const System::Graphics::Text& line : Renderer::textList) {
                        if (line.source != text || line.position != prompt.offset) continue;
                        glm::vec2 min, max;
                        ASSERT_TRUE(line.InkBox(min, max));
                        const ScreenBox ink = onScreen(min, max);
                        lines.push_back(ink);
                        const std::string drawn = line.DrawnString();
                        expectReadable(ink, drawn);
                        // Under the closer camera four wrapped prompts leave no room to keep apart.
                        if (view.zoom == Game::designerValues.DefaultZoom)
                            for (const ScreenBox& other : placedBefore)
                                EXPECT_FALSE(ink.Overlaps(other)) << '"' << drawn << "\" stands against another slot's prompt";
                    }
                    EXPECT_GE(lines.size(), 1u) << "drawn";
                    wrapped += lines.size() > 1;
                    // At the room's spot, whole and clear: it stays there.
                    System::Graphics::Text atSpot = *prompt.text;
                    atSpot.position = Tutorial::kPromptSpots[std::size_t(slot)];
                    atSpot.displayText = atSpot.source;
                    atSpot.lineOffset = 0.0f;
                    glm::vec2 min, max;
                    ASSERT_TRUE(atSpot.InkBox(min, max));
                    const bool fits = hasRoom(onScreen(min, max), placedBefore);
                    if (fits) EXPECT_EQ(prompt.offset, atSpot.position) << "moved though it had room";
                    movedOff += !fits;
                    for (const ScreenBox& line : lines) placedBefore.push_back(aroundPrompt(line, *prompt.text));
                }
            }

        // The dummies where they landed, then at the spots, each at another spot a round.
        for (int round = 0; round <= 2; ++round) {
            for (int slot = 0; slot < Tutorial::kSlots; ++slot) {
                Game::GameObject& dummy = *room->sequencer->dummies[std::size_t(slot)];
                glm::vec3& at = dummy.Transform()->Position;
                const glm::vec2 spot = round == 0 ? glm::vec2(landed[std::size_t(slot)]) : inWorld(dummySpots[(slot + 4 * (round - 1)) % 8]);
                at = glm::vec3(spot, at.z);
                dummy.Transform()->dirty = true;
                dummy.Get<ObjectComponent::Physics>()->Velocity = glm::vec2(0.0f);
            }
            Renderer::ClearLists();
            keepDrawLists = true; // the labels are drawn in the objects' update
            RoomFrame();
            keepDrawLists = false;
            // A label pressed against a prompt would read as a part of it.
            std::vector<ScreenBox> aroundPrompts;
            for (const TutorialStep& record : room->sequencer->steps)
                for (const System::Graphics::Text& line : Renderer::textList) {
                    glm::vec2 min, max;
                    if (line.source == record.prompt->text->source && line.position == record.prompt->offset && line.InkBox(min, max))
                        aroundPrompts.push_back(aroundPrompt(onScreen(min, max), *record.prompt->text));
                }
            for (int slot = 0; slot < Tutorial::kSlots; ++slot) {
                const Game::GameObject& dummy = *room->sequencer->dummies[std::size_t(slot)];
                const auto* label = dummy.Get<ObjectComponent::TextComponent>();
                ASSERT_TRUE(label);
                const glm::vec2 origin(dummy.Transform()->Position);
                SCOPED_TRACE(testing::Message() << "slot " << slot << "'s dummy at " << origin.x << "," << origin.y << " round " << round << " at "
                                                << view.size.x << "x" << view.size.y << " zoom " << view.zoom);
                // A dummy out of sight (the closer camera shows less than the room) keeps its label.
                const bool inSight = onScreen(origin, origin).OnScreen();
                int drawn = 0;
                for (const System::Graphics::Text& line : Renderer::textList) {
                    if (line.source != "Dummy" || line.position != label->text->position) continue;
                    ++drawn;
                    glm::vec2 min, max;
                    ASSERT_TRUE(line.InkBox(min, max));
                    if (!inSight) continue;
                    const ScreenBox ink = onScreen(min, max);
                    expectReadable(ink, "Dummy");
                    // Under the closer camera the wrapped prompts leave no room to keep apart.
                    if (view.zoom == Game::designerValues.DefaultZoom)
                        for (const ScreenBox& prompt : aroundPrompts) EXPECT_FALSE(ink.Overlaps(prompt)) << "stands against a prompt";
                }
                EXPECT_EQ(drawn, 1);
                // Above its dummy when it has room there.
                System::Graphics::Text above = *label->text;
                above.position = origin + label->offset;
                glm::vec2 min, max;
                ASSERT_TRUE(above.InkBox(min, max));
                const bool fits = !inSight || hasRoom(onScreen(min, max), aroundPrompts);
                if (fits) EXPECT_EQ(label->text->position, above.position) << "moved though it had room";
                labelsMoved += !fits;
            }
            // The line under the banner stays where it is, whole and clear.
            const auto& goBack = *room->goBackText;
            glm::vec2 min, max;
            ASSERT_TRUE(goBack.InkBox(min, max));
            expectReadable(onScreen(min, max), goBack.source);
            Renderer::ClearLists();
        }
    }
    // The table holds the prompts and labels the players could not read, at their spots: "Jump again
    // while in the air to double jump." ran off the left edge and under the first panel, and the
    // first and third places' dummies showed "mmy" beside their panels.
    EXPECT_GT(movedOff, 0);
    EXPECT_GT(wrapped, 0) << "the closer camera wraps the long prompts";
    EXPECT_GT(labelsMoved, 0);
}

// The road a match takes through the room in the engine's own frame, the room entered on the loading
// worker from the level select: two pads join with different directions, ready up, and Start
// begins the match with their ultimates. Three screens in one engine run are too slow for the
// thread checker's time limit, so this suite is not one of the threaded suites it runs.
class RegistrationRoomEngineTest : public TestSupport::EngineStateFixture {
protected:
    void SetUp() override
    {
        EngineStateFixture::SetUp();
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        savedFileSystem = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->resourcePath = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
        System::FileSystem::instance = fs;
    }
    void TearDown() override
    {
        pads.reset();
        EngineStateFixture::TearDown();
        Time::SetIncrementFPS(60.0f);
        DebugMenuRegistry::Unregister("TestingDesign");
        System::FileSystem::instance = savedFileSystem;
    }
    static bool Current(int id) { return GameStateManager::CurrentId() == id && Engine::stateMachine->current == GameStateList[id].state; }
    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Engine::Update();
    }
    static void Tap(int pad, int button)
    {
        VirtualPads::Set(pad, button, true);
        Frames(3);
        VirtualPads::Set(pad, button, false);
        Frames(3);
    }

    // A small window, and doors that move by fixed steps: longer steps close them in fewer frames.
    static bool ReachTheLevelSelect()
    {
        Time::SetFPSCap(0.0f);
        TestSupport::SmallWindow(320, 180);
        Time::SetIncrementFPS(20.0f);
        TestSupport::StepsAFrame();
        return TestSupport::UpdateUntil([] { return Current(GAME_STATE_LEVEL_SELECT); }, 600) > 0;
    }
    // From the level select into the room, where pads `one` and `two` and then the keyboard join.
    GameStateRegisterTutorial* JoinThreeInTheRoom(int& one, int& two)
    {
        auto* select = dynamic_cast<Game::GameStateLevelSelect*>(GameStateList[GAME_STATE_LEVEL_SELECT].state);
        if (!select) return nullptr;
        select->OnGo(nullptr);
        if (TestSupport::UpdateUntil([] { return Current(GAME_STATE_REGISTER_TUTORIAL); }, 600) < 0) return nullptr;
        one = pads->Attach();
        two = pads->Attach();
        Frames(3);
        VirtualPads::Set(one, kUp, true);
        Tap(one, kA);
        VirtualPads::Set(one, kUp, false);
        VirtualPads::Set(two, kDown, true);
        Tap(two, kA);
        VirtualPads::Set(two, kDown, false);
        TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
        Frames(2);
        TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_LEFT);
        Frames(2);
        return dynamic_cast<GameStateRegisterTutorial*>(GameStateList[GAME_STATE_REGISTER_TUTORIAL].state);
    }
    // The level select waits for no pad: Return on the keyboard and A on the pad that is left each
    // take a slot and press the focused arrow, each showing the next map.
    void ExpectTheLevelSelectAnswers(int pad)
    {
        ASSERT_GT(TestSupport::UpdateUntil([] { return Current(GAME_STATE_LEVEL_SELECT); }, 600), 0);
        auto* input = System::InputManager::GetInstance();
        EXPECT_FALSE(input->bReconnectPending);
        EXPECT_EQ(System::Graphics::GUI::GUIManager::GetInstance().GetReconnectPrompt(), nullptr);
        auto* select = dynamic_cast<Game::GameStateLevelSelect*>(GameStateList[GAME_STATE_LEVEL_SELECT].state);
        ASSERT_NE(select, nullptr);
        ASSERT_GE(select->maps.size(), 3u);
        const int shown = select->selectedIndex;
        TestSupport::TapKey(SDL_SCANCODE_RETURN);
        EXPECT_EQ(select->selectedIndex, shown + 1) << "the keyboard";
        Tap(pad, kA);
        EXPECT_EQ(select->selectedIndex, shown + 2) << "the pad that is left";
        EXPECT_GE(input->FindSlot(System::InputManager::kKeyboardDevice), 0);
        EXPECT_GE(input->FindSlot(pad), 0);
    }

    std::unique_ptr<VirtualPads> pads = std::make_unique<VirtualPads>();
    std::shared_ptr<System::FileSystem> savedFileSystem;
};

TEST_F(RegistrationRoomEngineTest, TwoPadsJoinReadyUpAndStartTheMatch)
{
    INIT_ENGINE(GAME_STATE_LEVEL_SELECT);
    ASSERT_TRUE(ReachTheLevelSelect());
    auto* select = dynamic_cast<Game::GameStateLevelSelect*>(GameStateList[GAME_STATE_LEVEL_SELECT].state);
    ASSERT_NE(select, nullptr);
    ASSERT_FALSE(select->maps.empty());
    const std::string map = select->maps[0]; // the screen is gone by the match
    select->OnGo(nullptr);
    ASSERT_GT(TestSupport::UpdateUntil([] { return Current(GAME_STATE_REGISTER_TUTORIAL); }, 600), 0);
    auto* room = dynamic_cast<GameStateRegisterTutorial*>(GameStateList[GAME_STATE_REGISTER_TUTORIAL].state);
    ASSERT_NE(room, nullptr);
    ASSERT_NE(room->level, nullptr);

    const int one = pads->Attach();
    const int two = pads->Attach();
    Frames(3);
    // Players are numbered in the order they join: pad one holds its directions first.
    VirtualPads::Set(one, kLeft, true);
    VirtualPads::Set(one, kUp, true);
    Tap(one, kA);
    VirtualPads::Set(two, kDown, true);
    Tap(two, kA);
    ASSERT_EQ(GameObjectManager::playerList.size(), 2u);
    VirtualPads::Set(two, kStart, true);
    Tap(one, kStart);
    VirtualPads::Set(two, kStart, false);
    EXPECT_EQ(room->banner->textureName, "press to rumble light");
    Tap(one, kStart);
    ASSERT_GT(TestSupport::UpdateUntil([] { return Current(GAME_STATE_GAME); }, 600), 0);

    auto* match = dynamic_cast<Game::GameStateGame*>(GameStateList[GAME_STATE_GAME].state);
    ASSERT_NE(match, nullptr);
    ASSERT_NE(match->level, nullptr);
    EXPECT_EQ(match->level->mapPath, System::FileSystem::instance->resourcePath + "Maps/" + map + ".tmx");
    ASSERT_EQ(GameObjectManager::playerList.size(), 2u);
    const auto ultimate = [](int player) { return GameObjectManager::GetPlayer(player)->Get<Brawler>()->ultimateType; };
    EXPECT_EQ(ultimate(1), 2);
    EXPECT_EQ(ultimate(2), 4);
    EXPECT_EQ(tutorialSequencer, nullptr);
}

// A pad pulled out in the room, and the keyboard player backs out under its prompt: the popup's
// "Yes" shows over the prompt and leads to the level select, which waits for no pad.
TEST_F(RegistrationRoomEngineTest, APadLostInTheRoomIsNotAwaitedInTheLevelSelect)
{
    INIT_ENGINE(GAME_STATE_LEVEL_SELECT);
    ASSERT_TRUE(ReachTheLevelSelect());
    int one = -1, two = -1;
    GameStateRegisterTutorial* room = JoinThreeInTheRoom(one, two);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(GameObjectManager::playerList.size(), 3u);

    pads->Detach(two);
    Frames(3);
    ASSERT_TRUE(System::InputManager::GetInstance()->bReconnectPending);
    TestSupport::TapKey(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(room->bPopupShown);
    TestSupport::TapKey(SDL_SCANCODE_UP);
    ASSERT_EQ(System::Graphics::GUI::GUIManager::GetInstance().GetFocused(), room->yesButton);
    TestSupport::TapKey(SDL_SCANCODE_RETURN);
    ExpectTheLevelSelectAnswers(one);
}

// A pad pulled out on the winners' podium: the screen waits for it behind its prompt as the match
// did, but holding Return still leads on, and the level select waits for no pad.
TEST_F(RegistrationRoomEngineTest, APadLostOnThePodiumIsNotAwaitedInTheLevelSelect)
{
    INIT_ENGINE(GAME_STATE_LEVEL_SELECT);
    ASSERT_TRUE(ReachTheLevelSelect());
    int one = -1, two = -1;
    ASSERT_NE(JoinThreeInTheRoom(one, two), nullptr);
    Tap(one, kStart);
    Tap(two, kStart);
    TestSupport::TapKey(SDL_SCANCODE_RETURN);
    Tap(one, kStart);
    ASSERT_GT(TestSupport::UpdateUntil([] { return Current(GAME_STATE_GAME); }, 600), 0);
    auto* match = dynamic_cast<Game::GameStateGame*>(GameStateList[GAME_STATE_GAME].state);
    ASSERT_NE(match, nullptr);
    match->level->StartBattle(); // the countdown's voice plays in real time
    match->record->timeLeft = 0.0f;
    ASSERT_GT(TestSupport::UpdateUntil([] { return Current(GAME_STATE_WINNERS_CIRCLE); }, 600), 0);
    auto* circle = dynamic_cast<Game::GameStateWinnersCircle*>(GameStateList[GAME_STATE_WINNERS_CIRCLE].state);
    ASSERT_NE(circle, nullptr);
    ASSERT_EQ(GameObjectManager::playerList.size(), 3u);

    pads->Detach(two);
    Frames(3);
    ASSERT_TRUE(System::InputManager::GetInstance()->bReconnectPending);
    auto& gui = System::Graphics::GUI::GUIManager::GetInstance();
    ASSERT_NE(gui.GetReconnectPrompt(), nullptr);
    EXPECT_EQ(gui.GetReconnectPrompt()->GetParent(), gui.GetHUDRoot().get());
    EXPECT_TRUE(gui.bOverlay) << "the HUD, and with it the prompt, is drawn under the winner's name";
    ASSERT_GT(TestSupport::UpdateUntil([&] { return circle->timer >= Game::kContinueDelay; }, 600), 0);
    TestSupport::PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    ASSERT_GT(TestSupport::UpdateUntil([] { return Engine::stateMachine->requestedState == GAME_STATE_LEVEL_SELECT; }, 60), 0);
    TestSupport::PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
    ExpectTheLevelSelectAnswers(one);
}

} // namespace
