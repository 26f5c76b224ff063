/*
 * Exercises the resource registry on a GL context and a temporary resource root: built-ins,
 * fallback lookups, refused adds, alias files and the debug windows. The fixture points the global
 * FileSystem at the temporary folder, copies the shaders there and runs Init; TearDown shuts the
 * registry down and puts the old file system back. The registry is one global object whose
 * aliasList the tests write directly, so tests outside the fixture have to empty it themselves.
 * Log lines count as results here, and captures are cleared or replaced before the step being
 * judged.
 */
#include "System/ResourceManager.h"

#include "Middleware/Spine/Atlas.h"
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/SpineFile.h"
#include "System/Graphics/Texture.h"
#include "System/LogCapture.h"
#include "System/Serialization.h"
#include "Utility/FileIO.h"
#include "debug/DebugMenuRegistry.h"
#include "support/GLTestContext.h"
#include "support/ImGuiProbe.h"
#include "support/SaveFaults.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <optional>

using System::ResourceManager;
using System::Graphics::Mesh;
using System::Graphics::Shader;
using System::Graphics::SpineFile;
using System::Graphics::Texture;
using Binding = ResourceManager::TextureBinding;

namespace {

// Names the one global registry, so a row or entry left behind by one test would be seen by the
// next.
ResourceManager& rm = ResourceManager::instance;

// Turns bindings into plain string pairs, which EXPECT_EQ can compare and print. The order is
// kept, because the order of rows is part of what the tests check.
std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<Binding>& list)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const Binding& b : list) out.emplace_back(b.alias, b.texturePath);
    return out;
}

// A 1 x 1 image of one colour.
std::vector<std::uint8_t> Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

} // namespace

