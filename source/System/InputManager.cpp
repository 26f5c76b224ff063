#include "System/InputManager.h"

#include "Game/FightHolds.h"
#include "System/Engine.h"
#include "System/Log.h"
#include "debug/DebugMenuRegistry.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace System {

namespace {

constexpr const char* kInputLog = "Input";
constexpr const char* kInputReceiver = "InputManager";
constexpr float kAxisScale = 32767.0f;

// The pad's own button numbering for each game-controller button, as the default profile numbers
// an XInput pad; -1 for the buttons the profile has no number for. The d-pad travels as a hat.
int RawButtonOfController(int button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return 0;
    case SDL_CONTROLLER_BUTTON_B: return 1;
    case SDL_CONTROLLER_BUTTON_X: return 2;
    case SDL_CONTROLLER_BUTTON_Y: return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 5;
    case SDL_CONTROLLER_BUTTON_BACK: return 6;
    case SDL_CONTROLLER_BUTTON_START: return 7;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 9;
    case SDL_CONTROLLER_BUTTON_GUIDE: return 15;
    default: return -1;
    }
}

std::uint8_t HatBitOfController(int button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDL_HAT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDL_HAT_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDL_HAT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDL_HAT_LEFT;
    default: return 0;
    }
}

int RawAxisOfController(int axis)
{
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return 0;
    case SDL_CONTROLLER_AXIS_LEFTY: return 1;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return 2;
    case SDL_CONTROLLER_AXIS_RIGHTX: return 3;
    case SDL_CONTROLLER_AXIS_RIGHTY: return 4;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return 5;
    default: return -1;
    }
}

// Whether a binding is one of this slot's: a free slot has none, the keyboard slot its keyboard
// and mouse bindings, a pad slot its pad bindings.
bool BindsSlot(const InputMapping& mapping, int slot, int deviceId)
{
    if (mapping.player != slot || deviceId == InputManager::kNoDevice) return false;
    const bool keyboardSide = mapping.device == Keyboard || mapping.device == Mouse;
    return keyboardSide == (deviceId == InputManager::kKeyboardDevice);
}

bool IsTriggerAxis(int axis) { return axis == 2 || axis == 5; }

// An axis back where it rests: a stick near its centre, a trigger let go. `v` is the raw value,
// -1 to 1.
bool AxisAtRest(int axis, float v)
{
    return (IsTriggerAxis(axis) ? (v + 1.0f) * 0.5f : std::fabs(v)) < InputManager::kDeadZone;
}

// A raw axis message that a player made on purpose: a stick or trigger past the threshold. Pads
// report every axis's position when they are opened, which must not claim a slot.
bool IsDeliberate(const MessageType_GamepadMessage& pad)
{
    if (pad.axis == -1) return pad.hat != -1 && pad.hatValue != 0;
    if (pad.axis < 0 || pad.axis > 5) return false;
    const float v = static_cast<float>(pad.axisValue) / kAxisScale;
    const float deflection = IsTriggerAxis(pad.axis) ? (v + 1.0f) * 0.5f : std::fabs(v);
    return deflection > InputManager::kAnalogThreshold;
}

std::shared_ptr<MessageType_GameActionMessage> Action(int player, float value, glm::vec2 position = {}, bool bHasPosition = false)
{
    return std::make_shared<MessageType_GameActionMessage>(player, value, position, bHasPosition);
}

// The last mouse motion's position in window pixels, as the engine's event loop recorded it.
glm::vec2 MousePosition() { return glm::vec2(static_cast<float>(Engine::mouseState.x), static_cast<float>(Engine::mouseState.y)); }

} // namespace

InputManager* InputManager::GetInstance()
{
    static InputManager instance;
    return &instance;
}

InputManager::InputManager()
{
    if (!Log::HasCallID(kInputLog)) Log::RegisterCallID(kInputLog, Log::INFO);
    CloseAllControllers();
    OpenAllControllers();
    SubscribeHandlers();
    RegisterWindows();
    AddDefaultMappings();
}

InputManager::~InputManager()
{
    // Pads are left open: at exit the platform layer may already be gone.
    UnregisterWindows();
    UnsubscribeHandlers();
}

void InputManager::SetDeviceHooksForTests(std::function<SDL_Joystick*(int)> open, std::function<std::uint64_t()> clock)
{
    openJoystick = std::move(open);
    clockMs = std::move(clock);
}

void InputManager::ResetForTests()
{
    CloseAllControllers();
    gameControllers.clear();
    dpadBits.clear();
    failedOpens.clear();
    failedRetryMs.reset();
    openFailed = false;
    openJoystick = nullptr;
    clockMs = nullptr;
    rumbleFailures.clear();
    reconnectPopup.reset();
    profiles = {};
    currentInput = {};
    lastInput = {};
    bReconnectPending = false;
    disconnectedCount = 0;
    awaitedSlots = {};
    heldBack = {};
    takenBack = {};
    pressedAt = {};
    unassignedKeys = unassignedKeysLast = InputFrame();
    unassignedKeysHeld = HeldBack();
    unassignedKeysPressedAt = PressedAt();
    numConnectedControllers = 0;
    bAssigningMode = false;
    playerCount = nullptr;
    feedbackUntilTicks = 0;
    for (auto& slotTrails : trails)
        for (auto& trail : slotTrails) trail.clear();
    if (!Log::HasCallID(kInputLog)) Log::RegisterCallID(kInputLog, Log::INFO);
    UnsubscribeHandlers();
    SubscribeHandlers();
    UnregisterWindows();
    RegisterWindows();
    inputMaps.clear();
    AddDefaultMappings();
    OpenAllControllers();
}

