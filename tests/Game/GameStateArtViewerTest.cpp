// The art viewer: its sprite, sheet and animation windows, and saving and opening assets in a
// SpriteData folder of its own.
#include "Game/GameStateArtViewer.h"

#include "System/FileSystem.h"
#include "System/Graphics/Animation.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/SpriteWrapper.h"
#include "System/LogCapture.h"
#include "System/ResourceManager.h"
#include "Utility/FileIO.h"
#include "support/GLTestContext.h"
#include "support/ImGuiProbe.h"
#include "support/PackResources.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

using System::Graphics::Sprite;
using TestSupport::ImGuiProbe;

namespace {

std::string ReadText(const std::filesystem::path& path)
{
    std::string text, error;
    EXPECT_TRUE(Utility::ReadWholeFile(path.string(), text, error, System::Graphics::SpriteWrapper::kMaxFileBytes)) << error;
    return text;
}

class ArtViewerTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pack = std::make_unique<TestSupport::PackResources>();
        // The pack's textures are loaded; what the viewer saves goes to a folder of its own.
        root = std::filesystem::temp_directory_path() / ("blastovar-artviewer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "SpriteData");
        packRoot = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>(*packRoot);
        fs->resourcePath = root.string() + "/";
        System::FileSystem::instance = fs;
        Renderer::ClearLists();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 4000);
        state.OnEnter({});
        Frame();
    }
    void TearDown() override
    {
        if (pack) {
            state.OnExit();
            Renderer::ClearLists();
            System::FileSystem::instance = packRoot;
            pack.reset();
            std::filesystem::remove_all(root);
        }
    }

    // One frame of the state. The text log stops at the end of the first window (the menu bar), so
    // the windows are read through the viewer's state; every window the user may resize is given
    // room for all it holds, as a user would drag it open.
    std::string Frame(ImGuiID item = 0, bool forTyping = false)
    {
        for (ImGuiWindow* w : GImGui->Windows) {
            if (!(w->Flags & ImGuiWindowFlags_ChildWindow)) w->Size = w->SizeFull = ImVec2(1200, 3000);
        }
        return probe.Frame({[this] { state.Update(nullptr); }}, item, forTyping);
    }
    void Type(ImGuiID field, const std::string& text)
    {
        Frame(field, true);
        probe.FrameTyping({[this] { state.Update(nullptr); }}, text);
        ImGui::ClearActiveID();
        Frame();
    }
    static ArtViewer::Viewer& V() { return ArtViewer::State(); }
    void SetSheet(int columns, int rows)
    {
        V().windows.sheetDimensions = true;
        Frame();
        Type(ImGuiProbe::Id("Sprite Sheet Dimensions", {"# Columns"}), std::to_string(columns));
        Type(ImGuiProbe::Id("Sprite Sheet Dimensions", {"# Rows"}), std::to_string(rows));
    }
    // Chooses an item of the menu bar: its menu opens in one frame, the item is pressed in the next.
    void Menu(const std::string& menu, const std::string& item)
    {
        Frame(ImGuiProbe::Id("##MainMenuBar", {"##menubar", menu}));
        Frame(ImGuiProbe::Id("##Menu_00", {item}));
        Frame();
    }
    // "Save New File" with `name` typed; returns the window's text afterwards.
    std::string SaveAs(const std::string& name)
    {
        V().windows.saveFile = true;
        V().saveName.fill('\0');
        Frame();
        if (!name.empty()) Type(ImGuiProbe::Id("Save File", {"Save File As: "}), name);
        Frame(ImGuiProbe::Id("Save File", {"Save New File"}));
        return Frame();
    }

    std::unique_ptr<TestSupport::PackResources> pack;
    std::shared_ptr<System::FileSystem> packRoot;
    std::filesystem::path root;
    Game::GameStateArtViewer state;
    ImGuiProbe probe;
};

TEST_F(ArtViewerTest, EntryShowsABlank512SpriteOnNotextureWithOneCell)
{
    ASSERT_NE(V().sprite, nullptr);
    EXPECT_EQ(V().sprite->size, glm::vec2(512.0f, 512.0f));
    EXPECT_EQ(V().sprite->texture, System::ResourceManager::GetTexture("notexture"));
    EXPECT_NE(V().sprite->GetAnimator(), nullptr);
    EXPECT_EQ(V().sheetColumns, 1);
    EXPECT_EQ(V().sheetRows, 1);
    EXPECT_FALSE(V().bSpineMode);
    EXPECT_EQ(V().artAsset.spriteData, V().sprite.get());
    // The sprite draws itself every frame.
    Renderer::ClearLists();
    Frame();
    EXPECT_EQ(Renderer::spriteList.size(), 1u);
}

