#include <gtest/gtest.h>

#include <sstream>

#include "Middleware/Spine/SpineTestSupport.h"
#include "System/Graphics/SpineMesh.h"

using namespace System::Graphics;
using SpineTest::Fighter;

namespace {

void ExpectPoints(const std::vector<glm::vec2>& actual, std::size_t first, const std::vector<glm::vec2>& expected)
{
    ASSERT_GE(actual.size(), first + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[first + i].x, expected[i].x, 1e-4f) << "vertex " << first + i;
        EXPECT_NEAR(actual[first + i].y, expected[i].y, 1e-4f) << "vertex " << first + i;
    }
}

void Detach(Spine::Skeleton& s, std::initializer_list<const char*> slots)
{
    for (const char* slot : slots)
        ASSERT_TRUE(s.setAttachment(slot, ""));
}

TEST(SpineMesh, TwoRegionsComeOutReversedWithTheLaterSlotFirst)
{
    Fighter f;
    ASSERT_TRUE(f.skeleton);
    Detach(*f.skeleton, {"arm", "leg", "hitbox"});
    f.skeleton->updateWorldTransform();
    SpineMeshData mesh;
    BuildSpineMesh(*f.skeleton, glm::vec3(0, 1, 1), mesh);

    ASSERT_EQ(mesh.positions.size(), 12u);
    ASSERT_EQ(mesh.uvs.size(), 12u);
    // The head (second slot) first: corners bottom-left, bottom-right, top-right, top-right,
    // top-left, bottom-left of its turned bone; then the body the same way.
    ExpectPoints(mesh.positions, 0, {{13, 22}, {13, 38}, {-3, 38}, {-3, 38}, {-3, 22}, {13, 22}});
    ExpectPoints(mesh.positions, 6, {{-15, -4}, {17, -4}, {17, 28}, {17, 28}, {-15, 28}, {-15, -4}});
    // v is written negated: the head's bottom edge lies at v = 0.25 on the page.
    ExpectPoints(mesh.uvs, 0, {{0.5f, -0.25f}, {0.75f, -0.25f}, {0.75f, 0}, {0.75f, 0}, {0.5f, 0}, {0.5f, -0.25f}});
    ExpectPoints(mesh.uvs, 6, {{0, -0.5f}, {0.5f, -0.5f}, {0.5f, 0}});
    EXPECT_EQ(mesh.texture, &f.pages.texture);
    EXPECT_EQ(mesh.blendMode, 0);
    EXPECT_EQ(mesh.color, glm::vec3(0, 1, 1));

    // The buffers are reused frame after frame, not added to.
    BuildSpineMesh(*f.skeleton, glm::vec3(1), mesh);
    EXPECT_EQ(mesh.positions.size(), 12u);
}

// Slots on another atlas page start another run: the reversed draw order crosses pages three times
// here. A single-page skeleton is one run.
TEST(SpineMesh, RunsOfSlotsFollowTheirAtlasPages)
{
    int one = 1, two = 2;
    Spine::AtlasHooks hooks;
    hooks.loadPage = [&](Spine::AtlasPage& page, const std::string&) { page.rendererObject = page.name == "one.png" ? &one : &two; };
    const auto atlas = Spine::Atlas::CreateFromText(SpineTest::kTwoPageFighterAtlas, "", hooks);
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->pages.size(), 2u);
    Spine::SkeletonJson json(atlas.get());
    const auto data = json.readSkeletonDataFile(SpineTest::DataPath("fighter.json"));
    ASSERT_TRUE(data) << json.error;
    Spine::Skeleton skeleton(data);
    skeleton.updateWorldTransform();
    SpineMeshData mesh;
    BuildSpineMesh(skeleton, glm::vec3(1), mesh);

    ASSERT_EQ(mesh.runs.size(), 3u);
    EXPECT_EQ(mesh.runs[0].texture, &one); // leg and arm, drawn first
    EXPECT_EQ(mesh.runs[1].texture, &two); // the head
    EXPECT_EQ(mesh.runs[2].texture, &one); // the body
    EXPECT_EQ(mesh.runs[1].count, 6u);
    EXPECT_EQ(mesh.runs[2].count, 6u);
    std::size_t next = 0;
    for (const auto& run : mesh.runs) {
        EXPECT_EQ(run.first, next);
        next += run.count;
    }
    EXPECT_EQ(next, mesh.positions.size());
    // The head's quad is the one of the single-page picture: the runs only cut the draw.
    Fighter f;
    f.skeleton->updateWorldTransform();
    SpineMeshData single;
    BuildSpineMesh(*f.skeleton, glm::vec3(1), single);
    ASSERT_EQ(single.runs.size(), 1u);
    EXPECT_EQ(single.runs[0].first, 0u);
    EXPECT_EQ(single.runs[0].count, single.positions.size());
    ASSERT_EQ(single.positions.size(), mesh.positions.size());
    ExpectPoints(mesh.positions, mesh.runs[1].first,
                 std::vector<glm::vec2>(single.positions.begin() + static_cast<long>(mesh.runs[1].first),
                                        single.positions.begin() + static_cast<long>(mesh.runs[1].first + 6)));
}

