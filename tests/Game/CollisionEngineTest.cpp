/*
 * Places bodies in the object manager, runs collision detection or a whole fixed step over them,
 * and checks the contacts, positions, velocities and forces that result. The engine, the object
 * list and the gravity are shared by the whole process, so the fixture resets them around each
 * test. The hand-built scenes use round numbers whose outcome can be worked out on paper. The last
 * part plays one random scene under both pair-finding methods and compares everything recorded,
 * word for word.
 */
#include "Game/CollisionEngine.h"

#include "Game/PhysicsManager.h"
#include "System/Time.h"
#include "support/CollisionScene.h"
#include "support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using CollisionScene::BodyDesc;
using Game::CollisionGroup;
using ObjectComponent::Collider;
using ObjectComponent::Physics;

class CollisionEngineTest : public ::testing::Test {
protected:
    // The order matters for gravity: the fixed 1000 is set after ReloadGravity, so it is the value
    // the test runs with. The method is set here as well because RunScene changes it on the shared
    // engine.
    void SetUp() override
    {
        TestSupport::ResetObjectManager();
        Time::incrementDt = 1.0f / 60.0f;
        Game::PhysicsManager::Instance().ReloadGravity();
        Game::PhysicsManager::Instance().GravityRate = 1000.0f;
        auto& engine = CollisionEngine::Instance();
        engine.previousEvents.clear();
        engine.currentEvents.clear();
        engine.method = CollisionEngine::Method::BroadPhase;
    }
    // Events left on the engine would outlive the objects of this test, and a later test could
    // then see a pair as already touching. They are cleared before the objects are reset.
    void TearDown() override
    {
        CollisionEngine::Instance().previousEvents.clear();
        CollisionEngine::Instance().currentEvents.clear();
        TestSupport::ResetObjectManager();
        Game::PhysicsManager::Instance().ReloadGravity();
    }
    static BodyDesc Box(glm::vec2 at, glm::vec2 size, CollisionGroup group, bool isStatic = false)
    {
        BodyDesc b;
        b.position = at;
        b.size = size;
        b.group = group;
        b.isStatic = isStatic;
        return b;
    }
    // Detection only, as after the bodies' own update.
    static void Detect()
    {
        // Contacts are emptied by hand so that each call shows what its own pass found. The
        // engine's event lists are left alone, which is what lets a second call report the same
        // pair as Persisted. Slots in the object list may be null.
        CollisionEngine::StepReset();
        for (auto& o : GameObjectManager::objectList) {
            if (auto* c = o ? o->Get<Collider>() : nullptr) c->contacts.clear();
        }
        CollisionEngine::DetectCollisions();
    }
    // Returns a reference into the collider, so it shows the latest pass and not a snapshot. The
    // object must have a collider.
    static const std::vector<Game::CollisionContact>& Contacts(const std::shared_ptr<Game::GameObject>& o) { return o->Get<Collider>()->contacts; }
};

TEST_F(CollisionEngineTest, ResponseMatrixSpotChecks)
{
    // The first index is the body's own group, the second the group it meets. Two of these cells
    // carry other tests here: {0, 0} is the Solid response used with the massless body, and {9, 5}
    // is the Block that clamped groups end up with.
    const auto& m = CollisionEngine::Instance().matrix;
    struct Cell {
        int own, other, response;
    };
    for (const Cell c : {Cell{2, 5, Game::CR_Solid}, Cell{3, 5, Game::CR_Bounce}, Cell{4, 3, Game::CR_Bounce}, Cell{3, 4, Game::CR_Bounce},
                         Cell{2, 2, Game::CR_Push}, Cell{4, 5, Game::CR_Trigger}, Cell{9, 5, Game::CR_Block}, Cell{0, 0, Game::CR_Solid},
                         Cell{5, 5, Game::CR_None}, Cell{1, 2, Game::CR_None}, Cell{5, 2, Game::CR_Solid}, Cell{6, 2, Game::CR_Trigger}}) {
        EXPECT_EQ(m[c.own][c.other], c.response) << c.own << "," << c.other;
    }
}

