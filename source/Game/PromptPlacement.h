#pragma once
#include "Game/TutorialSequencer.h"

#include <glm/vec2.hpp>

#include <vector>

namespace ObjectComponent {
class TextComponent;
}
namespace System::Graphics::GUI {
class GUINode;
}

// Where a line of text stands so that a player can read it: whole inside what the camera shows, and
// clear of the pictures drawn over the world (the players' HUD panels). Worked out on plain boxes,
// so that every text, place and screen can be walked through in a table; the registration room
// applies it to its tutorial prompts.
namespace Game {

class Level;

// An axis-aligned box by its lower-left and upper-right corners (y up), in the world's units or the
// GUI's, as each function says.
struct Box {
    glm::vec2 min{0.0f, 0.0f};
    glm::vec2 max{0.0f, 0.0f};

    // Boxes that only touch do not overlap.
    bool Overlaps(const Box& other) const
    {
        return min.x < other.max.x && other.min.x < max.x && min.y < other.max.y && other.min.y < max.y;
    }
    bool Inside(const Box& outer) const
    {
        return min.x >= outer.min.x && max.x <= outer.max.x && min.y >= outer.min.y && max.y <= outer.max.y;
    }
    Box MovedBy(glm::vec2 by) const { return {min + by, max + by}; }
    // Larger by `by` on every side (smaller for a negative `by`).
    Box Grown(float by) const { return {min - glm::vec2(by), max + glm::vec2(by)}; }
};

struct LinePlacement {
    glm::vec2 position{0.0f, 0.0f};
    bool fits = false; // false: no position keeps the line whole and clear; it should be wrapped
};

// The position for a line whose ink covers `ink` around its position (the box the text's glyphs
// cover when it stands at the origin). A line that shows whole inside `view` and overlaps none of
// `keepClear` at `wanted` stays there; otherwise it moves to the nearest position at which it does
// (the shortest move, across or up and down; of two as near, the lower). When there is none (the
// line is wider or taller than the view, or the boxes leave no room), `fits` is false and the
// position is `wanted` moved just inside the view as far as the line's size allows.
LinePlacement PlaceLine(glm::vec2 wanted, const Box& ink, const Box& view, const std::vector<Box>& keepClear);

// What the camera shows of the world now, from the renderer's projection and view.
Box ShownWorld();
// The boxes, in the GUI's space, of what the GUI shows over the world besides the HUD's panels,
// added to `boxes`: the prompt that names a missing player, wherever it stands, and the pictures and
// lines of what stands on the GUI's root (the registration room's question).
void ShownByTheGUI(std::vector<Box>& boxes);
// A box of the GUI's space as the world sees it now: the GUI is drawn over the same screen with the
// camera at the origin and zoom 1.
Box GUIBoxInWorld(const Box& gui);
// The boxes, in the GUI's space, of the pictures a node and its children show (a HUD panel, its
// meter and its dial), added to `boxes`; a picture drawn clear (its alpha at or under the alpha
// test's cut) shows nothing. One box each: a line may stand in the notch between two of them.
void ShownBoxes(const System::Graphics::GUI::GUINode& node, std::vector<Box>& boxes);

// Places a prompt (a text component without an owner, standing at its offset) at `spot`, or as
// near to it as it stands whole in `view` and clear of `keepClear` (PlaceLine). Only when a single
// line has no room is it wrapped: to the view's width, then narrower, until its lines find room.
struct PromptPlacement {
    bool drawn = false; // it has glyphs to draw
    bool fits = false;  // whole and clear; else as near as it could be
    Box ink;            // where its lines' glyphs stand now, when drawn
};
PromptPlacement PlacePrompt(ObjectComponent::TextComponent& prompt, glm::vec2 spot, const Box& view, const std::vector<Box>& keepClear);

// Between a prompt and the screen's edge or a HUD panel, in the screen's logical units.
constexpr float kPromptGap = 4.0f;

// Places each slot's tutorial prompt at its spot (Tutorial::kPromptSpots) or as near as it has room,
// clear of the level's HUD panels and what else the GUI shows (ShownByTheGUI) and, while the screen
// has room for it, of the prompts of the slots before it, with kPromptGap to spare; from the view and
// the panels of this frame.
void PlaceTutorialPrompts(TutorialSequencer& sequencer, const Level& level);

} // namespace Game