void InputManager::SubscribeHandlers()
{
    using Handler = void (InputManager::*)(std::shared_ptr<Message>);
    const std::pair<int, Handler> table[] = {
        {MESSAGE_MOUSE_MOVED, &InputManager::OnMouseMovedMessage},
        {MESSAGE_MOUSE_BUTTON_UP, &InputManager::OnKeyUpMessage},
        {MESSAGE_MOUSE_BUTTON_DOWN, &InputManager::OnMouseButtonDownMessage},
        {MESSAGE_PAD_MOTION, &InputManager::OnPadMotionMessage},
        {MESSAGE_PAD_BUTTON_UP, &InputManager::OnPadButtonUpMessage},
        {MESSAGE_PAD_BUTTON_DOWN, &InputManager::OnPadButtonDownMessage},
        {MESSAGE_KEY_UP, &InputManager::OnKeyUpMessage},
        {MESSAGE_KEY_DOWN, &InputManager::OnKeyDownMessage},
    };
    for (const auto& [id, handler] : table)
        Subscribe(id, kInputReceiver, [this, handler = handler](std::shared_ptr<Message> m) { (this->*handler)(std::move(m)); });
}

void InputManager::UnsubscribeHandlers()
{
    for (int id = MESSAGE_MOUSE_MOVED; id <= MESSAGE_KEY_DOWN; ++id) Unsubscribe(id, kInputReceiver);
}

// ---------------------------------------------------------------------------------------------
// Frame steps

void InputManager::Update()
{
    int pads = 0;
    for (int id : controllerIds) pads += id != kNoDevice && id != kKeyboardDevice;
    // A pad was plugged in or let go of: open it. When the last try left one that would not open,
    // try again once a second, not every frame for as long as it stays plugged in.
    if (pads + static_cast<int>(unassignedDevices.size()) < SDL_NumJoysticks()) {
        const std::uint64_t now = clockMs ? clockMs() : SDL_GetTicks64();
        if (!failedRetryMs || now - *failedRetryMs >= kOpenRetryMs) {
            openFailed = false;
            OpenAllControllers();
            failedRetryMs = openFailed ? std::optional<std::uint64_t>(now) : std::nullopt;
        }
    }

    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int id = controllerIds[static_cast<std::size_t>(slot)];
        for (const auto& mapping : inputMaps)
            if (BindsSlot(*mapping, slot, id)) EvaluateMapping(*mapping);
        lastInput[static_cast<std::size_t>(slot)] = currentInput[static_cast<std::size_t>(slot)];
    }
    if (UnassignedKeyboardReads()) EvaluateUnassignedKeyboard();
    unassignedKeysLast = unassignedKeys;
    takenBack = {}; // this frame's dispatch is next: what a pad presses there is its own again
    ++frameNumber;
}

void InputManager::SendPadMessage(int id, int controller, int button, int axis, int axisValue, int hat, int hatValue)
{
    auto pad = std::make_shared<MessageType_GamepadMessage>();
    pad->controller = controller;
    pad->button = button;
    pad->axis = axis;
    pad->axisValue = axisValue;
    pad->hat = hat;
    pad->hatValue = static_cast<std::int16_t>(hatValue);
    MessageQueue::GetInstance()->Send(id, pad);
}

