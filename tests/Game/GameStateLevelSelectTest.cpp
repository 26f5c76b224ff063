// The level select: which files are maps, what the screen shows for each, and what it hands on.
#include "Game/GameStateLevelSelect.h"
#include "Game/MenuScreenSupport.h"
#include "System/Graphics/Texture.h"

#include <any>
#include <filesystem>

namespace {

using namespace MenuTest;
using Game::GameStateLevelSelect;
using Game::ListMaps;
using Strings = std::vector<std::string>;

// All the files these tests write carry this same text, notes and backups included, so only a
// file's name and whether it is a file or a folder can decide what ListMaps returns.
const std::string kMap = "<?xml version=\"1.0\"?><map/>";

// Folder iteration comes in no fixed order, so ListMaps has to sort. The first case creates
// Skybridge first and still expects Foundry first.
TEST(LevelSelectMapList, OnlyMapFilesAreListedInTheSameOrderEverywhere)
{
    struct Case {
        const char* name;
        Strings files; // a trailing '/' makes a folder
        Strings maps;
    };
    // The order goes by name without the ending: "a" sorts before "a.b", while the full names
    // would sort the other way, since the 'b' in "a.b.tmx" comes before the 't' in "a.tmx". Only
    // the last ending is cut off, so "a.b.tmx" is listed as "a.b".
    const Case cases[] = {
        {"the pack's maps", {"Skybridge.tmx", "Foundry.tmx", "Korvex.tmx", "RegistrationLevel.tmx"}, {"Foundry", "Korvex", "Skybridge"}},
        {"what else lies beside them",
         {"Korvex.tmx", "tiles.tsx", ".hidden.tmx", ".tmx", "Old.tmx/", "Korvex.tmx~", "Korvex.tmx.bak", "notes.txt", "Arena"},
         {"Korvex"}},
        {"dots in a name", {"a.b.tmx", "a.tmx"}, {"a", "a.b"}},
        {"the registration room's own map alone", {"RegistrationLevel.tmx"}, {}},
        {"names are case-sensitive", {"registrationlevel.tmx", "Mine.TMX"}, {"registrationlevel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder root;
        for (const std::string& file : c.files) {
            // Tests the last character, so an entry must not be an empty string. "Old.tmx/"
            // becomes a folder whose name ends like a map's, which the list must leave out.
            if (file.back() == '/') std::filesystem::create_directories(root / ("Maps/" + file));
            else root.Write("Maps/" + file, kMap);
        }
        EXPECT_EQ(ListMaps(root / "Maps/"), c.maps);
    }
    // The capture starts before the call so that it catches the message. This temporary folder has
    // no Maps inside: a missing folder gives an empty list and a log line, not an exception.
    LogCapture log;
    TestSupport::TempFolder empty;
    EXPECT_EQ(ListMaps(empty / "Maps/"), Strings{});
    EXPECT_TRUE(log.Has("Cannot list the maps in")) << log.text;
}

// A state reads the map folder and loads the previews in OnEnter, so a test calls MakeRoot before
// it enters one. Without MakeRoot the state reads the resource root that was set before the test
// body.
class GameStateLevelSelectTest : public MenuScreenTest {
protected:
    // A resource root holding the named maps, with previews for some of them in distinct colours.
    void MakeRoot(const Strings& maps, const Strings& previews)
    {
        for (const std::string& map : maps) root.Write("Maps/" + map + ".tmx", kMap);
        std::uint8_t shade = 60;
        for (const std::string& map : previews) {
            // 4 by 4 pixels of 4 bytes make the 64 bytes, all of the same value. The shades run
            // 60, 120, 180, 240; a fifth preview would wrap round to 44.
            root.WritePng("Textures/Environment/" + map + "Preview.png", 4, 4, std::vector<std::uint8_t>(64, shade));
            shade = std::uint8_t(shade + 60);
        }
        // Joining with an empty path adds a trailing separator, which the root needs because
        // resource paths are appended to it as plain text.
        MenuScreens::SetResourceRoot(root / "");
    }

    // The four texts of the screen, compared as one. The numbers count from 1 while selectedIndex
    // counts from 0: index 1 of three maps shows "1", "2", "3", and an empty text means there is
    // no neighbour on that side.
    struct Shown {
        std::string previous, current, next, name;
        bool operator==(const Shown& o) const
        {
            return previous == o.previous && current == o.current && next == o.next && name == o.name;
        }
    };
    static Shown ShownBy(const GameStateLevelSelect& s)
    {
        return {MenuScreens::TextOf(s.previousNumber), MenuScreens::TextOf(s.currentNumber), MenuScreens::TextOf(s.nextNumber),
                MenuScreens::TextOf(s.mapNameLabel)};
    }
    // Searches the list of names before it calls Get, so a texture that is not loaded comes out as
    // null whatever Get does with an unknown name.
    static System::Graphics::Texture* Held(const std::string& name)
    {
        const Strings names = System::ResourceManager::GetTextureNames();
        return std::find(names.begin(), names.end(), name) == names.end() ? nullptr
                                                                          : System::ResourceManager::Get<System::Graphics::Texture>(name);
    }

    TestSupport::TempFolder root;
};

TEST_F(GameStateLevelSelectTest, NumbersNamesAndPreviewsFollowTheSelection)
{
    // The registration room has both a map and a preview file here, so its missing texture below
    // comes from the filter and not from a missing file. Skybridge is the map without a preview.
    MakeRoot({"Skybridge", "Foundry", "Korvex", "RegistrationLevel"}, {"Foundry", "Korvex", "RegistrationLevel"});
    GameStateLevelSelect state;
    state.OnEnter({});
    ASSERT_EQ(state.maps, (Strings{"Foundry", "Korvex", "Skybridge"}));
    EXPECT_EQ(Held("RegistrationLevelPreview"), nullptr); // not a choice, so no preview is loaded for it
    EXPECT_TRUE(System::InputManager::GetInstance()->bAssigningMode);

    // The screen as built: focus on "down" inside the column, background and grey labels.
    auto& gui = screens.gui();
    // The gui's focus is on the box, and the box keeps a focused child of its own. Both must be
    // right for a select message to reach "down".
    const auto boxes = MenuScreens::OnScreen<GUIVerticalBox>();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(gui.GetFocused(), boxes[0]);
    const auto column = MenuScreens::Children<GUIButton>(boxes[0]);
    ASSERT_EQ(column.size(), 4u);
    EXPECT_EQ(column[0]->normalTexture, "backButton");
    EXPECT_EQ(column[1]->normalTexture, "upButton");
    EXPECT_EQ(column[2]->normalTexture, "downButton");
    EXPECT_EQ(column[3]->normalTexture, "goButton");
    EXPECT_EQ(column[3]->pressedTexture, "goButtonPressed");
    EXPECT_EQ(boxes[0]->GetFocusedChild(), column[2]);
    EXPECT_EQ(MenuScreens::RootTexture(), "LevelSelectBackground");
    EXPECT_EQ(gui.GetGUIRoot()->GetSprite()->layer, 3);
    EXPECT_EQ(state.currentNumber->GetText()->color, glm::vec4(0.35f, 0.35f, 0.35f, 1.0f));
    EXPECT_NEAR(state.preview->position.x, 112.0f, 1e-3);
    EXPECT_NEAR(state.preview->size.y, 540.0f, 1e-3);
    EXPECT_TRUE(gui.bGUIActive);

    // Select presses the focused button; up and down move between the buttons of the column.
    struct Step {
        // Sent on top of the earlier steps, with the focus where they left it.
        std::vector<int> messages;
        int index;
        Shown shown;
        const char* preview; // the texture's name in the registry, or "notexture"
    };
    // The first row sends nothing and checks the screen as entered. Focus starts on "down", so
    // three selects go 0, 1, 2 and then stay at 2. The single up message moves the focus to "up",
    // where it remains: the selects from there on go to 1, to 0 and stay at 0.
    const Step steps[] = {
        {{}, 0, {"", "1", "2", "Foundry"}, "FoundryPreview"},
        {{MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE}, 1, {"1", "2", "3", "Korvex"}, "KorvexPreview"},
        {{MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE}, 2, {"2", "3", "", "Skybridge"}, "notexture"},
        {{MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE}, 2, {"2", "3", "", "Skybridge"}, "notexture"}, // down at the last
        {{MESSAGE_MENU_UP, MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE}, 1, {"1", "2", "3", "Korvex"}, "KorvexPreview"},
        {{MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE}, 0, {"", "1", "2", "Foundry"}, "FoundryPreview"},
        {{MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE}, 0, {"", "1", "2", "Foundry"}, "FoundryPreview"}, // up at the first
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.shown.name + " at " + std::to_string(s.index));
        MenuScreens::Send(s.messages);
        EXPECT_EQ(state.selectedIndex, s.index);
        EXPECT_TRUE(ShownBy(state) == s.shown) << ShownBy(state).previous << "|" << ShownBy(state).current << "|"
                                               << ShownBy(state).next << "|" << ShownBy(state).name;
        EXPECT_EQ(state.preview->GetSprite()->texture, System::ResourceManager::Get<System::Graphics::Texture>(s.preview));
    }
    // A missing preview is logged and replaced by "notexture"; the map can still be chosen.
    EXPECT_TRUE(log.Has("Cannot use texture 'SkybridgePreview'")) << log.text;
    EXPECT_EQ(screens.Requested(), GAME_STATE_NONE);
}

TEST_F(GameStateLevelSelectTest, GoHandsOnTheShownMapAndBackHandsOnNothing)
{
    MakeRoot({"Skybridge", "Foundry", "Korvex"}, {});
    struct Case {
        const char* name;
        // Each case enters a new state, so the path counts from "down": one step down is "go", one
        // up is "up", two up is "back".
        std::vector<int> messages; // from the focus on "down"
        int requested;
        const char* handed; // null: nothing
    };
    // The first select moves from Foundry to Korvex, which "go" then hands on. In the last case
    // "go" is pressed on Foundry first, then three steps up lead to "back": the later request
    // replaces the earlier one, and the map must be dropped with it.
    const Case cases[] = {
        {"go", {MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE, MESSAGE_MENU_DOWN, MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE},
         GAME_STATE_REGISTER_TUTORIAL, "Korvex"},
        {"back", {MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE, MESSAGE_MENU_UP, MESSAGE_MENU_UP, MESSAGE_MENU_SELECT_PRESS,
                  MESSAGE_MENU_SELECT_RELEASE},
         GAME_STATE_MAIN_MENU, nullptr},
        {"go, then back after all",
         {MESSAGE_MENU_DOWN, MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE, MESSAGE_MENU_UP, MESSAGE_MENU_UP, MESSAGE_MENU_UP,
          MESSAGE_MENU_SELECT_PRESS, MESSAGE_MENU_SELECT_RELEASE},
         GAME_STATE_MAIN_MENU, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one screens object, so a request left by the case before could pass for
        // this one's.
        screens.ForgetRequest();
        GameStateLevelSelect state;
        state.OnEnter({});
        MenuScreens::Send(c.messages);
        EXPECT_EQ(screens.Requested(), c.requested);
        const Types::StateData handed = state.OnExit();
        if (c.handed) {
            // The pointer form gives null on another type instead of throwing. The name must be
            // handed on as a std::string; a const char* would not match.
            const auto* name = std::any_cast<std::string>(&handed);
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(*name, c.handed);
        } else {
            EXPECT_FALSE(handed.has_value());
        }
        // The gui outlives this case's state, so the exit has to empty it before the state goes
        // out of scope.
        EXPECT_TRUE(screens.gui().GetGUIRoot()->GetChildren().empty());
        EXPECT_FALSE(screens.gui().bGUIActive || screens.gui().bOverlay || screens.gui().bIgnoreLeftRight);
    }
}

TEST_F(GameStateLevelSelectTest, WithoutMapsItSaysSoAndGoesNowhere)
{
    for (const bool mapsFolder : {true, false}) {
        SCOPED_TRACE(mapsFolder ? "only the registration room's map" : "no map folder at all");
        // The second pass points at a folder that is never created, because the first pass has
        // already put a Maps folder under root.
        if (mapsFolder) MakeRoot({"RegistrationLevel"}, {"RegistrationLevel"});
        else MenuScreens::SetResourceRoot(root / "Elsewhere/");
        GameStateLevelSelect state;
        state.OnEnter({});
        EXPECT_TRUE(state.maps.empty());
        EXPECT_TRUE(ShownBy(state) == (Shown{"", "", "", "No maps"}));
        EXPECT_EQ(state.preview->GetSprite()->texture, System::ResourceManager::Get<System::Graphics::Texture>("notexture"));
        // Every button, go included, changes nothing.
        for (int press = 0; press < 3; ++press) {
            // The first press lands on "down" and the second on "go".
            MenuScreens::Select();
            MenuScreens::Send({MESSAGE_MENU_DOWN});
        }
        MenuScreens::Send({MESSAGE_MENU_UP});
        EXPECT_EQ(state.selectedIndex, 0);
        EXPECT_EQ(screens.Requested(), GAME_STATE_NONE);
        // Calls the handler directly, past the button, so the check for an empty map list has to
        // be in the handler itself.
        state.OnGo(nullptr);
        EXPECT_EQ(screens.Requested(), GAME_STATE_NONE);
        EXPECT_FALSE(state.OnExit().has_value());
    }
    EXPECT_TRUE(log.Has("No maps to choose from")) << log.text;
}

TEST_F(GameStateLevelSelectTest, EveryVisitLoadsThePreviewsAndLeavingFreesThem)
{
    MakeRoot({"Foundry", "Korvex"}, {"Foundry", "Korvex"});
    // Taken before the first visit. Each visit must go from this count to two more and back, so
    // the screen may add no other texture name, and a preview left behind would show in the count.
    const std::size_t texturesBefore = System::ResourceManager::GetTextureNames().size();
    for (int visit = 1; visit <= 3; ++visit) {
        SCOPED_TRACE(visit);
        GameStateLevelSelect state;
        state.OnEnter({});
        System::Graphics::Texture* foundry = Held("FoundryPreview");
        ASSERT_NE(foundry, nullptr);
        EXPECT_EQ(state.preview->GetSprite()->texture, foundry);
        EXPECT_NE(Held("KorvexPreview"), nullptr);
        EXPECT_EQ(System::ResourceManager::GetTextureNames().size(), texturesBefore + 2);
        state.OnExit();
        // Out of the registry and freed (the leak checker sees any that is not).
        EXPECT_EQ(Held("FoundryPreview"), nullptr);
        EXPECT_EQ(Held("KorvexPreview"), nullptr);
        EXPECT_EQ(System::ResourceManager::GetTextureNames().size(), texturesBefore);
    }
    EXPECT_FALSE(log.Has("Cannot remove")) << log.text;
}

TEST_F(GameStateLevelSelectTest, ThePacksMapsOnScreen)
{
    // No MakeRoot here: the maps and previews are the pack's own, so adding a map to the pack
    // changes the expected list.
    GameStateLevelSelect state;
    state.OnEnter({});
    ASSERT_EQ(state.maps, (Strings{"Foundry", "Korvex", "Skybridge"}));
    auto pixels = screens.Shot("levelselect");
    const double foundryPreview = MenuScreens::Brightness(pixels, *state.preview);
    EXPECT_GT(foundryPreview, 30.0);
    // Presses "down", which has the focus on entry, so Korvex follows Foundry. Brightness reads
    // the picture it is given, so a new shot is needed after the change.
    MenuScreens::Select();
    pixels = screens.Shot("levelselect-korvex");
    EXPECT_NE(MenuScreens::Brightness(pixels, *state.preview), foundryPreview); // another picture
    state.OnExit();
}

} // namespace
