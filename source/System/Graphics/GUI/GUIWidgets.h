#pragma once
#include "System/Graphics/GUI/GUINode.h"

#include <functional>
#include <memory>
#include <string>

namespace System::Graphics {
class Texture;
}

namespace System::Graphics::GUI {

// Keeps one focused child and hands focus, navigation and presses to it.
class GUIContainer : public GUINode {
public:
    GUIContainer();

    void OnFocus() override;
    void OnUnfocus() override;
    void Draw() override;
    bool OnNavigateLeft() override;
    bool OnNavigateRight() override;
    bool OnNavigateUp() override;
    bool OnNavigateDown() override;
    bool OnPress() override;
    bool OnRelease() override;

    void SetFocusedChild(std::shared_ptr<GUINode> child);
    std::shared_ptr<GUINode> GetFocusedChild() const { return focusedChild; }
    void FocusNextChild();
    void FocusPrevChild();

protected:
    std::shared_ptr<GUINode> focusedChild;

    RTTR_ENABLE(GUINode)
};

// A column: re-lays out its children whenever one joins or leaves; left and right go to the
// focused child only.
class GUIVerticalBox : public GUIContainer {
public:
    void AddChild(std::shared_ptr<GUINode> child) override;
    void RemoveChild(std::shared_ptr<GUINode> child) override;
    bool OnNavigateLeft() override;
    bool OnNavigateRight() override;

    RTTR_ENABLE(GUIContainer)
};

// A row; the focus rules treat it apart from other containers.
class GUIHorizontalBox : public GUIContainer {
    RTTR_ENABLE(GUIContainer)
};

class GUIButton : public GUINode {
public:
    using Callback = std::function<void(std::shared_ptr<GUINode>)>;

    GUIButton();

    void OnFocus() override;
    void OnUnfocus() override;
    bool OnPress() override;
    bool OnRelease() override;
    void OnMouseDown() override;
    void OnMouseUp() override;

    void SetCallback(Callback cb) { callback = std::move(cb); }
    // The texture names shown at rest, under focus and while held.
    void SetTextureNames(std::string normal, std::string focused, std::string pressed);
    // Sets the three names and shows the normal one at once, even mid-press: an on/off toggle
    // changes its look from its own callback and must not be left showing the pressed picture.
    void ShowLook(std::string normal, std::string focused, std::string pressed);
    const std::string& ShownTexture() const { return shownTexture; }

    std::string normalTexture = "button";
    std::string focusedTexture = "buttonFocused";
    std::string pressedTexture = "buttonPressed";

private:
    void Show(const std::string& textureName, float brightness);
    void Press();
    void Release();

    Callback callback;
    std::string shownTexture;

    RTTR_ENABLE(GUINode)
};

// Wrapped text over a faint box; takes no hover focus.
class GUILabel : public GUINode {
public:
    GUILabel();
    void Update(float dt) override {}
    void Draw() override;
    void Focus() override {}
    void Unfocus() override {}

    RTTR_ENABLE(GUINode)
};

class GUIPicture : public GUINode {
public:
    explicit GUIPicture(System::Graphics::Texture* texture);
    // Shows a copy of the given sprite.
    explicit GUIPicture(const System::Graphics::Sprite& source);

protected:
    GUIPicture(System::Graphics::Texture* texture, int layer);

    RTTR_ENABLE(GUINode)
};

// A picture turned by an angle in degrees (the HUD writes it).
class GUIDial_Widget : public GUIPicture {
public:
    GUIDial_Widget();
    void Update(float dt) override;

    float angle = 0.0f;

    RTTR_ENABLE(GUIPicture)
};

// Two arrows around a caption: left and right move between the arrows, a press reports which one.
class GUILeftRight : public GUINode {
public:
    using Callback = std::function<void(std::shared_ptr<GUINode>, bool rightSelected)>;

    GUILeftRight();

    void OnFocus() override;
    void OnUnfocus() override;
    void Draw() override;
    bool OnNavigateLeft() override;
    bool OnNavigateRight() override;
    bool OnPress() override;
    bool OnRelease() override;

    void SetCallback(Callback cb) { callback = std::move(cb); }

    std::string leftTexture = "backButton";
    std::string rightTexture = "backButton";
    bool bLeftSelected = true;
    float spacing = 1.0f;

private:
    std::string& SelectedArrow() { return bLeftSelected ? leftTexture : rightTexture; }
    Callback callback;

    RTTR_ENABLE(GUINode)
};

// The main menu's two columns: the play button on the left, options, credits and quit on the right.
class GUIMainMenu : public GUINode {
public:
    using Callback = GUIButton::Callback;

    GUIMainMenu(Callback play, Callback options, Callback credits, Callback quit);

    void Draw() override;
    bool OnNavigateLeft() override;
    bool OnNavigateRight() override;
    bool OnNavigateUp() override;
    bool OnNavigateDown() override;
    bool OnPress() override;
    bool OnRelease() override;

    bool bPlaySelected = true;
    std::int32_t columnIndex = 0;
    std::shared_ptr<GUIButton> playButton;
    std::shared_ptr<GUIButton> optionsButton;
    std::shared_ptr<GUIButton> creditsButton;
    std::shared_ptr<GUIButton> quitButton;

private:
    // The button that press and release go to; empty for an index outside the column.
    std::shared_ptr<GUIButton> Selected() const;
    std::shared_ptr<GUIButton> ColumnButton(std::int32_t index) const;
    bool MoveInColumn(int step);

    RTTR_ENABLE(GUINode)
};

} // namespace System::Graphics::GUI