TEST_F(ArtViewerTest, ThePointerShowsWhileTheViewerIsCurrent)
{
    // Hidden at start, and "-a" switches off the debug toggle that would show it.
    SDL_ShowCursor(SDL_DISABLE);
    Frame();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    state.OnExit();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    state.OnEnter({});
}

TEST_F(ArtViewerTest, SheetCountsAndViewFrameStayInsideTheSheet)
{
    SetSheet(4, 2);
    const auto& sheet = V().sprite->spriteSheet;
    EXPECT_EQ(sheet.frameNumber, 8u);
    EXPECT_EQ(V().sprite->size, glm::vec2(128.0f, 256.0f));
    for (const auto& [typed, shown] : {std::pair{"10", 7u}, std::pair{"-1", 7u}, std::pair{"3", 3u}}) {
        Type(ImGuiProbe::Id("Sprite Sheet Dimensions", {"View Frame"}), typed);
        EXPECT_EQ(sheet.frame, shown) << typed;
        EXPECT_EQ(V().viewFrame, static_cast<int>(shown)) << typed;
    }
    // A sheet keeps at least one cell each way.
    SetSheet(0, -3);
    EXPECT_EQ(V().sheetColumns, 1);
    EXPECT_EQ(V().sheetRows, 1);
    EXPECT_EQ(sheet.frameNumber, 1u);
    EXPECT_EQ(ArtViewer::LimitFrame(5, 0), 0u);
}

// "# Columns" x "# Rows" is the sheet's cell count: the count typed gives way so that the product,
// and with it every frame number, fits an int.
TEST_F(ArtViewerTest, SheetCountsAreBoundSoThatTheirCellCountFits)
{
    struct Case {
        int typed, other, kept;
    };
    for (const Case c : {Case{0, 1, 1}, Case{-3, 5, 1}, Case{7, 3, 7}, Case{INT_MAX, 1, INT_MAX}, Case{INT_MAX, 2, INT_MAX / 2},
                         Case{100000, 100000, 21474}, Case{65536, 65536, 32767}, Case{5, INT_MAX, 1}, Case{5, 0, 5}})
        EXPECT_EQ(System::Graphics::LimitSheetCount(c.typed, c.other), static_cast<std::uint32_t>(c.kept)) << c.typed << " beside " << c.other;

    SetSheet(100000, 100000);
    EXPECT_EQ(V().sheetColumns, 100000);
    EXPECT_EQ(V().sheetRows, 21474); // the field shows what the sheet holds
    const auto& sheet = V().sprite->spriteSheet;
    EXPECT_EQ(sheet.column, 100000u);
    EXPECT_EQ(sheet.row, 21474u);
    EXPECT_EQ(sheet.frameNumber, 100000u * 21474u);
    // Frame 0 is the top-left cell; the last frame, reached by typing -1, the bottom-right one.
    const glm::vec4& uv = V().sprite->UVcoords;
    EXPECT_FLOAT_EQ(uv.x, 0.0f);
    EXPECT_FLOAT_EQ(uv.y, 21473.0f / 21474.0f);
    Type(ImGuiProbe::Id("Sprite Sheet Dimensions", {"View Frame"}), "-1");
    EXPECT_EQ(sheet.frame, 100000u * 21474u - 1u);
    EXPECT_EQ(V().viewFrame, 100000 * 21474 - 1);
    EXPECT_FLOAT_EQ(uv.x, 99999.0f / 100000.0f);
    EXPECT_FLOAT_EQ(uv.y, 0.0f);
}

