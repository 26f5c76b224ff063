// The skeleton component over the pack's fighter: placement, submission, cloning, a missing file, and
// the drawn picture read back from an off-screen target under the software GL.
#include "ObjectComponent/SpineComponent.h"

#include "Game/GameObject.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/FileSystem.h"
#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/SpineFile.h"
#include "System/Graphics/Texture.h"
#include "System/LogCapture.h"
#include "System/ResourceManager.h"
#include "support/GLTestContext.h"
#include "support/ObjectTestSupport.h"
#include "support/PackResources.h"

#include <imgui.h>


#include <cstdlib>
#include <filesystem>
#include <optional>

using ObjectComponent::SpineComponent;
using System::ResourceManager;
using System::Graphics::SpineFile;
using System::Graphics::Texture;

namespace {

// Draws the component's inspector inside an ImGui frame. The next item is forced open, since a
// collapsed header would skip the code under it.
void InspectOpen(SpineComponent& spine)
{
    TestSupport::WithImGuiFrame([&] {
        ImGui::SetNextItemOpen(true);
        spine.Inspect();
    });
}

// The manager is one shared instance, so entries a test changes in its maps are seen by all code
// that looks resources up.
ResourceManager& rm = ResourceManager::instance;

using TestSupport::kPackRoot;

// Reads count vectors back from a GL buffer. The buffer must hold at least that many; otherwise GL
// reports an error and the result stays at its initial values. The array binding is left at zero
// afterwards.
std::vector<glm::vec2> ReadBuffer(GLuint buffer, std::size_t count)
{
    std::vector<glm::vec2> out(count);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(glm::vec2)), out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
}

} // namespace

// The registry with the pack's skeleton loaded by the resource manager, as at start-up.
class SpineComponentTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's function, so it has to
        // be checked here before anything touches GL.
        if (IsSkipped() || HasFatalFailure()) return;
        // Loading the pack gets a log capture of its own, which ends before the test's capture
        // begins. Messages from loading therefore cannot satisfy a test that searches the log.
        log.emplace(false);
        pack.emplace();
        log.reset();
        log.emplace(true);
        character = ResourceManager::Get<SpineFile>("character");
        // A fatal failure in SetUp keeps the test body from running, so tests may use character
        // without checking it.
        ASSERT_TRUE(character && character->IsLoaded());
        object = std::make_shared<Game::GameObject>("Brawler");
    }
    void TearDown() override
    {
        // The camera is shared by all tests and one of them zooms in, so zoom and projection are
        // put back here.
        Renderer::camera->zoom = 1.0f;
        Renderer::UpdateProjection();
        Renderer::Shutdown();
        // Users go before what they use: the object with its components, then the skeleton file,
        // then the pack, and the log last so that it still covers the others' release.
        object.reset();
        character.reset();
        pack.reset();
        log.reset();
    }

    // Adds one more component to the fixture's object on each call; earlier ones stay and are
    // updated along with it.
    std::shared_ptr<SpineComponent> AddSpine(const std::string& file = "character")
    {
        auto spine = std::make_shared<SpineComponent>(object, file);
        object->AddComponent(spine);
        return spine;
    }
    // Changes the transform only. The skeleton takes up the new place at the object's next update.
    void MoveTo(float x, float y) { object->Transform()->Position = {x, y, 0.0f}; }

    // These are optional so that SetUp can create them once the base has run, and TearDown can
    // release them in a chosen order.
    std::optional<LogCapture> log;
    std::optional<TestSupport::PackResources> pack;
    std::shared_ptr<SpineFile> character;
    std::shared_ptr<Game::GameObject> object;
};

