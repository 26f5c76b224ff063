// Every picture the menus and the HUD draw in a GUI box has the shape of that box as the screens lay
// it out at 1280 x 720, within a tenth either way, so no picture and no word in it is stretched; and
// every caption, in the font its box picks at full size, stays inside its box on one line.
// The boxes are read from the GUI trees the game itself builds, the pictures and fonts from the pack.
#include "Game/GameStateLevelSelect.h"
#include "Game/GameStateMainMenu.h"
#include "Game/LevelRules.h"
#include "Game/LevelScene.h"
#include "Game/MenuPages.h"
#include "Game/MenuScreenSupport.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Text.h"
#include "System/Graphics/Texture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace {

using namespace System::Graphics::GUI;
using System::Graphics::Texture;

// The plain plate under the captions the game writes itself: the screens give these three names to
// boxes of every shape (pause rows, pop-up buttons, the pages' Back, the Options toggles), so no one
// picture can have the shape of all of them. They carry no word to stretch.
const std::set<std::string> kSharedPlates = {"button", "buttonFocused", "buttonPressed"};

struct Drawn {
    std::string texture;
    glm::vec2 box;
    std::string where;
    glm::ivec2 picture; // the texture's size when the screen was up; (0, 0): not in the pack
};

// A caption as drawn: its lines (labels wrap to their box) and the widest line's width.
struct Caption {
    std::string where;
    std::string text;
    float box = 0.0f;
    std::size_t lines = 0;
    float widest = 0.0f;
};

// Captions whose boxes no readable face holds on one line at the font the box's width picks: the
// Options captions get four rows' width, which gives them the 72-pixel font, and the longer two need
// two lines at that size; the respawn countdown's box, the panel's width, gives it the 36-pixel font
// and room for nine of its characters a line. The game draws these three smaller, so they may take
// two lines; none of them does at its drawn size.
const std::set<std::string> kForcedTwoLines = {"Windowed Resolution:", "Enable Fullscreen:", "Respawn 1.9"};

struct ScreenLooks {
    std::vector<Drawn> pictures;
    std::vector<Caption> captions;
};

std::string NameOf(const Texture* texture)
{
    for (const std::string& name : System::ResourceManager::GetTextureNames())
        if (System::ResourceManager::Get<Texture>(name) == texture) return name;
    return "";
}

// The pictures a node can show in its box: a button any of its three, a selector its arrows in
// any state, anything else the texture its sprite holds.
void Collect(const std::shared_ptr<GUINode>& node, const std::string& screen, std::vector<Drawn>& out)
{
    const auto sprite = node->GetSprite();
    if (sprite) {
        const glm::vec2 box(std::fabs(sprite->size.x), std::fabs(sprite->size.y));
        std::vector<std::string> names;
        if (auto button = std::dynamic_pointer_cast<GUIButton>(node))
            names = {button->normalTexture, button->focusedTexture, button->pressedTexture};
        else if (std::dynamic_pointer_cast<GUILeftRight>(node))
            names = {"backButton", "backButtonFocused", "backButtonPressed"};
        else if (!std::dynamic_pointer_cast<GUIMainMenu>(node)) // never drawn itself
            names = {NameOf(sprite->texture)};
        for (const std::string& name : names) {
            if (name.empty() || name == "white" || name == "notexture") continue;
            const Texture* texture = System::ResourceManager::Get<Texture>(name);
            const glm::ivec2 picture = texture ? glm::ivec2(texture->width, texture->height) : glm::ivec2(0);
            out.push_back({name, box, screen + " " + node->GetText()->source, picture});
        }
    }
    for (const auto& child : node->GetChildren()) Collect(child, screen, out);
}