void InputManager::HandleEvent(const SDL_Event& event)
{
    MessageQueue* queue = MessageQueue::GetInstance();
    switch (event.type) {
    case SDL_KEYDOWN:
        queue->Send(MESSAGE_KEY_DOWN, std::make_shared<MessageType_I32>(event.key.keysym.scancode + 5));
        break;
    case SDL_KEYUP:
        queue->Send(MESSAGE_KEY_UP, std::make_shared<MessageType_I32>(event.key.keysym.scancode + 5));
        break;
    case SDL_MOUSEMOTION:
        queue->Send(MESSAGE_MOUSE_MOVED, std::make_shared<MessageType_Vec2f>());
        break;
    case SDL_MOUSEBUTTONDOWN:
        queue->Send(MESSAGE_MOUSE_BUTTON_DOWN, std::make_shared<MessageType_I32>(event.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        queue->Send(MESSAGE_MOUSE_BUTTON_UP, std::make_shared<MessageType_I32>(event.button.button));
        break;
    // A pad the platform knows as a game controller speaks through the controller events below;
    // its raw events would arrive twice and in the pad's own numbering.
    case SDL_JOYAXISMOTION:
        if (!IsGameController(event.jaxis.which))
            SendPadMessage(MESSAGE_PAD_MOTION, event.jaxis.which, -1, event.jaxis.axis, event.jaxis.value, -1, 0);
        break;
    case SDL_JOYHATMOTION:
        if (!IsGameController(event.jhat.which))
            SendPadMessage(MESSAGE_PAD_MOTION, event.jhat.which, -1, -1, 0, event.jhat.hat, event.jhat.value);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (!IsGameController(event.jbutton.which))
            SendPadMessage(event.type == SDL_JOYBUTTONDOWN ? MESSAGE_PAD_BUTTON_DOWN : MESSAGE_PAD_BUTTON_UP, event.jbutton.which,
                           event.jbutton.button, -1, 0, -1, 0);
        break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        HandleControllerEvent(event);
        break;
    case SDL_JOYDEVICEADDED:
        OnDeviceAdded(event.jdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
        OnDeviceRemoved(event.jdevice.which);
        break;
    default:
        break;
    }
}

void InputManager::HandleControllerEvent(const SDL_Event& event)
{
    if (event.type == SDL_CONTROLLERAXISMOTION) {
        const int which = event.caxis.which;
        const int axis = RawAxisOfController(event.caxis.axis);
        if (!IsGameController(which) || axis < 0) return;
        int value = event.caxis.value;
        // Controller triggers rest at 0; a raw trigger axis rests at the bottom of the full range.
        if (IsTriggerAxis(axis)) value = std::clamp(value * 2 - 32768, -32768, 32767);
        SendPadMessage(MESSAGE_PAD_MOTION, which, -1, axis, value, -1, 0);
        return;
    }
    const int which = event.cbutton.which;
    if (!IsGameController(which)) return;
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    if (const std::uint8_t bit = HatBitOfController(event.cbutton.button)) {
        std::uint8_t& bits = dpadBits[which];
        bits = down ? static_cast<std::uint8_t>(bits | bit) : static_cast<std::uint8_t>(bits & ~bit);
        SendPadMessage(MESSAGE_PAD_MOTION, which, -1, -1, 0, 0, bits);
        return;
    }
    const int button = RawButtonOfController(event.cbutton.button);
    if (button >= 0) SendPadMessage(down ? MESSAGE_PAD_BUTTON_DOWN : MESSAGE_PAD_BUTTON_UP, which, button, -1, 0, -1, 0);
}

void InputManager::OnDeviceAdded(int deviceIndex)
{
    if (PlayerCount() <= 0) {
        CloseAllControllers();
        OpenAllControllers();
        return;
    }
    const int id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A rescan may have opened it already; a second open would only add a reference.
    if (id < 0 || IsOpen(id)) return;
    if (SDL_Joystick* joystick = OpenDevice(deviceIndex)) unassignedDevices[id] = joystick;
}

void InputManager::OnDeviceRemoved(int instanceId)
{
    // An unassigned pad that goes away leaves nothing behind.
    if (auto it = unassignedDevices.find(instanceId); it != unassignedDevices.end()) {
        CloseDevice(it->second);
        unassignedDevices.erase(it);
    }
    dpadBits.erase(instanceId);
    if (PlayerCount() <= 0) {
        CloseAllControllers();
        OpenAllControllers();
        return;
    }
    const int slot = FindSlot(instanceId);
    if (slot < 0) return;

    Log::Print(kInputLog, Log::INFO, "Controller %d of player %d was removed", instanceId, slot + 1);
    CloseController(slot);
    bReconnectPending = true;
    awaitedSlots[static_cast<std::size_t>(slot)] = true;
    disconnectedCount += 1;
    if (!reconnectPopup)
        reconnectPopup = std::make_shared<ReconnectPopup>(ReconnectPopup{"Player " + std::to_string(slot + 1) + "- reconnect and press any button."});
    Game::FightHoldsChanged(); // the wait holds the fight
}

void InputManager::EndReconnectWait()
{
    const bool waited = bReconnectPending;
    reconnectPopup.reset();
    bReconnectPending = false;
    disconnectedCount = 0;
    awaitedSlots = {};
    if (waited) Game::FightHoldsChanged();
}

// ---------------------------------------------------------------------------------------------
// Devices and slots

int InputManager::PlayerCount() const { return playerCount ? playerCount() : 0; }

int InputManager::FindSlot(int deviceId) const
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (controllerIds[static_cast<std::size_t>(slot)] == deviceId) return slot;
    return -1;
}

int InputManager::FirstFreeSlot() const
{
    for (std::size_t slot = 0; slot < kSlotCount; ++slot)
        if (controllerIds[slot] == kNoDevice && !awaitedSlots[slot]) return static_cast<int>(slot);
    return -1;
}

int InputManager::FirstAwaitedSlot() const
{
    for (std::size_t slot = 0; slot < kSlotCount; ++slot)
        if (awaitedSlots[slot]) return static_cast<int>(slot);
    return -1;
}

int InputManager::CountAssignedControllers() const
{
    return static_cast<int>(std::count_if(controllerIds.begin(), controllerIds.end(), [](int id) { return id != kNoDevice; }));
}

bool InputManager::IsGameController(int instanceId) const { return gameControllers.count(instanceId) != 0; }

bool InputManager::IsOpen(int instanceId) const
{
    if (auto it = unassignedDevices.find(instanceId); it != unassignedDevices.end() && it->second) return true;
    const int slot = FindSlot(instanceId);
    return slot >= 0 && joysticks[static_cast<std::size_t>(slot)];
}

int InputManager::DeviceIndexOf(int instanceId) const
{
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == instanceId) return index;
    return -1;
}

SDL_Joystick* InputManager::OpenDevice(int deviceIndex)
{
    SDL_JoystickEventState(SDL_ENABLE);
    if (SDL_IsGameController(deviceIndex)) {
        SDL_GameControllerEventState(SDL_ENABLE);
        if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex)) {
            SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
            gameControllers[SDL_JoystickInstanceID(joystick)] = controller;
            return joystick;
        }
    }
    SDL_Joystick* joystick = openJoystick ? openJoystick(deviceIndex) : SDL_JoystickOpen(deviceIndex);
    if (!joystick) {
        const int id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        openFailed = true;
        if (failedOpens.insert(id).second) Log::Print(kInputLog, Log::WARNING, "Couldn't open controller %d: %s", id, SDL_GetError());
    }
    return joystick;
}