TEST_F(SpineComponentTest, AtlasPageIsARepeatingTextureRegisteredUnderItsFileName)
{
    const Spine::AtlasPage& page = *character->atlas->pages.front();
    Texture* texture = rm.textures[page.name];
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(page.rendererObject, texture);
    EXPECT_EQ(page.width, texture->width);
    EXPECT_GT(texture->width, 0);
    // The parameter queries below ask about the texture currently bound, so it must be bound
    // first.
    texture->Bind();
    GLint wrap[2] = {0, 0};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap[1]);
    EXPECT_EQ(wrap[0], GL_REPEAT);
    EXPECT_EQ(wrap[1], GL_REPEAT);

    // Rebuilding the skeleton (the alias editor's reload) finds its page already held and reuses it.
    ResourceManager::LoadTextureAliases();
    const auto rebuilt = ResourceManager::Get<SpineFile>("character");
    // The fixture still holds the old skeleton, so its address cannot have been reused and a
    // different pointer proves a rebuild.
    ASSERT_NE(rebuilt, character);
    EXPECT_EQ(rebuilt->atlas->pages.front()->rendererObject, texture);
    EXPECT_EQ(rm.textures[page.name], texture);
}

TEST_F(SpineComponentTest, PageImageThatCannotBeReadLeavesThePageOnNotexture)
{
    // The temporary folder receives the atlas and the JSON but not the page's image, so the
    // skeleton can load while its texture cannot.
    TestSupport::TempFolder root;
    std::filesystem::create_directories(root.path / "Spine");
    for (const char* ext : {".atlas", ".json"}) {
        const std::string name = std::string("Spine/CH_CharcterSprite_Redesign_03") + ext;
        std::filesystem::copy_file(kPackRoot + name, root / name);
    }
    // As on a fresh start; the pack's page goes when the test ends.
    const std::string pageName = character->atlas->pages.front()->name;
    // The registry holds a plain pointer, so this takes over deleting the texture. The entry is
    // erased next, because a page still registered would be reused and the missing image never
    // opened.
    const std::unique_ptr<Texture> packPage(rm.textures[pageName]);
    rm.textures.erase(pageName);
    System::FileSystem::instance->resourcePath = root / "";
    ResourceManager::LoadTextureAliases();
    const auto file = ResourceManager::Get<SpineFile>("character");
    // The missing image must not fail the whole skeleton; only its page falls back.
    ASSERT_TRUE(file && file->IsLoaded());
    EXPECT_EQ(file->atlas->pages.front()->rendererObject, rm.textures["notexture"]);
    EXPECT_TRUE(log->Has("Failed to open texture"));
}

TEST_F(SpineComponentTest, FollowsItsObjectAndRefillsOneMeshEveryFrame)
{
    auto spine = AddSpine();
    EXPECT_EQ(spine->type, ObjectComponent::ComponentType::Spine);
    // This is only where a new skeleton starts; the first update replaces it with the object's
    // position plus the offset.
    EXPECT_EQ(spine->instance->skeleton->y, -100.0f);
    spine->offset = {5.0f, -10.0f};
    MoveTo(100.0f, 50.0f);
    object->Update(0.016f);

    const Spine::Skeleton& skeleton = *spine->instance->skeleton;
    // Position plus offset: 100 + 5 = 105 and 50 - 10 = 40.
    EXPECT_FLOAT_EQ(skeleton.x, 105.0f);
    EXPECT_FLOAT_EQ(skeleton.y, 40.0f);
    EXPECT_FLOAT_EQ(skeleton.findBone("root")->worldX, 105.0f);
    ASSERT_EQ(Renderer::spineMeshList.size(), 1u);
    // Copied and not referenced, because the list is cleared below while this item is still needed
    // for comparison.
    const SpineMeshItem first = Renderer::spineMeshList.front();
    EXPECT_EQ(first.texture, rm.textures[character->atlas->pages.front()->name]);
    EXPECT_EQ(first.color, glm::vec3(1.0f));
    EXPECT_EQ(first.blendMode, 0);
    const std::vector<glm::vec2> idle = spine->instance->BuildMeshData().positions;
    ASSERT_FALSE(idle.empty());
    // The mesh has three positions of its own for each triangle, so the triangle count times three
    // must equal the number of positions.
    ASSERT_EQ(first.mesh->GetTriangleCount() * 3, static_cast<int>(idle.size()));
    const GLuint positions = first.mesh->data->buffers[0];
    // The GL buffer is compared with triangles rebuilt from the same pose, which shows that this
    // frame's data was really uploaded.
    EXPECT_EQ(ReadBuffer(positions, idle.size()), idle);

    // Next frame, elsewhere and in another pose: the same GL objects hold the new triangles.
    Renderer::spineMeshList.clear();
    // Tint, pose and place all change, so leftovers of the first frame could not pass for the
    // second.
    spine->instance->color = {0.0f, 1.0f, 1.0f};
    spine->instance->animationState->setAnimationByName(0, "Run", true);
    spine->instance->animationState->update(0.3f);
    spine->instance->animationState->apply(*spine->instance->skeleton);
    MoveTo(-200.0f, 0.0f);
    object->Update(0.016f);
    ASSERT_EQ(Renderer::spineMeshList.size(), 1u);
    const SpineMeshItem& second = Renderer::spineMeshList.front();
    // Mesh and buffer must be the ones from the first frame: an update refills them and does not
    // allocate new ones each frame.
    EXPECT_EQ(second.mesh, first.mesh);
    EXPECT_EQ(second.mesh->data->buffers[0], positions);
    EXPECT_EQ(second.color, glm::vec3(0.0f, 1.0f, 1.0f));
    const std::vector<glm::vec2> run = spine->instance->BuildMeshData().positions;
    EXPECT_NE(run, idle);
    // Reading only as many entries as the new pose has leaves aside anything a longer earlier pose
    // might have left behind.
    EXPECT_EQ(ReadBuffer(positions, run.size()), run);
    EXPECT_EQ(ReadBuffer(second.mesh->data->buffers[1], run.size()), spine->instance->BuildMeshData().uvs);
}

