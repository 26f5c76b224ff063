#pragma once
#include "System/Graphics/GUI/GUINode.h"

#include <glm/vec2.hpp>

#include <functional>
#include <memory>

namespace System {
struct ReconnectPopup;
}

namespace System::Graphics::GUI {

class GUIButton;

// Owner of the two GUI trees (menus and HUD), the focused node and menu navigation. Game states
// hand it trees and write its mode flags; the engine updates and draws the roots each frame.
class GUIManager {
public:
    static GUIManager& GetInstance();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    void ShowGUI();
    void ClearGUI();
    void AddToHUD(std::shared_ptr<GUINode> node);
    void AddToGUI(std::shared_ptr<GUINode> node);
    void RemoveFromHUD(std::shared_ptr<GUINode> node);
    void RemoveFromGUI(std::shared_ptr<GUINode> node);
    void SetFocus(std::shared_ptr<GUINode> node);
    void FocusNext();
    void FocusPrevious();

    std::shared_ptr<GUINode> GetGUIRoot() const { return guiRoot; }
    std::shared_ptr<GUINode> GetHUDRoot() const { return hudRoot; }
    std::shared_ptr<GUINode> GetFocused() const { return focused; }

    void OnRelayout(std::shared_ptr<System::Message> message);
    void OnNavigateLeft(std::shared_ptr<System::Message> message);
    void OnNavigateRight(std::shared_ptr<System::Message> message);
    void OnNavigateUp(std::shared_ptr<System::Message> message);
    void OnNavigateDown(std::shared_ptr<System::Message> message);
    void OnPress(std::shared_ptr<System::Message> message);
    void OnRelease(std::shared_ptr<System::Message> message);
    void OnMouseMove(std::shared_ptr<System::Message> message);

    // The frame's GUI work (the engine calls these at their places in the frame).
    void Update(float dt);
    void Draw();

    // Keeps the HUD's reconnect prompt in step with the input manager's: shown with its text while
    // there is one (also after a screen cleared the HUD), removed when it goes.
    void ShowReconnectPrompt(const System::ReconnectPopup* popup);
    std::shared_ptr<GUIButton> GetReconnectPrompt() const { return reconnectPrompt; }

    // The "GUI Debug" window.
    void DebugWindow();

    // Empties both trees, drops the focus and clears the flags; the roots are made anew, on the
    // resources loaded now (engine start-up: boxes must not point into an earlier resource set).
    void Reset();
    // Reset, and the Call ID and handlers afresh (tests reset the log and the queue between cases).
    void ResetForTests();

    // Menu sounds go through here; tests listen in.
    using SoundSink = std::function<void(int sfxEvent)>;
    static void PlaySound(int sfxEvent);
    static void SetSoundSinkForTests(SoundSink sink);

    // The engine's left mouse button, held this frame.
    bool LeftMouseHeld() const;
    // The mouse in GUI space (1280 x 720 centred on the origin, y up): the GUI fills the whole
    // window, so window pixels map through the window's real size, whatever it is.
    glm::vec2 MouseInGUISpace() const;

    std::shared_ptr<GUINode> guiRoot;
    std::shared_ptr<GUINode> hudRoot;
    std::shared_ptr<GUINode> focused;
    bool bIgnoreLeftRight = false;
    bool bOverlay = false;
    bool bGUIActive = false;
    bool bMouseEnabled = false;
    glm::vec2 mousePosition{0.0f}; // window pixels
    glm::vec2 windowSize{1280.0f, 720.0f}; // in the same pixels; the game window's, read each update

private:
    GUIManager();
    std::shared_ptr<GUIButton> reconnectPrompt;
    void Subscribe();
    static std::shared_ptr<GUINode> MakeRoot();
};

} // namespace System::Graphics::GUI
