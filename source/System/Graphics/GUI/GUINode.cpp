/*
 * Builds, lays out, updates and draws a tree of GUI nodes. A node shares ownership of its children
 * and points back to its parent with a raw pointer, which is cleared on removal or when the parent
 * dies. Position and size flow from the root down, each node deriving its own from its parent's,
 * and are then handed to its sprite and text. Adding or removing a child renews index path,
 * stencil values and layout of that child's subtree; after a direct change to anchor or
 * relativeSize the caller must run UpdateLayout.
 */
#include "System/Graphics/GUI/GUINode.h"

#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Font.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/ResourceManager.h"

#include <algorithm>
#include <cmath>

namespace System::Graphics::GUI {

// The limits are exclusive: a width of exactly 800 takes 72, and one of exactly 400 takes 36.
FontChoice FontForWidth(float width)
{
    if (width > 800.0f) return {96, 96};
    if (width > 400.0f) return {72, 72};
    return {36, 36};
}

// Goes by the C++ class, not by the type field: a plain GUINode constructed with type Container is
// no container here. Null gives false.
bool IsContainer(const GUINode* node) { return dynamic_cast<const GUIContainer*>(node) != nullptr; }

namespace {

void SetFocusedChildOf(GUINode* node, std::shared_ptr<GUINode> child)
{
    if (auto* container = dynamic_cast<GUIContainer*>(node)) container->SetFocusedChild(std::move(child));
}

} // namespace

GUINode::GUINode() : GUINode(Container) {}

GUINode::GUINode(eNodeType type) : text(std::make_shared<System::Graphics::Text>()), type(type) {}

// A deep copy with a fresh Text, so the caption is not carried over, nor are the sprite, the focus
// state and the computed layout. Children are copied recursively as plain GUINode objects.
GUINode::GUINode(const GUINode& other)
    : System::Receiver(other),
      std::enable_shared_from_this<GUINode>(),
      text(std::make_shared<System::Graphics::Text>()),
      anchor(other.anchor),
      relativeSize(other.relativeSize),
      bVisible(other.bVisible),
      bInteractive(other.bInteractive),
      type(other.type),
      name(other.name)
{
    // The copy is not among its source's parent's children, so it does not point there either.
    for (const auto& child : other.children) {
        auto copy = std::make_shared<GUINode>(*child);
        // Linked directly, without the hierarchy pass of SetParent; indices and layout are filled
        // in once the copy itself is added to a tree.
        copy->parent = this;
        children.push_back(std::move(copy));
    }
}

// Unlike the copy constructor, this shares sprite, text and child nodes with the source, so a
// later change to one of them shows in both.
GUINode& GUINode::operator=(const GUINode& other)
{
    if (this == &other) return *this;
    bFocused = other.bFocused;
    bPressed = other.bPressed;
    indexPath = other.indexPath;
    stencilValue = other.stencilValue;
    stencilMask = other.stencilMask;
    generation = other.generation;
    bMouseOverWidget = other.bMouseOverWidget;
    sprite = other.sprite;
    text = other.text;
    position = other.position;
    size = other.size;
    anchor = other.anchor;
    relativeSize = other.relativeSize;
    bVisible = other.bVisible;
    bInteractive = other.bInteractive;
    type = other.type;
    parent = other.parent;
    children = other.children;
    name = other.name;
    return *this;
}

GUINode::~GUINode()
{
    // Children that outlive this node (other holders) must not reach back into it.
    for (auto& child : children)
        if (child && child->parent == this) child->parent = nullptr;
}

// Used by the mouse path: MouseOverCheck reads bFocused on the next frame. GUIManager::SetFocus
// calls OnFocus directly and leaves the flag alone.
void GUINode::Focus()
{
    bFocused = true;
    OnFocus();
}

void GUINode::Unfocus()
{
    bFocused = false;
    bPressed = false;
    OnUnfocus();
}

// Needs the parent to be up to date, so it runs from the top down. The path starts with the node's
// own index: child 2 of the root's child 0 gets {2, 0}, and its stencilValue is 2 where the root's
// is 0.
void GUINode::UpdateHierarchy()
{
    if (parent) {
        indexPath = parent->indexPath;
        indexPath.push_front(static_cast<std::int32_t>(parent->GetChildIndex(this)));
        stencilValue = static_cast<std::int8_t>(parent->stencilValue + 1);
        stencilMask = static_cast<std::uint8_t>(parent->stencilMask + 1);
    } else {
        indexPath.clear();
        stencilValue = 0;
        stencilMask = 0;
        generation = 0;
    }
    UpdateLayout();
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->UpdateHierarchy();
}

// Positions are centres, and an anchor of 1 spans half the parent. Under a parent 1280 wide at x
// 0, anchor 0.725 and relative size 0.27 give x 464 and width 345.6.
void GUINode::UpdateLayout()
{
    if (parent) {
        position = parent->position + parent->size * anchor * 0.5f;
        size = parent->size * relativeSize;
    } else {
        position = glm::vec2(0.0f);
        size = glm::vec2(kScreenWidth, kScreenHeight);
    }
    ApplyLayout();
}

// Expects position and size to be set already, since the children derive theirs from them.
void GUINode::ApplyLayout()
{
    LayoutVisuals();
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->UpdateLayout();
}

void GUINode::Update(float dt)
{
    // Runs before the children's updates, because each child reads its parent's bMouseOverWidget
    // and must see this frame's value.
    MouseOverCheck();
    // By index: an update may change the tree (a HUD element removing itself).
    for (std::size_t i = 0; i < children.size(); ++i) {
        // The copied pointer keeps the child alive if it removes itself during its own update.
        auto child = children[i];
        child->Update(dt);
    }
}

void GUINode::AddChild(std::shared_ptr<GUINode> child)
{
    if (!child) return;
    // Goes into the list first, so that the hierarchy pass in SetParent can find the child's
    // index.
    children.push_back(child);
    child->SetParent(this);
}

void GUINode::RemoveChild(std::shared_ptr<GUINode> child)
{
    if (!child) return;
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end()) return;
    Detach(*child);
    // Erases every entry of this child, should it have been added more than once.
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

void GUINode::Detach(GUINode& child)
{
    // SetParent(nullptr) does not clear the pointer, so it is cleared here first. A child that has
    // since moved to another parent keeps that one.
    if (child.parent == this) child.parent = nullptr;
    child.SetParent(nullptr);
}

// Null means only "refresh": the present parent stays, and the subtree is recomputed.
void GUINode::SetParent(GUINode* newParent)
{
    if (newParent) parent = newParent;
    UpdateHierarchy();
}

void GUINode::ClearChildren()
{
    while (!children.empty()) {
        // Holds the child past pop_front, which might otherwise destroy it before Detach.
        std::shared_ptr<GUINode> child = children.front();
        children.pop_front();
        Detach(*child);
    }
}

// An unknown node gives the child count, one past the last index; the next and previous searches
// build on that.
std::uint32_t GUINode::GetChildIndex(const GUINode* node) const
{
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == node) return static_cast<std::uint32_t>(i);
    return static_cast<std::uint32_t>(children.size());
}