TEST_F(SpineComponentTest, HiddenSkeletonIsStillPosedButNotSubmitted)
{
    auto spine = AddSpine();
    spine->bVisible = false;
    MoveTo(300.0f, 20.0f);
    object->Update(0.016f);
    EXPECT_TRUE(Renderer::spineMeshList.empty());
    // The bones are still worked out while hidden. With the offset untouched, the root lands
    // exactly on the object's position.
    EXPECT_FLOAT_EQ(spine->instance->skeleton->findBone("root")->worldX, 300.0f);
    EXPECT_FLOAT_EQ(spine->instance->skeleton->findBone("root")->worldY, 20.0f);
}

TEST_F(SpineComponentTest, CloneKeepsFileAndOffsetAndStartsAfresh)
{
    auto spine = AddSpine();
    // Every setting is moved away from its default, so the checks can tell copied values from
    // fresh ones. File and offset carry over; visibility, tint and running tracks do not.
    spine->offset = {3.0f, 4.0f};
    spine->bVisible = false;
    spine->instance->color = {1.0f, 0.0f, 0.0f};
    ASSERT_NE(spine->instance->animationState->setAnimationByName(1, "arm shoot", false), nullptr);
    // Track 1 is used without track 0, so the inspector has to cope with a gap in the tracks.
    InspectOpen(*spine); // track 0 empty, track 1 playing

    auto target = std::make_shared<Game::GameObject>("copy");
    auto copy = std::dynamic_pointer_cast<SpineComponent>(spine->Clone(target));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwner(), target);
    EXPECT_EQ(copy->GetSpineFileName(), "character");
    EXPECT_EQ(copy->offset, glm::vec2(3.0f, 4.0f));
    EXPECT_TRUE(copy->bVisible);
    EXPECT_EQ(copy->instance->color, glm::vec3(1.0f));
    ASSERT_NE(copy->instance->animationState, nullptr);
    EXPECT_EQ(copy->instance->animationState->getTrackCount(), 0);
    // The clone needs its own skeleton, or posing one would move the other.
    EXPECT_NE(copy->instance->skeleton, spine->instance->skeleton);
    EXPECT_EQ(copy->instance->animationNames, spine->instance->animationNames);
}