// After an opened asset, "New Sprite" and "New Spine Asset" start from a blank: no texture, one cell
// and no animation half built on the last asset's frames, as the viewer then shows, and that is
// what a save writes.
TEST_F(ArtViewerTest, ANewAssetAfterAnOpenedOneSavesWhatTheViewerShows)
{
    SaveAs("blank"); // what the viewer saves on entry
    SetSheet(4, 2);
    V().artAsset.textureName = "glow";
    V().sprite->texture = System::ResourceManager::GetTexture("glow");
    SaveAs("hero");
    for (const std::string item : {"New Sprite", "New Spine Asset"}) {
        ASSERT_TRUE(ArtViewer::OpenFile("hero"));
        ASSERT_EQ(V().sheetColumns, 4);
        ASSERT_EQ(V().artAsset.textureName, "glow");
        Type(ImGuiProbe::Id("Sprite Sheet Dimensions", {"View Frame"}), "3");
        V().windows.newAnimation = true;
        V().startFrame = 5;
        V().endFrame = 7;
        Frame();
        Frame(ImGuiProbe::Id("New Animation", {"Create New Animation Sequence"}));
        ASSERT_NE(V().pendingAnimation, nullptr) << item;
        Menu("File", item);
        EXPECT_EQ(V().pendingAnimation, nullptr) << item;
        EXPECT_EQ(V().startFrame, 0u) << item;
        EXPECT_EQ(V().endFrame, 1u) << item;
        EXPECT_EQ(V().bSpineMode, item == "New Spine Asset") << item;
        EXPECT_EQ(V().artAsset.textureName, "notexture") << item;
        EXPECT_EQ(V().sheetColumns, 1) << item;
        EXPECT_EQ(V().sheetRows, 1) << item;
        EXPECT_EQ(V().viewFrame, 0) << item;
        SaveAs("new " + item);
        EXPECT_NE(ReadText(root / "SpriteData" / ("new " + item)).find("\"textureName\": \"notexture\""), std::string::npos) << item;
    }
    // The new sprite's file is the one a fresh viewer writes.
    EXPECT_EQ(ReadText(root / "SpriteData" / "new New Sprite"), ReadText(root / "SpriteData" / "blank"));
}

TEST_F(ArtViewerTest, ANewAnimationCountsItsFramesEitherWayAndJoinsSpriteAndAsset)
{
    EXPECT_EQ(ArtViewer::FrameCount(5, 2), 3u);
    EXPECT_EQ(ArtViewer::FrameCount(0, 0xFFFFFFFFu), 0xFFFFFFFFu);
    V().windows.newAnimation = true;
    V().startFrame = 5;
    V().endFrame = 2;
    Frame();
    Frame(ImGuiProbe::Id("New Animation", {"Create New Animation Sequence"}));
    ASSERT_NE(V().pendingAnimation, nullptr);
    EXPECT_EQ(V().pendingAnimation->frames, 3u);
    EXPECT_EQ(V().pendingAnimation->loop, -1);
    Type(ImGuiProbe::Id("New Animation", {"Animation Name"}), "walk");
    Frame(ImGuiProbe::Id("New Animation", {"Add Animation to Sprite"}));
    EXPECT_EQ(V().pendingAnimation, nullptr);
    EXPECT_NE(V().sprite->GetAnimator()->Find("walk"), nullptr);
    ASSERT_EQ(V().artAsset.animations.size(), 1u);
    EXPECT_EQ(V().artAsset.animations[0].name, "walk");
    EXPECT_EQ(V().artAsset.animations[0].animationData.startFrame, 5u);
}

TEST_F(ArtViewerTest, ASavedAssetOpensAsItWasSavedAndSavesBackTheSame)
{
    SetSheet(4, 2);
    V().artAsset.textureName = "glow";
    V().sprite->texture = System::ResourceManager::GetTexture("glow");
    V().windows.newAnimation = true;
    V().startFrame = 0;
    V().endFrame = 7;
    Frame();
    Frame(ImGuiProbe::Id("New Animation", {"Create New Animation Sequence"}));
    Type(ImGuiProbe::Id("New Animation", {"Animation Name"}), "spin");
    Frame(ImGuiProbe::Id("New Animation", {"Add Animation to Sprite"}));

    SaveAs("hero");
    EXPECT_FALSE(V().windows.saveFile);
    ASSERT_TRUE(std::filesystem::is_regular_file(root / "SpriteData" / "hero")); // no extension added

    state.OnExit();
    state.OnEnter({});
    V().windows.openFile = true;
    Frame();
    Frame(ImGuiProbe::Id("Open File", {"Open File##hero"}));
    EXPECT_FALSE(V().windows.openFile);
    ASSERT_NE(V().sprite, nullptr);
    EXPECT_EQ(V().sheetColumns, 4);
    EXPECT_EQ(V().sheetRows, 2);
    EXPECT_EQ(V().sprite->spriteSheet.frameNumber, 8u);
    EXPECT_EQ(V().sprite->texture, System::ResourceManager::GetTexture("glow"));
    EXPECT_NE(V().sprite->GetAnimator()->Find("spin"), nullptr);
    ASSERT_EQ(V().artAsset.animations.size(), 1u);

    SaveAs("hero2");
    EXPECT_EQ(ReadText(root / "SpriteData" / "hero2"), ReadText(root / "SpriteData" / "hero"));

    // "Overwrite File" rewrites the listed file, and a reopen reads the new content.
    SetSheet(2, 2);
    V().windows.saveFile = true;
    Frame();
    Frame(ImGuiProbe::Id("Save File", {"Overwrite File##hero"}));
    EXPECT_FALSE(V().windows.saveFile);
    EXPECT_TRUE(ArtViewer::OpenFile("hero"));
    EXPECT_EQ(V().sprite->spriteSheet.frameNumber, 4u);
}

