#pragma once
#include "Game/GameState.h"

#include <rttr/type>

#include <memory>
#include <string>
#include <vector>

namespace System::Graphics::GUI {
class GUINode;
class GUIPicture;
class GUILabel;
} // namespace System::Graphics::GUI

namespace Game {

// The map names a folder offers: its regular "*.tmx" files, named without the suffix, sorted, the
// registration room's own map left out. A missing folder offers none.
std::vector<std::string> ListMaps(const std::string& mapFolder);

// Picks the arena: a preview of the selected map with its name and its place among its
// neighbours, previous and next, go (to the registration room with the name) and back.
class GameStateLevelSelect : public GameState {
public:
    using NodePtr = std::shared_ptr<System::Graphics::GUI::GUINode>;

    void OnEnter(Types::StateData data) override;
    // Hands on the chosen map's name (a std::string) after go; nothing after back.
    Types::StateData OnExit() override;

    // Shows the selected map.
    void Refresh();
    void OnPrevious(NodePtr node);
    void OnNext(NodePtr node);
    void OnGo(NodePtr node);
    void OnBack(NodePtr node);

    std::shared_ptr<System::Graphics::GUI::GUIPicture> preview;
    std::shared_ptr<System::Graphics::GUI::GUILabel> previousNumber;
    std::shared_ptr<System::Graphics::GUI::GUILabel> currentNumber;
    std::shared_ptr<System::Graphics::GUI::GUILabel> nextNumber;
    std::shared_ptr<System::Graphics::GUI::GUILabel> mapNameLabel;
    int selectedIndex = 0;
    std::vector<std::string> maps;
    bool bGo = false;

private:
    void LoadPreviews();
    void BuildScreen();
    // The previews this visit added to the resource manager, which it removes and frees on leaving.
    std::vector<std::string> loadedPreviews;

    RTTR_ENABLE()
};

} // namespace Game