void InputManager::CloseDevice(SDL_Joystick* joystick)
{
    if (!joystick) return;
    const int id = SDL_JoystickInstanceID(joystick);
    if (auto it = gameControllers.find(id); it != gameControllers.end()) {
        SDL_GameControllerClose(it->second); // also lets go of its joystick
        gameControllers.erase(it);
    } else {
        SDL_JoystickClose(joystick);
    }
    dpadBits.erase(id);
}

void InputManager::AssignController(int deviceId, int slot)
{
    if (slot < 0 || slot >= kSlotCount) {
        Log::Print(kInputLog, Log::WARNING, "No player slot %d for controller %d", slot, deviceId);
        return;
    }
    const auto s = static_cast<std::size_t>(slot);
    if (deviceId == kNoDevice || controllerIds[s] != kNoDevice || FindSlot(deviceId) >= 0) {
        Log::Print(kInputLog, Log::WARNING, "Controller %d can't take player slot %d", deviceId, slot);
        return;
    }
    controllerIds[s] = deviceId;
    joysticks[s] = nullptr;
    if (deviceId == kKeyboardDevice) {
        currentInput[s].deviceType = Keyboard;
    } else {
        SDL_Joystick* joystick = nullptr;
        if (auto it = unassignedDevices.find(deviceId); it != unassignedDevices.end()) joystick = it->second;
        if (!joystick) {
            const int index = DeviceIndexOf(deviceId);
            joystick = index >= 0 ? OpenDevice(index) : nullptr;
            // The slot keeps the id: the player is still expected on that pad.
            if (!joystick) {
                Log::Print(kInputLog, Log::WARNING, "Controller %d for player %d could not be opened", deviceId, slot + 1);
                return;
            }
        }
        unassignedDevices.erase(deviceId);
        haptics[s] = SDL_HapticOpenFromJoystick(joystick);
        joysticks[s] = joystick;
        const char* name = SDL_JoystickName(joystick);
        // A game controller already speaks in the default numbering.
        if (name && std::strstr(name, "MAYFLASH") && !IsGameController(deviceId)) profiles[s] = ControllerProfile(ControllerProfile::kMayflashTable);
        currentInput[s].deviceType = Gamepad;
    }
    numConnectedControllers += 1;
    Log::Print(kInputLog, Log::INFO, "Controller %d is player %d", deviceId, slot + 1);

    // A slot taken back ends its player's wait; any other is a player joining (the keyboard may
    // join the registration room while a pad is awaited there).
    if (bReconnectPending && awaitedSlots[s]) {
        awaitedSlots[s] = false;
        disconnectedCount = static_cast<int>(std::count(awaitedSlots.begin(), awaitedSlots.end(), true));
        if (disconnectedCount > 0) {
            const int n = FirstAwaitedSlot() + 1;
            if (!reconnectPopup) reconnectPopup = std::make_shared<ReconnectPopup>();
            reconnectPopup->text = "Player " + std::to_string(n) + " disconnected. Reconnect and press any button.";
        } else {
            EndReconnectWait();
        }
    } else {
        MessageQueue::GetInstance()->Send(MESSAGE_PLAYER_ASSIGNED, std::make_shared<MessageType_I32>(slot));
    }
}

void InputManager::ReleaseSlot(int slot, bool closeDevice)
{
    if (slot < 0 || slot >= kSlotCount) return;
    const auto s = static_cast<std::size_t>(slot);
    if (haptics[s]) SDL_HapticClose(haptics[s]);
    if (SDL_Joystick* joystick = joysticks[s]) {
        if (closeDevice)
            CloseDevice(joystick);
        else
            unassignedDevices[controllerIds[s]] = joystick;
    }
    // Only a slot that held a device counts: the count is that of the slots in use.
    if (controllerIds[s] != kNoDevice) numConnectedControllers = std::max(0, numConnectedControllers - 1);
    haptics[s] = nullptr;
    joysticks[s] = nullptr;
    controllerIds[s] = kNoDevice;
    profiles[s] = ControllerProfile();
    // A pad pulled out mid-press never reports the release; whoever takes the slot next starts clean.
    currentInput[s] = InputFrame();
    lastInput[s] = InputFrame();
    heldBack[s] = HeldBack();
    pressedAt[s] = PressedAt();
    takenBack[s] = false;
}

void InputManager::CloseController(int slot) { ReleaseSlot(slot, true); }

void InputManager::UnassignController(int slot) { ReleaseSlot(slot, false); }

void InputManager::CloseAllControllers()
{
    // With every slot empty no player is awaited: a screen that starts so (the menus) waits for no
    // pad that the screen before it lost, and takes the keyboard and the pads that are left.
    EndReconnectWait();
    for (int slot = 0; slot < kSlotCount; ++slot) CloseController(slot);
    for (auto& [id, joystick] : unassignedDevices) CloseDevice(joystick);
    unassignedDevices.clear();
}

void InputManager::OpenAllControllers()
{
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0 || IsOpen(id)) continue; // each extra open would hold one more reference
        if (SDL_Joystick* joystick = OpenDevice(index)) unassignedDevices[id] = joystick;
    }
}

