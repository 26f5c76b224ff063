#include "Game/PromptPlacement.h"

#include "Game/GameObject.h"
#include "Game/Level.h"
#include "ObjectComponent/TextComponent.h"
#include "System/Graphics/Font.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUINode.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Renderer/Renderer.h"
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

// Side by side, the prompts of two slots stand this many of their word spaces apart at least.
constexpr float kPromptsApart = 3.0f;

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

Box PictureBox(const System::Graphics::Sprite& sprite)
{
    const glm::vec2 half = glm::abs(sprite.size) * 0.5f;
    const float c = std::fabs(std::cos(sprite.Angle)), s = std::fabs(std::sin(sprite.Angle));
    const glm::vec2 reach(half.x * c + half.y * s, half.x * s + half.y * c);
    return {sprite.offsetPos - reach, sprite.offsetPos + reach};
}

void ShownBoxes(const System::Graphics::GUI::GUINode& node, std::vector<Box>& boxes)
{
    if (const auto sprite = node.GetSprite(); sprite && sprite->Color.a > Renderer::kAlphaTestReference) boxes.push_back(PictureBox(*sprite));
    for (const auto& child : node.GetChildren())
        if (child) ShownBoxes(*child, boxes);
}

Box GUIScreen()
{
    const glm::vec2 half(System::Graphics::GUI::kScreenWidth * 0.5f, System::Graphics::GUI::kScreenHeight * 0.5f);
    return {-half, half};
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

ReadableWorld ReadableWorldOf(const Level& level)
{
    ReadableWorld world;
    world.shown = ShownWorld();
    // A camera that shows nothing (a zoom of 0 from the debug window) has nowhere to put a line.
    if (!world.Shows()) return world;
    world.gap = kPromptGap * (world.shown.max.x - world.shown.min.x) / Renderer::kLogicalWidth;
    for (const Level::PlayerHUD& hud : level.playerHUD)
        if (const auto panel = hud.panel.lock()) ShownBoxes(*panel, world.keepClear);
    ShownByTheGUI(world.keepClear);
    for (Box& picture : world.keepClear) picture = GUIBoxInWorld(picture).Grown(world.gap);
    world.view = world.shown.Grown(-world.gap);
    return world;
}

glm::vec2 PlaceLabel(const Text& text, glm::vec2 origin, const ReadableWorld& world)
{
    const bool inSight = world.Shows() && origin.x >= world.shown.min.x && origin.x <= world.shown.max.x && origin.y >= world.shown.min.y &&
                         origin.y <= world.shown.max.y;
    if (!inSight) return text.position;
    Text measured = text;
    measured.position = glm::vec2(0.0f);
    measured.displayText = measured.source;
    measured.lineOffset = 0.0f;
    Box ink;
    if (!InkOf({measured}, ink)) return text.position;
    // Where nothing has room, as near as it could be: still nearer than under a panel.
    return PlaceLine(text.position, ink, world.view, world.keepClear).position;
}

void PlaceCaption(System::Graphics::GUI::GUILabel& label, glm::vec2 spot, const std::vector<Box>& keepClear)
{
    const System::Graphics::GUI::GUINode* parent = label.GetParent();
    glm::vec2 anchor = spot;
    if (parent && parent->size.x > 0.0f && parent->size.y > 0.0f) {
        // The caption's lines as the label draws them, standing at the origin.
        Text measured = *label.GetText();
        measured.position = glm::vec2(0.0f);
        const auto box = label.GetSprite();
        Box ink;
        if (InkOf(measured.WrappedLines(box ? box->size.x : label.size.x), ink)) {
            const glm::vec2 wanted = parent->position + parent->size * spot * 0.5f;
            const glm::vec2 at = PlaceLine(wanted, ink, GUIScreen().Grown(-kPromptGap), keepClear).position;
            anchor = (at - parent->position) * 2.0f / parent->size;
        }
    }
    if (label.anchor == anchor) return;
    label.anchor = anchor;
    label.UpdateLayout();
}

void PlaceTutorialTexts(TutorialSequencer& sequencer, const Level& level)
{
    ReadableWorld world = ReadableWorldOf(level);
    // A camera that shows nothing leaves the prompts where they are.
    if (world.Shows()) {
        const std::size_t panels = world.keepClear.size();
        // In slot order, each clear of the ones placed before it, so that two long prompts moved
        // away from the same panel do not land on one another; where the screen has no room left
        // for that (a camera far closer than the game's), clear of the panels alone.
        for (std::size_t slot = 0; slot < sequencer.steps.size(); ++slot) {
            const auto& prompt = sequencer.steps[slot].prompt;
            if (!prompt) continue;
            PromptPlacement placed = PlacePrompt(*prompt, Tutorial::kPromptSpots[slot], world.view, world.keepClear);
            if (!placed.fits && world.keepClear.size() > panels) {
                const std::vector<Box> panelsAlone(world.keepClear.begin(), world.keepClear.begin() + static_cast<std::ptrdiff_t>(panels));
                placed = PlacePrompt(*prompt, Tutorial::kPromptSpots[slot], world.view, panelsAlone);
            }
            if (!placed.drawn || !prompt->bVisible) continue;
            // Side by side, two slots' prompts one word space apart read as one line.
            const float apart = std::max(world.gap, kPromptsApart * prompt->text->GetWidth(" "));
            world.keepClear.push_back({placed.ink.min - glm::vec2(apart, world.gap), placed.ink.max + glm::vec2(apart, world.gap)});
        }
    }
    // The dummies' labels, clear of the prompts too (a label pressed against a prompt reads as its
    // second line), are drawn in the next frame's object update with their dummies where that
    // frame's physics puts them; the camera, the HUD and the prompts stand still meanwhile.
    // One world shared by every label's copy of the function.
    auto shared = std::make_shared<const ReadableWorld>(std::move(world));
    sequencer.labelPlacement = [shared](const Text& text, glm::vec2 origin) { return PlaceLabel(text, origin, *shared); };
    for (const auto& dummy : sequencer.dummies)
        if (auto* label = dummy ? dummy->Get<ObjectComponent::TextComponent>() : nullptr) label->placement = sequencer.labelPlacement;
}

} // namespace Game
