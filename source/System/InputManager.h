#pragma once
#include "System/InputFrame.h"
#include "System/InputMapping.h"
#include "System/MessageQueue.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_haptic.h>
#include <SDL2/SDL_joystick.h>
#include <glm/vec2.hpp>
#include <rttr/type>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace System {

// The prompt shown while play waits for a removed pad. The GUI draws it on the HUD; the input
// manager only decides when it exists and what it says.
struct ReconnectPopup {
    std::string text;
};

// Turns keyboard, mouse and joystick events into one input frame per player slot, decides which
// device belongs to which of the four slots, and turns the frames into game-action messages
// through the bindings. Devices are known by their joystick instance id; the keyboard and mouse
// together are the device -1, and -99 marks a free slot.
//
// Events travel in two hops: HandleEvent only queues a raw message; the manager's handlers write
// the frames when the queue is dispatched at the start of the next frame, and the bindings read
// them in the Update of the frame after that.
class InputManager : public Receiver {
public:
    static constexpr int kSlotCount = 4;
    static constexpr int kNoDevice = -99;
    static constexpr int kKeyboardDevice = -1;
    // Analog inputs count as pressed past this deflection.
    static constexpr float kAnalogThreshold = 0.4f;
    static constexpr float kDeadZone = 0.1f;

    static InputManager* GetInstance();

    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Frame steps, called by the engine: Update before the message dispatch, HandleEvent for every
    // polled event.
    void Update();
    void HandleEvent(const SDL_Event& event);

    // Gives a device a free slot. Refused with a log line when the slot is out of range or taken, or
    // the device already has a slot.
    void AssignController(int deviceId, int slot);
    // Frees a slot, closing its pad.
    void CloseController(int slot);
    // Frees a slot but keeps its pad open and unassigned, so it can claim a slot again.
    void UnassignController(int slot);
    void CloseAllControllers();
    // Opens every joystick that is not open yet; new ones wait in the unassigned table.
    void OpenAllControllers();
    // Slots holding a device, the keyboard included.
    int CountAssignedControllers() const;
    // The first slot whose device is deviceId, or -1.
    int FindSlot(int deviceId) const;
    // The frames counted so far: Update starts the next. A press written by a frame's dispatch went
    // down in that frame.
    std::uint64_t FrameNumber() const { return frameNumber; }
    // What is down now and went down in frame `since` or later (or since the last frame) stays out of
    // the frames until it is let go: a press made for what was showing reaches nothing that shows
    // after it. What was held down before that reads on. Called whenever the receiver of the
    // players' presses changes (a menu or a question opens or closes), with the first frame whose
    // presses belong to what goes.
    void HoldBackPresses(std::uint64_t since);

    // The keyboard's own keys, kept whether it has a slot or not (this frame's and the last). While a
    // lost pad is awaited and the keyboard has no slot, they are still read: Escape and the menu keys
    // reach the menus, so that a screen waiting for a pad that never comes back leaves whoever is at
    // the keyboard a way out. The keyboard takes no slot for it: it is nobody's player.
    InputFrame unassignedKeys;
    InputFrame unassignedKeysLast;
    bool UnassignedKeyboardReads() const;
    // A key of the keyboard without a slot, newly down or held (down in this frame and the last);
    // false whenever it is not read.
    bool UnassignedKeyNewlyPressed(int code) const;
    bool UnassignedKeyHeld(int code) const;

    // Player is 1 to 4 (slot + 1); strength 0 to 1.
    void Rumble(int player, float strength, float durationMs);

    // Bindings.
    void AddButtonMapping(int device, int code, int state, int action);
    void AddAxisMapping(int device, int code, int action, float scale);
    std::vector<std::shared_ptr<InputMapping>> GetPlayerMappings(int slot) const;
    void EvaluateMapping(const InputMapping& mapping);
    bool IsTriggered(int code, int slot) const;
    bool IsReleased(int code, int slot) const;
    bool IsHeld(int code, int slot) const;

    static float ApplyAxisDeadzone(float x);

    // Debug windows.
    void ShowControllerMenu();
    void ShowPlayerVisualization(int slot);

    // The number of brawlers in the object manager's player list; read when a pad is plugged in or
    // removed and when removed slots are refilled. No players until the object manager provides it.
    std::function<int()> playerCount;

    // Puts the manager back as the program starts it: no devices, default frames, profiles and
    // bindings, every handler registered again.
    void ResetForTests();
    // What opens a raw joystick (SDL_JoystickOpen) and the milliseconds clock of the open retries
    // (SDL's ticks); ResetForTests puts both back.
    void SetDeviceHooksForTests(std::function<SDL_Joystick*(int deviceIndex)> open, std::function<std::uint64_t()> clockMs);
    // A plugged-in pad that cannot be opened is tried again at most this often.
    static constexpr std::uint64_t kOpenRetryMs = 1000;

    std::shared_ptr<ReconnectPopup> reconnectPopup;
    std::map<int, SDL_Joystick*> unassignedDevices;
    std::array<ControllerProfile, kSlotCount> profiles;
    std::array<InputFrame, kSlotCount> currentInput;
    std::array<InputFrame, kSlotCount> lastInput;
    bool bReconnectPending = false;
    int disconnectedCount = 0; // the slots awaited
    // The slots whose players' pads went and are awaited. A pad that presses something during the
    // wait takes the first of them back; no other device takes them.
    std::array<bool, kSlotCount> awaitedSlots{};
    std::vector<std::shared_ptr<InputMapping>> inputMaps;
    int numConnectedControllers = 0;
    std::array<SDL_Joystick*, kSlotCount> joysticks{};
    std::array<SDL_Haptic*, kSlotCount> haptics{};
    std::array<int, kSlotCount> controllerIds{kNoDevice, kNoDevice, kNoDevice, kNoDevice};
    bool bAssigningMode = false;

