#pragma once
#include <array>

namespace System {
class InputFrame;
}

// The registration room's decisions, kept apart from its objects and GUI so that each can be walked
// through in a table: which ultimate a held direction chooses, and what Start and B do to the
// players' readiness.
namespace Game {

constexpr int kRoomSlots = 4;

// The ultimate a held direction chooses: left 2 (rocket), up 1 (beam), right 3 (mines), down 4
// (sniper), tested in that order; 0 when none is held.
int UltimateFromDirections(bool left, bool up, bool right, bool down);
// The direction held in a slot's input frame: the arrow keys of the keyboard, the d-pad of a pad;
// a mouse always chooses the beam. 0 when nothing is held.
int HeldUltimate(const System::InputFrame& frame);

// One frame of readying up, from each slot's tutorial step and its new presses of Start (or Return)
// and B (or Escape).
struct ReadyFrame {
    std::array<int, kRoomSlots> steps{}; // the steps after the frame
    bool everyoneReady = false;          // the banner lights up
    bool startMatch = false;             // a Start while everyone was ready
};
// B un-readies a ready slot first; then, unless every player (at least one) is still ready, Start
// readies every joined slot that pressed it; when everyone is ready, any Start begins the match.
ReadyFrame PlanReadiness(const std::array<int, kRoomSlots>& steps, const std::array<bool, kRoomSlots>& start,
                         const std::array<bool, kRoomSlots>& back, int players);

} // namespace Game