// Does not wrap: after the last interactive child it returns null, which GUIManager::SetFocus
// ignores, so the focus stays put.
std::shared_ptr<GUINode> GUINode::GetNextFocusableChild(const std::shared_ptr<GUINode>& current) const
{
    if (!current) return nullptr;
    for (std::size_t i = GetChildIndex(current.get()) + 1; i < children.size(); ++i)
        if (children[i]->bInteractive) return children[i];
    return nullptr;
}

std::shared_ptr<GUINode> GUINode::GetPrevFocusableChild(const std::shared_ptr<GUINode>& current) const
{
    if (!current) return nullptr;
    // A current that is not a child counts as lying after the last one.
    for (std::size_t i = GetChildIndex(current.get()); i-- > 0;)
        if (children[i]->bInteractive) return children[i];
    return nullptr;
}

// Returns the container, not the leaf inside it: for root > vertical box > button the box comes
// back, with the button set as its focused child. A first child that is no container is returned
// itself.
std::shared_ptr<GUINode> GUINode::GetFirstFocusableChild()
{
    auto found = std::find_if(children.begin(), children.end(), [](const auto& c) { return c->bInteractive; });
    if (found == children.end()) return nullptr;
    std::shared_ptr<GUINode> first = *found;
    std::shared_ptr<GUINode> next = first->GetFirstFocusableChild();
    if (!IsContainer(first.get())) return first;

    // Walk down the chain of first focusable containers, each one left focusing the next link.
    const bool rowFirst = dynamic_cast<GUIHorizontalBox*>(first.get()) != nullptr;
    std::shared_ptr<GUINode> current = first;
    while (next && IsContainer(next.get())) {
        std::shared_ptr<GUINode> link = rowFirst ? current->GetLastFocusableChild() : current->GetFirstFocusableChild();
        SetFocusedChildOf(current.get(), link);
        current = next;
        next = link;
    }
    // Closes the chain with a leaf, or with null when the container has nothing to focus.
    SetFocusedChildOf(current.get(), next);
    return current;
}

