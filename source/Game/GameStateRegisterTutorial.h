#pragma once
#include "Game/FightHolds.h"
#include "Game/GameState.h"
#include "System/MessageQueue.h"

#include <rttr/type>

#include <memory>
#include <string>
#include <vector>

namespace FMOD::Studio {
class EventInstance;
}
namespace System::Graphics {
class Sprite;
class Text;
namespace GUI {
class GUINode;
class GUIButton;
class GUILabel;
} // namespace GUI
} // namespace System::Graphics

class TutorialSequencer;

namespace Game {

class Level;

// The hangar where players join the coming match. Each pad (or the keyboard) joins by pressing
// something while holding a direction, which chooses its ultimate; joined players get a brawler on
// the practice map and walk the tutorial. Start readies up, B un-readies, and once everyone is
// ready Start begins the match. Back or Escape offers to return to the level select.
//
// Entered with the map's name (a std::string) from the level select; entered without one (the
// state-manager window can ask for any state) it builds nothing and asks for the level select.
// Leaves for the match with a std::any holding the match's `Level*`, built with one brawler per
// joined player carrying the ultimate that player chose; leaves for anywhere else with nothing.
class GameStateRegisterTutorial : public GameState, public System::Receiver {
public:
    static constexpr const char* kReceiverName = "Tutorial";
    static constexpr const char* kPracticeMap = "Maps/RegistrationLevel.tmx";
    static constexpr float kRespawnDelay = 1.9f;

    GameStateRegisterTutorial();
    // Frees what OnExit did not: the engine deletes a state whose enter threw without leaving it.
    ~GameStateRegisterTutorial() override;

    void OnEnter(Types::StateData data) override;
    void Update(Types::FiniteStateMachine* machine) override;
    Types::StateData OnExit() override;

    // Handlers under "Tutorial"; they read the frames the input manager's handlers for the same
    // message have just written ("InputManager" sorts first).
    void OnPlayerAssignedMessage(std::shared_ptr<System::Message> message);
    void OnPlayerRemovedMessage(std::shared_ptr<System::Message> message);
    void OnPadMotionMessage(std::shared_ptr<System::Message> message);
    void OnKeyDownMessage(std::shared_ptr<System::Message> message);

    // The back popup's "Yes" and "No".
    void OnBackConfirmed(std::shared_ptr<System::Graphics::GUI::GUINode> node);
    void OnBackCancelled(std::shared_ptr<System::Graphics::GUI::GUINode> node);

    Level* level = nullptr; // the practice level; after OnExit, nothing (the match owns what it handed on)
    std::shared_ptr<System::Graphics::Sprite> banner;
    std::shared_ptr<System::Graphics::Sprite> buttonBackdrop;
    std::shared_ptr<System::Graphics::Sprite> backButtonIcon;
    std::shared_ptr<System::Graphics::Text> goBackText;
    std::string matchMapPath;
    bool bPopupShown = false;
    std::shared_ptr<System::Graphics::GUI::GUIButton> yesButton;
    std::shared_ptr<System::Graphics::GUI::GUIButton> noButton;
    std::shared_ptr<System::Graphics::GUI::GUILabel> questionLabel;
    FMOD::Studio::EventInstance* hangarMusic = nullptr;
    TutorialSequencer* sequencer = nullptr; // owned; also the global `tutorialSequencer` while the room runs
    // The hangar's backdrop layers, back to front.
    std::vector<std::shared_ptr<GameObject>> backdrop;

private:
    void PlaceCamera();
    void ShowBackPopup();
    void HideBackPopup();
    void HandleReadiness();
    void Unsubscribe();
    void DeleteSequencer();
    // Hands the practice level's brawlers' ultimates back in player-list order.
    static std::vector<int> CollectUltimates();
    Level* BuildMatch(const std::vector<int>& ultimates) const;

    // The popup holds the room's fight while it is up.
    FightHolder popupHold{FightHold::RoomPopup};
    bool bJoinsPaused = false; // the popup switched joining off, and gives it back when answered
    bool bSubscribed = false;
    bool bCameraPlaced = false;
    // The room has asked to be left (the popup's "Yes", or Start with everyone ready): from then on
    // its buttons ask for nothing more, so one request cannot replace the other.
    bool bLeaving = false;

    RTTR_ENABLE()
};

} // namespace Game
