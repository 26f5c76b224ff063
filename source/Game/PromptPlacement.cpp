#include "Game/PromptPlacement.h"

#include "Game/Level.h"
#include "ObjectComponent/TextComponent.h"
#include "System/Graphics/Font.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUINode.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"

#include <glm/common.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Game {

namespace {

// A line moved against an edge lands there only up to the floats' rounding: it counts as clear when
// it reaches no further over than this, in the world's units (a hundredth of a pixel at any zoom
// the game uses).
constexpr float kRounding = 0.01f;

// Along one axis, the position nearest `wanted` that keeps a line of ink [low, high] about it within
// [from, to]; the middle of that stretch when the line is longer.
float NearestInside(float wanted, float low, float high, float from, float to)
{
    const float least = from - low, most = to - high;
    return least <= most ? std::clamp(wanted, least, most) : (least + most) * 0.5f;
}

// The widths a prompt is wrapped to when no single line has room, as shares of the view's width.
constexpr float kWrapShares[] = {1.0f, 0.75f, 0.5f, 1.0f / 3.0f};

using System::Graphics::Text;

// A point of the screen's normalised space (-1 to 1 across and up) in the world.
glm::vec2 WorldAt(const glm::mat4& screenToWorld, float x, float y)
{
    const glm::vec4 world = screenToWorld * glm::vec4(x, y, 0.0f, 1.0f);
    return glm::vec2(world) / world.w;
}

Box BoxAround(glm::vec2 a, glm::vec2 b) { return {glm::min(a, b), glm::max(a, b)}; }

// The box the lines' glyphs cover; false when none has a glyph to draw.
bool InkOf(const std::vector<Text>& lines, Box& ink)
{
    bool inked = false;
    for (const Text& line : lines) {
        Box box;
        if (!line.InkBox(box.min, box.max)) continue;
        ink = inked ? Box{glm::min(ink.min, box.min), glm::max(ink.max, box.max)} : box;
        inked = true;
    }
    return inked;
}

} // namespace

LinePlacement PlaceLine(glm::vec2 wanted, const Box& ink, const Box& view, const std::vector<Box>& keepClear)
{
    const auto clearAt = [&](glm::vec2 at) {
        const Box placed = ink.MovedBy(at).Grown(-kRounding);
        if (!placed.Inside(view)) return false;
        return std::none_of(keepClear.begin(), keepClear.end(), [&](const Box& box) { return placed.Overlaps(box); });
    };
    if (clearAt(wanted)) return {wanted, true};

    // The nearest clear position has each coordinate either the wanted one or one that sets the
    // line against an edge: of the view, or of a box it keeps clear of.
    std::vector<float> xs{wanted.x, view.min.x - ink.min.x, view.max.x - ink.max.x};
    std::vector<float> ys{wanted.y, view.min.y - ink.min.y, view.max.y - ink.max.y};
    for (const Box& box : keepClear) {
        xs.push_back(box.min.x - ink.max.x);
        xs.push_back(box.max.x - ink.min.x);
        ys.push_back(box.min.y - ink.max.y);
        ys.push_back(box.max.y - ink.min.y);
    }
    LinePlacement best;
    float nearest = std::numeric_limits<float>::infinity();
    for (float x : xs)
        for (float y : ys) {
            const glm::vec2 at(x, y);
            const glm::vec2 move = at - wanted;
            const float distance = move.x * move.x + move.y * move.y;
            // Of two as near, the lower: a line moves down rather than up.
            const bool nearer = distance < nearest || (distance == nearest && best.fits && at.y < best.position.y);
            if (nearer && clearAt(at)) {
                nearest = distance;
                best = {at, true};
            }
        }
    if (best.fits) return best;
    const float x = NearestInside(wanted.x, ink.min.x, ink.max.x, view.min.x, view.max.x);
    const float y = NearestInside(wanted.y, ink.min.y, ink.max.y, view.min.y, view.max.y);
    return {{x, y}, false};
}

Box ShownWorld()
{
    const Renderer::View eye = Renderer::CurrentView();
    const glm::mat4 screenToWorld = glm::inverse(eye.projection * eye.view);
    return BoxAround(WorldAt(screenToWorld, -1.0f, -1.0f), WorldAt(screenToWorld, 1.0f, 1.0f));
}

void ShownByTheGUI(std::vector<Box>& boxes)
{
    using namespace System::Graphics::GUI;
    GUIManager& gui = GUIManager::GetInstance();
    if (const auto prompt = gui.GetReconnectPrompt(); prompt && prompt->GetParent() == gui.GetHUDRoot().get()) ShownBoxes(*prompt, boxes);
    if (!gui.bGUIActive && !gui.bOverlay) return; // the root is not drawn
    for (const auto& node : gui.GetGUIRoot()->GetChildren()) {
        if (!node) continue;
        ShownBoxes(*node, boxes);
        // A label's lines stand on no picture of their own: they are drawn wrapped to its width.
        const auto* label = dynamic_cast<const GUILabel*>(node.get());
        if (!label || !label->GetSprite() || !label->GetText()) continue;
        Text caption = *label->GetText();
        caption.position = label->position;
        for (const Text& line : caption.WrappedLines(label->GetSprite()->size.x)) {
            Box ink;
            if (line.InkBox(ink.min, ink.max)) boxes.push_back(ink);
        }
    }
}