TEST_F(CollisionEngineTest, BrawlerLandsOnTheFloorAndIsGroundedNextStep)
{
    // Positions are centres. The brawler's bottom is at 45 - 20 = 25 and the floor's top at 0 + 30
    // = 30, so it is 5 deep and has to be lifted to 50. Only the downward part of its velocity is
    // lost; the 30 sideways stays.
    BodyDesc brawler = Box({0, 45}, {20, 40}, Game::CollisionGroup_Brawler);
    brawler.velocity = {30, -200};
    auto b = CollisionScene::Add(brawler);
    auto floor = CollisionScene::Add(Box({0, 0}, {200, 60}, Game::CollisionGroup_Floor, true));
    Detect();
    EXPECT_EQ(b->Transform()->Position, glm::vec3(0, 50, 0)); // standing exactly on it
    EXPECT_EQ(b->GetComponent<Physics>()->Velocity, glm::vec2(30, 0));
    ASSERT_EQ(Contacts(b).size(), 1u);
    EXPECT_EQ(Contacts(b)[0].normal, glm::vec2(0, 1));
    EXPECT_EQ(Contacts(b)[0].other, floor.get());
    EXPECT_EQ(Contacts(b)[0].kind, Game::CollisionStarted);
    EXPECT_TRUE(Contacts(floor).empty()); // a static body is only ever the other
    // Detect leaves out the bodies' own update, so it is run by hand here; the grounded flag is
    // checked after that update has had the contact to work with.
    b->GetComponent<Physics>()->Update(Time::incrementDt);
    EXPECT_TRUE(b->GetComponent<Physics>()->GroundedState);
}

