#pragma once
#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Game {
class GameObject;
}

// What a queued message means and carries. Ids with no name here are never sent; 37 to 39 are the
// collision engine's contact kinds, which travel through its own lists and never through the queue.
enum MessageId : int {
    MESSAGE_WINDOW_RESIZED = 0,
    MESSAGE_PAUSE_GAMEPLAY = 2,
    MESSAGE_RESUME_GAMEPLAY = 3,
    MESSAGE_SPAWN_PARTICLE = 8,
    MESSAGE_ACTION_ULTIMATE = 10,
    MESSAGE_ACTION_JUMP = 11,
    MESSAGE_ACTION_MOVE = 12,
    MESSAGE_ACTION_AIM_AT_CURSOR = 13,
    MESSAGE_ACTION_AIM_X = 14,
    MESSAGE_ACTION_AIM_Y = 15,
    MESSAGE_ACTION_SHOOT = 16,
    MESSAGE_PLAY_AUDIO_EVENT = 18,
    MESSAGE_PLAY_AUDIO_ONE_SHOT = 19,
    MESSAGE_MENU_UP = 20,
    MESSAGE_MENU_DOWN = 21,
    MESSAGE_MENU_LEFT = 22,
    MESSAGE_MENU_RIGHT = 23,
    MESSAGE_MENU_SELECT_PRESS = 24,
    MESSAGE_MENU_SELECT_RELEASE = 25,
    MESSAGE_PLAYER_ASSIGNED = 27,
    MESSAGE_PLAYER_REMOVED = 28,
    MESSAGE_MOUSE_MOVED = 29,
    MESSAGE_MOUSE_BUTTON_UP = 30,
    MESSAGE_MOUSE_BUTTON_DOWN = 31,
    MESSAGE_PAD_MOTION = 32,
    MESSAGE_PAD_BUTTON_UP = 33,
    MESSAGE_PAD_BUTTON_DOWN = 34,
    MESSAGE_KEY_UP = 35,
    MESSAGE_KEY_DOWN = 36,
};

// Number of message ids; valid ids are 0 .. kMessageIdCount - 1.
constexpr int kMessageIdCount = 40;

// Handlers that read a payload check this tag (or the run-time type) first.
enum MessageDataType : int {
    MDT_GameAction = -1,
    MDT_Vec2f = 0,
    MDT_I32 = 3,
    MDT_Gamepad = 6,
    MDT_String = 7,
    MDT_Particle = 10,
};

namespace System {

// Base of every message. Messages travel as shared pointers; an id without payload is sent as an
// empty pointer, so handlers must expect null.
class Message {
public:
    explicit Message(int dataType) : dataType(dataType) {}
    virtual ~Message() = default;

    int dataType;
};

// A key code (scancode + 5), a mouse button (1 to 5) or a player slot.
class MessageType_I32 : public Message {
public:
    explicit MessageType_I32(int value = 0) : Message(MDT_I32), value(value) {}
    int value;
};

class MessageType_Vec2f : public Message {
public:
    explicit MessageType_Vec2f(glm::vec2 value = glm::vec2(0.0f)) : Message(MDT_Vec2f), value(value) {}
    glm::vec2 value;
};

// A raw pad event; the fields that do not apply hold their "none" value.
class MessageType_GamepadMessage : public Message {
public:
    MessageType_GamepadMessage() : Message(MDT_Gamepad) {}
    int controller = 0;        // joystick instance id
    int button = -1;           // -1 = none
    int axis = -1;             // -1 = none
    int axisValue = 0;         // -32768 .. 32767, 0 = none
    int hat = -1;              // -1 = none
    std::int16_t hatValue = 0; // 0 = none
};

// A mapped game action of one player slot (0 to 3).
class MessageType_GameActionMessage : public Message {
public:
    MessageType_GameActionMessage(int player = 0, float value = 0.0f, glm::vec2 position = glm::vec2(0.0f), bool bHasPosition = false)
        : Message(MDT_GameAction), bHasPosition(bHasPosition), position(position), value(value), player(player)
    {
    }
    bool bHasPosition;
    glm::vec2 position; // the mouse position, when bHasPosition
    float value;
    int player;
};

// An effect request: a particle archetype (index into the particle name list) at a position,
// optionally following a game object.
class MessageType_ParticleMessage : public Message {
public:
    MessageType_ParticleMessage(glm::vec2 position = glm::vec2(0.0f), int particleIndex = 0, float duration = -1.0f,
                                std::shared_ptr<Game::GameObject> follow = nullptr)
        : Message(MDT_Particle), position(position), duration(duration), particleIndex(particleIndex), follow(std::move(follow))
    {
    }
    glm::vec2 position;
    float duration; // -1 = the emitter's own
    int particleIndex;
    std::shared_ptr<Game::GameObject> follow; // may be empty
};

// An audio event path.
class MessageType_String : public Message {
public:
    explicit MessageType_String(std::string value = {}) : Message(MDT_String), value(std::move(value)) {}
    std::string value;
};

} // namespace System