TEST_F(ArtViewerTest, SaveNewFileRefusesTakenEmptyAndPathLikeNamesAndStaysOpen)
{
    std::ofstream(root / "SpriteData" / "taken") << "kept";
    SaveAs("taken");
    EXPECT_EQ(ReadText(root / "SpriteData" / "taken"), "kept");
    EXPECT_TRUE(V().windows.saveFile);
    EXPECT_NE(V().saveNote.find("Overwrite File"), std::string::npos);

    for (const std::string name : {"", "../x", "sub/x", ".."}) {
        LogCapture log;
        SaveAs(name);
        EXPECT_TRUE(V().windows.saveFile) << name;
        EXPECT_NE(V().saveNote.find("without folders"), std::string::npos) << name;
        EXPECT_TRUE(log.Has("not a plain file name")) << name;
        EXPECT_EQ(std::string(V().saveName.data()), name); // kept as typed
    }
    EXPECT_FALSE(std::filesystem::exists(root / "x"));
    EXPECT_FALSE(std::filesystem::exists(root / "SpriteData" / "sub"));
}

TEST_F(ArtViewerTest, ASpineAssetLeavesEveryWindowWithoutASpriteSafe)
{
    ArtViewer::Windows& w = V().windows;
    w = {true, true, true, true, true, true, true, true, true, false};
    V().windows.openFile = false; // it would only list the folder
    Frame();
    ArtViewer::ClearSprite();
    V().bSpineMode = true;
    Renderer::ClearLists();
    Frame();
    EXPECT_EQ(V().sprite, nullptr);
    EXPECT_TRUE(Renderer::spriteList.empty()); // nothing drawn in spine mode
    // A pending animation cannot be added to a sprite that is not there.
    V().pendingAnimation = std::make_unique<System::Graphics::AnimationSprite>();
    Frame();
    Frame(ImGuiProbe::Id("New Animation", {"Add Animation to Sprite"}));
    EXPECT_NE(V().pendingAnimation, nullptr);
    Type(ImGuiProbe::Id("Sprite Sheet Dimensions", {"# Columns"}), "3");
    Type(ImGuiProbe::Id("Set Sprite Size", {"Display Size"}), "64");

    // A new sprite starts without it: it counted frames of no sheet.
    ArtViewer::NewSprite();
    EXPECT_FALSE(V().bSpineMode);
    EXPECT_EQ(V().pendingAnimation, nullptr);
    Frame(ImGuiProbe::Id("New Animation", {"Add Animation to Sprite"}));
    EXPECT_TRUE(V().artAsset.animations.empty());
}

TEST_F(ArtViewerTest, TheOutlineRunsHalfItsWidthOutsideTheSprite)
{
    V().bDrawOutline = true;
    Renderer::ClearLists();
    Frame();
    // The sprite and its four edges; each edge's centre line lies at +-(256 + 1).
    ASSERT_EQ(Renderer::spriteList.size(), 5u);
    std::vector<glm::vec2> centres;
    for (const Sprite& s : Renderer::spriteList) {
        if (s.layer != 4) continue;
        centres.push_back(s.offsetPos);
        EXPECT_FLOAT_EQ(s.size.x, 514.0f);
        EXPECT_FLOAT_EQ(s.size.y, 2.0f);
    }
    const std::vector<glm::vec2> expected = {{-257.0f, 0.0f}, {0.0f, 257.0f}, {257.0f, 0.0f}, {0.0f, -257.0f}};
    ASSERT_EQ(centres.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(centres[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(centres[i].y, expected[i].y, 1e-3f) << i;
    }
}

} // namespace
