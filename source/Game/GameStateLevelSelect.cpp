/*
 * Offers the maps found on disk one at a time, each with a picture, and hands the chosen name to
 * the state that follows. Entering lists the folder, loads the previews, builds the widgets and
 * then refreshes them; that order matters, since Refresh writes into widgets that BuildScreen
 * makes. The arrows move selectedIndex and refresh, while go and back request another state and
 * leave in bGo whether OnExit has a name to hand on. Previews loaded for the visit are noted by
 * name, so that leaving can free those and no others.
 */
#include "Game/GameStateLevelSelect.h"

#include "Game/MenuPages.h"
#include "System/Engine.h"
#include "System/FileSystem.h"
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/ResourceManager.h"

#include <algorithm>
#include <filesystem>

namespace Game {

namespace {

using namespace System::Graphics::GUI;
using System::Graphics::Texture;
using System::ResourceManager;

constexpr const char* kMapSuffix = ".tmx";
constexpr const char* kRegistrationMap = "RegistrationLevel";
constexpr const char* kPreviewSuffix = "Preview";
constexpr const char* kNoMaps = "No maps";
const glm::vec4 kLabelColour(0.35f, 0.35f, 0.35f, 1.0f);

// The size test comes first because the subtraction is unsigned: "tmx" against ".tmx" would wrap
// at 3 - 4. "a.tmx" passes it and is compared from position 1. Case counts, so "a.TMX" does not
// match.
bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "notexture" asked for by name: the same picture as a failed lookup, without its log line.
Texture* NoTexture() { return ResourceManager::Get<Texture>("notexture"); }

// The focused and pressed pictures are found by name: "goButton" also needs "goButtonFocused" and
// "goButtonPressed".
std::shared_ptr<GUIButton> MakeArrowButton(const std::string& texture, GUIButton::Callback callback)
{
    auto button = std::make_shared<GUIButton>();
    button->SetText("");
    button->SetTextureNames(texture, texture + "Focused", texture + "Pressed");
    button->SetCallback(std::move(callback));
    return button;
}

std::shared_ptr<GUILabel> MakeNumberLabel(const char* text)
{
    auto label = std::make_shared<GUILabel>();
    label->SetText(text);
    label->GetText()->color = kLabelColour;
    return label;
}

// Lays the node out twice, so that the anchor is set on a node that already has its new size.
void Place(GUINode& node, glm::vec2 relativeSize, glm::vec2 anchor)
{
    node.relativeSize = relativeSize;
    node.UpdateLayout();
    node.anchor = anchor;
    node.UpdateLayout();
}

} // namespace

// Names are sorted character by character, so "Map10" comes before "Map2"; pad the numbers if
// their order matters.
std::vector<std::string> ListMaps(const std::string& mapFolder)
{
    std::vector<std::string> maps;
    std::error_code error;
    // With an error code the iterator reports a missing or unreadable folder here instead of
    // throwing.
    std::filesystem::directory_iterator it(mapFolder, error);
    if (error) {
        Log::Print("GSM", Log::WARNING, "Cannot list the maps in '%s': %s", mapFolder.c_str(), error.message().c_str());
        return maps;
    }
    // Only map files count: a tileset, an editor's backup or a hidden file beside them is no arena.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        // An entry that cannot be examined is skipped like a folder; its error stays apart from
        // the one that tells how the walk itself went.
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const std::string file = it->path().filename().string();
        // The dot test also drops a file called just ".tmx", which would otherwise give an empty
        // map name.
        if (file.front() == '.' || !EndsWith(file, kMapSuffix)) continue;
        std::string name = file.substr(0, file.size() - std::string(kMapSuffix).size());
        if (name != kRegistrationMap) maps.push_back(std::move(name));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops by itself and
    // the names gathered so far are kept.
    if (error) Log::Print("GSM", Log::WARNING, "Listing the maps in '%s' stopped early: %s", mapFolder.c_str(), error.message().c_str());
    // The listing's own order differs between machines; the numbers on the screen must not.
    std::sort(maps.begin(), maps.end());
    return maps;
}

void GameStateLevelSelect::OnEnter(Types::StateData)
{
    ReopenControllersForAssigning(); // the menu's music plays on
    const std::string mapFolder = System::ResourceRoot() + "Maps/";
    maps = ListMaps(mapFolder);
    // An empty list is no reason to leave: the screen is still built, says so in its name label,
    // and keeps its back button.
    if (maps.empty()) Log::Print("GSM", Log::WARNING, "No maps to choose from in '%s'.", mapFolder.c_str());
    LoadPreviews();
    selectedIndex = 0;
    BuildScreen();
    Refresh();
}

void GameStateLevelSelect::LoadPreviews()
{
    const std::string folder = System::ResourceRoot() + "Textures/Environment/";
    loadedPreviews.clear();
    for (const std::string& map : maps) {
        // For a map "Arena" the file is "ArenaPreview.png" and the texture's name "ArenaPreview";
        // Refresh puts together the same name, so both must change together.
        const std::string file = folder + map + kPreviewSuffix + ".png";
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        const std::string name = map + kPreviewSuffix;
        Texture* texture = ResourceManager::LoadTexture(file, name, false);
        // An unreadable picture gives "notexture" and a name already held gives null: neither is ours.
        if (texture && texture != NoTexture()) loadedPreviews.push_back(name);
    }
}

void GameStateLevelSelect::BuildScreen()
{
    // The callbacks hold a bare this, so no button may be pressed once this state has been
    // deleted.
    auto back = MakeArrowButton("backButton", [this](NodePtr node) { OnBack(std::move(node)); });
    auto up = MakeArrowButton("upButton", [this](NodePtr node) { OnPrevious(std::move(node)); });
    auto down = MakeArrowButton("downButton", [this](NodePtr node) { OnNext(std::move(node)); });
    auto go = MakeArrowButton("goButton", [this](NodePtr node) { OnGo(std::move(node)); });

    auto box = std::make_shared<GUIVerticalBox>();
    box->bInteractive = true;

    preview = std::make_shared<GUIPicture>(ResourceManager::GetTexture("button"));
    preview->GetSprite()->layer = 0;
    previousNumber = MakeNumberLabel("0");
    currentNumber = MakeNumberLabel("0");
    nextNumber = MakeNumberLabel("0");
    mapNameLabel = MakeNumberLabel("Map Name");

    GUIManager& gui = GUIManager::GetInstance();
    ShowRootPicture("LevelSelectBackground", 3);

    const NodePtr column[] = {back, up, previousNumber, currentNumber, nextNumber, down, go};
    for (const NodePtr& node : column) box->AddChild(node);
    gui.AddToGUI(box);

    struct Layout {
        GUINode* node;
        glm::vec2 relativeSize;
        glm::vec2 anchor;
    };
    // The box stands ahead of its children, so it has its size and anchor before they are placed.
    // The bare pointers are good for this loop because the shared pointers above outlive it.
    const Layout layout[] = {
        {box.get(), {0.17f, 0.9f}, {-0.725f, 0.0f}},
        {back.get(), {0.77f, 0.135f}, {-0.9f, 0.94f}},
        {up.get(), {0.6f, 0.2f}, {0.022f, 0.74f}},
        {previousNumber.get(), {1.0f, 1.0f}, {0.02f, 0.4f}},
        {currentNumber.get(), {1.0f, 0.2f}, {0.0f, 0.187f}},
        {nextNumber.get(), {1.0f, 1.0f}, {0.02f, -0.05f}},
        {down.get(), {0.6f, 0.2f}, {0.022f, -0.34f}},
        {go.get(), {1.5f, 0.3f}, {0.0f, -0.8f}},
        {mapNameLabel.get(), {0.222f, 1.0f}, {0.17f, 0.805f}},
        {preview.get(), {0.62f, 0.75f}, {0.175f, 0.04f}},
    };
    for (const Layout& entry : layout) Place(*entry.node, entry.relativeSize, entry.anchor);

    box->SetFocusedChild(down);
    gui.SetFocus(box);
    gui.AddToGUI(mapNameLabel);
    gui.AddToGUI(preview);
    gui.ShowGUI();
}

void GameStateLevelSelect::Refresh()
{
    // Before BuildScreen has run there are no widgets to write to.
    if (!preview) return;
    if (maps.empty()) {
        ShowPicture(*preview->GetSprite(), "notexture");
        for (auto* label : {previousNumber.get(), currentNumber.get(), nextNumber.get()}) label->SetText("");
        mapNameLabel->SetText(kNoMaps);
        return;
    }
    // The empty list had to return above: here it would give std::clamp an upper bound of -1 below
    // its lower bound of 0, which is undefined.
    selectedIndex = std::clamp(selectedIndex, 0, int(maps.size()) - 1);
    const std::string previewName = maps[std::size_t(selectedIndex)] + kPreviewSuffix;
    ShowPicture(*preview->GetSprite(), previewName);
    // Numbers on screen count from 1, so the index itself is the previous map's number. With three
    // maps, index 0 shows "", "1", "2" and index 2 shows "2", "3", "".
    previousNumber->SetText(selectedIndex > 0 ? std::to_string(selectedIndex) : "");
    currentNumber->SetText(std::to_string(selectedIndex + 1));
    nextNumber->SetText(selectedIndex + 1 < int(maps.size()) ? std::to_string(selectedIndex + 2) : "");
    mapNameLabel->SetText(maps[std::size_t(selectedIndex)]);
}

void GameStateLevelSelect::OnPrevious(NodePtr)
{
    if (selectedIndex <= 0) return;
    --selectedIndex;
    Refresh();
}

void GameStateLevelSelect::OnNext(NodePtr)
{
    // Stops at the last map without wrapping round; with no maps 1 >= 0 holds, so the index stays
    // 0.
    if (selectedIndex + 1 >= int(maps.size())) return;
    ++selectedIndex;
    Refresh();
}

void GameStateLevelSelect::OnGo(NodePtr)
{
    if (maps.empty()) return; // nothing to play on
    bGo = true;
    Engine::RequestState(GAME_STATE_REGISTER_TUTORIAL);
}

void GameStateLevelSelect::OnBack(NodePtr)
{
    // Withdraws an earlier go if back is pressed before the state has changed, so OnExit hands on
    // nothing.
    bGo = false;
    Engine::RequestState(GAME_STATE_MAIN_MENU);
}

Types::StateData GameStateLevelSelect::OnExit()
{
    ClearScreenGUI();
    // The sprite must let go of the preview before the loop below deletes that texture.
    if (preview) ShowPicture(*preview->GetSprite(), "notexture");
    // Taking a texture out of the registry hands it back to us: free what this visit loaded.
    for (const std::string& name : loadedPreviews) {
        // The pointer is fetched first, since the name no longer finds it after removal. Deleting
        // depends on the removal succeeding, so a texture already taken out elsewhere is not freed
        // here.
        Texture* texture = ResourceManager::Get<Texture>(name);
        if (ResourceManager::Remove<Texture>(name)) delete texture;
    }
    loadedPreviews.clear();
    if (!bGo || maps.empty()) return {};
    // Must stay a std::string: the registration room casts to exactly that type and goes back to
    // the level select if the cast fails.
    return maps[std::size_t(std::clamp(selectedIndex, 0, int(maps.size()) - 1))];
}

} // namespace Game
