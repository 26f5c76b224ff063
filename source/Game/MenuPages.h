#pragma once
#include "System/Graphics/GUI/GUIWidgets.h"

#include <glm/vec2.hpp>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace FMOD::Studio {
class EventInstance;
}
namespace System::Graphics {
class Sprite;
}
namespace System::Graphics::GUI {
class GUIManager;
}

// The pages the main menu and the pause menu share: How To Play, Options and Credits, with the
// option callbacks behind the Options page. Each page ends in a "Back" button that calls the
// shared menu-return callback, so a page returns to whichever menu opened it.
namespace Game {

using System::Graphics::GUI::GUINode;
using MenuCallback = std::function<void(std::shared_ptr<GUINode>)>;

// The shared menu-return callback: the main menu points it at its own builder, a level at its
// pause menu. Every page's "Back" takes a copy of it when the page is built.
extern MenuCallback menuReturnCallback;
// Points the shared callback at a menu of `owner` (a screen or a level).
void BindMenuReturn(const void* owner, MenuCallback callback);
// Empties the shared callback when it still leads to `owner`: whatever goes must not be called back,
// and must not take away the callback a newer menu has set meanwhile.
void UnbindMenuReturn(const void* owner);

struct WindowedResolution {
    int width;
    int height;
};
// The sizes the Options page offers for the window when it is not full screen.
constexpr std::array<WindowedResolution, 7> kWindowedResolutions{{
    {1024, 576},
    {1152, 648},
    {1280, 720},
    {1366, 768},
    {1600, 900},
    {1920, 1080},
    {2560, 1440},
}};
constexpr int kDefaultResolutionIndex = 2; // 1280 x 720
// The chosen entry of kWindowedResolutions, kept for the whole run; full screen returns to it.
extern int windowedResolutionIndex;

// Pages (the node is the pressed button, or null).
void ShowHowToPlayPage(std::shared_ptr<GUINode> node);
void ShowOptionsPage(std::shared_ptr<GUINode> node);
void ShowCreditsPage(std::shared_ptr<GUINode> node);

// Options. The selectors get the arrow that was pressed (right = true).
void OnVolumeChanged(std::shared_ptr<GUINode> node, bool right);
void OnResolutionChanged(std::shared_ptr<GUINode> node, bool right);
void OnMuteToggled(std::shared_ptr<GUINode> node);
// Windowed <-> borderless full screen; windowed means the chosen resolution. Also F11, with null.
void ToggleFullscreen(std::shared_ptr<GUINode> node);

// Helpers of the menu screens.
// The GUI manager the screens build their pages in.
System::Graphics::GUI::GUIManager& Gui();
// A sprite shows the named picture: the registry's texture (or "notexture", logged) and the name
// that the inspectors show and the tests read.
void ShowPicture(System::Graphics::Sprite& sprite, const std::string& texture);
// Stops whatever plays and starts the screen's music (an entry of the sound table), unless the
// music is muted. Returns the music's instance, or null when none plays.
FMOD::Studio::EventInstance* StartScreenMusic(int music);
// Empties every player slot and opens the pads afresh, with assigning on: the next device that
// presses something claims the next slot. A screen without players starts so, and so waits for
// no pad a screen before it lost.
void ReopenControllersForAssigning();
// Went down this frame on a player slot (0 to 3): down in its current input frame and up in its
// last, as a pad button (a byte of InputFrame::buttons; -1 for none) or as a key (a key code; -1
// for none).
bool NewlyPressed(int slot, int button, int keyCode);
// The GUI root's own box as the screen's picture: texture, layer, normal blending, full colour.
void ShowRootPicture(const std::string& texture, int layer);
// The GUI root's picture back to the placeholder, unseen: the next screen chooses its own.
void HideRootPicture();
// What a level or a screen leaves behind it: both trees emptied, the focus dropped, the GUI off.
void TearDownGUI();
// What every screen does on leaving: the GUI torn down, and left and right given back to the menus.
void ClearScreenGUI();
// A "Back" button that calls (a copy of) the shared menu-return callback, laid out as given.
std::shared_ptr<System::Graphics::GUI::GUIButton> MakeBackButton(glm::vec2 anchor, glm::vec2 relativeSize);

// A question with "Yes" and "No" under it. A screen that asks the same question again may keep the
// nodes; MakeConfirmation gives fresh ones.
struct Confirmation {
    std::shared_ptr<System::Graphics::GUI::GUILabel> question;
    std::shared_ptr<System::Graphics::GUI::GUIButton> yes;
    std::shared_ptr<System::Graphics::GUI::GUIButton> no;
};
Confirmation MakeConfirmation();
// Writes the question and the answers' texts and callbacks on the nodes and adds them to the GUI
// over whatever it shows, the question above "Yes" above "No", with "No" focused: the answer that
// changes nothing is the one a stray press gives.
void AskConfirmation(const Confirmation& nodes, const std::string& question, MenuCallback yes, MenuCallback no);

// The Options page's captions: the master volume in percent, a resolution as "1280x720".
int VolumePercent();
std::string ResolutionText(int index);

} // namespace Game