// The registry with its built-ins, a log that sees every line, and a resource root of the test's own.
class ResourceManagerTest : public ::testing::Test {
protected:
    // The order matters: the GL context must exist before Init builds shaders and textures, and
    // the new file system and the copied shaders must be in place before Init reads them.
    void SetUp() override
    {
        std::string error;
        if (!gl.Open(error)) BLASTOVAR_NO_DISPLAY(error);
        savedFileSystem = System::FileSystem::instance;
        auto fs = std::make_shared<System::FileSystem>();
        fs->basePath = "./";
        fs->resourcePath = root / "";
        System::FileSystem::instance = fs;
        // The shaders are read from the data root like every other file.
        std::filesystem::copy(std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/Shaders", root.path / "Shaders");

        // Start-up is judged on WARNING and above, so Init runs under a capture of those lines
        // alone. Its text is put aside, and a capture that takes every line replaces it for the
        // test body.
        log.emplace(false);
        ResourceManager::Init();
        initialised = true;
        startUpLines = log->text;
        log.reset();
        log.emplace(true);
    }
    void TearDown() override
    {
        // The flag is set only after Init returns, so a SetUp that ends early does not lead to
        // shutting down a registry that was not started. Shutdown runs while the GL context is
        // still open.
        if (initialised) ResourceManager::Shutdown();
        rm.aliasList.clear();
        rm.spineFiles.clear();
        System::FileSystem::instance = savedFileSystem;
        log.reset();
    }

    // Writes the file by serializing the registry itself, then empties the list so that a later
    // load can fill it only from disk. A failed ASSERT here ends this helper, not the test that
    // called it.
    void WriteAliases(const std::vector<Binding>& list)
    {
        rm.aliasList = list;
        std::filesystem::create_directories(root.path / "SaveObjects");
        ASSERT_EQ(Serialization::SaveToFile(root / "SaveObjects/TextureAliases.json", rm), System::Serialization::OK);
        rm.aliasList.clear();
    }

    // Declared first and therefore destroyed last, after the other members have gone.
    TestSupport::GLTestContext gl;
    TestSupport::TempFolder root;
    std::shared_ptr<System::FileSystem> savedFileSystem;
    std::optional<LogCapture> log;
    std::string startUpLines; // WARNING and above, written by Init
    bool initialised = false;
};

TEST_F(ResourceManagerTest, BuiltInsLoadQuietlyAndOfferWhatTheRendererAndPostProcessorWrite)
{
    EXPECT_EQ(startUpLines, "");
    // An exact count, so a built-in shader that is added or dropped must be matched here.
    ASSERT_EQ(rm.shaders.size(), 13u);
    for (const auto& [name, shader] : rm.shaders) EXPECT_NE(shader->GetProgram(), 0u) << name;
    for (const char* mesh : {"regtangle", "rectangle", "text"}) EXPECT_NE(rm.meshes.count(mesh), 0u) << mesh;
    EXPECT_NE(rm.meshes["regtangle"]->data, rm.meshes["rectangle"]->data) << "two mesh objects";
    EXPECT_EQ(rm.textures.size(), 2u);
    const std::vector<std::string> menu = DebugMenuRegistry::Names();
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Resource List"), menu.end());
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Alias Editor"), menu.end());

    const std::pair<const char*, std::vector<const char*>> uniforms[] = {
        {"sprite", {"Projection", "spriteColor", "UVcoords", "haveTexture"}},
        {"text", {"Projection", "spriteColor", "UVcoords", "haveTexture"}},
        {"particle", {"projection", "haveTexture", "UVsize"}},
        {"postprocessdefault", {"scene", "depth", "time", "offsets", "edge_kernel", "colorCorrection", "brightness",
                                "saturation", "contrast", "hue", "invert", "chaos", "noise", "noiseStrength", "camShake",
                                "shakeSpeed", "shakeStrength", "radialBlur", "radialStrength", "radialCenter",
                                "chromaticAb", "chromaticStrength", "filterBrightness", "FBthreshold", "filterDepth",
                                "FDfar", "FDnear"}},
        {"blur", {"scene", "horizontal"}},
        {"bloom", {"scene", "bloomBlur", "exposure"}},
        {"depthblur", {"scene", "depth", "blurScene", "strength", "far", "near"}},
    };
    // In GL a location of -1 means the linked program has no active uniform of that name. Linkers
    // drop uniforms that no code uses, so a hit shows the name is both declared and used by the
    // shader.
    for (const auto& [program, names] : uniforms)
        for (const char* name : names) EXPECT_NE(rm.shaders[program]->GetUniformLocation(name), -1) << program << " " << name;

    // Text is drawn with the locations looked up in the sprite program.
    for (const char* name : {"Projection", "spriteColor", "UVcoords", "haveTexture"})
        EXPECT_EQ(rm.shaders["text"]->GetUniformLocation(name), rm.shaders["sprite"]->GetUniformLocation(name)) << name;
}

TEST_F(ResourceManagerTest, MissingNamesFallBackWithTheirTwoLines)
{
    // One lookup that is expected to miss. The flag picks GetTexture or GetMesh, and both log
    // lines must appear in the order of the last two fields.
    struct Case {
        std::string name;
        bool texture;
        const char* getLine;
        const char* useLine;
    };
    const Case cases[] = {
        {"", true, "Cannot get 'System::Graphics::Texture', with duplicate name ''.", "Cannot use texture '', using default."},
        {"nope", true, "Cannot get 'System::Graphics::Texture', with duplicate name 'nope'.", "Cannot use texture 'nope', using default."},
        {"nope", false, "Cannot get 'System::Graphics::Mesh', with duplicate name 'nope'.", "Cannot use mesh 'nope', using default."},
    };
    for (const Case& c : cases) {
        // Emptied each round, otherwise a line from an earlier case could satisfy the searches
        // below.
        log->text.clear();
        if (c.texture) {
            EXPECT_EQ(ResourceManager::GetTexture(c.name), rm.textures["notexture"]);
        } else {
            EXPECT_EQ(ResourceManager::GetMesh(c.name), rm.meshes["rectangle"]);
        }
        const auto get = log->text.find(c.getLine);
        const auto use = log->text.find(c.useLine);
        EXPECT_NE(get, std::string::npos) << log->text;
        EXPECT_NE(use, std::string::npos) << log->text;
        // The plain lookup reports its miss before the caller announces the fallback, so the
        // positions must rise.
        EXPECT_LT(get, use);
    }

    // "notexture": 2 x 2, nearest, red green / blue white in memory order.
    const Texture* fallback = ResourceManager::GetTexture("");
    EXPECT_EQ(fallback->width, 2);
    EXPECT_EQ(fallback->height, 2);
    EXPECT_EQ(fallback->path, "custom");
    EXPECT_EQ(TestSupport::ReadTexture(fallback->GetID(), 2, 2),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    GLint filter = 0;
    // Queries whichever texture is bound to GL_TEXTURE_2D, so this depends on the binding left by
    // the calls above. Another bind placed in between would change what is tested.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
}

TEST_F(ResourceManagerTest, RefusedAddsKeepTheFirstAndFreeWhatTheyWereHanded)
{
    auto* first = new Texture();
    ASSERT_TRUE(ResourceManager::Add(first, "a"));

    auto* second = new Texture();
    const Texture probe = *second; // shares the second's texture name, so its count shows the delete
    EXPECT_EQ(probe.id.use_count(), 2);
    // Add deletes a texture it refuses, so the pointer is dead after this call and only the copy
    // may be read. The count falls from 2 to 1, leaving the copy as the last holder.
    EXPECT_FALSE(ResourceManager::Add(second, "a"));
    EXPECT_EQ(probe.id.use_count(), 1);
    EXPECT_EQ(ResourceManager::Get<Texture>("a"), first);
    EXPECT_TRUE(log->Has("Cannot add 'System::Graphics::Texture', with duplicate name 'a'."));

    EXPECT_FALSE(ResourceManager::Add(new Mesh(nullptr, nullptr, 0), ""));
    EXPECT_TRUE(log->Has("Cannot add 'System::Graphics::Mesh', with no name."));
    // The type is spelled out because nullptr gives the template nothing to deduce it from.
    EXPECT_FALSE(ResourceManager::Add<Shader>(nullptr, "s"));
    EXPECT_TRUE(log->Has("Cannot add 's', value is null."));
    // Init already holds a shader of this name, so the load is refused and null comes back in
    // place of the existing one.
    EXPECT_EQ(ResourceManager::LoadShader("sprite", "sprite"), nullptr);

    // Removing hands the texture back to the caller.
    EXPECT_TRUE(ResourceManager::Remove<Texture>("a"));
    // The entry went with the first call, so the second finds nothing. The texture itself is still
    // alive and now belongs to the test, which deletes it.
    EXPECT_FALSE(ResourceManager::Remove<Texture>("a"));
    EXPECT_TRUE(log->Has("Cannot remove 'System::Graphics::Texture', with duplicate name 'a'."));
    delete first;
}

TEST_F(ResourceManagerTest, AliasesLoadInsideTheTextureFolderAndReloadKeepsWhatIsHeld)
{
    root.WritePng("Textures/UI/red.png", 1, 1, Solid(255, 0, 0));
    root.WritePng("Textures/UI/green.png", 1, 1, Solid(0, 255, 0));
    // A readable image outside the texture folder, so the aliases pointing at it are refused for
    // where it lies and not for what it holds.
    root.WritePng("outside.png", 1, 1, Solid(0, 0, 255));
    WriteAliases({
        {"red", "UI/red.png"},
        {"red", "UI/green.png"},        // duplicate alias: the first file wins
        {"green", "UI\\green.png"},     // written on Windows
        {"missing", "UI/missing.png"},  // unreadable: no entry
        {"escape", "../outside.png"},   // outside the texture folder: refused
        {"absolute", root / "outside.png"},
    });

    ResourceManager::LoadTextureAliases();
    // All six rows stay in the list although only "red" and "green" become textures. A row that is
    // refused or cannot be read just yields no texture.
    EXPECT_EQ(rm.aliasList.size(), 6u);
    Texture* red = rm.textures["red"];
    ASSERT_NE(red, nullptr);
    // The pixel tells which file won: green here would mean the later duplicate had replaced the
    // first.
    EXPECT_EQ(TestSupport::ReadTexture(red->GetID(), 1, 1), Solid(255, 0, 0));
    // Asked before operator[], which would insert a null entry for an absent name that the next
    // line would then dereference.
    ASSERT_NE(rm.textures.count("green"), 0u);
    EXPECT_EQ(TestSupport::ReadTexture(rm.textures["green"]->GetID(), 1, 1), Solid(0, 255, 0));
    for (const char* absent : {"missing", "escape", "absolute"}) EXPECT_EQ(rm.textures.count(absent), 0u) << absent;
    EXPECT_TRUE(log->Has("Cannot add 'System::Graphics::Texture', with duplicate name 'red'."));
    EXPECT_TRUE(log->Has("Cannot load texture alias 'escape'"));
    EXPECT_TRUE(log->Has("Cannot load texture alias 'absolute'"));
    EXPECT_EQ(ResourceManager::GetTexture("missing"), rm.textures["notexture"]);

    // The skeleton is asked for even though this root has none; it logs and stays unloaded.
    const std::shared_ptr<SpineFile> character = ResourceManager::Get<SpineFile>("character");
    ASSERT_NE(character, nullptr);
    EXPECT_FALSE(character->IsLoaded());

    // Reloading keeps every texture already held and rebuilds the skeleton.
    const std::size_t textureCount = rm.textures.size();
    log->text.clear();
    ResourceManager::LoadTextureAliases();
    // The same pointer as before, so code that kept a Texture pointer can go on using it after a
    // reload.
    EXPECT_EQ(rm.textures["red"], red);
    EXPECT_EQ(rm.textures.size(), textureCount);
    // Held aliases are met again on the second pass and refused as duplicates, with the same line
    // a repeated alias gives.
    EXPECT_TRUE(log->Has("Cannot add 'System::Graphics::Texture', with duplicate name 'green'."));
    // The test still holds the old skeleton, so the new one cannot have been given its address and
    // unequal pointers do prove a rebuild.
    EXPECT_NE(ResourceManager::Get<SpineFile>("character"), character);
}

TEST_F(ResourceManagerTest, UnreadableAliasFileKeepsTheListAndStillLoadsTheSkeleton)
{
    rm.aliasList = {{"kept", "UI/kept.png"}};
    for (const char* text : {"", "{\"aliasList\": [", "[1, 2]"}) {
        // An empty entry writes no file, so that round meets a missing one. The others are JSON
        // cut off inside the list, and complete JSON with an array at the top instead of an
        // object.
        if (*text) root.Write("SaveObjects/TextureAliases.json", text);
        // Emptied each round, so the skeleton found at the end was made by this load and not by an
        // earlier one.
        rm.spineFiles.clear();
        log->text.clear();
        ResourceManager::LoadTextureAliases();
        EXPECT_TRUE(log->Has("Failed to load texture aliases file!")) << text;
        EXPECT_EQ(Pairs(rm.aliasList), (std::vector<std::pair<std::string, std::string>>{{"kept", "UI/kept.png"}})) << text;
        EXPECT_NE(ResourceManager::Get<SpineFile>("character"), nullptr) << text;
    }
}

TEST_F(ResourceManagerTest, SavedAliasFileLoadsBackIdentically)
{
    // Names out of alphabetical order, a path with a space and one with a backslash: a load must
    // not sort, trim or convert what was saved.
    const std::vector<Binding> list = {{"zeta", "Z/z.png"}, {"alpha", "A/a b.png"}, {"", ""}, {"mid", "M\\m.png"}};
    WriteAliases(list);
    std::string text, error;
    ASSERT_TRUE(Utility::ReadWholeFile(root / "SaveObjects/TextureAliases.json", text, error, Serialization::kMaxSaveBytes));
    // Pins the key names and the four-space indent of the saved file.
    for (const char* key : {"\"aliasList\"", "\"alias\"", "\"texturePath\"", "    "}) EXPECT_NE(text.find(key), std::string::npos) << key;

    // The stale row shows that loading replaces the list and does not append to it. The second
    // load starts from an empty list and must end the same way.
    rm.aliasList = {{"old", "old.png"}};
    ResourceManager::LoadTextureAliases();
    EXPECT_EQ(Pairs(rm.aliasList), Pairs(list));
    rm.aliasList.clear();
    ResourceManager::LoadTextureAliases();
    EXPECT_EQ(Pairs(rm.aliasList), Pairs(list));
}

TEST(ResourceManagerAliasList, AddNewResourcePutsAnEmptyBindingFirst)
{
    // One empty list and one with two rows: the first must grow to one row, the second to three,
    // with the new row at index 0 and the others moved down in order.
    const std::vector<std::vector<Binding>> lists = {{}, {{"a", "a.png"}, {"b", "b.png"}}};
    for (const auto& list : lists) {
        rm.aliasList = list;
        ResourceManager::AddNewBinding();
        auto expected = Pairs(list);
        expected.insert(expected.begin(), {"", ""});
        EXPECT_EQ(Pairs(rm.aliasList), expected);
    }
    rm.aliasList.clear();
}

// "Save Aliases" on a disk that fills part way: the window and the log say the save failed and the
// old file stays; with room again the list is written.
TEST(ResourceManagerAliasEditor, TheWindowSaysWhetherTheAliasesWereSaved)
{
    // Runs without the fixture and without Init, since the editor needs just the global list and a
    // resource root.
    TestSupport::TempFolder root;
    const auto savedFileSystem = System::FileSystem::instance;
    auto fs = std::make_shared<System::FileSystem>();
    fs->resourcePath = root / "";
    System::FileSystem::instance = fs;
    const std::string path = root.Write("SaveObjects/TextureAliases.json", "the old aliases");
    rm.aliasList = {{"beambody", "VFX/beambody.png"}};

    TestSupport::ImGuiProbe probe;
    bool open = true;
    const std::vector<std::function<void()>> window = {[&open] { ResourceManager::ShowAliasEditor(&open); }};
    // The id is derived from the window title and the button label, so renaming either in the
    // editor means changing it here too.
    const ImGuiID save = TestSupport::ImGuiProbe::Id("Alias Editor", {"Save Aliases"});
    // A frame without a press: neither outcome may be shown before a save has been tried.
    const std::string before = probe.Frame(window);
    EXPECT_EQ(before.find("Saved"), std::string::npos) << before;
    EXPECT_EQ(before.find("Save failed"), std::string::npos) << before;
    {
        // Eight bytes are fewer than the JSON for a single row, so the write stops part way. The
        // inner scope lifts the limit before the next save.
        TestSupport::DiskFillsAfter limit(8);
        LogCapture log;
        probe.Frame(window, save);
        EXPECT_TRUE(log.Has("Texture aliases not saved to " + path)) << log.text;
        EXPECT_EQ(TestSupport::ReadAll(path), "the old aliases");
        // The message is looked for in a further frame with no press, so it has to outlast the
        // frame that did the save.
        EXPECT_NE(probe.Frame(window).find("Save failed: " + path + " was left as it was"), std::string::npos);
    }
    probe.Frame(window, save);
    EXPECT_NE(probe.Frame(window).find("Saved " + path), std::string::npos);
    rm.aliasList.clear();
    // Read into a separate registry object, so the row compared below can have come only from the
    // file.
    ResourceManager file;
    ASSERT_EQ(Serialization::LoadFromFile(path, file), System::Serialization::OK);
    EXPECT_EQ(Pairs(file.aliasList), (std::vector<std::pair<std::string, std::string>>{{"beambody", "VFX/beambody.png"}}));
    System::FileSystem::instance = savedFileSystem;
}

TEST_F(ResourceManagerTest, ShippedAliasesAndSkeletonLoadWithoutWarnings)
{
    // Only the aliases and the skeleton come from the shipped folder; the built-ins were already
    // loaded from the test's own root.
    System::FileSystem::instance->resourcePath = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
    log.reset();
    // Back to WARNING and above, so that ordinary lower-level lines cannot trip the searches
    // below.
    log.emplace(false);
    ResourceManager::LoadTextureAliases();
    // (The skeleton lists its animations at CRITICAL on "Default"; nothing may go wrong, though.)
    EXPECT_EQ(log->text.find("WARNING"), std::string::npos) << log->text;
    EXPECT_EQ(log->text.find("Error"), std::string::npos) << log->text;
    ASSERT_FALSE(rm.aliasList.empty());
    for (const Binding& binding : rm.aliasList) {
        ASSERT_NE(rm.textures.count(binding.alias), 0u) << binding.alias;
        EXPECT_GT(rm.textures[binding.alias]->width, 0) << binding.alias;
    }
    const auto character = ResourceManager::Get<SpineFile>("character");
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->IsLoaded());
    ASSERT_FALSE(character->atlas->pages.empty());
    // The Spine runtime keeps a page's texture as an untyped pointer, so this cast is right only
    // while the atlas loader stores a Texture there.
    const auto* page = static_cast<const Texture*>(character->atlas->pages.front()->rendererObject);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->GetID(), 0u);
    // Bound first, because the query below reads the texture bound to GL_TEXTURE_2D.
    page->Bind();
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
}

// The debug windows draw over the live maps and list (an unbalanced Begin/End or column set stops
// the debug UI with an assertion) and leave the list as it was.
TEST_F(ResourceManagerTest, DebugWindowsDrawOverTheLiveLists)
{
    // 3 + 150 + 4 = 157 characters, which must leave the editor uncut: drawing a row may not
    // shorten its path.
    const std::string longPath = "UI/" + std::string(150, 'x') + ".png";
    rm.aliasList = {{"short", "UI/a.png"}, {"long", longPath}};
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // With no file name ImGui neither reads nor writes its window settings, so no ini file is left
    // in the working folder.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The pixels are not used. The call makes ImGui build its font atlas, which has to exist
    // before NewFrame when no renderer backend prepares it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // The second frame runs with the window state that the first one left behind.
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ResourceManager::ShowResourceList();
        bool open = true;
        ResourceManager::ShowAliasEditor(&open);
        ImGui::Render();
    }
    ImGui::DestroyContext();

    EXPECT_EQ(Pairs(rm.aliasList), (std::vector<std::pair<std::string, std::string>>{{"short", "UI/a.png"}, {"long", longPath}}));
}