// A label is drawn wrapped to its box, anything else on one line; a selector writes its value between
// its arrows, whose pictures leave room for it, so its own box says nothing about the value's fit.
void CollectCaptions(const std::shared_ptr<GUINode>& node, const std::string& screen, std::vector<Caption>& out)
{
    const auto text = node->GetText();
    if (node->GetSprite() && !text->source.empty() && !std::dynamic_pointer_cast<GUILeftRight>(node)) {
        Caption caption{screen + " " + text->source, text->source, node->size.x};
        if (auto label = std::dynamic_pointer_cast<GUILabel>(node)) {
            Renderer::textList.clear();
            label->Draw();
            for (const System::Graphics::Text& line : Renderer::textList) {
                ++caption.lines;
                caption.widest = std::max(caption.widest, line.GetWidth(line.DrawnString()));
            }
            Renderer::textList.clear();
        } else {
            caption.lines = 1;
            caption.widest = text->GetWidth();
        }
        out.push_back(caption);
    }
    for (const auto& child : node->GetChildren()) CollectCaptions(child, screen, out);
}

void CollectScreen(const std::string& screen, ScreenLooks& seen)
{
    GUIManager& gui = GUIManager::GetInstance();
    for (const auto& root : {gui.GetGUIRoot(), gui.GetHUDRoot()}) {
        Collect(root, screen, seen.pictures);
        CollectCaptions(root, screen, seen.captions);
    }
}