// Descends to the leaf itself, unlike GetFirstFocusableChild, and sets no focused child. If the
// last interactive child is a container with nothing focusable, the result is null.
std::shared_ptr<GUINode> GUINode::GetLastFocusableChild()
{
    auto found = std::find_if(children.rbegin(), children.rend(), [](const auto& c) { return c->bInteractive; });
    if (found == children.rend()) return nullptr;
    if (IsContainer(found->get())) return (*found)->GetLastFocusableChild();
    return *found;
}

bool GUINode::MouseOverCheck()
{
    GUIManager& manager = GUIManager::GetInstance();
    const glm::vec2 m = manager.MouseInGUISpace();
    const glm::vec2 boxPos = sprite ? sprite->offsetPos : position;
    const glm::vec2 boxSize = sprite ? sprite->size : size;
    const bool over = std::fabs(m.x - boxPos.x) <= boxSize.x * 0.5f && std::fabs(m.y - boxPos.y) <= boxSize.y * 0.5f;

    // Entering or leaving only moves the focus and returns; presses are handled from the next
    // frame on.
    if (over != bMouseOverWidget) {
        bMouseOverWidget = over;
        if (over) {
            Focus();
            return true;
        }
        Unfocus();
        return false;
    }
    if (over && manager.bMouseEnabled) {
        const bool parentOver = parent ? parent->bMouseOverWidget : true;
        if (manager.LeftMouseHeld() && parentOver) {
            // The first held frame after the focus came only settles the focus.
            if (!bFocused) OnMouseDown();
        } else {
            // Runs on every hovered frame without a press, not just at the moment of release.
            OnMouseUp();
        }
    }
    // Ends the one-frame grace: enter on frame 1, a held button is passed over on frame 2 and
    // reaches OnMouseDown on frame 3.
    bFocused = false;
    return over && manager.bMouseEnabled;
}

std::vector<GUINode> GUINode::GetChildCopies() const
{
    std::vector<GUINode> copies;
    // Without the reserve, each growth of the vector would copy the whole subtrees again.
    copies.reserve(children.size());
    for (const auto& child : children) copies.emplace_back(*child);
    return copies;
}

void GUINode::SetChildCopies(std::vector<GUINode> copies)
{
    ClearChildren();
    for (const auto& copy : copies) AddChild(std::make_shared<GUINode>(copy));
}

void GUINode::SetText(const std::string& value) { text->SetText(value); }

// Sizes between the steps round down: 80 gets BORG_72, 50 gets BORG_36.
std::shared_ptr<System::Graphics::Font> FontOfSize(std::uint32_t pixelSize)
{
    using System::Graphics::FontManager;
    const FontManager::FontId id = pixelSize >= 96 ? FontManager::BORG_96 : pixelSize >= 72 ? FontManager::BORG_72 : FontManager::BORG_36;
    return FontManager::GetInstance().Get(id);
}

// Sets no place or size; the sprite gets them at the next LayoutVisuals, so a layout pass must
// follow.
void GUINode::MakeSprite(const std::string& textureName, const glm::vec4& colour, int layer, int blendMode)
{
    sprite = System::Graphics::Sprite::Make(nullptr, System::ResourceManager::GetTexture(textureName),
                                            System::ResourceManager::GetMesh("regtangle"), colour);
    sprite->layer = layer;
    sprite->blendMode = static_cast<System::Graphics::SpriteBlendMode>(blendMode);
    sprite->textureName = textureName;
}

void GUINode::LayoutVisuals()
{
    if (sprite) {
        sprite->offsetPos = position;
        sprite->size = size;
    }
    // With y pointing up, this lowers the text by a fixed 12 units below the centre, whatever the
    // font.
    text->position = glm::vec2(position.x, position.y - 12.0f);
    const FontChoice choice = FontForWidth(size.x);
    text->font = FontOfSize(choice.pixelSize);
    text->lineHeight = choice.lineHeight;
}

// The node's own text is submitted after its children, its sprite before them.
void GUINode::Draw()
{
    if (sprite) Renderer::SubmitSprite(*sprite);
    DrawChildren();
    Renderer::SubmitText(*text);
}

void GUINode::DrawChildren()
{
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->Draw();
}

} // namespace System::Graphics::GUI