TEST(SpineMesh, MeshAttachmentsEmitTheirTrianglesAndBoundingBoxesOnlyTheBlendMode)
{
    Fighter f;
    ASSERT_TRUE(f.skeleton);
    Detach(*f.skeleton, {"body", "head", "leg"});
    f.skeleton->updateWorldTransform();
    SpineMeshData mesh;
    BuildSpineMesh(*f.skeleton, glm::vec3(1), mesh);
    ASSERT_EQ(mesh.positions.size(), 6u);
    // Triangles 0,1,2 and 2,3,0 reversed: 0,3,2, 2,1,0.
    ExpectPoints(mesh.positions, 0, {{9, 30}, {9, 46}, {1, 46}, {1, 46}, {1, 30}, {9, 30}});
    ExpectPoints(mesh.uvs, 0, {{0, -0.75f}, {0.5f, -0.75f}, {0.5f, -0.5f}});
    EXPECT_EQ(mesh.blendMode, 1); // the last attached slot is the additive bounding box

    Detach(*f.skeleton, {"hitbox"});
    BuildSpineMesh(*f.skeleton, glm::vec3(1), mesh);
    EXPECT_EQ(mesh.positions.size(), 6u);
    EXPECT_EQ(mesh.blendMode, 0);
}

// A skeleton with one mesh of `vertexCount` vertices drawing a single triangle.
std::shared_ptr<Spine::SkeletonData> BigMesh(const Spine::Atlas& atlas, int vertexCount)
{
    std::ostringstream uvs, vertices;
    for (int i = 0; i < vertexCount; ++i) {
        uvs << (i ? "," : "") << "0,0";
        vertices << (i ? "," : "") << i << ",1";
    }
    const std::string json = "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\", "
                             "\"attachment\": \"m\"}], \"skins\": [{\"name\": \"default\", \"attachments\": {\"s\": {\"m\": "
                             "{\"type\": \"mesh\", \"path\": \"arm\", \"uvs\": [" + uvs.str() + "], \"vertices\": [" +
                             vertices.str() + "], \"triangles\": [0, 1, 2]}}}}]}";
    Spine::SkeletonJson reader(&atlas);
    auto data = reader.readSkeletonData(json);
    EXPECT_TRUE(data) << reader.error;
    return data;
}

TEST(SpineMesh, MeshesAbove2048WorldFloatsAreNotDrawn)
{
    Fighter f;
    ASSERT_TRUE(f.atlas);
    for (auto [vertices, drawn] : {std::pair{1024, true}, std::pair{1025, false}}) {
        auto data = BigMesh(*f.atlas, vertices);
        ASSERT_TRUE(data);
        Spine::Skeleton skeleton(data);
        skeleton.updateWorldTransform();
        SpineMeshData mesh;
        BuildSpineMesh(skeleton, glm::vec3(1), mesh);
        EXPECT_EQ(mesh.positions.size(), drawn ? 3u : 0u) << vertices * 2 << " floats";
        if (drawn)
            ExpectPoints(mesh.positions, 0, {{2, 1}, {1, 1}, {0, 1}});
    }
}

} // namespace
