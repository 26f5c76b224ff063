#include "System/Graphics/GUI/GUIManager.h"

#include "System/Audio/AudioEngine.h"
#include "System/Engine.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/InputManager.h"
#include "System/Log.h"
#include "System/WindowManager.h"
#include "debug/DebugMenuRegistry.h"

#include <imgui.h>

namespace System::Graphics::GUI {

namespace {

constexpr const char* kGuiReceiver = "GUIManager";
constexpr const char* kDebugPath = "GUI/View GUI Tree";

GUIManager::SoundSink& SoundSinkSlot()
{
    static GUIManager::SoundSink sink;
    return sink;
}

// Where the reconnect prompt stands: across the middle of the HUD, or, when a menu page or a
// question stands alone on the screen, in its top right-hand corner (every page keeps its middle
// column and its title there, and its "Back" low in the other corner), its line wrapped there to
// stay as large as it reads.
struct PromptPlace {
    glm::vec2 anchor;
    glm::vec2 relativeSize;
};
constexpr PromptPlace kPromptOnHUD{{0.0f, 0.0f}, {0.6f, 0.2f}};
constexpr PromptPlace kPromptBesideAPage{{0.725f, 0.78f}, {0.27f, 0.24f}};

// The prompt's plate: it takes no presses; beside a page its line is wrapped to the plate.
class ReconnectPromptPlate : public GUIButton {
public:
    bool bWrapped = false;