Box GUIBoxInWorld(const Box& gui)
{
    const Renderer::View eye = Renderer::CurrentView();
    const glm::mat4 screenToWorld = glm::inverse(eye.projection * eye.view);
    const glm::vec2 half(Renderer::kLogicalWidth * 0.5f, Renderer::kLogicalHeight * 0.5f);
    return BoxAround(WorldAt(screenToWorld, gui.min.x / half.x, gui.min.y / half.y),
                     WorldAt(screenToWorld, gui.max.x / half.x, gui.max.y / half.y));
}

void ShownBoxes(const System::Graphics::GUI::GUINode& node, std::vector<Box>& boxes)
{
    if (const auto sprite = node.GetSprite(); sprite && sprite->Color.a > Renderer::kAlphaTestReference) {
        // The box of the picture, turned by its angle about its centre.
        const glm::vec2 half = glm::abs(sprite->size) * 0.5f;
        const float c = std::fabs(std::cos(sprite->Angle)), s = std::fabs(std::sin(sprite->Angle));
        const glm::vec2 reach(half.x * c + half.y * s, half.x * s + half.y * c);
        boxes.push_back({sprite->offsetPos - reach, sprite->offsetPos + reach});
    }
    for (const auto& child : node.GetChildren())
        if (child) ShownBoxes(*child, boxes);
}

PromptPlacement PlacePrompt(ObjectComponent::TextComponent& prompt, glm::vec2 spot, const Box& view, const std::vector<Box>& keepClear)
{
    Text& text = *prompt.text;
    // Measured standing at the origin, as the component's update will scale it.
    Text measured = text;
    measured.position = glm::vec2(0.0f);
    measured.scale = prompt.scale;
    measured.displayText = measured.source;
    measured.lineOffset = 0.0f;

    PromptPlacement result;
    Box ink;
    result.drawn = InkOf({measured}, ink);
    LinePlacement placed{spot, true};
    float wrapWidth = -1.0f;
    if (result.drawn) placed = PlaceLine(spot, ink, view, keepClear);
    if (!placed.fits) {
        if (measured.lineHeight == 0 && measured.font) measured.lineHeight = measured.font->PixelSize();
        for (float share : kWrapShares) {
            const float width = (view.max.x - view.min.x) * share;
            if (!InkOf(measured.WrappedLines(width), ink)) break;
            placed = PlaceLine(spot, ink, view, keepClear);
            wrapWidth = width;
            if (placed.fits) break;
        }
        text.lineHeight = measured.lineHeight;
    }
    if (wrapWidth <= 0.0f && prompt.wrapWidth > 0.0f) {
        // Back on one line: the last wrapped line the text was left showing goes.
        text.displayText = text.source;
        text.lineOffset = 0.0f;
    }
    prompt.wrapWidth = wrapWidth;
    prompt.offset = placed.position;
    result.fits = placed.fits;
    if (result.drawn) result.ink = ink.MovedBy(placed.position);
    return result;
}

void PlaceTutorialPrompts(TutorialSequencer& sequencer, const Level& level)
{
    const Box shown = ShownWorld();
    // A camera that shows nothing (a zoom of 0 from the debug window) leaves the prompts where they are.
    if (!(shown.max.x > shown.min.x && shown.max.y > shown.min.y)) return;
    const float gap = kPromptGap * (shown.max.x - shown.min.x) / Renderer::kLogicalWidth;
    std::vector<Box> panels;
    for (const Level::PlayerHUD& hud : level.playerHUD)
        if (const auto panel = hud.panel.lock()) ShownBoxes(*panel, panels);
    ShownByTheGUI(panels);
    for (Box& picture : panels) picture = GUIBoxInWorld(picture).Grown(gap);
    const Box view = shown.Grown(-gap);
    // In slot order, each clear of the ones placed before it, so that two long prompts moved away
    // from the same panel do not land on one another; where the screen has no room left for that
    // (a camera far closer than the game's), clear of the panels alone.
    std::vector<Box> keepClear = panels;
    for (std::size_t slot = 0; slot < sequencer.steps.size(); ++slot) {
        const auto& prompt = sequencer.steps[slot].prompt;
        if (!prompt) continue;
        PromptPlacement placed = PlacePrompt(*prompt, Tutorial::kPromptSpots[slot], view, keepClear);
        if (!placed.fits && keepClear.size() > panels.size()) placed = PlacePrompt(*prompt, Tutorial::kPromptSpots[slot], view, panels);
        if (placed.drawn && prompt->bVisible) keepClear.push_back(placed.ink.Grown(gap));
    }
}

} // namespace Game
