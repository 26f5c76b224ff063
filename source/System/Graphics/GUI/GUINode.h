#pragma once
#include "System/MessageQueue.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <rttr/type>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace System::Graphics {
class Font;
class Sprite;
class Text;
} // namespace System::Graphics

namespace System::Graphics::GUI {

// Widget kind; reflected as "Widget Type".
enum eNodeType : std::int32_t {
    Widget = 0,
    Container = 1,
    Button = 2,
    Label = 3,
    Picture = 4,
    Dial = 5,
    DialWidget = 6,
};

// The logical GUI screen: 1280 x 720, origin at the centre, y up.
constexpr float kScreenWidth = 1280.0f;
constexpr float kScreenHeight = 720.0f;

// Text of a node follows its width: the wider the node, the larger the font.
struct FontChoice {
    std::uint32_t pixelSize;  // Borg at this size
    std::uint32_t lineHeight; // line spacing of wrapped text
};
FontChoice FontForWidth(float width);
// The Borg font of that pixel size (96, 72 or 36).
std::shared_ptr<System::Graphics::Font> FontOfSize(std::uint32_t pixelSize);

// One node of a menu or HUD tree: a box (sprite), a caption (text), a layout rule relative to its
// parent, children, and the hooks through which the GUI manager delivers focus, navigation and
// presses. Always held by shared pointer; the parent owns its children.
class GUINode : public System::Receiver, public std::enable_shared_from_this<GUINode> {
public:
    GUINode();
    explicit GUINode(eNodeType type);
    // A fresh node shaped like the source: flags, type, name and layout rule, and copies of its
    // children (each pointing back at the new node). It has no parent, no sprite and a new text.
    GUINode(const GUINode& other);
    // Shares sprite, text and children with the source.
    GUINode& operator=(const GUINode& other);
    virtual ~GUINode();

    virtual void OnFocus() {}
    virtual void OnUnfocus() {}
    virtual void UpdateHierarchy();
    virtual void ApplyLayout();
    virtual void Update(float dt);
    virtual void Draw();
    virtual void AddChild(std::shared_ptr<GUINode> child);
    virtual void RemoveChild(std::shared_ptr<GUINode> child);
    // A true result means the message was handled here.
    virtual bool OnNavigateLeft() { return false; }
    virtual bool OnNavigateRight() { return false; }
    virtual bool OnNavigateUp() { return false; }
    virtual bool OnNavigateDown() { return false; }
    virtual bool OnPress() { return false; }
    virtual bool OnRelease() { return false; }
    virtual void Focus();
    virtual void Unfocus();
    virtual void OnMouseDown() {}
    virtual void OnMouseUp() {}

    void SetText(const std::string& text);
    std::shared_ptr<System::Graphics::Sprite> GetSprite() const { return sprite; }
    std::shared_ptr<System::Graphics::Text> GetText() const { return text; }

    // Lays this node out against its parent (a node without one covers the whole logical screen),
    // then its subtree.
    void UpdateLayout();
    // A non-null parent becomes the parent (its children list is not changed); the hierarchy is
    // recomputed in every case.
    void SetParent(GUINode* newParent);
    void ClearChildren();
    // Position among the children by identity; the child count when absent.
    std::uint32_t GetChildIndex(const GUINode* node) const;

    // Focus searches over the direct children; none wraps around.
    std::shared_ptr<GUINode> GetNextFocusableChild(const std::shared_ptr<GUINode>& current) const;
    std::shared_ptr<GUINode> GetPrevFocusableChild(const std::shared_ptr<GUINode>& current) const;
    std::shared_ptr<GUINode> GetFirstFocusableChild();
    std::shared_ptr<GUINode> GetLastFocusableChild();

    bool MouseOverCheck();

    GUINode* GetParent() const { return parent; }
    const std::deque<std::shared_ptr<GUINode>>& GetChildren() const { return children; }
    eNodeType GetType() const { return type; }

    // The "children" reflection: copies out, and a rebuild from copies.
    std::vector<GUINode> GetChildCopies() const;
    void SetChildCopies(std::vector<GUINode> copies);

    bool bFocused = false;
    bool bPressed = false;
    std::deque<std::int32_t> indexPath;
    std::int8_t stencilValue = 0;
    std::uint8_t stencilMask = 0;
    std::uint8_t generation = 0;
    bool bMouseOverWidget = false;

protected:
    // Nodes that the tree drops forget their parent, so nothing later reads a parent that is gone.
    void Detach(GUINode& child);
    // Layout of the sprite and the text once the node's own box is known.
    void LayoutVisuals();
    // A box on the "regtangle" mesh showing the named texture.
    void MakeSprite(const std::string& textureName, const glm::vec4& colour, int layer, int blendMode);
    void DrawChildren();

    std::shared_ptr<System::Graphics::Sprite> sprite;
    std::shared_ptr<System::Graphics::Text> text;

public:
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};
    glm::vec2 anchor{0.0f};
    glm::vec2 relativeSize{1.0f};
    bool bVisible = true;
    bool bInteractive = true;

protected:
    eNodeType type = Container;
    GUINode* parent = nullptr;
    std::deque<std::shared_ptr<GUINode>> children;

public:
    std::string name;

    RTTR_ENABLE()
};

// True for real containers (GUIContainer and what derives from it), whatever the node type says.
bool IsContainer(const GUINode* node);

// The tree inspector of the "GUI Debug" window; returns the counter unchanged.
int InspectNode(const std::shared_ptr<GUINode>& node, int counter);

} // namespace System::Graphics::GUI