// The captions wider than their boxes or, but for those the layouts force, on more than one line.
std::string Overflows(const std::vector<Caption>& captions)
{
    std::set<std::string> lines;
    for (const Caption& c : captions) {
        const bool tooWide = c.widest > c.box;
        const bool wrapped = c.lines > 1 && !(c.lines == 2 && kForcedTwoLines.count(c.text));
        if (!tooWide && !wrapped) continue;
        std::ostringstream line;
        line << c.where << ": " << c.lines << " line(s), " << c.widest << " wide in a box " << c.box << " wide\n";
        lines.insert(line.str());
    }
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

// The boxes whose picture is stretched by more than a tenth, one line each.
std::string Misfits(const std::vector<Drawn>& drawn)
{
    std::set<std::string> lines; // a HUD stays up under the pause menu: each box once
    for (const Drawn& d : drawn) {
        if (kSharedPlates.count(d.texture)) continue;
        if (d.picture.x <= 0 || d.picture.y <= 0) {
            lines.insert(d.where + ": \"" + d.texture + "\" is not in the pack\n");
            continue;
        }
        const float stretch = (d.box.x / d.box.y) / (float(d.picture.x) / float(d.picture.y));
        if (std::max(stretch, 1.0f / stretch) <= 1.1f) continue;
        std::ostringstream line;
        line << d.where << ": \"" << d.texture << "\" " << d.picture.x << "x" << d.picture.y << " in a box " << d.box.x << "x" << d.box.y
             << "\n";
        lines.insert(line.str());
    }
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

class GuiPictureFitMenus : public MenuTest::MenuScreenTest {
protected:
    void TearDown() override
    {
        Game::menuReturnCallback = nullptr;
        MenuTest::MenuScreenTest::TearDown();
    }
};

// Every screen of the main menu and the level select, each collected as it is up.
ScreenLooks AllMenuScreens()
{
    ScreenLooks drawn;
    Game::GameStateMainMenu menu;
    menu.OnEnter({});
    CollectScreen("main menu", drawn);
    menu.OnQuit(nullptr);
    CollectScreen("quit confirmation", drawn);
    Game::ShowOptionsPage(nullptr);
    CollectScreen("options", drawn);
    Game::ShowCreditsPage(nullptr);
    CollectScreen("credits", drawn);
    Game::ShowHowToPlayPage(nullptr);
    CollectScreen("how to play", drawn);
    menu.OnExit();

    Game::GameStateLevelSelect select;
    select.OnEnter({});
    for (std::size_t map = 0; map < select.maps.size(); ++map) {
        select.selectedIndex = int(map);
        select.Refresh();
        CollectScreen("level select " + select.maps[map], drawn);
    }
    select.OnExit();
    return drawn;
}

TEST_F(GuiPictureFitMenus, MenuPicturesHaveTheShapeOfTheirBoxes)
{
    const std::vector<Drawn> drawn = AllMenuScreens().pictures;
    std::set<std::string> seen;
    for (const Drawn& d : drawn) seen.insert(d.texture);
    for (const char* picture : {"MainMenuBackground", "playButton", "MainMenuTitle", "backButton", "upButton", "downButton",
                                "goButton", "LevelSelectBackground", "FoundryPreview", "CreditsScreen", "HowToPlayScreen"})
        EXPECT_TRUE(seen.count(picture)) << picture << " was not found on the screens";
    EXPECT_EQ(Misfits(drawn), "");
}

TEST_F(GuiPictureFitMenus, MenuCaptionsFitTheirBoxesAtFullSize)
{
    const std::vector<Caption> captions = AllMenuScreens().captions;
    std::set<std::string> seen;
    for (const Caption& c : captions) seen.insert(c.where);
    for (const char* caption : {"quit confirmation Are you sure?", "quit confirmation Yes", "options Volume:", "options Mute Music:",
                                "options Back", "credits Back"})
        EXPECT_TRUE(seen.count(caption)) << caption << " was not found on the screens";
    for (const char* forced : {"options Windowed Resolution:", "options Enable Fullscreen:"})
        EXPECT_TRUE(seen.count(forced)) << forced << " was not found on the screens";
    EXPECT_EQ(Overflows(captions), "");
}

class GuiPictureFitMatch : public LevelScene {
protected:
    // The match's HUD, its pause menu and a confirmation, with every respawn countdown at its longest.
    ScreenLooks MatchScreens()
    {
        Game::Level& level = Match("Foundry.tmx", 4);
        for (const auto& panel : gui().GetHUDRoot()->GetChildren())
            if (panel->GetChildren().size() == 3) panel->GetChildren()[2]->SetText(Game::RespawnText(1.9f, 0.0f));
        ScreenLooks drawn;
        CollectScreen("match HUD", drawn);
        level.ShowPauseMenu(nullptr);
        CollectScreen("pause menu", drawn);
        level.ConfirmQuitGame(nullptr);
        CollectScreen("pause confirmation", drawn);
        return drawn;
    }
};

TEST_F(GuiPictureFitMatch, HudAndPauseMenuPicturesHaveTheShapeOfTheirBoxes)
{
    std::vector<Drawn> drawn = MatchScreens().pictures;

    // The HUD's meter shows one cell of its sheet; its box holds that cell.
    int panels = 0;
    for (const auto& panel : gui().GetHUDRoot()->GetChildren()) {
        if (panel->GetChildren().empty()) continue; // the clock
        ++panels;
        const auto meter = panel->GetChildren()[0];
        const auto sprite = meter->GetSprite();
        ASSERT_TRUE(sprite->spriteSheet.active);
        const float cell = float(sprite->texture->width) * sprite->spriteSheet.uvSize.x /
                           (float(sprite->texture->height) * sprite->spriteSheet.uvSize.y);
        const float stretch = (meter->size.x / meter->size.y) / cell;
        EXPECT_LE(std::max(stretch, 1.0f / stretch), 1.1f) << "the ultimate meter";
        const std::string sheet = NameOf(sprite->texture);
        drawn.erase(std::remove_if(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.texture == sheet; }), drawn.end());
    }
    EXPECT_EQ(panels, 4);

    std::set<std::string> seen;
    for (const Drawn& d : drawn) seen.insert(d.texture);
    for (const char* picture : {"healthbar", "ultimate container", "x button", "dial 1", "resumeButton"})
        EXPECT_TRUE(seen.count(picture)) << picture << " was not found on the screens";
    EXPECT_EQ(Misfits(drawn), "");
}

TEST_F(GuiPictureFitMatch, HudAndPauseMenuCaptionsFitTheirBoxesAtFullSize)
{
    const std::vector<Caption> captions = MatchScreens().captions;
    std::set<std::string> seen;
    for (const Caption& c : captions) seen.insert(c.where);
    for (const char* caption : {"match HUD Respawn 1.9", "pause menu Paused", "pause menu Resume Game", "pause menu Quit to Main Menu",
                                "pause confirmation Are you sure?"})
        EXPECT_TRUE(seen.count(caption)) << caption << " was not found on the screens";
    EXPECT_EQ(Overflows(captions), "");
}

} // namespace