TEST_F(CollisionEngineTest, ResponsesThatReportWithoutMoving)
{
    struct Case {
        const char* name;
        BodyDesc a, b;
        // Compared only when a contact is reported, so the value given for the circle case is
        // never read.
        glm::vec2 normal;
    };
    BodyDesc circle;
    circle.radius = 10;
    circle.group = Game::CollisionGroup_Brawler;
    // The rocket overlaps the floor (0 to 10 against -5 to 5) but a trigger reports a zero normal.
    // With coincident centres there is no direction from one body to the other, and the engine is
    // expected to fall back on {1, 0}.
    const Case cases[] = {
        {"rocket on the floor", Box({0, 5}, {10, 10}, Game::CollisionGroup_Rocket), Box({0, 0}, {100, 10}, Game::CollisionGroup_Floor, true), {0, 0}},
        {"coincident centres", Box({3, 3}, {10, 10}, Game::CollisionGroup_Brawler), Box({3, 3}, {30, 30}, Game::CollisionGroup_Floor, true), {1, 0}},
        {"coincident boxes of no size", Box({3, 3}, {0, 0}, Game::CollisionGroup_Brawler), Box({3, 3}, {0, 0}, Game::CollisionGroup_Floor, true), {1, 0}},
        {"circle against a box", circle, Box({0, 0}, {100, 10}, Game::CollisionGroup_Floor, true), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bodies of the previous case would otherwise still be in the world, and its events would
        // still be on the engine when this case is detected.
        TestSupport::ResetObjectManager();
        CollisionEngine::Instance().currentEvents.clear();
        auto a = CollisionScene::Add(c.a);
        CollisionScene::Add(c.b);
        const glm::vec3 before = a->Transform()->Position;
        Detect();
        EXPECT_EQ(a->Transform()->Position, before);
        // A box against a circle never overlaps; the others all touch.
        ASSERT_EQ(Contacts(a).size(), c.a.radius < 0 ? 1u : 0u);
        if (!Contacts(a).empty()) EXPECT_EQ(Contacts(a)[0].normal, c.normal);
        // Normalising the zero vector between coincident centres would give NaN, which would
        // spread into the velocity without failing the position check's intent.
        EXPECT_FALSE(std::isnan(a->GetComponent<Physics>()->Velocity.x));
    }
}

TEST_F(CollisionEngineTest, CirclesTouchWithinTheirRadii)
{
    // The radii add up to 20: at 19 the circles overlap, at 20 they just touch and that still
    // counts, at 21 they are apart.
    for (const float apart : {19.0f, 20.0f, 21.0f}) {
        TestSupport::ResetObjectManager();
        BodyDesc a, b;
        a.radius = b.radius = 10;
        a.group = b.group = Game::CollisionGroup_Rocket; // rockets trigger on each other
        b.position = {apart, 0};
        auto ca = CollisionScene::Add(a);
        auto cb = CollisionScene::Add(b);
        EXPECT_EQ(ca->Get<Collider>()->CheckCollision(*cb->Get<Collider>()).hit, apart <= 20.0f) << apart;
    }
}

TEST_F(CollisionEngineTest, OverlappingBrawlersPushEachOtherFromBothSides)
{
    // The boxes overlap by 10 along x. Both are dynamic, so, unlike a body meeting a static floor,
    // each of them gets a contact of its own.
    auto a = CollisionScene::Add(Box({0, 0}, {20, 20}, Game::CollisionGroup_Brawler));
    auto b = CollisionScene::Add(Box({10, 0}, {20, 20}, Game::CollisionGroup_Brawler));
    Detect();
    for (const auto& o : {a, b}) {
        ASSERT_EQ(Contacts(o).size(), 1u);
        EXPECT_EQ(Contacts(o)[0].kind, Game::CollisionStarted);
        ASSERT_EQ(o->GetComponent<Physics>()->forces.size(), 2u);
    }
    // e = 1 - 10 / |(20, 20)|; the push is along x, away from the other.
    const float e = 1.0f - 10.0f / std::sqrt(800.0f);
    // The root of 800 is about 28.28, so e is about 0.646 and the push about 9697, to the left for
    // a and to the right for b.
    EXPECT_NEAR(a->GetComponent<Physics>()->forces[0].force.x, -15000.0f * e, 0.05f);
    EXPECT_NEAR(b->GetComponent<Physics>()->forces[0].force.x, 15000.0f * e, 0.05f);
    // The push is only stored as a force and Detect does not move bodies by their forces, so the
    // boxes still overlap and the same pair is found again.
    Detect();
    EXPECT_EQ(Contacts(a)[0].kind, Game::CollisionPersisted);
    EXPECT_EQ(Contacts(b)[0].kind, Game::CollisionPersisted);
}

TEST_F(CollisionEngineTest, SolidAgainstAMasslessBodyStaysFinite)
{
    // The boxes are 20 wide with centres 15 apart, so they overlap by 5 while the mover heads for
    // the other body. Dividing by the mass of 0 would leave an infinite or NaN force, and isfinite
    // rejects both.
    BodyDesc mover = Box({0, 0}, {20, 20}, CollisionGroup(0));
    mover.velocity = {50, 0};
    auto a = CollisionScene::Add(mover);
    BodyDesc massless = Box({15, 0}, {20, 20}, CollisionGroup(0));
    massless.mass = 0;
    auto b = CollisionScene::Add(massless);
    Detect();
    for (const auto& o : {a, b}) {
        for (const auto& f : o->GetComponent<Physics>()->forces) EXPECT_TRUE(std::isfinite(f.force.x) && std::isfinite(f.force.y));
    }
}

// Started, Persisted, Ended; nothing ends for an object on its way out; touching again right
// after an end is Persisted.
TEST_F(CollisionEngineTest, EventLifecycle)
{
    // The rocket spans 0 to 10 and the floor's top is at 5, so they overlap. The response does not
    // move the rocket, so the test decides when they touch by setting its height: 5 touches, 100
    // is well clear.
    auto rocket = CollisionScene::Add(Box({0, 5}, {10, 10}, Game::CollisionGroup_Rocket));
    auto floor = CollisionScene::Add(Box({0, 0}, {100, 10}, Game::CollisionGroup_Floor, true));
    // Reads the rocket's contacts afresh at each call, so an empty result means that the last pass
    // reported nothing for it.
    auto kinds = [&] {
        std::vector<int> k;
        for (const auto& c : Contacts(rocket)) k.push_back(c.kind);
        return k;
    };
    auto& engine = CollisionEngine::Instance();
    Detect();
    EXPECT_EQ(kinds(), (std::vector<int>{Game::CollisionStarted}));
    Detect();
    EXPECT_EQ(kinds(), (std::vector<int>{Game::CollisionPersisted}));
    rocket->Transform()->Position.y = 100;
    Detect();
    EXPECT_EQ(kinds(), (std::vector<int>{Game::CollisionEnded}));
    ASSERT_EQ(engine.currentEvents.size(), 1u);
    EXPECT_EQ(engine.currentEvents[0].a, rocket);
    EXPECT_EQ(engine.currentEvents[0].b, floor);
    // The pair is still on the engine's list as the Ended event checked just above, so this touch
    // does not count as a new one and reads as Persisted.
    rocket->Transform()->Position.y = 5;
    Detect();
    EXPECT_EQ(kinds(), (std::vector<int>{Game::CollisionPersisted}));

    // Moving away would normally give an Ended, as before. With the floor flagged for destruction
    // the pair is dropped instead, both from the rocket's contacts and from the engine's events.
    rocket->Transform()->Position.y = 100;
    floor->destroyFlag = true;
    Detect();
    EXPECT_TRUE(kinds().empty());
    EXPECT_TRUE(engine.currentEvents.empty());
}

TEST_F(CollisionEngineTest, GroupsBeyondTheMatrixAreClamped)
{
    // The box reaches up to 5 and the floor down to 8 - 5 = 3, an overlap of 2. The box's centre
    // lies below the floor's, so it is pushed down, from 0 to -2.
    auto a = CollisionScene::Add(Box({0, 0}, {10, 10}, CollisionGroup(42)));
    auto b = CollisionScene::Add(Box({0, 8}, {10, 10}, Game::CollisionGroup_Floor, true));
    // Read as the last group (9), which blocks against floors: pushed out below.
    const auto r = a->Get<Collider>()->CheckCollision(*b->Get<Collider>());
    EXPECT_TRUE(r.hit);
    EXPECT_EQ(r.normal, glm::vec2(0, -1));
    // No Detect was run: CheckCollision itself applies the response and moves the body, so calling
    // it is not a mere query.
    EXPECT_EQ(a->Transform()->Position.y, -2.0f);
}

TEST_F(CollisionEngineTest, CloneKeepsShapeAndGroupButNoContacts)
{
    auto owner = std::make_shared<Game::GameObject>();
    auto other = std::make_shared<Game::GameObject>();
    ObjectComponent::BoxCollider box(owner, {1, 2}, {3, 4}, Game::CollisionGroup_Mine);
    // A contact is put in first, otherwise the check that the copy has none would hold even if
    // contacts were copied.
    box.contacts.push_back({});
    auto boxCopy = std::dynamic_pointer_cast<ObjectComponent::BoxCollider>(box.Clone(other));
    ASSERT_TRUE(boxCopy);
    EXPECT_EQ(boxCopy->BoxSize, glm::vec2(3, 4));
    EXPECT_EQ(boxCopy->Offset, glm::vec2(1, 2));
    EXPECT_EQ(boxCopy->group, Game::CollisionGroup_Mine);
    EXPECT_TRUE(boxCopy->contacts.empty());
    EXPECT_EQ(boxCopy->GetOwner(), other);

    // A point is a CircleCollider with another type, so the copy must carry the type as well as
    // the radius.
    ObjectComponent::CircleCollider point(owner, {0, 0}, 5, Game::CollisionGroup_Pickup, ObjectComponent::ColliderType::Point);
    auto pointCopy = std::dynamic_pointer_cast<ObjectComponent::CircleCollider>(point.Clone(other));
    ASSERT_TRUE(pointCopy);
    EXPECT_EQ(pointCopy->colliderType, ObjectComponent::ColliderType::Point);
    EXPECT_EQ(pointCopy->CircleRadius, 5.0f);

    // The base collider behaves differently from the two shapes: its copy keeps the offset, but
    // its group reads None although Rocket was passed in.
    ObjectComponent::Collider plain(owner, {7, 7}, Game::CollisionGroup_Rocket);
    auto plainCopy = plain.Clone(other);
    auto* p = dynamic_cast<Collider*>(plainCopy.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->colliderType, ObjectComponent::ColliderType::None);
    EXPECT_EQ(p->group, Game::CollisionGroup_None);
    EXPECT_EQ(p->Offset, glm::vec2(7, 7));
}

// ---- the broad phase changes nothing but the speed ----

void Bits(std::vector<std::uint32_t>& out, float v)
{
    // Stores the bit pattern, so even a difference in the last digit shows. It is also stricter
    // than comparing floats: 0 and -0 differ, while a NaN equals the same NaN. The memcpy avoids
    // reading a float through an integer pointer, which the language does not allow.
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    out.push_back(b);
}
void Bits(std::vector<std::uint32_t>& out, glm::vec2 v)
{
    Bits(out, v.x);
    Bits(out, v.y);
}

// A crowded random scene: floors and walls of many sizes, boxes and circles of every group,
// moving and static, swept bodies; objects flagged, destroyed, made and thrown about mid-run.
std::vector<std::uint32_t> RunScene(CollisionEngine::Method method, std::uint32_t seed, int bodies, int steps)
{
    // Both runs of a seed must start from the same state, so objects and events are cleared before
    // the generator is seeded.
    TestSupport::ResetObjectManager();
    auto& engine = CollisionEngine::Instance();
    engine.previousEvents.clear();
    engine.currentEvents.clear();
    engine.method = method;
    std::mt19937 rng(seed);
    // A new distribution is made for each draw, so nothing but the generator carries over from one
    // draw to the next.
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto randomBody = [&] {
        BodyDesc b;
        // Draws inside braces are evaluated from left to right, so x always takes the earlier
        // number. As function arguments their order would be up to the compiler.
        b.position = {std::round(uniform(-600, 600)), std::round(uniform(-400, 400))};
        // Two shapes in ten are circles, two are long floors or walls, and six are ordinary boxes.
        // The two draws that follow may replace the size with zero or with one larger than the
        // arena, the extremes for a broad phase.
        const int shape = pick(10);
        if (shape < 2) b.radius = uniform(0, 40);
        else if (shape < 4) b.size = {uniform(100, 900), uniform(10, 60)}; // floors and walls
        else b.size = {uniform(0, 80), uniform(0, 80)};
        if (pick(20) == 0) b.size = {0, 0};
        if (pick(60) == 0) b.size = {uniform(2000, 6000), uniform(2000, 6000)}; // covers the arena
        b.group = static_cast<CollisionGroup>(pick(10));
        b.isStatic = pick(3) == 0;
        b.mass = pick(8) == 0 ? 0.0f : uniform(0.5f, 5);
        b.gravity = pick(2) == 0;
        b.friction = uniform(0, 1);
        b.velocity = {uniform(-900, 900), uniform(-900, 900)};
        b.swept = pick(12) == 0;
        return b;
    };
    for (int i = 0; i < bodies; ++i) {
        auto o = CollisionScene::Add(randomBody());
        if (pick(15) == 0) o->Transform()->Position = glm::vec3(o->Transform()->Position.x, o->Transform()->Position.y, 0); // same spot
    }

    std::vector<std::uint32_t> trace;
    for (int s = 0; s < steps; ++s) {
        CollisionEngine::FixedStep();
        // IDs are recorded instead of addresses, which would differ between runs. The order of the
        // events is part of the trace, so a method that finds the same pairs in another order
        // fails too.
        for (const auto& e : engine.currentEvents) {
            trace.push_back(static_cast<std::uint32_t>(e.kind));
            trace.push_back(e.a->ID);
            trace.push_back(e.b->ID);
            Bits(trace, e.normal);
        }
        for (const auto& o : GameObjectManager::objectList) {
            if (!o) continue;
            trace.push_back(o->ID);
            Bits(trace, glm::vec2(o->Transform()->Position));
            if (auto* p = o->Get<Physics>()) {
                Bits(trace, p->Velocity);
                for (const auto& f : p->forces) Bits(trace, f.force);
            }
            if (auto* c = o->Get<Collider>()) {
                for (const auto& contact : c->contacts) {
                    trace.push_back(static_cast<std::uint32_t>(contact.kind));
                    // A contact without an other body still takes one word, so the words after it
                    // stay in step.
                    trace.push_back(contact.other ? contact.other->ID : 0xFFFFFFFFu);
                    Bits(trace, contact.normal);
                }
            }
        }
        // The world changes between steps as gameplay would change it.
        const auto& list = GameObjectManager::objectList;
        // These draws come from the same generator as the bodies, and some depend on the length of
        // the list. If the two methods ever part, the later changes part as well, so only the
        // first mismatch tells where it began.
        if (pick(4) == 0 && !list.empty()) {
            if (auto o = list[static_cast<std::size_t>(pick(static_cast<int>(list.size())))]) o->destroyFlag = true;
        }
        if (pick(4) == 0) CollisionScene::Add(randomBody());
        if (pick(3) == 0 && !list.empty()) {
            if (auto o = list[static_cast<std::size_t>(pick(static_cast<int>(list.size())))]) {
                o->Transform()->Position.x = uniform(-600, 600);
                o->Transform()->Position.y = uniform(-400, 400);
            }
        }
        // Runs after the changes, so that the manager deals with flagged and added objects before
        // the next fixed step.
        GameObjectManager::Update(1.0f / 60.0f);
    }
    return trace;
}

TEST_F(CollisionEngineTest, BroadPhaseMatchesAllPairsBitForBit)
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const auto reference = RunScene(CollisionEngine::Method::AllPairs, seed, 160, 150);
        const auto broad = RunScene(CollisionEngine::Method::BroadPhase, seed, 160, 150);
        // Guards against an empty pass: two traces with next to nothing in them would also be
        // equal.
        ASSERT_GT(reference.size(), 10000u);
        // This has to stop the test, because std::mismatch below reads as many words from the
        // second trace as the first one has.
        ASSERT_EQ(reference.size(), broad.size()) << "seed " << seed;
        const auto mismatch = std::mismatch(reference.begin(), reference.end(), broad.begin());
        EXPECT_TRUE(mismatch.first == reference.end()) << "seed " << seed << ": traces part at word " << (mismatch.first - reference.begin());
    }
}

} // namespace