int InputManager::ClaimSlot(int deviceId)
{
    int slot = FindSlot(deviceId);
    if (slot >= 0 || !(bAssigningMode || bReconnectPending)) return slot;
    // Only an open, unassigned pad may claim. A pad's last events are still queued when it is
    // unplugged (the platform re-centres its axes), and must not claim a slot for a dead device.
    if (auto it = unassignedDevices.find(deviceId); it == unassignedDevices.end() || !it->second) return -1;
    // An awaited player comes first: the pad is taken for theirs, whichever slot they held (not
    // the first free one below a count of players, which misses a last slot lost). Otherwise the
    // pad joins, in the first free slot, never "the next": players may have left any slot.
    const int awaited = bReconnectPending ? FirstAwaitedSlot() : -1;
    const int free = awaited >= 0 ? awaited : bAssigningMode ? FirstFreeSlot() : -1;
    if (free < 0) {
        if (bAssigningMode) Log::Print(kInputLog, Log::INFO, "No free player slot for controller %d", deviceId);
        return -1;
    }
    AssignController(deviceId, free);
    slot = FindSlot(deviceId);
    if (slot >= 0 && awaited >= 0) takenBack[static_cast<std::size_t>(slot)] = true;
    return slot;
}

void InputManager::HoldBackButton(int slot, int byte)
{
    if (slot < 0 || slot >= kSlotCount || byte < 0 || byte >= FrameButtonCount) return;
    const auto s = static_cast<std::size_t>(slot), b = static_cast<std::size_t>(byte);
    heldBack[s].buttons[b] = true;
    currentInput[s].buttons[b] = 0;
    lastInput[s].buttons[b] = 0;
}

void InputManager::HoldBack(InputFrame& now, InputFrame& before, HeldBack& held, const PressedAt& at, std::uint64_t since)
{
    // A control pressed since `since` (or since the last frame, whoever wrote it) stays unseen until
    // let go; one held from before reads on, as it did. What was just let go leaves no release behind.
    const auto holdBack = [since](std::uint8_t& down, std::uint8_t& wasDown, bool& heldBack, std::uint64_t pressed) {
        if (down && (pressed >= since || !wasDown)) {
            heldBack = true;
            down = 0;
        }
        if (!down) wasDown = 0;
    };
    for (std::size_t b = 0; b < now.buttons.size(); ++b) holdBack(now.buttons[b], before.buttons[b], held.buttons[b], at.buttons[b]);
    for (std::size_t k = 0; k < now.keys.size(); ++k) holdBack(now.keys[k], before.keys[k], held.keys[k], at.keys[k]);
}

void InputManager::HoldBackPresses(std::uint64_t since)
{
    for (std::size_t s = 0; s < kSlotCount; ++s)
        if (controllerIds[s] != kNoDevice) HoldBack(currentInput[s], lastInput[s], heldBack[s], pressedAt[s], since);
    HoldBack(unassignedKeys, unassignedKeysLast, unassignedKeysHeld, unassignedKeysPressedAt, since);
}

bool InputManager::UnassignedKeyboardReads() const { return bReconnectPending && FindSlot(kKeyboardDevice) < 0; }

bool InputManager::UnassignedKeyNewlyPressed(int code) const
{
    return UnassignedKeyboardReads() && unassignedKeys.Key(code) && !unassignedKeysLast.Key(code);
}

bool InputManager::UnassignedKeyHeld(int code) const
{
    return UnassignedKeyboardReads() && unassignedKeys.Key(code) && unassignedKeysLast.Key(code);
}

// ---------------------------------------------------------------------------------------------
// Raw message handlers

void InputManager::WriteControl(std::uint8_t& byte, bool& held, std::uint64_t& at, bool down) const
{
    // A control held back stays up, a key's repeats too, until it is let go.
    if (down && held) return;
    if (!down) held = false;
    if (down && !byte) at = frameNumber;
    byte = down ? 1 : 0;
}

void InputManager::WriteKey(InputFrame& frame, HeldBack& held, PressedAt& at, std::size_t code, std::uint8_t value)
{
    WriteControl(frame.keys[code], held.keys[code], at.keys[code], value != 0);
}

void InputManager::SetKey(int code, std::uint8_t value)
{
    if (code < 0 || code >= InputFrame::kKeyCount) return;
    const auto k = static_cast<std::size_t>(code);
    WriteKey(unassignedKeys, unassignedKeysHeld, unassignedKeysPressedAt, k, value);
    const int slot = FindSlot(kKeyboardDevice);
    if (slot < 0) return;
    const auto s = static_cast<std::size_t>(slot);
    WriteKey(currentInput[s], heldBack[s], pressedAt[s], k, value);
}

void InputManager::OnKeyDownMessage(std::shared_ptr<Message> message)
{
    // The keyboard joins where players join, a pad awaited or not; it never takes an awaited slot,
    // which waits for its player's pad.
    if (FindSlot(kKeyboardDevice) < 0 && bAssigningMode) {
        const int free = FirstFreeSlot();
        if (free >= 0)
            AssignController(kKeyboardDevice, free);
        else
            Log::Print(kInputLog, Log::INFO, "No free player slot for the keyboard");
    }
    if (auto key = std::dynamic_pointer_cast<MessageType_I32>(message)) SetKey(key->value, 1);
}

void InputManager::OnMouseButtonDownMessage(std::shared_ptr<Message> message)
{
    if (auto key = std::dynamic_pointer_cast<MessageType_I32>(message)) SetKey(key->value, 1);
}

