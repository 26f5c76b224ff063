/*
 * Gives the concrete widgets their behaviour on top of GUINode: passing on focus and input,
 * choosing pictures, running callbacks and drawing. Containers and the main menu remember which
 * child is selected and forward presses to it; the boolean that a navigation hook returns tells
 * the caller whether it still has to move focus itself. A button writes its look into its sprite
 * at once, while the arrow pair only changes texture names that its Draw applies later. Callbacks
 * may rebuild the tree, so nodes and callbacks are held in local copies while they run.
 */
#include "System/Graphics/GUI/GUIWidgets.h"

#include "System/Audio/AudioEngine.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/ResourceManager.h"
#include "System/Graphics/Text.h"
#include "System/Log.h"

#include <cmath>

namespace System::Graphics::GUI {

namespace {

// Calls a hook on a node kept alive for the length of the call: the hook may rebuild the tree that
// owns the node.
template <typename Hook> bool CallHeld(const std::shared_ptr<GUINode>& node, Hook hook)
{
    std::shared_ptr<GUINode> held = node;
    // An empty pointer counts as not handled, so a container without a focused child goes on to
    // pick one.
    return held ? hook(*held) : false;
}

} // namespace

// ---- GUIContainer ---------------------------------------------------------------------------------

GUIContainer::GUIContainer() : GUINode(Container)
{
    MakeSprite("white", glm::vec4(0.0f), 4, System::Graphics::BM_Multiply);
    bVisible = false;
    bInteractive = false;
}

void GUIContainer::OnFocus()
{
    // The local copy keeps the child alive even if its hook makes this container focus another
    // one.
    if (auto child = focusedChild) child->OnFocus();
}

void GUIContainer::OnUnfocus()
{
    if (auto child = focusedChild) child->OnUnfocus();
}

void GUIContainer::Draw()
{
    DrawChildren();
    Renderer::SubmitSprite(*sprite);
}

bool GUIContainer::OnNavigateLeft()
{
    // The focused child is asked first, so a nested widget can use the key itself; focus moves
    // only when it declines. The result says whether a child has focus, not whether focus moved:
    // when the search finds no earlier child, the old one stays focused and the answer is still
    // true.
    if (!CallHeld(focusedChild, [](GUINode& n) { return n.OnNavigateLeft(); })) FocusPrevChild();
    return focusedChild != nullptr;
}

bool GUIContainer::OnNavigateUp()
{
    if (!CallHeld(focusedChild, [](GUINode& n) { return n.OnNavigateUp(); })) FocusPrevChild();
    return focusedChild != nullptr;
}

bool GUIContainer::OnNavigateRight()
{
    if (!CallHeld(focusedChild, [](GUINode& n) { return n.OnNavigateRight(); })) FocusNextChild();
    return focusedChild != nullptr;
}

bool GUIContainer::OnNavigateDown()
{
    if (!CallHeld(focusedChild, [](GUINode& n) { return n.OnNavigateDown(); })) FocusNextChild();
    return focusedChild != nullptr;
}

bool GUIContainer::OnPress()
{
    return CallHeld(focusedChild, [](GUINode& n) { return n.OnPress(); });
}

bool GUIContainer::OnRelease()
{
    return CallHeld(focusedChild, [](GUINode& n) { return n.OnRelease(); });
}

void GUIContainer::SetFocusedChild(std::shared_ptr<GUINode> child)
{
    // An empty child is ignored, which is how a search that ran off either end leaves the focus
    // alone. The old child is unfocused before the new one is focused, and focusedChild already
    // names the new one when its OnFocus runs. Passing the child that is already focused runs both
    // hooks on it.
    if (!child) return;
    if (auto old = focusedChild) old->OnUnfocus();
    focusedChild = child;
    child->OnFocus();
}

void GUIContainer::FocusNextChild()
{
    if (children.empty()) return;
    // With nothing focused yet, moving forward enters at the first focusable child; FocusPrevChild
    // enters at the last.
    SetFocusedChild(focusedChild ? GetNextFocusableChild(focusedChild) : GetFirstFocusableChild());
}

void GUIContainer::FocusPrevChild()
{
    if (children.empty()) return;
    SetFocusedChild(focusedChild ? GetPrevFocusableChild(focusedChild) : GetLastFocusableChild());
}

// ---- GUIVerticalBox -------------------------------------------------------------------------------

void GUIVerticalBox::AddChild(std::shared_ptr<GUINode> child)
{
    // The base changes the child list first, so the layout pass that follows sees the new set of
    // children.
    GUINode::AddChild(std::move(child));
    ApplyLayout();
}

void GUIVerticalBox::RemoveChild(std::shared_ptr<GUINode> child)
{
    GUINode::RemoveChild(std::move(child));
    ApplyLayout();
}

bool GUIVerticalBox::OnNavigateLeft()
{
    // Unlike the base container, this neither moves focus nor claims the key: the child's own
    // answer is returned, so a container around the column learns that left was not used and can
    // move its own focus.
    return CallHeld(focusedChild, [](GUINode& n) { return n.OnNavigateLeft(); });
}

bool GUIVerticalBox::OnNavigateRight()
{
    return CallHeld(focusedChild, [](GUINode& n) { return n.OnNavigateRight(); });
}

// ---- GUIButton ------------------------------------------------------------------------------------

GUIButton::GUIButton() : GUINode(Button)
{
    bVisible = false;
    bInteractive = true;
    MakeSprite(normalTexture, glm::vec4(0.8f, 0.8f, 0.8f, 1.0f), 4, System::Graphics::BM_Multiply);
    SetText("Click Me");
    // Goes through Show, which also records shownTexture, something the base's MakeSprite cannot
    // do. It needs the sprite made above.
    OnUnfocus();
}

void GUIButton::SetTextureNames(std::string normal, std::string focusedName, std::string pressed)
{
    normalTexture = std::move(normal);
    focusedTexture = std::move(focusedName);
    pressedTexture = std::move(pressed);
    // Chooses between the pressed and the resting look only; focus is not considered. GUIMainMenu
    // therefore names the play button's textures first and calls OnFocus afterwards.
    Show(bPressed ? pressedTexture : normalTexture, bPressed ? 1.0f : 0.8f);
}

void GUIButton::ShowLook(std::string normal, std::string focusedName, std::string pressed)
{
    normalTexture = std::move(normal);
    focusedTexture = std::move(focusedName);
    pressedTexture = std::move(pressed);
    // Keeps the current brightness. Called from a release callback, it finds the 1.0 that Release
    // has just set, so the new resting picture appears at full brightness instead of 0.8.
    Show(normalTexture, sprite->Color.r);
}

void GUIButton::Show(const std::string& textureName, float brightness)
{
    shownTexture = textureName;
    sprite->texture = System::ResourceManager::GetTexture(textureName);
    sprite->textureName = textureName;
    // Red, green and blue get the same value, which lets ShowLook read the brightness back from
    // red alone.
    sprite->Color = glm::vec4(brightness, brightness, brightness, 1.0f);
}

void GUIButton::OnFocus()
{
    Log::Print("GUI", "FOCUS: oh no sprite cant have list");
    Show(focusedTexture, 1.0f);
    // The sound belongs to the hook itself, so focusing a button from code, as the main menu's
    // constructor does, plays it too.
    GUIManager::PlaySound(System::Audio::Menu_Highlight);
}

void GUIButton::OnUnfocus()
{
    Log::Print("GUI", "UNFOCUS: oh no sprite cant have list, %f", static_cast<double>(size.x));
    Show(normalTexture, 0.8f);
}

void GUIButton::Press()
{
    // Key and mouse presses both end here; a second one while the button is held changes nothing.
    if (bPressed) return;
    Log::Print("GUI", "GUIBUtton: Button Down");
    bPressed = true;
    Show(pressedTexture, 1.0f);
}

void GUIButton::Release()
{
    // A release without a press before it does not run the callback.
    if (!bPressed) return;
    // The callback may free this button (a menu rebuilding itself): keep it and the callback alive
    // until the release is done.
    std::shared_ptr<GUINode> self = weak_from_this().lock();
    Log::Print("GUI", "GUIBUtton: Button Up %f", static_cast<double>(position.x));
    // Set before the callback runs, so a look that the callback chooses through ShowLook is not
    // overwritten afterwards.
    Show(focusedTexture, 1.0f);
    if (Callback cb = callback) {
        cb(self);
        GUIManager::PlaySound(System::Audio::Menu_Select);
    }
    // Cleared last: while the callback runs the button still counts as pressed, so a further Press
    // is ignored and SetTextureNames would show the pressed picture.
    bPressed = false;
}

bool GUIButton::OnPress()
{
    Press();
    return true;
}

bool GUIButton::OnRelease()
{
    Release();
    return true;
}

void GUIButton::OnMouseDown() { Press(); }

void GUIButton::OnMouseUp() { Release(); }

// ---- GUILabel -------------------------------------------------------------------------------------

GUILabel::GUILabel() : GUINode(Label)
{
    bVisible = false;
    bInteractive = false;
    MakeSprite("white", glm::vec4(0.0f, 0.0f, 0.0f, 0.1f), 2, System::Graphics::BM_Normal);
    SetText("Label");
}

void GUILabel::Draw()
{
    Renderer::SubmitSprite(*sprite);
    // Position and wrap width are taken afresh on each draw, so a moved or resized label places
    // and wraps its text correctly without being told.
    text->position = position;
    text->SubmitWrapped(sprite->size.x);
}

// ---- GUIPicture and GUIDial_Widget ----------------------------------------------------------------

GUIPicture::GUIPicture(System::Graphics::Texture* texture) : GUIPicture(texture, 2) {}

GUIPicture::GUIPicture(System::Graphics::Texture* texture, int layer) : GUINode(Picture)
{
    bVisible = false;
    bInteractive = false;
    // Built directly because the caller supplies a texture pointer, where MakeSprite takes a name.
    // The sprite's textureName is not set here; GUIDial_Widget fills in its own.
    sprite = System::Graphics::Sprite::Make(nullptr, texture, System::ResourceManager::GetMesh("regtangle"), glm::vec4(1.0f));
    sprite->layer = layer;
}

GUIPicture::GUIPicture(const System::Graphics::Sprite& source) : GUINode(Container)
{
    bVisible = false;
    bInteractive = false;
    // Its own clips too, so a HUD picture can play one.
    sprite = source.CloneSprite(nullptr);
}

GUIDial_Widget::GUIDial_Widget() : GUIPicture(System::ResourceManager::GetTexture("dial 1"), 4)
{
    sprite->zOffset = 0.0f;
    sprite->textureName = "dial 1";
}

void GUIDial_Widget::Update(float dt)
{
    GUINode::Update(dt);
    // Degrees to radians: an angle of 90 becomes about 1.5708. A new angle shows only after the
    // next Update.
    sprite->Angle = angle * 0.017453292f;
}

// ---- GUILeftRight ---------------------------------------------------------------------------------

GUILeftRight::GUILeftRight() : GUINode(Container)
{
    bVisible = true;
    bInteractive = true;
    MakeSprite("backButton", glm::vec4(1.0f), 2, System::Graphics::BM_Normal);
}

void GUILeftRight::OnFocus()
{
    // Focus enters on the left arrow, whichever was selected before. OnUnfocus has put the
    // selected arrow back to its resting picture, so only the left name changes here.
    bLeftSelected = true;
    leftTexture = "backButtonFocused";
}

void GUILeftRight::OnUnfocus() { SelectedArrow() = "backButton"; }

bool GUILeftRight::OnNavigateLeft()
{
    // Already at the left edge: false lets the surrounding container move focus to another child.
    if (bLeftSelected) return false;
    bLeftSelected = true;
    leftTexture = "backButtonFocused";
    rightTexture = "backButton";
    return true;
}

bool GUILeftRight::OnNavigateRight()
{
    if (!bLeftSelected) return false;
    bLeftSelected = false;
    leftTexture = "backButton";
    rightTexture = "backButtonFocused";
    return true;
}

bool GUILeftRight::OnPress()
{
    SelectedArrow() = "backButtonPressed";
    // Runs on the press, whereas GUIButton waits for the release. The flag is true for the right
    // arrow.
    if (Callback cb = callback) cb(weak_from_this().lock(), !bLeftSelected);
    return true;
}

bool GUILeftRight::OnRelease()
{
    SelectedArrow() = "backButtonFocused";
    return true;
}

void GUILeftRight::Draw()
{
    // Both arrows are the one sprite drawn twice; the right one mirrored.
    const glm::vec2 p = sprite->offsetPos;
    // The previous draw left the width negative from mirroring the right arrow, so the absolute
    // value restores it: -64 becomes 64.
    const glm::vec2 s(std::fabs(sprite->size.x), std::fabs(sprite->size.y));
    sprite->texture = System::ResourceManager::GetTexture(leftTexture);
    sprite->textureName = leftTexture;
    sprite->size = s;
    Renderer::SubmitSprite(*sprite);
    text->scale = glm::vec2(1.0f);
    // Half-way between the arrows and slightly lower. With spacing 1 and a 100 x 50 arrow, the
    // caption sits at p + (50, -5) and the right arrow at p + (100, 0).
    text->position = p + glm::vec2(spacing * 0.5f * s.x, -0.1f * s.y);
    Renderer::SubmitText(*text);
    sprite->texture = System::ResourceManager::GetTexture(rightTexture);
    sprite->textureName = rightTexture;
    sprite->offsetPos = p + glm::vec2(spacing * s.x, 0.0f);
    sprite->size = glm::vec2(-s.x, s.y);
    Renderer::SubmitSprite(*sprite);
    // Without this the arrows would drift right by spacing times the width on every draw.
    sprite->offsetPos = p;
    DrawChildren();
}

// ---- GUIMainMenu ----------------------------------------------------------------------------------

GUIMainMenu::GUIMainMenu(Callback play, Callback options, Callback credits, Callback quit) : GUINode(Container)
{
    bVisible = true;
    bInteractive = true;
    MakeSprite("notexture", glm::vec4(0.0f), 2, System::Graphics::BM_Normal);
    struct Entry {
        // A reference to the menu's own member, so the loop below fills playButton and the others
        // through it.
        std::shared_ptr<GUIButton>& button;
        Callback callback;
        const char* text;
        glm::vec2 relativeSize;
        glm::vec2 anchor;
    };
    Entry entries[] = {
        {playButton, std::move(play), "", {0.444f, 0.7f}, {-0.208f, -0.313f}},
        {optionsButton, std::move(options), "Options", {0.25f, 0.3f}, {0.417f, 0.125f}},
        {creditsButton, std::move(credits), "Credits", {0.25f, 0.3f}, {0.479f, -0.333f}},
        {quitButton, std::move(quit), "Quit", {0.25f, 0.3f}, {0.417f, -0.79f}},
    };
    for (Entry& e : entries) {
        e.button = std::make_shared<GUIButton>();
        e.button->SetCallback(std::move(e.callback));
        e.button->SetText(e.text);
    }
    playButton->SetTextureNames("playButton", "playButtonFocused", "playButtonPressed");
    for (Entry& e : entries) {
        GUINode::AddChild(e.button);
        e.button->relativeSize = e.relativeSize;
        e.button->anchor = e.anchor;
        // The size and anchor are set after AddChild, so the layout is computed again with them;
        // it needs the parent, as a node without one covers the whole screen.
        e.button->UpdateLayout();
    }
    // Matches the initial bPlaySelected of true.
    playButton->OnFocus();
}

std::shared_ptr<GUIButton> GUIMainMenu::ColumnButton(std::int32_t index) const
{
    switch (index) {
    case 0: return optionsButton;
    case 1: return creditsButton;
    case 2: return quitButton;
    default: return nullptr;
    }
}

std::shared_ptr<GUIButton> GUIMainMenu::Selected() const { return bPlaySelected ? playButton : ColumnButton(columnIndex); }

bool GUIMainMenu::MoveInColumn(int step)
{
    const std::int32_t target = columnIndex + step;
    // ColumnButton doubles as the range check: from index 0 a step up gives -1, from index 2 a
    // step down gives 3, and both yield no button, so the selection stays and the key is reported
    // unused.
    if (bPlaySelected || !ColumnButton(target)) return false;
    if (auto b = ColumnButton(columnIndex)) b->OnUnfocus();
    columnIndex = target;
    ColumnButton(columnIndex)->OnFocus();
    return true;
}

bool GUIMainMenu::OnNavigateUp() { return MoveInColumn(-1); }

bool GUIMainMenu::OnNavigateDown() { return MoveInColumn(+1); }

bool GUIMainMenu::OnNavigateLeft()
{
    if (bPlaySelected) return false;
    bPlaySelected = true;
    if (auto b = ColumnButton(columnIndex)) b->OnUnfocus();
    playButton->OnFocus();
    return true;
}

bool GUIMainMenu::OnNavigateRight()
{
    if (!bPlaySelected) return false;
    bPlaySelected = false;
    // Coming back from the play button starts at options, whichever entry was left earlier.
    columnIndex = 0;
    playButton->OnUnfocus();
    optionsButton->OnFocus();
    return true;
}

bool GUIMainMenu::OnPress()
{
    // The local pointer keeps the button alive if its callback rebuilds the menu.
    std::shared_ptr<GUIButton> b = Selected();
    return b ? b->OnPress() : false;
}

bool GUIMainMenu::OnRelease()
{
    std::shared_ptr<GUIButton> b = Selected();
    return b ? b->OnRelease() : false;
}

void GUIMainMenu::Draw()
{
    DrawChildren();
}

} // namespace System::Graphics::GUI
