/*
 * Loads a small fighter from its atlas and JSON files and compares what comes out with worked
 * values, then poses it and checks bone and mesh positions. Atlas regions are resolved first,
 * because the JSON reader links attachments to them; the skeleton built from that data holds the
 * pose. Malformed input has to yield no object, and page loads and disposals recorded through the
 * hooks have to balance whether or not loading succeeds. Pose tests change local values and then
 * update world transforms before reading them, since world values stay as they were until that
 * update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Middleware/Spine/Skeleton.h"
#include "Middleware/Spine/SpineTestSupport.h"
#include "Utility/FileIO.h"

using namespace Spine;
using SpineTest::DataPath;
using SpineTest::Fighter;
using SpineTest::PageRecorder;

TEST(SpineAtlas, ReadsPagesAndRegionsThroughTheHooks)
{
    // Declared outside the inner block so that the recorder outlives the atlas, whose destruction
    // calls back into it to dispose of the page.
    PageRecorder pages;
    {
        std::string error;
        auto atlas = Atlas::CreateFromFile(DataPath("fighter.atlas"), pages.Hooks(), &error);
        ASSERT_TRUE(atlas) << error;
        ASSERT_EQ(pages.loaded, std::vector<std::string>{DataPath("fighter.png")});
        ASSERT_EQ(atlas->pages.size(), 1u);
        EXPECT_EQ(atlas->pages[0]->width, 64);
        EXPECT_FALSE(atlas->pages[0]->repeatU);
        const AtlasRegion* head = atlas->findRegion("head");
        ASSERT_TRUE(head);
        // The pointer the load hook supplied for the page is reachable through any region on that
        // page, which is how drawing code gets from a region to its texture.
        EXPECT_EQ(head->page->rendererObject, &pages.texture);
        // Texture coordinates are fractions of the page: 0.5 to 0.75 across a page 64 wide covers
        // pixels 32 to 48.
        EXPECT_FLOAT_EQ(head->u, 0.5f);
        EXPECT_FLOAT_EQ(head->v, 0.f);
        EXPECT_FLOAT_EQ(head->u2, 0.75f);
        EXPECT_FLOAT_EQ(head->v2, 0.25f);
        EXPECT_EQ(atlas->findRegion("nothing"), nullptr);
        EXPECT_EQ(pages.disposed, 0);
    }
    // Leaving the block destroyed the atlas, and that alone must dispose of its one page, exactly
    // once.
    EXPECT_EQ(pages.disposed, 1);
}

// A failed load returns no atlas the caller could destroy, so the loader itself has to give back
// the pages it had already obtained. The last case matters most here: its first page is complete
// before the second one fails on a non-numeric index.
TEST(SpineAtlas, BrokenTextIsRefusedAndEveryLoadedPageDisposed)
{
    const char* cases[] = {
        "",                                                    // nothing at all
        "\npage.png\nsize: 64,x\n",                            // bad page size
        "\npage.png\nsize: 64,64\nregion\n  xy: 1\n",           // xy with one number
        "\npage.png\nsize: 64,64\nregion\n  size: -3, 4\n",     // negative size
        "\na.png\nsize: 8,8\nr\n  xy: 0, 0\n\nb.png\nsize: 8,8\nr2\n  index: many\n", // fails on page 2
    };
    for (const char* text : cases) {
        PageRecorder pages;
        std::string error;
        EXPECT_FALSE(Atlas::CreateFromText(text, "folder/", pages.Hooks(), &error)) << text;
        EXPECT_FALSE(error.empty());
        // Compared with the number loaded rather than a fixed count, because the cases break at
        // different points and may have loaded different numbers of pages by then.
        EXPECT_EQ(pages.disposed, static_cast<int>(pages.loaded.size())) << text;
    }
    PageRecorder pages;
    // The error argument is left out here, so a failure has to work without anywhere to write its
    // reason. No page may be requested when the atlas text can't be read.
    EXPECT_FALSE(Atlas::CreateFromFile(DataPath("missing.atlas"), pages.Hooks()));
    EXPECT_TRUE(pages.loaded.empty());
}

TEST(SpineSkeletonData, ReadsTheFighterAtScale)
{
    // Half scale makes scaled and unscaled values distinguishable: the shoulder's x of 5 becomes
    // 2.5, while its 90 degree rotation must stay 90.
    Fighter f(0.5f);
    ASSERT_TRUE(f.data);
    const SkeletonData& d = *f.data;
    EXPECT_EQ(d.version, "3.8.99");
    ASSERT_EQ(d.bones.size(), 5u);
    const BoneData* shoulder = d.findBone("far shoulder");
    ASSERT_TRUE(shoulder);
    EXPECT_EQ(shoulder->parent, d.findBone("hip"));
    EXPECT_FLOAT_EQ(shoulder->x, 2.5f);   // scaled
    EXPECT_FLOAT_EQ(shoulder->length, 5.f);
    EXPECT_FLOAT_EQ(shoulder->rotation, 90.f); // angles are not

    ASSERT_EQ(d.slots.size(), 5u);
    EXPECT_EQ(d.slots[1]->name, "head");
    // Colour channels are bytes mapped to 0..1 by dividing by 255, so 128 gives about 0.502 rather
    // than exactly one half.
    EXPECT_FLOAT_EQ(d.slots[1]->color.a, 128.f / 255.f);
    EXPECT_EQ(d.slots[4]->blendMode, BlendMode::Additive);

    ASSERT_TRUE(d.defaultSkin);
    Attachment* box = d.defaultSkin->getAttachment(4, "box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->type, AttachmentType::BoundingBox);
    auto* body = static_cast<RegionAttachment*>(d.defaultSkin->getAttachment(0, "body"));
    // The static_cast above checks nothing at run time, so null and type are both tested before a
    // RegionAttachment field is read.
    ASSERT_TRUE(body && body->type == AttachmentType::Region);
    EXPECT_FLOAT_EQ(body->width, 16.f);
    // Compares addresses: the attachment points at the atlas's own region rather than a copy, so
    // the atlas must live as long as the attachment's region is used.
    EXPECT_EQ(body->region, f.atlas->findRegion("body"));
    auto* leg = static_cast<MeshAttachment*>(d.defaultSkin->getAttachment(3, "leg"));
    ASSERT_TRUE(leg && leg->type == AttachmentType::Mesh);
    // Each vertex contributes a bone count followed by that many bone indices. Read in order: 1
    // bone (0), 1 bone (4), 2 bones (0 and 4), which makes three vertices.
    EXPECT_EQ(leg->bones, (std::vector<int>{1, 0, 1, 4, 2, 0, 4}));
    // Counts floats, not vertices: three vertices with an x and a y each give 6, the size a
    // caller's output buffer needs.
    EXPECT_EQ(leg->worldVerticesLength, 6);
    // Weighted vertices are stored as x, y, weight for each bone influence, so index 0 is an x and
    // index 2 the first weight. At full scale that x is -2, halved here to -1.
    EXPECT_FLOAT_EQ(leg->vertices[0], -1.f); // weighted x scaled, weight not
    EXPECT_FLOAT_EQ(leg->vertices[2], 1.f);

    std::vector<std::string> names;
    for (const auto& a : d.animations)
        names.push_back(a->name);
    // The whole list is compared, so order counts too: the animations are not sorted by name.
    EXPECT_EQ(names, (std::vector<std::string>{"idle", "Run", "arm shoot", "flail"}));
    const Animation* run = d.findAnimation("Run");
    EXPECT_FLOAT_EQ(run->duration, 0.5f);
    ASSERT_EQ(run->events.size(), 2u);
    EXPECT_FLOAT_EQ(run->events[0].time, 0.1f); // sorted by time
    EXPECT_EQ(run->events[0].intValue, 2);
    EXPECT_EQ(run->events[1].intValue, 1);      // the event's default
    EXPECT_EQ(d.findAnimation("arm shoot")->events[0].stringValue, "bang");
}

TEST(SpineSkeletonData, BrokenFilesAreRefusedWithAReason)
{
    // Most entries are valid JSON with one broken rule: an unknown parent, a triangle index of 2
    // with only two vertices, key times running from 1 back to 0.5, a hull of 4 on three vertices.
    // A mesh whose vertices array differs in length from its uvs is read as weighted, so [1, 9,
    // ...] names bone 9 in a one-bone skeleton, and the leading 1e10 is a bone count no int can
    // hold.
    const char* cases[] = {
        "",
        "[]",
        "{\"bones\": []}",
        "{\"bones\": [{\"name\": \"root\"}, {\"name\": \"a\", \"parent\": \"nope\"}]}",
        "{\"bones\": [{\"name\": \"root\", \"x\": \"ten\"}]}",
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"none\"}]}",
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\", \"color\": \"zz\"}]}",
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\"}], \"skins\": [{\"name\": "
        "\"default\", \"attachments\": {\"s\": {\"m\": {\"type\": \"mesh\", \"uvs\": [0,0,1,1], \"vertices\": [0,0,1,1], "
        "\"triangles\": [0,1,2]}}}}]}",
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\"}], \"skins\": [{\"name\": "
        "\"default\", \"attachments\": {\"s\": {\"m\": {\"type\": \"mesh\", \"uvs\": [0,0,1,1], \"vertices\": [1, 9, 0, 0, 1, "
        "1, 0, 1, 1, 1], \"triangles\": [0,1,0]}}}}]}",
        "{\"bones\": [{\"name\": \"root\"}], \"animations\": {\"a\": {\"events\": [{\"time\": 0, \"name\": \"x\"}]}}}",
        "{\"bones\": [{\"name\": \"root\"}], \"animations\": {\"a\": {\"bones\": {\"root\": {\"rotate\": [{\"time\": 1}, "
        "{\"time\": 0.5}]}}}}}",
        // Numbers no int can hold, where the format keeps an int.
        "{\"bones\": [{\"name\": \"root\"}], \"events\": {\"e\": {\"int\": 1e39}}}",
        "{\"bones\": [{\"name\": \"root\"}], \"events\": {\"e\": {}}, \"animations\": {\"a\": {\"events\": [{\"name\": "
        "\"e\", \"int\": -3000000000}]}}}",
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\"}], \"skins\": [{\"name\": "
        "\"default\", \"attachments\": {\"s\": {\"m\": {\"type\": \"mesh\", \"uvs\": [0,0,1,1,0,1], \"vertices\": [0,0,1,1,0,1], "
        "\"triangles\": [0,1,2], \"hull\": 5e9}}}}]}",
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\"}], \"skins\": [{\"name\": "
        "\"default\", \"attachments\": {\"s\": {\"m\": {\"type\": \"mesh\", \"uvs\": [0,0,1,1,0,1], \"vertices\": [0,0,1,1,0,1], "
        "\"triangles\": [0,1,2], \"hull\": 4}}}}]}",
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\"}], \"skins\": [{\"name\": "
        "\"default\", \"attachments\": {\"s\": {\"m\": {\"type\": \"mesh\", \"uvs\": [0,0], \"vertices\": [1e10, 0, 0, 0, 1], "
        "\"triangles\": []}}}}]}",
        // An exponent long enough to overflow the parser's own arithmetic.
        "{\"bones\": [{\"name\": \"root\", \"x\": 1.21474836470e-21474836383}]}",
    };
    for (const char* text : cases) {
        // A new reader for each text, so an error left by an earlier case can't satisfy the check
        // on this one.
        SkeletonJson json(nullptr);
        EXPECT_FALSE(json.readSkeletonData(text)) << text;
        EXPECT_FALSE(json.error.empty()) << text;
    }
    // Nesting deeper than any stack would hold.
    SkeletonJson json(nullptr);
    // Four million opening brackets would take one call level each in a parser that recursed
    // without a limit. The depth has to end in an ordinary reported error, not a stack overflow.
    EXPECT_FALSE(json.readSkeletonData(std::string(4000000, '[')));
    EXPECT_NE(json.error.find("JSON error"), std::string::npos) << json.error;
}

TEST(SpineSkeletonData, EveryTruncationOfTheFighterIsRefusedWithoutHarm)
{
    std::string whole, error;
    ASSERT_TRUE(Utility::ReadWholeFile(DataPath("fighter.json"), whole, error, Spine::SkeletonJson::kMaxFileBytes)) << error;
    // Stops at the index of the last closing brace, so even the longest prefix lacks that brace
    // and is incomplete JSON. One character more would be the whole document, which loads.
    for (std::size_t length = 0; length <= whole.find_last_of('}'); length += 5) {
        SkeletonJson json(nullptr);
        EXPECT_FALSE(json.readSkeletonData(whole.substr(0, length))) << length;
    }
    std::string atlasText;
    ASSERT_TRUE(Utility::ReadWholeFile(DataPath("fighter.atlas"), atlasText, error, Spine::Atlas::kMaxFileBytes)) << error;
    for (std::size_t length = 0; length < atlasText.size(); length += 3) {
        PageRecorder pages;
        // A cut atlas can still be valid text, so the result isn't checked. The returned object is
        // dropped at the end of this statement, which disposes of its pages before the counts are
        // compared; the balance therefore holds for success and failure alike.
        Atlas::CreateFromText(atlasText.substr(0, length), "", pages.Hooks());
        EXPECT_EQ(pages.disposed, static_cast<int>(pages.loaded.size()));
    }
}

// A missing image is not fatal: the attachment is kept with a null region and the reader names it
// in its warnings. Code that uses a region attachment must therefore allow for that null.
TEST(SpineSkeletonData, RegionMissingFromTheAtlasLoadsWithAWarning)
{
    Fighter f;
    // Uses a real atlas, so the lookup runs and fails on the name "gone" instead of having no
    // atlas to search.
    SkeletonJson json(f.atlas.get());
    auto data = json.readSkeletonData(
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\", \"attachment\": \"gone\"}],"
        "\"skins\": [{\"name\": \"default\", \"attachments\": {\"s\": {\"gone\": {}}}}]}");
    ASSERT_TRUE(data) << json.error;
    EXPECT_NE(json.warnings.find("\"gone\""), std::string::npos);
    EXPECT_EQ(static_cast<RegionAttachment*>(data->defaultSkin->getAttachment(0, "gone"))->region, nullptr);
}

namespace {
// Takes the actual point first and the expected one second, checking each axis on its own so that
// a failure shows which one is off.
void ExpectNear(float x, float y, float ex, float ey)
{
    EXPECT_NEAR(x, ex, 1e-4f);
    EXPECT_NEAR(y, ey, 1e-4f);
}
} // namespace

TEST(SpineSkeleton, BoneWorldPositionsWithAndWithoutFlip)
{
    Fighter f;
    ASSERT_TRUE(f.skeleton);
    Skeleton& s = *f.skeleton;
    s.x = 100;
    s.y = -100;
    s.updateWorldTransform();
    Bone* shoulder = s.findBone("far shoulder");
    Bone* hand = s.findBone("far hand");
    ASSERT_TRUE(shoulder && hand);
    EXPECT_EQ(s.findBone("no such bone"), nullptr);
    // Relative to the skeleton at (100, -100) the shoulder sits at (5, 30). Its 90 degree turn
    // sends the hand's offset of 10 straight up, hence -60 below.
    ExpectNear(shoulder->worldX, shoulder->worldY, 105, -70);
    ExpectNear(hand->worldX, hand->worldY, 105, -60); // the shoulder turns its child up
    EXPECT_NEAR(shoulder->a, 0, 1e-6f);
    EXPECT_NEAR(shoulder->b, -1, 1e-6f);
    EXPECT_NEAR(shoulder->c, 1, 1e-6f);

    s.flipX = true;
    s.updateWorldTransform();
    // The flip mirrors about the skeleton's own x, not about zero: 5 to the right of 100 becomes 5
    // to the left, 95, and y is unchanged.
    ExpectNear(shoulder->worldX, shoulder->worldY, 95, -70);
    ExpectNear(hand->worldX, hand->worldY, 95, -60);
    EXPECT_NEAR(shoulder->b, 1, 1e-6f);

    // One bone alone follows its parent's current world transform.
    s.flipX = false;
    s.findBone("hip")->x = 50;
    // Updated from parent to child, because each bone builds on the world transform its parent
    // holds at that moment. The root comes first so that the cleared flip is taken up before the
    // hip and shoulder are computed: 100 + 50 + 5 = 155. The hand is left out and keeps 95 from
    // the flipped pass.
    s.getRootBone()->updateWorldTransform();
    s.findBone("hip")->updateWorldTransform();
    shoulder->updateWorldTransform();
    ExpectNear(shoulder->worldX, shoulder->worldY, 155, -70);
    ExpectNear(hand->worldX, hand->worldY, 95, -60); // not updated yet
}

TEST(SpineSkeleton, WorldToLocalRotationPointsTheArmAlongTheAim)
{
    Fighter f;
    ASSERT_TRUE(f.skeleton);
    Skeleton& s = *f.skeleton;
    Bone* shoulder = s.findBone("far shoulder");
    constexpr float kRad = 3.14159265358979323846f / 180.f;

    // The plain rule on an unturned bone.
    shoulder->rotation = 0;
    s.findBone("hip")->rotation = 30;
    s.updateWorldTransform();
    const float theta = 70;
    // With the hip at 30 and the shoulder at 0, the shoulder's world axes are turned by 30
    // degrees. The two terms reduce to sin(70 - 30) and cos(70 - 30), so the local rotation is 40.
    const float expected = std::atan2(shoulder->a * std::sin(theta * kRad) - shoulder->c * std::cos(theta * kRad),
                                      shoulder->d * std::cos(theta * kRad) - shoulder->b * std::sin(theta * kRad)) / kRad;
    EXPECT_NEAR(shoulder->worldToLocalRotation(theta), expected, 1e-3f);
    EXPECT_NEAR(expected, 40.f, 1e-3f);

    // The brawler's aim: mirrored world angle when facing left, whatever pose the animation left.
    const float aims[][2] = {{1, 0.5f}, {-0.7f, 0.7f}, {-1, -0.2f}, {0.3f, -1}, {0, 1}};
    for (const auto& aim : aims) {
        // The starting pose must not affect the result, so each aim is tried from three different
        // shoulder rotations.
        for (float animated : {0.f, 37.f, -150.f}) {
            s.flipX = aim[0] < 0;
            shoulder->rotation = animated;
            // worldToLocalRotation works from the bone's current world transform, so the flip and
            // the animated rotation must be in it before the call. The second update below then
            // carries the new rotation into a and c.
            s.updateWorldTransform();
            // On a flipped skeleton the angle is taken from |x| and the negated y. For aim (-1,
            // -0.2) that is atan2(0.2, 1), about 11.3 degrees, and the mirrored bone ends up
            // pointing along (-0.98, -0.20), the aim itself.
            const float y = aim[0] < 0 ? -aim[1] : aim[1];
            const float world = std::atan2(y, std::fabs(aim[0])) * 57.29578f;
            shoulder->rotation = shoulder->worldToLocalRotation(world);
            s.updateWorldTransform();
            const float length = std::hypot(aim[0], aim[1]);
            // (a, c) is the bone's x axis in world space. Dividing by its length leaves pure
            // direction, so bone scale can't disturb the comparison with the normalised aim.
            const float axis = std::hypot(shoulder->a, shoulder->c);
            EXPECT_NEAR(shoulder->a / axis, aim[0] / length, 1e-4f) << aim[0] << "," << aim[1] << " from " << animated;
            EXPECT_NEAR(shoulder->c / axis, aim[1] / length, 1e-4f) << aim[0] << "," << aim[1] << " from " << animated;
        }
    }
}

TEST(SpineSkeleton, WeightedMeshFollowsItsBones)
{
    Fighter f;
    ASSERT_TRUE(f.skeleton);
    Skeleton& s = *f.skeleton;
    s.x = 10;
    s.updateWorldTransform();
    Slot* leg = s.findSlot("leg");
    ASSERT_TRUE(leg && leg->attachment);
    const auto& mesh = static_cast<const MeshAttachment&>(*leg->attachment);
    // Room for three vertices of x and y, matching the mesh's worldVerticesLength of 6; the call
    // is given no size.
    float world[6];
    mesh.computeWorldVertices(*leg, world);
    // The root is at x = 10 and the vertex's local x is -2, giving 8.
    ExpectNear(world[0], world[1], 8, 0);   // root only
    ExpectNear(world[2], world[3], 15, 0);  // near foot only
    // Each bone transforms its own local copy of the vertex, and the two results are summed with
    // weights of 0.5.
    ExpectNear(world[4], world[5], 11.5f, 4); // half each
    EXPECT_EQ(s.setAttachment("head", "head2"), true);
    // An unknown name returns false and leaves the slot as it was, which is why head2 is still
    // there afterwards.
    EXPECT_EQ(s.setAttachment("head", "missing"), false);
    EXPECT_EQ(s.findSlot("head")->attachment->name, "head2");
}

// Covers skins given as an object keyed by skin name instead of an array, and a curve given as an
// array of four control values. Both must read without a warning.
TEST(SpineSkeletonData, OlderSkinAndCurveFormsRead)
{
    SkeletonJson json(nullptr);
    auto data = json.readSkeletonData(
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\", \"attachment\": \"p\"}],"
        "\"skins\": {\"default\": {\"s\": {\"p\": {\"type\": \"point\"}}}},"
        "\"animations\": {\"a\": {\"bones\": {\"root\": {\"rotate\": [{\"time\": 0, \"angle\": 0, \"curve\": [1, 0, 1, 0]},"
        "{\"time\": 1, \"angle\": 90}]}}}}}");
    ASSERT_TRUE(data) << json.error;
    EXPECT_TRUE(json.warnings.empty()) << json.warnings;
    ASSERT_TRUE(data->defaultSkin);
    EXPECT_EQ(data->defaultSkin->getAttachment(0, "p")->type, AttachmentType::Point);
    const Curve& curve = data->animations[0]->timelines[0].curves[0];
    EXPECT_EQ(curve.type, Curve::Bezier);
    // With both control points at (1, 0), x = 1 - (1 - t)^3 and y = t^3. At x = 0.5, t is about
    // 0.206 and y about 0.009, whereas a straight line would give 0.5.
    EXPECT_LT(curve.apply(0.5f), 0.2f); // holds back until late
}

// Unsupported keys don't fail the load: each is named in the warnings, and the animation is still
// created, with no timeline made for them.
TEST(SpineSkeletonData, KeysTheRuntimeDoesNotPlayAreReported)
{
    SkeletonJson json(nullptr);
    auto data = json.readSkeletonData(
        "{\"bones\": [{\"name\": \"root\"}], \"animations\": {\"a\": {\"bones\": {\"root\": {\"shear\": "
        "[{\"time\": 0}]}}, \"drawOrder\": []}}}");
    ASSERT_TRUE(data) << json.error;
    EXPECT_NE(json.warnings.find("\"shear\""), std::string::npos) << json.warnings;
    EXPECT_NE(json.warnings.find("\"drawOrder\""), std::string::npos) << json.warnings;
    EXPECT_TRUE(data->animations[0]->timelines.empty());
}