void InputManager::OnKeyUpMessage(std::shared_ptr<Message> message)
{
    if (auto key = std::dynamic_pointer_cast<MessageType_I32>(message)) SetKey(key->value, 0);
}

void InputManager::OnMouseMovedMessage(std::shared_ptr<Message>)
{
    const int slot = FindSlot(kKeyboardDevice);
    if (slot < 0) return;
    MessageQueue::GetInstance()->Send(MESSAGE_ACTION_AIM_AT_CURSOR, Action(slot, 0.0f, MousePosition(), true));
}

void InputManager::WritePadButton(const std::shared_ptr<Message>& message, bool down)
{
    auto pad = std::dynamic_pointer_cast<MessageType_GamepadMessage>(message);
    if (!pad) return;
    // Only a press claims a slot.
    const int slot = down ? ClaimSlot(pad->controller) : FindSlot(pad->controller);
    if (slot < 0) return;
    // The d-pad arrives as a hat; its button numbers change nothing here.
    const int code = profiles[static_cast<std::size_t>(slot)].MapButton(pad->button);
    if (!((code >= 0 && code <= 9) || code == Guide)) return;
    const int byte = FrameByteOfButton(code);
    const auto s = static_cast<std::size_t>(slot), b = static_cast<std::size_t>(byte);
    // The press that takes an awaited slot back counts for that alone, and so does any other the
    // pad makes in the same frame: nothing sees them, held or pressed, until they are let go.
    if (down && takenBack[s]) HoldBackButton(slot, byte);
    WriteControl(currentInput[s].buttons[b], heldBack[s].buttons[b], pressedAt[s].buttons[b], down);
}

void InputManager::OnPadButtonDownMessage(std::shared_ptr<Message> message) { WritePadButton(message, true); }

void InputManager::OnPadButtonUpMessage(std::shared_ptr<Message> message) { WritePadButton(message, false); }

float InputManager::ApplyAxisDeadzone(float x)
{
    if (x > 1.0f) return 1.0f;
    if (x < -1.0f) return -1.0f;
    if (std::fabs(x) < kDeadZone) return 0.0f;
    return x;
}

