#pragma once
// TutorialSequencer.h also names the text component, the sprite and the text.
#include "Game/TutorialSequencer.h"

#include <glm/vec2.hpp>

#include <vector>

namespace System::Graphics::GUI {
class GUILabel;
class GUINode;
} // namespace System::Graphics::GUI

// Where a line of text stands so that a player can read it: whole inside what the camera shows, and
// clear of the pictures drawn over the world (the players' HUD panels). Worked out on plain boxes,
// so that every text, place and screen can be walked through in a table; the registration room
// applies it to its tutorial prompts and its dummies' labels, the level to its respawn countdowns.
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
// The box a picture covers, turned by its angle about its centre, in its own space.
Box PictureBox(const System::Graphics::Sprite& sprite);
// The boxes, in the GUI's space, of the pictures a node and its children show (a HUD panel, its
// meter and its dial), added to `boxes`; a picture drawn clear (its alpha at or under the alpha
// test's cut) shows nothing. One box each: a line may stand in the notch between two of them.
void ShownBoxes(const System::Graphics::GUI::GUINode& node, std::vector<Box>& boxes);
// The whole screen in the GUI's space (1280 x 720 about the centre, whatever the window's size).
Box GUIScreen();

// Places a prompt (a text component without an owner, standing at its offset) at `spot`, or as
// near to it as it stands whole in `view` and clear of `keepClear` (PlaceLine). Only when a single
// line has no room is it wrapped: to the view's width, then narrower, until its lines find room.
struct PromptPlacement {
    bool drawn = false; // it has glyphs to draw
    bool fits = false;  // whole and clear; else as near as it could be
    Box ink;            // where its lines' glyphs stand now, when drawn
};
PromptPlacement PlacePrompt(ObjectComponent::TextComponent& prompt, glm::vec2 spot, const Box& view, const std::vector<Box>& keepClear);

// Between a line a player must read (a prompt, a label, a countdown) and the screen's edge or a HUD
// picture, in the screen's logical units.
constexpr float kPromptGap = 4.0f;

// Where the world's lines may stand this frame: what the camera shows less kPromptGap, and the HUD
// panels' pictures as the world sees them, grown by it. Empty (nothing shown) for a camera that
// shows nothing.
struct ReadableWorld {
    Box shown;                  // what the camera shows
    float gap = 0.0f;           // kPromptGap in the world's units
    Box view;                   // less the gap
    std::vector<Box> keepClear; // the HUD's pictures and what else the GUI shows, grown by the gap
    bool Shows() const { return shown.max.x > shown.min.x && shown.max.y > shown.min.y; }
};
ReadableWorld ReadableWorldOf(const Level& level);

// Where a one-line label that names something in the world (a dummy's "Dummy") is drawn: where it
// stands now (text.position), or as near as it stands whole in `world`'s view and clear of what
// `world` keeps clear of.
// While the thing it names (at `origin`) is out of sight, it stays with it.
glm::vec2 PlaceLabel(const System::Graphics::Text& text, glm::vec2 origin, const ReadableWorld& world);

// Places a label of the GUI (its caption wrapped to its width, as the label draws it) at `spot`, an
// anchor on its parent, or as near as its caption stands whole on the screen less kPromptGap and
// clear of `keepClear` (boxes of the GUI's space), by moving its anchor. A label without a parent or
// a caption stands at `spot`.
void PlaceCaption(System::Graphics::GUI::GUILabel& label, glm::vec2 spot, const std::vector<Box>& keepClear);

// Places each slot's tutorial prompt at its spot (Tutorial::kPromptSpots) or as near as it has room,
// clear of the level's HUD panels and what else the GUI shows (ShownByTheGUI) and, while the screen
// has room for it, of the prompts of the slots before it, with kPromptGap to spare; from the view and
// the panels of this frame. The dummies' labels are placed the same way, clear of the prompts too,
// as they are drawn (PlaceLabel, from this frame's view, panels and prompts): they follow their
// dummies in the object update, before the room's.
void PlaceTutorialTexts(TutorialSequencer& sequencer, const Level& level);

} // namespace Game