TEST_F(SpineComponentTest, FileThatIsMissingOrFailedDrawsNothing)
{
    // This entry exists but its files do not, unlike "nobody", which has no entry at all. The two
    // cases must log different lines.
    rm.spineFiles["broken"] = std::make_shared<SpineFile>(kPackRoot + "Spine/none.atlas", kPackRoot + "Spine/none.json", 1.0f);
    struct Case {
        const char* file;
        const char* line;
    } cases[] = {{"nobody", "no skeleton file 'nobody'"}, {"broken", "skeleton file 'broken' did not load"}};
    for (const Case& c : cases) {
        // Emptied so that the expected line must come from this row.
        log->text.clear();
        auto spine = AddSpine(c.file);
        EXPECT_TRUE(log->Has(c.line)) << log->text;
        EXPECT_EQ(spine->instance->skeleton, nullptr) << c.file;
        EXPECT_EQ(spine->instance->animationState, nullptr) << c.file;
        // Clearing tracks, inspecting, updating and cloning are all tried without a skeleton or
        // animation state, and none may rely on either.
        spine->instance->ClearTracks();
        InspectOpen(*spine);
        object->Update(0.016f);
        EXPECT_TRUE(Renderer::spineMeshList.empty()) << c.file;
        auto copy = std::dynamic_pointer_cast<SpineComponent>(spine->Clone(object));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->instance->skeleton, nullptr);
    }
}

// The fighter as a player sees it: one draw call, tinted, with the layering of the slots kept, and a
// different picture for each pose the brawler plays.
TEST_F(SpineComponentTest, FighterIsDrawnInOneCallInEachPose)
{
    Renderer::Init();
    Renderer::camera->zoom = 0.125f; // 160 x 90 units: the fighter fills the picture
    Renderer::UpdateProjection();
    auto spine = AddSpine();
    spine->instance->color = {0.0f, 1.0f, 1.0f}; // player 1
    MoveTo(0.0f, -30.0f);
    // A reference to the component's own animation state, so the poses set below are those that
    // get drawn.
    Spine::AnimationState& state = *spine->instance->animationState;

    TestSupport::SceneTarget target(640, 360);
    // The poses build on each other: "Run" replaces "idle" on track 0, while "arm shoot" goes on
    // track 1 above the running one. Their order therefore matters.
    struct Pose {
        const char* name;
        std::function<void()> play;
    } poses[] = {
        {"idle", [&] { state.setAnimationByName(0, "idle", true); }},
        {"run", [&] { state.setAnimationByName(0, "Run", true); }},
        {"shoot", [&] { state.setAnimationByName(1, "arm shoot", false); }},
    };
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const Pose& pose : poses) {
        pose.play();
        // Twenty steps of 0.025 s carry the animation half a second on, away from its first frame.
        for (int frame = 0; frame < 20; ++frame) state.update(0.025f);
        // The pose has to be applied to the skeleton before the object's update, which builds the
        // triangles from it.
        state.apply(*spine->instance->skeleton);
        object->Update(0.016f);
        target.Clear();
        Renderer::Draw();
        EXPECT_EQ(Renderer::LastFrameStats().drawCalls, 1) << pose.name;
        // Drawing empties the list, so the next pose starts without this one's mesh.
        EXPECT_TRUE(Renderer::spineMeshList.empty());
        pictures.push_back(target.Read());
        TestSupport::SaveShotIfAsked(std::string("fighter-") + pose.name, target.width, target.height, pictures.back());

        // Drawn where the skeleton stands, and only in the tint's channels: cyan adds no red to the
        // background's.
        const auto background = target.At(pictures.back(), 70.0f * 8, 40.0f * 8); // a corner, at zoom 1/8
        int covered = 0, red = 0;
        for (std::size_t i = 0; i < pictures.back().size(); i += 4) {
            const std::uint8_t* p = &pictures.back()[i];
            // A pixel counts as covered when its green or blue differs from the background. Red
            // may fall where the fighter covers it but must not rise, since the tint multiplies
            // red by zero.
            if (p[1] != background[1] || p[2] != background[2]) ++covered;
            if (p[0] > background[0]) ++red;
        }
        EXPECT_GT(covered, 200) << pose.name;
        EXPECT_EQ(red, 0) << pose.name;
    }
    // Only neighbouring poses are compared: idle with run, and run with the shooting arm on top of
    // it.
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
}
