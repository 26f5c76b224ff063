#include "System/MessageQueue.h"

#include "System/Log.h"

#include <algorithm>

namespace {

bool ValidId(int id, const char* what)
{
    if (id >= 0 && id < kMessageIdCount) return true;
    Log::Print("Error", Log::WARNING, "MessageQueue: %s refused for message id %d (valid ids are 0 to %d)", what, id,
               kMessageIdCount - 1);
    return false;
}

} // namespace

MessageQueue* MessageQueue::GetInstance()
{
    static MessageQueue instance;
    return &instance;
}

void MessageQueue::Send(int id, std::shared_ptr<System::Message> message)
{
    if (!ValidId(id, "Send")) return;
    pending.push_back({id, std::move(message)});
}

void MessageQueue::Send(int id) { Send(id, nullptr); }

void MessageQueue::Register(int id, std::string receiverName, MessageHandler handler)
{
    if (!ValidId(id, "Register")) return;
    // An empty handler would throw at the dispatch and end the program.
    if (!handler) {
        Log::Print("Error", Log::WARNING, "MessageQueue: Register refused an empty handler for \"%s\" on message id %d",
                   receiverName.c_str(), id);
        return;
    }
    // multimap::insert places an equal key after those already present.
    handlers[id].emplace(std::move(receiverName), std::move(handler));
}

void MessageQueue::Unregister(int id, std::string receiverName, MessageHandler)
{
    if (!ValidId(id, "Unregister")) return;
    handlers[id].erase(receiverName);
    pending.erase(std::remove_if(pending.begin(), pending.end(), [this](const PendingMessage& m) { return handlers[m.id].empty(); }),
                  pending.end());
}

void MessageQueue::Dispatch()
{
    while (!pending.empty()) {
        // The message leaves the list before any handler runs: a handler that unregisters the last
        // handler of this id (and so filters the list) cannot drop or pop the wrong message.
        PendingMessage current = std::move(pending.front());
        pending.pop_front();
        const HandlerTable table = handlers[current.id];
        for (const auto& entry : table) entry.second(current.message);
    }
}

std::size_t MessageQueue::HandlerCount(int id) const { return id >= 0 && id < kMessageIdCount ? handlers[id].size() : 0; }

void MessageQueue::ResetForTests()
{
    for (auto& table : handlers) table.clear();
    pending.clear();
}

namespace System {

void Receiver::Subscribe(int id, std::string receiverName, MessageHandler handler)
{
    MessageQueue::GetInstance()->Register(id, std::move(receiverName), std::move(handler));
}

void Receiver::Unsubscribe(int id, std::string receiverName, MessageHandler handler)
{
    MessageQueue::GetInstance()->Unregister(id, std::move(receiverName), std::move(handler));
}

} // namespace System