    // Trail points of the pad views: left stick, right stick and d-pad of each slot.
    static constexpr std::size_t kTrailLength = 100;
    using Trail = std::deque<glm::vec2>;
    std::array<std::array<Trail, 3>, kSlotCount> trails;
    static void AppendTrailPoint(Trail& trail, glm::vec2 point);
    // Alpha of the k-th of n trail segments (k from 1): the oldest third is invisible.
    static float TrailAlpha(int k, int n);

private:
    InputManager();
    ~InputManager();

    // Message handlers, registered under "InputManager".
    void OnMouseMovedMessage(std::shared_ptr<Message> message);
    void OnMouseButtonDownMessage(std::shared_ptr<Message> message);
    void OnKeyDownMessage(std::shared_ptr<Message> message);
    void OnKeyUpMessage(std::shared_ptr<Message> message);
    void OnPadMotionMessage(std::shared_ptr<Message> message);
    void OnPadButtonDownMessage(std::shared_ptr<Message> message);
    void OnPadButtonUpMessage(std::shared_ptr<Message> message);

    void SubscribeHandlers();
    void UnsubscribeHandlers();
    void RegisterWindows();
    void UnregisterWindows();
    void AddDefaultMappings();

    int PlayerCount() const;
    // The first slot without a device that no player awaits, or -1.
    int FirstFreeSlot() const;
    int FirstAwaitedSlot() const;
    // The slot of a pad message's device, claiming one when the manager is assigning or waiting for
    // a reconnect; -1 when the device has none.
    int ClaimSlot(int deviceId);
    void SetKey(int code, std::uint8_t value);
    void WritePadButton(const std::shared_ptr<Message>& message, bool down);
    void SendPadMessage(int id, int controller, int button, int axis, int axisValue, int hat, int hatValue);
    void HandleControllerEvent(const SDL_Event& event);
    void OnDeviceAdded(int deviceIndex);
    void OnDeviceRemoved(int instanceId);
    // No removed pad is awaited any more: the prompt goes and the fight is no longer held by it.
    void EndReconnectWait();

    // Opening and closing a device, as a game controller where the platform recognises one.
    SDL_Joystick* OpenDevice(int deviceIndex);
    void CloseDevice(SDL_Joystick* joystick);
    bool IsOpen(int instanceId) const;
    bool IsGameController(int instanceId) const;
    int DeviceIndexOf(int instanceId) const;
    void ReleaseSlot(int slot, bool closeDevice);
    void DrawPadButton(bool down, glm::vec2 centre, const char* label, std::uint32_t colour, float radius);
    void DrawStickTrail(glm::vec2 value, glm::vec2 centre, glm::vec2 scale, Trail& trail);

    // Controls kept out of a slot's frames until they are let go (HoldBackPresses, and the press that
    // takes an awaited slot back): while one is held its frames show it up, in this frame and the
    // last, so that no reader sees it go down, nor held.
    struct HeldBack {
        std::array<bool, FrameButtonCount> buttons{};
        std::array<bool, InputFrame::kKeyCount> keys{};
        std::array<bool, 6> axes{}; // the pad's axes by their platform number
    };
    std::array<HeldBack, kSlotCount> heldBack;
    // The frame in which each control of a slot last went down.
    struct PressedAt {
        std::array<std::uint64_t, FrameButtonCount> buttons{};
        std::array<std::uint64_t, InputFrame::kKeyCount> keys{};
    };
    std::array<PressedAt, kSlotCount> pressedAt;
    HeldBack unassignedKeysHeld;
    PressedAt unassignedKeysPressedAt;
    std::uint64_t frameNumber = 0;
    void HoldBack(InputFrame& now, InputFrame& before, HeldBack& held, const PressedAt& at, std::uint64_t since);
    // One control's byte written as it goes down or up: a control held back stays up until let go,
    // and the frame it went down in is kept.
    void WriteControl(std::uint8_t& byte, bool& held, std::uint64_t& at, bool down) const;
    // A key written into one keyboard's frame: the slot's, or the keys the keyboard keeps of its own.
    void WriteKey(InputFrame& frame, HeldBack& held, PressedAt& at, std::size_t code, std::uint8_t value);
    // The menu bindings of the keyboard, on its own keys, while they are read without a slot.
    void EvaluateUnassignedKeyboard();
    // The slots taken back from the wait in this frame's dispatch: what their pads press in it is
    // the taking back, held back until let go.
    std::array<bool, kSlotCount> takenBack{};
    void HoldBackButton(int slot, int byte);

    // Game controllers we opened, by instance id; their joystick handle is owned by the controller.
    std::map<int, SDL_GameController*> gameControllers;
    // D-pad bits of each game controller, rebuilt into hat messages.
    std::map<int, std::uint8_t> dpadBits;
    // Devices that refused to open, so the retries do not flood the log.
    std::set<int> failedOpens;
    // When the frame's last try to open what is plugged in left a device unopened; empty: it did not.
    std::optional<std::uint64_t> failedRetryMs;
    bool openFailed = false; // set by OpenDevice when a device refuses
    std::function<SDL_Joystick*(int)> openJoystick;
    std::function<std::uint64_t()> clockMs;
    // Slots and devices already reported unable to rumble, each reported once: (slot, device).
    std::set<std::pair<int, int>> rumbleFailures;
    // "Feedback Player 1" rumbles for two seconds without stopping the frame.
    std::uint64_t feedbackUntilTicks = 0;

    RTTR_ENABLE()
};

} // namespace System
