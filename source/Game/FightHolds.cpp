#include "Game/FightHolds.h"

#include "System/InputManager.h"
#include "System/MessageQueue.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Game {

namespace {

// How firmly the fight is held, loosest first.
enum class Grip : int { Runs = 0, ControlsHeld = 1, Stands = 2 };

struct Record {
    std::array<int, kFightHoldKinds> owners{}; // by kind; the lost pad's is read from the input manager
    Grip told = Grip::Runs;                    // what the fight was last told
    PressReceiver receiver = PressReceiver::Screen; // whom the players' presses went to until now
    std::uint64_t receiverSince = 0;                // the input frame from which they went there
};

Record& TheRecord()
{
    static Record record;
    return record;
}

Grip CurrentGrip()
{
    if (FightPaused()) return Grip::Stands;
    return FightRuns() ? Grip::Runs : Grip::ControlsHeld;
}

} // namespace

bool FightHeldBy(FightHold hold)
{
    if (hold == FightHold::LostPad) return System::InputManager::GetInstance()->bReconnectPending;
    const int kind = static_cast<int>(hold);
    return kind >= 0 && kind < kFightHoldKinds && TheRecord().owners[static_cast<std::size_t>(kind)] > 0;
}

bool FightPaused()
{
    return FightHeldBy(FightHold::PauseMenu) || FightHeldBy(FightHold::RoomPopup) || FightHeldBy(FightHold::LostPad);
}

bool FightRuns()
{
    for (int kind = 0; kind < kFightHoldKinds; ++kind)
        if (FightHeldBy(static_cast<FightHold>(kind))) return false;
    return true;
}

PressReceiver PlayersPressesGoTo()
{
    if (FightHeldBy(FightHold::RoomPopup)) return PressReceiver::Question;
    if (FightHeldBy(FightHold::PauseMenu)) return PressReceiver::PauseMenu;
    return PressReceiver::Screen;
}

void FightHoldsChanged()
{
    Record& record = TheRecord();
    const PressReceiver receiver = PlayersPressesGoTo();
    if (receiver != record.receiver) {
        System::InputManager* input = System::InputManager::GetInstance();
        const std::uint64_t now = input->FrameNumber();
        // What can have caused the change went down in this frame or the one before. What was
        // pressed for a question or a menu that goes was its own, however long ago. Both are kept
        // from the new receiver until let go; what the players held from before reads on (a walk
        // held through the pause walks on when it closes).
        std::uint64_t since = now > 0 ? now - 1 : 0;
        if (record.receiver != PressReceiver::Screen) since = std::min(since, record.receiverSince);
        input->HoldBackPresses(since);
        record.receiver = receiver;
        record.receiverSince = now;
    }
    const Grip now = CurrentGrip();
    if (now == record.told) return;
    const bool tighter = now > record.told;
    record.told = now;
    MessageQueue::GetInstance()->Send(tighter ? MESSAGE_PAUSE_GAMEPLAY : MESSAGE_RESUME_GAMEPLAY);
}

FightHolder::FightHolder(FightHold kind) : kind(kind) {}

FightHolder::~FightHolder() { Release(); }

void FightHolder::Set(bool hold)
{
    if (hold == holding || kind == FightHold::LostPad) return;
    holding = hold;
    TheRecord().owners[static_cast<std::size_t>(kind)] += hold ? 1 : -1;
    FightHoldsChanged();
}

} // namespace Game
