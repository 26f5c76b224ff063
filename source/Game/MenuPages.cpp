/*
 * Builds the menu pages on the shared GUI tree and handles the presses made on them. The picture
 * pages and Options clear the GUI first, then set the root node's picture, add their widgets and
 * give one the focus; a confirmation clears nothing and joins what is already there. Back buttons
 * take the shared return callback as it stands when they are made, so BindMenuReturn must run
 * before a page is shown. The Options handlers read the current setting from the audio engine or
 * the window manager, change it there and then redraw the row that was pressed.
 */
#include "Game/MenuPages.h"

#include "System/Audio/AudioEngine.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"
#include "System/ResourceManager.h"
#include "System/WindowManager.h"

#include <algorithm>
#include <cmath>

namespace Game {

MenuCallback menuReturnCallback;
int windowedResolutionIndex = kDefaultResolutionIndex;

namespace {

using namespace System::Graphics::GUI;
using System::Audio::AudioEngine;

// Only compared by address, never dereferenced.
const void* menuReturnOwner = nullptr; // whose menu the shared callback leads to

constexpr float kCaptionScale = 0.5f;

// Anything may have written the index; the table is what it may point at.
const WindowedResolution& ChosenResolution()
{
    // The clamped value is written back, so an index of -1 becomes 0 for later readers too. The
    // table needs at least one entry, or the upper bound would fall below the lower one.
    windowedResolutionIndex = std::clamp(windowedResolutionIndex, 0, int(kWindowedResolutions.size()) - 1);
    return kWindowedResolutions[std::size_t(windowedResolutionIndex)];
}

// The on/off buttons keep their focused picture equal to their resting one, so the picture says
// whether the option is on, focused or not.
void ShowToggle(GUIButton& button, bool on)
{
    // The first two names are the same picture on purpose; the third is the look of the opposite
    // state.
    if (on) button.ShowLook("buttonFocused", "buttonFocused", "button");
    else button.ShowLook("button", "button", "buttonFocused");
}

// The widget of one Options row: in front of the backdrop, captioned on its left.
void DecorateOptionRow(GUINode& row, const char* caption, glm::vec2 captionAnchor, glm::vec2 anchor, glm::vec2 relativeSize)
{
    row.GetSprite()->layer = 4;
    row.GetSprite()->zOffset = 19.0f;
    row.anchor = anchor;
    row.relativeSize = relativeSize;
    auto label = std::make_shared<GUILabel>();
    label->SetText(caption);
    label->GetText()->alignment = 2;
    // The caption's box is four rows wide, which gives it the 72-pixel font; drawn at that size the
    // longer captions wrap onto two lines and run into the row above.
    label->GetText()->scale = glm::vec2(kCaptionScale);
    label->anchor = captionAnchor;
    label->relativeSize = {4.0f, 1.0f};
    row.AddChild(label);
}

std::shared_ptr<GUILeftRight> MakeSelector(const std::string& text, GUILeftRight::Callback callback)
{
    auto selector = std::make_shared<GUILeftRight>();
    selector->spacing = 1.5f;
    selector->SetText(text);
    selector->SetCallback(std::move(callback));
    return selector;
}

std::shared_ptr<GUIButton> MakeToggle(bool on, GUIButton::Callback callback)
{
    auto toggle = std::make_shared<GUIButton>();
    toggle->SetText("");
    toggle->SetCallback(std::move(callback));
    // Sets the starting look only. After a press, OnMuteToggled or ToggleFullscreen has to redraw
    // the button itself.
    ShowToggle(*toggle, on);
    return toggle;
}

// How To Play and Credits: the page is one picture with a way back.
void ShowPicturePage(const char* picture)
{
    GUIManager& gui = Gui();
    gui.ClearGUI();
    ShowRootPicture(picture, 4);
    auto back = MakeBackButton({0.8f, -0.8f}, {0.1f, 0.1f});
    // The button joins the tree before its layout is worked out, because its anchor and relative
    // size are measured against its parent.
    gui.AddToGUI(back);
    back->UpdateLayout();
    gui.SetFocus(back);
}

} // namespace

void BindMenuReturn(const void* owner, MenuCallback callback)
{
    // Callback and owner change together and the last binder wins, whoever was bound before.
    menuReturnCallback = std::move(callback);
    menuReturnOwner = owner;
}

void UnbindMenuReturn(const void* owner)
{
    // If screen B binds before screen A unbinds, A no longer matches the owner and B's callback
    // survives. A null owner never unbinds anything.
    if (!owner || menuReturnOwner != owner) return;
    menuReturnCallback = nullptr;
    menuReturnOwner = nullptr;
}

FMOD::Studio::EventInstance* StartScreenMusic(int music)
{
    auto* audio = AudioEngine::GetInstance();
    // Whatever was playing stops even when music is muted. In that case the result is null, so
    // callers must check it before use.
    audio->StopAllEvents();
    return audio->IsMusicMuted() ? nullptr : audio->PlayEvent(audio->GetSoundPath(music), 1.0f);
}

void ReopenControllersForAssigning()
{
    auto* input = System::InputManager::GetInstance();
    input->CloseAllControllers();
    input->OpenAllControllers();
    // Assigning mode stays on after this returns; the caller's flow has to end it.
    input->bAssigningMode = true;
}

bool NewlyPressed(int slot, int button, int keyCode)
{
    // The slot indexes both input frames, so it is checked before either is read.
    if (slot < 0 || slot >= System::InputManager::kSlotCount) return false;
    const auto* input = System::InputManager::GetInstance();
    const System::InputFrame& now = input->currentInput[static_cast<std::size_t>(slot)];
    const System::InputFrame& before = input->lastInput[static_cast<std::size_t>(slot)];
    const auto b = static_cast<std::size_t>(button);
    // A press counts only in the frame where it goes from up to down; holding it gives false. A
    // button outside the range, such as -1, switches off the pad half and leaves the key to
    // decide. The range test must stay ahead of the lookups, since -1 cast to size_t is a huge
    // index.
    const bool pad = button >= 0 && button < System::FrameButtonCount && now.buttons[b] && !before.buttons[b];
    return pad || (now.Key(keyCode) && !before.Key(keyCode));
}

GUIManager& Gui() { return GUIManager::GetInstance(); }

void ShowPicture(System::Graphics::Sprite& sprite, const std::string& texture)
{
    sprite.texture = System::ResourceManager::GetTexture(texture);
    sprite.textureName = texture;
}

void ShowRootPicture(const std::string& texture, int layer)
{
    const std::shared_ptr<System::Graphics::Sprite> sprite = Gui().GetGUIRoot()->GetSprite();
    ShowPicture(*sprite, texture);
    sprite->layer = layer;
    sprite->blendMode = System::Graphics::BM_Normal;
    // Undoes the transparent colour that HideRootPicture leaves behind; without it the new picture
    // would stay invisible.
    sprite->Color = glm::vec4(1.0f);
}

void HideRootPicture()
{
    const std::shared_ptr<System::Graphics::Sprite> sprite = Gui().GetGUIRoot()->GetSprite();
    ShowPicture(*sprite, "notexture");
    sprite->Color = glm::vec4(0.0f);
}

Confirmation MakeConfirmation()
{
    return {std::make_shared<GUILabel>(), std::make_shared<GUIButton>(), std::make_shared<GUIButton>()};
}

void AskConfirmation(const Confirmation& nodes, const std::string& question, MenuCallback yes, MenuCallback no)
{
    // With a node missing nothing is touched, so a question is never shown half built.
    if (!nodes.question || !nodes.yes || !nodes.no) return;
    nodes.question->SetText(question);
    nodes.yes->SetText("Yes");
    nodes.yes->SetCallback(std::move(yes));
    nodes.no->SetText("No");
    nodes.no->SetCallback(std::move(no));
    struct Place {
        std::shared_ptr<GUINode> node;
        glm::vec2 anchor;
        glm::vec2 relativeSize;
    };
    const Place places[] = {
        {nodes.question, {0.0f, 0.5f}, {0.5f, 0.5f}},
        {nodes.yes, {0.0f, 0.0f}, {0.38f, 0.38f}},
        {nodes.no, {0.0f, -0.5f}, {0.38f, 0.38f}},
    };
    GUIManager& gui = Gui();
    for (const Place& place : places) {
        place.node->anchor = place.anchor;
        place.node->relativeSize = place.relativeSize;
        gui.AddToGUI(place.node);
        place.node->UpdateLayout();
    }
    // Focus starts on "No", so confirming straight away declines.
    gui.SetFocus(nodes.no);
}

void TearDownGUI()
{
    GUIManager& gui = Gui();
    gui.ClearGUI();
    // The HUD hangs under its own root and is emptied separately from the GUI.
    gui.GetHUDRoot()->ClearChildren();
    gui.bOverlay = false;
    gui.bGUIActive = false;
}

void ClearScreenGUI()
{
    TearDownGUI();
    // TearDownGUI leaves this flag as it was; callers that need left and right working again must
    // come through here.
    Gui().bIgnoreLeftRight = false;
}

std::shared_ptr<GUIButton> MakeBackButton(glm::vec2 anchor, glm::vec2 relativeSize)
{
    auto back = std::make_shared<GUIButton>();
    back->SetText("Back");
    back->GetSprite()->layer = 4;
    back->GetSprite()->zOffset = 0.5f;
    back->SetTextureNames("button", "buttonFocused", "buttonPressed");
    back->SetCallback(menuReturnCallback);
    back->anchor = anchor;
    back->relativeSize = relativeSize;
    return back;
}

void ShowHowToPlayPage(std::shared_ptr<GUINode>) { ShowPicturePage("HowToPlayScreen"); }

void ShowCreditsPage(std::shared_ptr<GUINode>) { ShowPicturePage("CreditsScreen"); }

void ShowOptionsPage(std::shared_ptr<GUINode>)
{
    GUIManager& gui = Gui();
    gui.ClearGUI();
    gui.bIgnoreLeftRight = false; // left and right work the selectors
    // Passes the root's present layer back in, so the picture changes but its depth does not.
    ShowRootPicture("MainMenuBackground", gui.GetGUIRoot()->GetSprite()->layer);

    auto box = std::make_shared<GUIVerticalBox>();
    gui.AddToGUI(box);
    gui.SetFocus(box);
    box->relativeSize = {0.4f, 0.4f};
    box->UpdateLayout();

    auto* audio = AudioEngine::GetInstance();
    auto volume = MakeSelector(std::to_string(VolumePercent()), &OnVolumeChanged);
    DecorateOptionRow(*volume, "Volume:", {-1.25f, 0.0f}, {0.167f, 1.4f}, {0.25f, 0.25f});
    auto mute = MakeToggle(audio->IsMusicMuted(), &OnMuteToggled);
    DecorateOptionRow(*mute, "Mute Music:", {-1.75f, 0.0f}, {0.2f, 0.7f}, {0.2f, 0.5f});
    auto resolution = MakeSelector(ResolutionText(windowedResolutionIndex), &OnResolutionChanged);
    DecorateOptionRow(*resolution, "Windowed Resolution:", {-1.25f, 0.0f}, {0.167f, 0.0f}, {0.25f, 0.25f});
    auto fullscreen = MakeToggle(WindowManager::IsFullscreen(), &ToggleFullscreen);
    DecorateOptionRow(*fullscreen, "Enable Fullscreen:", {-1.75f, 0.0f}, {0.2f, -0.7f}, {0.2f, 0.5f});
    auto back = MakeBackButton({0.0f, -1.4f}, {0.5f, 0.5f});

    // Listed from top to bottom, in step with the anchors 1.4, 0.7, 0, -0.7 and -1.4. The list's
    // type is spelled out because the widgets are of different classes.
    for (const std::shared_ptr<GUINode>& row : std::initializer_list<std::shared_ptr<GUINode>>{volume, mute, resolution, fullscreen, back})
        box->AddChild(row);
    box->SetFocusedChild(back);
}

int VolumePercent() { return int(std::lround(AudioEngine::GetInstance()->GetMasterVolume() * 100.0f)); }

std::string ResolutionText(int index)
{
    // Clamps a local copy only; unlike ChosenResolution it leaves the shared index alone.
    const auto& r = kWindowedResolutions[std::size_t(std::clamp(index, 0, int(kWindowedResolutions.size()) - 1))];
    return std::to_string(r.width) + "x" + std::to_string(r.height);
}

void OnVolumeChanged(std::shared_ptr<GUINode> node, bool right)
{
    // In whole percent: 0.7 read back from a float is 69.99..., which must still show 70.
    const int before = VolumePercent();
    int after = before;
    // Steps of ten that stay within 0 to 100: 95 goes up to 100 and 15 down to 5, but 5 stays at 5
    // because a full step no longer fits.
    if (right && before < 100) after = std::min(100, before + 10);
    if (!right && before >= 10) after = before - 10;
    if (after == before) return;
    AudioEngine::GetInstance()->SetMasterVolume(float(after) / 100.0f);
    if (node) node->SetText(std::to_string(after));
}

void OnResolutionChanged(std::shared_ptr<GUINode> node, bool right)
{
    // Called for its clamping alone, so that the comparisons below start from a valid index.
    ChosenResolution();
    if (right && windowedResolutionIndex + 1 < int(kWindowedResolutions.size())) ++windowedResolutionIndex;
    if (!right && windowedResolutionIndex > 0) --windowedResolutionIndex;
    const WindowedResolution& chosen = ChosenResolution();
    // In full screen the choice waits for the way back to a window.
    if (!WindowManager::IsFullscreen()) WindowManager::SetWindowSize(chosen.width, chosen.height);
    if (node) node->SetText(ResolutionText(windowedResolutionIndex));
}

void OnMuteToggled(std::shared_ptr<GUINode> node)
{
    auto* button = dynamic_cast<GUIButton*>(node.get());
    // A null node or another widget ends here, before the mute setting is changed.
    if (!button) return;
    auto* audio = AudioEngine::GetInstance();
    const bool mute = !audio->IsMusicMuted();
    audio->SetMusicMuted(mute);
    ShowToggle(*button, mute);
}

void ToggleFullscreen(std::shared_ptr<GUINode> node)
{
    const WindowedResolution& windowed = ChosenResolution();
    WindowManager::ToggleFullscreen(windowed.width, windowed.height);
    // The state is read back after the switch, so the button shows the mode the window is really
    // in. Unlike the mute handler, this one toggles even when the node is no button.
    if (auto* button = dynamic_cast<GUIButton*>(node.get())) ShowToggle(*button, WindowManager::IsFullscreen());
}

} // namespace Game
