#pragma once
#include "System/Message.h"

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

using MessageHandler = std::function<void(std::shared_ptr<System::Message>)>;

struct PendingMessage {
    int id;
    std::shared_ptr<System::Message> message;
};

// The process-wide queue through which subsystems talk across their borders. Senders queue a
// message under an id; receivers register named handlers per id; Dispatch, once per frame, hands
// every queued message to the handlers of its id, first in first out, each message's handlers in
// byte-wise ascending order of receiver name (registration order among equal names).
// No lock: used from the main thread, and from the loading worker only while the main thread does
// not dispatch.
class MessageQueue {
public:
    static MessageQueue* GetInstance();

    // An id outside 0..39 is refused with a log line.
    void Send(int id, std::shared_ptr<System::Message> message);
    void Send(int id);

    // Adds after any handler already registered under the same name; duplicates stay.
    void Register(int id, std::string receiverName, MessageHandler handler);
    // Removes every handler of receiverName for id (the handler argument is not compared), then drops
    // every queued message whose id has no handler left.
    void Unregister(int id, std::string receiverName, MessageHandler handler = nullptr);

    // Messages sent by handlers are handled in the same call, after everything queued before them.
    // Each message's handler table is copied before its handlers run, so a registration change made
    // by a handler takes effect from the next message on.
    void Dispatch();

    std::size_t PendingCount() const { return pending.size(); }
    std::size_t HandlerCount(int id) const;

    // Forgets every handler and queued message.
    void ResetForTests();

private:
    MessageQueue() = default;
    using HandlerTable = std::multimap<std::string, MessageHandler>;

    std::array<HandlerTable, kMessageIdCount> handlers;
    std::deque<PendingMessage> pending;
};

namespace System {

// Base of classes that subscribe to messages; it holds nothing and forwards to the queue.
class Receiver {
public:
    void Subscribe(int id, std::string receiverName, MessageHandler handler);
    void Unsubscribe(int id, std::string receiverName, MessageHandler handler = nullptr);
};

} // namespace System