void InputManager::OnPadMotionMessage(std::shared_ptr<Message> message)
{
    auto pad = std::dynamic_pointer_cast<MessageType_GamepadMessage>(message);
    if (!pad) return;
    const int slot = IsDeliberate(*pad) ? ClaimSlot(pad->controller) : FindSlot(pad->controller);
    if (slot < 0) return;
    InputFrame& frame = currentInput[static_cast<std::size_t>(slot)];
    const InputFrame& last = lastInput[static_cast<std::size_t>(slot)];
    HeldBack& held = heldBack[static_cast<std::size_t>(slot)];
    const bool takingBack = takenBack[static_cast<std::size_t>(slot)];

    if (pad->axis != -1) {
        float v = pad->axisValue == 0 ? 0.0f : static_cast<float>(pad->axisValue) / kAxisScale;
        // A stick or trigger that took an awaited slot back reads at rest until it comes back there.
        if (pad->axis >= 0 && pad->axis < static_cast<int>(held.axes.size())) {
            bool& axisHeld = held.axes[static_cast<std::size_t>(pad->axis)];
            if (takingBack && !AxisAtRest(pad->axis, v)) axisHeld = true;
            if (axisHeld && AxisAtRest(pad->axis, v)) axisHeld = false;
            if (axisHeld) v = IsTriggerAxis(pad->axis) ? -1.0f : 0.0f;
        }
        // A stick's dead zone is round: an axis is zeroed only when the whole stick is near centre.
        float r = 0.0f;
        switch (pad->axis) {
        case 0: r = std::hypot(v, frame.leftStickY); break;
        case 1: r = std::hypot(frame.leftStickX, v); break;
        case 3: r = std::hypot(v, frame.rightStickY); break;
        case 4: r = std::hypot(frame.rightStickX, v); break;
        default: r = 0.0f; break;
        }
        if (r < kDeadZone) v = ApplyAxisDeadzone(v);
        switch (pad->axis) {
        case 0: frame.leftStickX = v; break;
        case 1: frame.leftStickY = -v; break;
        case 2: frame.leftTrigger = (v + 1.0f) * 0.5f; break;
        case 3: frame.rightStickX = v; break;
        case 4: frame.rightStickY = -v; break;
        case 5: frame.rightTrigger = (v + 1.0f) * 0.5f; break;
        default: break;
        }
        MessageQueue* queue = MessageQueue::GetInstance();
        if (last.leftStickX == 0.0f) {
            if (frame.leftStickX > 0.0f) queue->Send(MESSAGE_MENU_RIGHT);
            else if (frame.leftStickX < 0.0f) queue->Send(MESSAGE_MENU_LEFT);
        }
        if (last.leftStickY == 0.0f) {
            if (frame.leftStickY > 0.0f) queue->Send(MESSAGE_MENU_UP);
            else if (frame.leftStickY < 0.0f) queue->Send(MESSAGE_MENU_DOWN);
        }
    } else if (pad->hat != -1) {
        const std::pair<FrameButton, int> directions[] = {
            {FrameDPadUp, SDL_HAT_UP}, {FrameDPadRight, SDL_HAT_RIGHT}, {FrameDPadDown, SDL_HAT_DOWN}, {FrameDPadLeft, SDL_HAT_LEFT}};
        for (const auto& [byte, bit] : directions) {
            const bool down = (pad->hatValue & bit) != 0;
            if (takingBack && down) HoldBackButton(slot, byte);
            const auto b = static_cast<std::size_t>(byte);
            WriteControl(frame.buttons[b], held.buttons[b], pressedAt[static_cast<std::size_t>(slot)].buttons[b], down);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rumble

void InputManager::Rumble(int player, float strength, float durationMs)
{
    if (player < 1 || player > kSlotCount) return;
    const auto s = static_cast<std::size_t>(player - 1);
    // A duration of 0 would rumble until told otherwise, and a negative one would wrap to days.
    if (!(durationMs >= 1.0f)) return;
    const auto ms = static_cast<Uint32>(std::min(durationMs, 3600000.0f));
    const float amount = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);

    bool played = false;
    if (SDL_Haptic* haptic = haptics[s]) {
        played = SDL_HapticRumbleInit(haptic) == 0 && SDL_HapticRumblePlay(haptic, amount, ms) == 0;
    } else if (SDL_Joystick* joystick = joysticks[s]) {
        // Most pads on this platform rumble without a haptic device.
        const auto motor = static_cast<Uint16>(amount * 0xFFFF);
        auto it = gameControllers.find(controllerIds[s]);
        played = (it != gameControllers.end() ? SDL_GameControllerRumble(it->second, motor, motor, ms)
                                               : SDL_JoystickRumble(joystick, motor, motor, ms)) == 0;
    }
    // A keyboard player asks on every jump, shot and knock-back: once per slot and device is enough.
    if (!played && rumbleFailures.insert({player - 1, controllerIds[s]}).second)
        Log::Print(Log::CRITICAL, "Couldn't play force feedback for controller %i", player);
}

// ---------------------------------------------------------------------------------------------
// Bindings

void InputManager::AddButtonMapping(int device, int code, int state, int action)
{
    for (int slot = 0; slot < kSlotCount; ++slot) inputMaps.push_back(std::make_shared<ButtonMapping>(slot, device, code, state, action));
}

void InputManager::AddAxisMapping(int device, int code, int action, float scale)
{
    for (int slot = 0; slot < kSlotCount; ++slot) inputMaps.push_back(std::make_shared<AxisMapping>(slot, device, code, action, scale));
}

void InputManager::AddDefaultMappings()
{
    struct Row {
        bool axis;
        int device;
        int code;
        float stateOrScale;
        int action;
    };
    // Key codes are scancode + 5: 45 Return, 49 Space, 84-87 Right, Left, Down, Up, 31 W, 27 S,
    // 9 A, 12 D, 14 F. Space both selects on menus and jumps.
    static const Row rows[] = {
        {false, Keyboard, 45, Triggered, MESSAGE_MENU_SELECT_PRESS},
        {false, Keyboard, 45, Released, MESSAGE_MENU_SELECT_RELEASE},
        {false, Keyboard, 49, Triggered, MESSAGE_MENU_SELECT_PRESS},
        {false, Keyboard, 49, Released, MESSAGE_MENU_SELECT_RELEASE},
        {false, Keyboard, 87, Triggered, MESSAGE_MENU_UP},
        {false, Keyboard, 86, Triggered, MESSAGE_MENU_DOWN},
        {false, Keyboard, 85, Triggered, MESSAGE_MENU_LEFT},
        {false, Keyboard, 84, Triggered, MESSAGE_MENU_RIGHT},
        {false, Keyboard, 31, Triggered, MESSAGE_MENU_UP},
        {false, Keyboard, 27, Triggered, MESSAGE_MENU_DOWN},
        {false, Keyboard, 9, Triggered, MESSAGE_MENU_LEFT},
        {false, Keyboard, 12, Triggered, MESSAGE_MENU_RIGHT},
        {false, Gamepad, FaceDown, Triggered, MESSAGE_MENU_SELECT_PRESS},
        {false, Gamepad, FaceDown, Released, MESSAGE_MENU_SELECT_RELEASE},
        {false, Gamepad, DPadUp, Triggered, MESSAGE_MENU_UP},
        {false, Gamepad, DPadDown, Triggered, MESSAGE_MENU_DOWN},
        {false, Gamepad, DPadLeft, Triggered, MESSAGE_MENU_LEFT},
        {false, Gamepad, DPadRight, Triggered, MESSAGE_MENU_RIGHT},
        {false, Gamepad, LeftTrigger, Triggered, MESSAGE_ACTION_JUMP},
        {false, Keyboard, 49, Triggered, MESSAGE_ACTION_JUMP},
        {false, Gamepad, RightTrigger, Triggered, MESSAGE_ACTION_SHOOT},
        {false, Mouse, 1, Triggered, MESSAGE_ACTION_SHOOT},
        {false, Gamepad, FaceLeft, Triggered, MESSAGE_ACTION_ULTIMATE},
        {false, Keyboard, 14, Triggered, MESSAGE_ACTION_ULTIMATE},
        {true, Gamepad, 0, 1.0f, MESSAGE_ACTION_MOVE},
        {true, Keyboard, 12, 1.0f, MESSAGE_ACTION_MOVE},
        {true, Keyboard, 9, -1.0f, MESSAGE_ACTION_MOVE},
        {true, Gamepad, 3, 1.0f, MESSAGE_ACTION_AIM_X},
        {true, Gamepad, 4, 1.0f, MESSAGE_ACTION_AIM_Y},
    };
    for (const Row& row : rows) {
        if (row.axis)
            AddAxisMapping(row.device, row.code, row.action, row.stateOrScale);
        else
            AddButtonMapping(row.device, row.code, static_cast<int>(row.stateOrScale), row.action);
    }
}

std::vector<std::shared_ptr<InputMapping>> InputManager::GetPlayerMappings(int slot) const
{
    std::vector<std::shared_ptr<InputMapping>> result;
    if (slot < 0 || slot >= kSlotCount) return result;
    const int id = controllerIds[static_cast<std::size_t>(slot)];
    for (const auto& mapping : inputMaps)
        if (BindsSlot(*mapping, slot, id)) result.push_back(mapping);
    return result;
}

namespace {

enum class Edge { Triggered, Released, Held };

bool TestEdge(Edge edge, bool now, bool before)
{
    switch (edge) {
    case Edge::Triggered: return now && !before;
    case Edge::Released: return !now && before;
    case Edge::Held: return now && before;
    }
    return false;
}

Edge EdgeOf(const ButtonMapping& button)
{
    return button.state == Triggered ? Edge::Triggered : button.state == Released ? Edge::Released : Edge::Held;
}

// Analog inputs as buttons: a press is crossing the threshold either way, x now and y before.
bool TestAnalogEdge(Edge edge, float x, float y)
{
    const float t = InputManager::kAnalogThreshold;
    switch (edge) {
    case Edge::Triggered: return (y < t && x > t) || (y > -t && x < -t);
    case Edge::Released: return (y > t && x < t) || (y < -t && x > -t);
    case Edge::Held: return (y > t && x > t) || (y < -t && x < -t);
    }
    return false;
}

} // namespace

static bool TestPadButton(const InputManager& m, Edge edge, int code, int slot)
{
    if (slot < 0 || slot >= InputManager::kSlotCount) return false;
    const InputFrame& now = m.currentInput[static_cast<std::size_t>(slot)];
    const InputFrame& before = m.lastInput[static_cast<std::size_t>(slot)];
    if (code >= RightTrigger && code <= RightStickY) return TestAnalogEdge(edge, now.Analog(code), before.Analog(code));
    const int byte = code == Guide ? -1 : FrameByteOfButton(code);
    if (byte < 0) return false;
    const auto b = static_cast<std::size_t>(byte);
    return TestEdge(edge, now.buttons[b] != 0, before.buttons[b] != 0);
}

bool InputManager::IsTriggered(int code, int slot) const { return TestPadButton(*this, Edge::Triggered, code, slot); }
bool InputManager::IsReleased(int code, int slot) const { return TestPadButton(*this, Edge::Released, code, slot); }
bool InputManager::IsHeld(int code, int slot) const { return TestPadButton(*this, Edge::Held, code, slot); }

void InputManager::EvaluateMapping(const InputMapping& mapping)
{
    const int slot = mapping.player;
    if (slot < 0 || slot >= kSlotCount) return;
    const InputFrame& now = currentInput[static_cast<std::size_t>(slot)];
    const InputFrame& before = lastInput[static_cast<std::size_t>(slot)];
    MessageQueue* queue = MessageQueue::GetInstance();

    if (mapping.mappingType == MappingType::Axis) {
        const auto& axis = static_cast<const AxisMapping&>(mapping);
        if (axis.device == Mouse) {
            queue->Send(axis.action, Action(slot, 0.0f, MousePosition(), true));
            return;
        }
        float value = 0.0f;
        if (axis.device == Gamepad)
            value = now.Axis(axis.padAxis) * axis.scale;
        else
            value = now.Key(axis.keyCode) && before.Key(axis.keyCode) ? axis.scale : 0.0f; // counts from its second frame
        if (axis.callback)
            axis.callback(value, slot);
        else
            queue->Send(axis.action, Action(slot, value));
        return;
    }

    const auto& button = static_cast<const ButtonMapping&>(mapping);
    const Edge edge = EdgeOf(button);
    bool fires = false;
    if (button.device == Gamepad)
        fires = TestPadButton(*this, edge, button.button, slot);
    else if (button.device == Keyboard || edge == Edge::Triggered) // mouse bindings only fire on the press
        fires = TestEdge(edge, now.Key(button.sdlCode), before.Key(button.sdlCode));
    if (!fires) return;
    if (button.callback)
        button.callback();
    else
        queue->Send(button.action, Action(slot, 0.0f));
}

void InputManager::EvaluateUnassignedKeyboard()
{
    // Its menu keys only, each binding once: nobody's keys steer no brawler and ready nobody up.
    MessageQueue* queue = MessageQueue::GetInstance();
    for (const auto& mapping : inputMaps) {
        if (mapping->player != 0 || mapping->device != Keyboard || mapping->mappingType != MappingType::Button) continue;
        if (mapping->action < MESSAGE_MENU_UP || mapping->action > MESSAGE_MENU_SELECT_RELEASE) continue;
        const auto& button = static_cast<const ButtonMapping&>(*mapping);
        if (!TestEdge(EdgeOf(button), unassignedKeys.Key(button.sdlCode), unassignedKeysLast.Key(button.sdlCode))) continue;
        if (button.callback)
            button.callback();
        else
            queue->Send(button.action, Action(-1, 0.0f));
    }
}

} // namespace System