    void Draw() override
    {
        if (!bWrapped) {
            GUIButton::Draw();
            return;
        }
        Renderer::SubmitSprite(*GetSprite());
        auto& caption = *GetText();
        caption.position = glm::vec2(position.x, position.y - 0.5f * static_cast<float>(caption.lineHeight));
        caption.SubmitWrapped(size.x * 0.94f);
    }
};

} // namespace

GUIManager& GUIManager::GetInstance()
{
    static GUIManager manager;
    return manager;
}

std::shared_ptr<GUINode> GUIManager::MakeRoot()
{
    auto root = std::make_shared<GUIContainer>();
    root->SetParent(nullptr);
    root->bInteractive = false;
    return root;
}

GUIManager::GUIManager()
{
    DebugMenuRegistry::Register(kDebugPath, [this] { DebugWindow(); });
    Log::RegisterCallID("GUI", Log::INFO);
    hudRoot = MakeRoot();
    guiRoot = MakeRoot();
    Subscribe();
}

GUIManager::~GUIManager()
{
    DebugMenuRegistry::Unregister(kDebugPath);
    if (guiRoot) guiRoot->ClearChildren();
    if (hudRoot) hudRoot->ClearChildren();
    focused.reset();
    guiRoot.reset();
    hudRoot.reset();
}

void GUIManager::Subscribe()
{
    using Handler = void (GUIManager::*)(std::shared_ptr<System::Message>);
    const std::pair<int, Handler> table[] = {
        {MESSAGE_WINDOW_RESIZED, &GUIManager::OnRelayout},
        {MESSAGE_MENU_LEFT, &GUIManager::OnNavigateLeft},
        {MESSAGE_MENU_RIGHT, &GUIManager::OnNavigateRight},
        {MESSAGE_MENU_UP, &GUIManager::OnNavigateUp},
        {MESSAGE_MENU_DOWN, &GUIManager::OnNavigateDown},
        {MESSAGE_MENU_SELECT_PRESS, &GUIManager::OnPress},
        {MESSAGE_MENU_SELECT_RELEASE, &GUIManager::OnRelease},
        {MESSAGE_MOUSE_MOVED, &GUIManager::OnMouseMove},
    };
    MessageQueue* queue = MessageQueue::GetInstance();
    for (const auto& [id, handler] : table) {
        queue->Unregister(id, kGuiReceiver);
        queue->Register(id, kGuiReceiver, [this, handler = handler](std::shared_ptr<System::Message> m) { (this->*handler)(std::move(m)); });
    }
}

void GUIManager::Reset()
{
    guiRoot->ClearChildren();
    hudRoot->ClearChildren();
    guiRoot = MakeRoot();
    hudRoot = MakeRoot();
    focused.reset();
    reconnectPrompt.reset();
    bIgnoreLeftRight = bOverlay = bGUIActive = bMouseEnabled = false;
    mousePosition = glm::vec2(0.0f);
}

void GUIManager::ResetForTests()
{
    Reset();
    windowSize = glm::vec2(1280.0f, 720.0f);
    Log::RegisterCallID("GUI", Log::INFO);
    Subscribe();
}

void GUIManager::PlaySound(int sfxEvent)
{
    if (SoundSinkSlot()) {
        SoundSinkSlot()(sfxEvent);
        return;
    }
    auto* audio = System::Audio::AudioEngine::GetInstance();
    audio->PlayEvent(audio->GetSoundPath(sfxEvent), 1.0f);
}

void GUIManager::SetSoundSinkForTests(SoundSink sink) { SoundSinkSlot() = std::move(sink); }

bool GUIManager::LeftMouseHeld() const { return Engine::keyStates[1].held != 0; }

glm::vec2 GUIManager::MouseInGUISpace() const
{
    const glm::vec2 size = windowSize.x > 0.0f && windowSize.y > 0.0f ? windowSize : glm::vec2(1280.0f, 720.0f);
    return {mousePosition.x / size.x * 1280.0f - 640.0f, 360.0f - mousePosition.y / size.y * 720.0f};
}

void GUIManager::ShowGUI()
{
    bGUIActive = true;
    bOverlay = false;
    if (!focused) SetFocus(guiRoot->GetFirstFocusableChild());
}

void GUIManager::ClearGUI()
{
    guiRoot->GetSprite()->Color = glm::vec4(0.0f);
    guiRoot->ClearChildren();
    // Whoever called us may be running inside the focused node: it stays alive until they return.
    std::shared_ptr<GUINode> old = std::move(focused);
    focused.reset();
    if (old) old->OnUnfocus();
}

void GUIManager::AddToHUD(std::shared_ptr<GUINode> node)
{
    if (node) hudRoot->AddChild(std::move(node));
}

void GUIManager::AddToGUI(std::shared_ptr<GUINode> node)
{
    if (!node) return;
    node->OnUnfocus();
    guiRoot->AddChild(std::move(node));
}

void GUIManager::RemoveFromHUD(std::shared_ptr<GUINode> node)
{
    if (node) hudRoot->RemoveChild(std::move(node));
}

void GUIManager::RemoveFromGUI(std::shared_ptr<GUINode> node)
{
    if (!node) return;
    if (node == focused) {
        focused.reset();
        node->OnUnfocus();
    }
    guiRoot->RemoveChild(std::move(node));
}

void GUIManager::SetFocus(std::shared_ptr<GUINode> node)
{
    if (!node) return;
    if (std::shared_ptr<GUINode> old = focused) old->OnUnfocus();
    focused = node;
    node->OnFocus();
}

void GUIManager::FocusNext()
{
    if (guiRoot->GetChildren().empty()) return;
    SetFocus(focused ? guiRoot->GetNextFocusableChild(focused) : guiRoot->GetFirstFocusableChild());
}

void GUIManager::FocusPrevious()
{
    if (guiRoot->GetChildren().empty()) return;
    SetFocus(focused ? guiRoot->GetPrevFocusableChild(focused) : guiRoot->GetLastFocusableChild());
}

// Each handler holds the focused node for the length of its call: a button's callback commonly
// clears and rebuilds the whole GUI, which would otherwise free the node that is still running.

void GUIManager::OnNavigateLeft(std::shared_ptr<System::Message>)
{
    if (!bGUIActive || bIgnoreLeftRight) return;
    std::shared_ptr<GUINode> node = focused;
    if (!node || !node->OnNavigateLeft()) FocusNext();
}

void GUIManager::OnNavigateRight(std::shared_ptr<System::Message>)
{
    if (!bGUIActive || bIgnoreLeftRight) return;
    std::shared_ptr<GUINode> node = focused;
    if (dynamic_cast<GUIVerticalBox*>(node.get())) {
        if (auto* row = dynamic_cast<GUIHorizontalBox*>(node->GetParent())) {
            std::shared_ptr<GUINode> last = row->GetLastFocusableChild();
            row->SetFocusedChild(last);
            SetFocus(last);
            return;
        }
    }
    if (!node || !node->OnNavigateRight()) FocusPrevious();
}

void GUIManager::OnNavigateUp(std::shared_ptr<System::Message>)
{
    if (!bGUIActive) return;
    std::shared_ptr<GUINode> node = focused;
    if (!node || !node->OnNavigateUp()) FocusPrevious();
}

void GUIManager::OnNavigateDown(std::shared_ptr<System::Message>)
{
    if (!bGUIActive) return;
    std::shared_ptr<GUINode> node = focused;
    if (!node || !node->OnNavigateDown()) FocusNext();
}

void GUIManager::OnPress(std::shared_ptr<System::Message>)
{
    if (!bGUIActive) return;
    if (std::shared_ptr<GUINode> node = focused) node->OnPress();
}

void GUIManager::OnRelease(std::shared_ptr<System::Message>)
{
    if (!bGUIActive) return;
    if (std::shared_ptr<GUINode> node = focused) node->OnRelease();
}

void GUIManager::OnRelayout(std::shared_ptr<System::Message>)
{
    guiRoot->UpdateLayout();
    hudRoot->UpdateLayout();
}

void GUIManager::OnMouseMove(std::shared_ptr<System::Message>) {}

void GUIManager::Update(float dt)
{
    // Held here so that a tree handed over during the update cannot free a root mid-walk.
    std::shared_ptr<GUINode> gui = guiRoot;
    std::shared_ptr<GUINode> hud = hudRoot;
    if (WindowManager::window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(WindowManager::window, &w, &h);
        if (w > 0 && h > 0) windowSize = glm::vec2(float(w), float(h));
    }
    if (bGUIActive || bOverlay) {
        if (bMouseEnabled) mousePosition = glm::vec2(float(Engine::mouseState.x), float(Engine::mouseState.y));
        gui->Update(dt);
        if (bOverlay) hud->Update(dt);
    } else {
        hud->Update(dt);
    }
}

void GUIManager::Draw()
{
    const bool hud = bOverlay || !bGUIActive;
    if (hud) hudRoot->Draw();
    if (bGUIActive || bOverlay) guiRoot->Draw();
    // A page standing alone hides the HUD, but not whom the game waits for: the players still here
    // read it beside the page while they use it.
    if (!hud && reconnectPrompt && reconnectPrompt->GetParent() == hudRoot.get()) reconnectPrompt->Draw();
}

void GUIManager::ShowReconnectPrompt(const System::ReconnectPopup* popup)
{
    if (!popup) {
        if (reconnectPrompt) RemoveFromHUD(reconnectPrompt);
        reconnectPrompt.reset();
        return;
    }
    if (!reconnectPrompt) {
        reconnectPrompt = std::make_shared<ReconnectPromptPlate>();
        reconnectPrompt->SetTextureNames("button", "button", "button");
        reconnectPrompt->bInteractive = false;
        reconnectPrompt->name = "Reconnect";
        reconnectPrompt->relativeSize = kPromptOnHUD.relativeSize;
        // In front of a page's full-screen picture and of its "Back" (0.5), behind every caption
        // (texts stand at the depth a zOffset of 1 would give).
        reconnectPrompt->GetSprite()->zOffset = 0.75f;
    }
    if (reconnectPrompt->GetText()->source != popup->text) reconnectPrompt->SetText(popup->text);
    if (reconnectPrompt->GetParent() != hudRoot.get()) AddToHUD(reconnectPrompt);
    auto& plate = static_cast<ReconnectPromptPlate&>(*reconnectPrompt);
    const bool beside = bGUIActive && !bOverlay;
    const PromptPlace& place = beside ? kPromptBesideAPage : kPromptOnHUD;
    if (plate.bWrapped != beside || plate.anchor != place.anchor || plate.relativeSize != place.relativeSize) {
        plate.bWrapped = beside;
        plate.anchor = place.anchor;
        plate.relativeSize = place.relativeSize;
        plate.UpdateLayout();
    }
    // On the HUD the prompt's line is long for the font its box width picks: at full size it runs
    // past both edges of the screen, so it is drawn only as large as fits on the plate. Beside a
    // page it is wrapped instead.
    auto& caption = *reconnectPrompt->GetText();
    caption.scale = glm::vec2(1.0f);
    if (beside) return;
    // Drawn wrapped beside a page, the caption was left showing its last line only: on the HUD
    // again it shows whole, the missing player's name first.
    if (!caption.displayText.empty() || caption.lineOffset != 0.0f) {
        caption.displayText.clear();
        caption.lineOffset = 0.0f;
    }
    const float width = caption.GetWidth();
    const float room = reconnectPrompt->size.x * 0.94f;
    if (width > room) caption.scale = glm::vec2(room / width);
}

void GUIManager::DebugWindow()
{
    ImGui::SetNextWindowSize(ImVec2(240, 200), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("GUI Debug")) {
        ImGui::End();
        return;
    }
    if (ImGui::Button("Toggle GUI Overlay")) {
        bOverlay = false;
        bGUIActive = !bGUIActive;
    }
    if (ImGui::TreeNode("HUD Root")) {
        InspectNode(hudRoot, 0);
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("GUI Root")) {
        InspectNode(guiRoot, 0);
        ImGui::TreePop();
    }
    // Saving and loading trees is not offered yet; the buttons keep their places.
    ImGui::BeginDisabled();
    ImGui::Button("Save");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Clear")) {
        ClearGUI();
        hudRoot->ClearChildren();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled();
    ImGui::Button("Load");
    ImGui::EndDisabled();
    ImGui::End();
}

} // namespace System::Graphics::GUI
