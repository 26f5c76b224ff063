// The spawner and updater modules, each on particles built by hand, with the random engine seeded.
#include "System/Graphics/Particles/ModuleFactory.h"
#include "System/Graphics/Particles/ParticleTestSupport.h"
#include "System/Graphics/Particles/SpawnerModules.h"
#include "System/Graphics/Particles/UpdaterModules.h"
#include "System/Graphics/Texture.h"
#include "System/Random.h"
#include "System/Time.h"

#include <gtest/gtest.h>
#include <rttr/type>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>

using namespace ParticleTest;
using namespace System::Graphics;

namespace {

// A fresh particle as the emitter makes it, at `at`.
Particle Fresh(glm::vec2 at = glm::vec2(0.0f))
{
    Particle p;
    // Life counts down from maxLife, so equal values make a particle of age 0. The over-life test
    // lowers life to 1 of these 4 seconds to reach age 3/4.
    p.maxLife = p.life = 4.0f;
    p.position = at;
    p.scale = glm::vec2(50.0f);
    // Tests of modules that should do nothing compare against this (0, 1), so it must stay
    // non-zero: with a zero start, an untouched velocity would look the same as one overwritten
    // with zero.
    p.velocity = glm::vec2(0.0f, 1.0f);
    p.color = glm::vec4(1.0f);
    return p;
}

template <class M> std::unique_ptr<M> Make(ParticleEmitter& owner) { return std::make_unique<M>(&owner); }

// --------------------------------------------------------------------------- the kinds

struct KindCase {
    unsigned kind;
    const char* className; // empty: no module of this kind
    // Compared only for kinds that have a class. In a row with an empty className the value is a
    // filler, because the test returns before it reads it.
    ParticleModule::ModuleTypes type;
};
// GoogleTest finds this through argument-dependent lookup and prints the kind for a failing row.
// Without it the message would show the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.kind; }

class ModuleKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ModuleKinds, CreateModuleBuildsTheKindsClassInItsSlotAndList)
{
    const KindCase& c = GetParam();
    auto e = MakeEmitter(0.0f, 1.0f);
    ParticleEmitter::CreateModule(e.get(), c.kind);
    // The refusal shows further down: the list must hold this kind once, so a second entry would
    // fail the comparison.
    ParticleEmitter::CreateModule(e.get(), c.kind); // a second one is refused
    // Slot 0 belongs to the emitter module, which the emitter already has, so asking for kind 0
    // must leave that pointer in place.
    if (c.kind == 0) {
        EXPECT_EQ(e->Modules[0], e->emitterModule);
        return;
    }
    // The table also holds kinds with no class, and the bound keeps a kind at or past kModuleSlots
    // from reading beyond the slot array. Such a kind counts as null here, the same as an empty
    // slot.
    ParticleModule* m = c.kind < kModuleSlots ? e->Modules[c.kind] : nullptr;
    if (std::string(c.className).empty()) {
        EXPECT_EQ(m, nullptr);
        // A kind with no class must leave no trace in the lists either, since an entry there would
        // lead to an empty slot.
        EXPECT_TRUE(e->spawnerModules.empty() && e->updaterModules.empty());
        return;
    }
    // ASSERT rather than EXPECT, because everything below dereferences m.
    ASSERT_NE(m, nullptr);
    // Given a reference, RTTR reports the class of the object itself and not ParticleModule, so
    // this tells which class was built.
    EXPECT_EQ(rttr::type::get(*m).get_name().to_string(), c.className);
    EXPECT_EQ(m->Module, static_cast<int>(c.kind));
    EXPECT_EQ(m->Type, c.type);
    EXPECT_EQ(m->owner, e.get());
    // The lists hold slot numbers, not pointers, which is why the expected content is the kind
    // itself.
    const std::vector<int>& list = c.type == ParticleModule::MT_Spawner ? e->spawnerModules : e->updaterModules;
    EXPECT_EQ(list, std::vector<int>{static_cast<int>(c.kind)});
    // The caller owns the clone, and the argument becomes its owner. Passing null shows that the
    // copy does not keep pointing at the emitter of the module it came from.
    std::unique_ptr<ParticleModule> copy(m->Clone(nullptr));
    EXPECT_EQ(rttr::type::get(*copy), rttr::type::get(*m));
    EXPECT_EQ(copy->owner, nullptr);
}

constexpr auto S = ParticleModule::MT_Spawner;
constexpr auto U = ParticleModule::MT_Updater;
// One row for each kind from 0 to 26, in order. An empty name means that CreateModule must build
// nothing, and the S beside it carries no meaning. A new module class needs its row changed here,
// with the name it is registered under in RTTR and the list it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleKinds,
    ::testing::Values(KindCase{0, "", S}, KindCase{1, "", S}, KindCase{2, "Particle Module Shape", S},
                      KindCase{3, "Particle Module Acceleration", U}, KindCase{4, "Particle Module Attractor", U},
                      KindCase{5, "Particle Module Orbit", U}, KindCase{6, "", S}, KindCase{7, "", S}, KindCase{8, "", S},
                      KindCase{9, "Particle Module Turbulence", U}, KindCase{10, "Particle Module Init Life Time", S},
                      KindCase{11, "Particle Module Init Color", S}, KindCase{12, "Particle Module Color Over Life", U},
                      KindCase{13, "Particle Module Init Rotation", S}, KindCase{14, "Particle Module Rotation Over Velocity", U},
                      KindCase{15, "Particle Module Rotation Over Life", U}, KindCase{16, "Particle Module Init Scale", S},
                      KindCase{17, "Particle Module Scale Over Velocity", U}, KindCase{18, "Particle Module Scale Over Life", U},
                      KindCase{19, "Particle Module Init Velocity", S}, KindCase{20, "Particle Module Velocity Over Life", U},
                      KindCase{21, "Particle Module SubUV", S}, KindCase{22, "Particle Module SubUV Animation", U},
                      KindCase{23, "Particle Module Vector Field", U}, KindCase{24, "", S},
                      KindCase{25, "Particle Module Source Emitter", S}, KindCase{26, "", S}));

TEST(ParticleModuleDefaults, AreTheOnesNewModulesStartWith)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    // Walks the slots without skipping any, so it also passes kind 0 and the kinds with no class,
    // which CreateModule has to put up with.
    for (unsigned kind = 0; kind < kModuleSlots; ++kind) ParticleEmitter::CreateModule(e.get(), kind);
    // These casts are unchecked. They rely on each slot holding the class that the table of kinds
    // above expects for it.
    const auto& shape = *static_cast<PMShape*>(e->Modules[PM_Shape]);
    EXPECT_EQ(shape.shape, PMShape::Box);
    EXPECT_EQ(shape.size, glm::vec2(50.0f));
    const auto& velocity = *static_cast<PMInitVelocity*>(e->Modules[PM_InitVelocity]);
    EXPECT_EQ(velocity.velocity, glm::vec2(0.0f, 1.0f));
    EXPECT_EQ(velocity.speed, 25.0f);
    const auto& field = *static_cast<PMVectorField*>(e->Modules[PM_VectorField]);
    EXPECT_EQ(field.field.GridSize, 5u);
    EXPECT_EQ(field.size, glm::vec2(250.0f));
    // Age 0.7 lies between the ends of the curve, so this checks what a new module gives in
    // mid-life and not just the value stored at a point.
    EXPECT_EQ(static_cast<PMColorOverLife*>(e->Modules[PM_ColorOverLife])->colorSlider.Evaluate(0.7f), glm::vec4(1.0f));
    EXPECT_EQ(static_cast<PMVelocityOverLife*>(e->Modules[PM_VelocityOverLife])->multipliers.Evaluate(0.7f), glm::vec2(0.0f, 1.0f));
    const auto& overVelocity = *static_cast<PMScaleOverVelocity*>(e->Modules[PM_ScaleOverVelocity]);
    EXPECT_EQ(overVelocity.maxScale, 500.0f);
    EXPECT_EQ(static_cast<PMInitRotation*>(e->Modules[PM_InitRotation])->rotationRate, 1.0f);
    EXPECT_EQ(static_cast<PMOrbit*>(e->Modules[PM_Orbit])->chainMode, PMOrbit::Add);
}

TEST(ParticleModuleDefaults, SubUVGivesTheOwnersSpriteOneCell)
{
    Texture texture;
    texture.width = 64;
    texture.height = 32;
    const Sprite sprite(&texture, nullptr);
    const glm::vec2 at(0.0f);
    // Declared after the texture, the sprite and the position it is given pointers to, so it is
    // destroyed before them.
    ParticleEmitterCPU e(&sprite, &at, 0.0f, 1.0f);
    // Switched off first, so that the active flag seen below can only come from creating the
    // module.
    e.emitterModule->sprite.spriteSheet.active = 0;
    ParticleEmitter::CreateModule(&e, PM_SubUV);
    const SpriteSheet& sheet = e.emitterModule->sprite.spriteSheet;
    EXPECT_EQ(sheet.active, 1);
    EXPECT_EQ(sheet.column, 1u);
    EXPECT_EQ(sheet.row, 1u);
    EXPECT_EQ(sheet.frameNumber, 1u);
}

// --------------------------------------------------------------------------- spawners

TEST(SpawnerModules, RangePicksLieBetweenValueAndRange)
{
    // The checks near the ends of the range depend on the numbers drawn, so the seed is fixed to
    // give the same result on every run.
    Random::Seed(11);
    auto e = MakeEmitter(0.0f, 1.0f);
    PMInitLifeTime life(e.get());
    life.isRange = true;
    // The larger bound is in life and the smaller in lifeRange, so the pick has to work with its
    // bounds in descending order.
    life.life = 5.0f;
    life.lifeRange = 2.0f;
    // Each starts on the wrong side of the range, so the first pick replaces both.
    float low = 10.0f, high = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        Particle p = Fresh();
        life.Apply(p);
        // The two must be equal at birth. If only life were set, the particle would start at an
        // age other than 0, and the over-life modules would read their curves at the wrong place.
        EXPECT_EQ(p.life, p.maxLife);
        low = std::min(low, p.life);
        high = std::max(high, p.life);
    }
    EXPECT_GE(low, 2.0f);
    EXPECT_LT(high, 5.0f);
    // The range is 3 wide and 2000 picks are made, so about 33 of them should land in the lowest
    // 0.05. This catches a pick that stays within bounds but covers only part of the range.
    EXPECT_LT(low, 2.05f);
    EXPECT_GT(high, 4.95f);
    // Equal bounds leave an empty interval, and the pick must then be exactly that value. The
    // strict upper limit checked above does not hold for this case.
    life.lifeRange = 5.0f;
    Particle p = Fresh();
    life.Apply(p);
    EXPECT_EQ(p.life, 5.0f);
}

struct VelocityCase {
    const char* name;
    bool isRange;
    glm::vec2 velocity, range;
    float speed;
    glm::vec2 expected;
};
void PrintTo(const VelocityCase& c, std::ostream* os) { *os << c.name; }

// Needs no seed: in the rows with isRange set, both ends of the range are the same, so the draw
// has only one possible result.
class InitVelocity : public ::testing::TestWithParam<VelocityCase> {};

TEST_P(InitVelocity, GivesTheVelocityOrADirectionAtTheSpeed)
{
    const VelocityCase& c = GetParam();
    auto e = MakeEmitter(0.0f, 1.0f);
    PMInitVelocity m(e.get());
    m.isRange = c.isRange;
    m.velocity = c.velocity;
    m.velocityRange = c.range;
    m.speed = c.speed;
    Particle p = Fresh();
    m.Apply(p);
    // Compared with a tolerance because bringing a direction to length 1 and scaling it to the
    // speed can round.
    EXPECT_NEAR(p.velocity.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(p.velocity.y, c.expected.y, 1e-5f);
}

// Without a range the velocity (3, 4) is copied as it is and the speed of 100 is ignored. With
// one, the pick is only a direction: (1, 0) at speed 10 gives (10, 0). A pick of (0, 0) has no
// direction to scale, so the particle keeps the (0, 1) it came with.
INSTANTIATE_TEST_SUITE_P(Table, InitVelocity,
                         ::testing::Values(VelocityCase{"WithoutRangeTheSpeedIsNotApplied", false, {3, 4}, {0, 0}, 100.0f, {3, 4}},
                                           VelocityCase{"DirectionAtTheSpeed", true, {1, 0}, {1, 0}, 10.0f, {10, 0}},
                                           VelocityCase{"NoDirectionKeepsTheVelocity", true, {0, 0}, {0, 0}, 10.0f, {0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpawnerModules, ShapesScatterTheBirthPosition)
{
    Random::Seed(12);
    auto e = MakeEmitter(0.0f, 1.0f);
    PMShape shape(e.get());
    const glm::vec2 at(100.0f, -50.0f);
    shape.shape = PMShape::Box;
    // The size counts from the centre to the edge, so x may move 10 either way. With no height, y
    // has to come back exactly as it was.
    shape.size = glm::vec2(10.0f, 0.0f);
    float spread = 0.0f;
    for (int i = 0; i < 500; ++i) {
        Particle p = Fresh(at);
        shape.Apply(p);
        EXPECT_LE(std::fabs(p.position.x - at.x), 10.0f);
        EXPECT_EQ(p.position.y, at.y);
        spread = std::max(spread, std::fabs(p.position.x - at.x));
    }
    // Staying within 10 would also hold for a box of half the width. This shows that the picks
    // reach close to the edge.
    EXPECT_GT(spread, 9.0f);

    // Unequal sizes turn the circle into an ellipse. Dividing the offset by the size on each axis
    // brings it back to a unit circle: a particle at (140, -50) has offset (40, 0), which becomes
    // (1, 0) with r = 1.
    shape.size = glm::vec2(40.0f, 20.0f);
    for (const auto kind : {PMShape::Circle, PMShape::Ring}) {
        shape.shape = kind;
        for (int i = 0; i < 500; ++i) {
            Particle p = Fresh(at);
            shape.Apply(p);
            const glm::vec2 d = (p.position - at) / shape.size;
            const float r = std::sqrt(d.x * d.x + d.y * d.y);
            if (kind == PMShape::Ring)
                EXPECT_NEAR(r, 1.0f, 1e-4f);
            else
                EXPECT_LE(r, 1.0f + 1e-5f);
        }
    }
    // This shape scatters nothing, so the particle stays exactly where it was born.
    shape.shape = PMShape::Triangle;
    Particle p = Fresh(at);
    shape.Apply(p);
    EXPECT_EQ(p.position, at);
}

TEST(SpawnerModules, SubUVPicksFramesFromIndexRangeToIndex)
{
    Random::Seed(13);
    auto e = MakeEmitter(0.0f, 1.0f);
    PMSubUV m(e.get());
    m.isRange = true;
    // The larger index comes first here too. Unlike the float ranges, both ends can be picked: the
    // frames seen must be 1, 2 and 3, and 300 draws are ample to meet all three.
    m.index = 3;
    m.indexRange = 1;
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 300; ++i) {
        Particle p = Fresh();
        m.Apply(p);
        seen.insert(p.frame);
    }
    EXPECT_EQ(seen, (std::set<std::uint32_t>{1, 2, 3}));
    // With the range off, index alone decides and indexRange is ignored.
    m.isRange = false;
    Particle p = Fresh();
    m.Apply(p);
    EXPECT_EQ(p.frame, 3u);
}

TEST(SpawnerModules, ColourScaleAndRotationPickPerComponent)
{
    // No seed is set, because the checks below are bounds and exact values that hold for whatever
    // numbers are drawn.
    auto e = MakeEmitter(0.0f, 1.0f);
    PMInitColor colour(e.get());
    colour.isRange = true;
    // Each component has its own pair of bounds: red rises from 0 to 1, green is held at 0.5, blue
    // runs downwards from 1 to 0 and alpha stays 1. A pick that used one pair for all of them
    // would move green or alpha.
    colour.color = glm::vec4(0.0f, 0.5f, 1.0f, 1.0f);
    colour.colorRange = glm::vec4(1.0f, 0.5f, 0.0f, 1.0f);
    PMInitScale scale(e.get());
    scale.isRange = true;
    scale.scale = glm::vec2(10.0f, 30.0f);
    scale.scaleRange = glm::vec2(20.0f, 30.0f);
    PMInitRotation rotation(e.get());
    // This flag makes only the angle a range. The rotation rate is still copied as a fixed value,
    // hence the exact 7 below.
    rotation.isRotationRange = true;
    rotation.rotation = -1.0f;
    rotation.rotationRange = 1.0f;
    rotation.rotationRate = 7.0f;
    for (int i = 0; i < 200; ++i) {
        Particle p = Fresh();
        colour.Apply(p);
        scale.Apply(p);
        rotation.Apply(p);
        EXPECT_EQ(p.color.y, 0.5f);
        EXPECT_EQ(p.color.w, 1.0f);
        EXPECT_GE(p.color.z, 0.0f);
        EXPECT_LT(p.color.z, 1.0f);
        EXPECT_GE(p.scale.x, 10.0f);
        EXPECT_LT(p.scale.x, 20.0f);
        EXPECT_EQ(p.scale.y, 30.0f);
        EXPECT_GE(p.rotation, -1.0f);
        EXPECT_LT(p.rotation, 1.0f);
        EXPECT_EQ(p.rotationRate, 7.0f);
    }
}

// --------------------------------------------------------------------------- updaters

TEST(UpdaterModules, AccelerationAddsThenDrags)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    PMAcceleration m(e.get());
    m.acceleration = glm::vec2(0.0f, -1.0f);
    m.drag = 0.5f;
    Particle p = Fresh();
    p.velocity = glm::vec2(4.0f, 3.0f);
    m.Apply(p);
    // The acceleration goes in first: (4, 3) becomes (4, 2), and a drag of 0.5 leaves half, (2,
    // 1). In the other order the result would be (2, 0.5).
    EXPECT_EQ(p.velocity, glm::vec2(2.0f, 1.0f));
    // Full drag removes everything, including the acceleration added in the same call.
    m.drag = 1.0f;
    m.Apply(p);
    EXPECT_EQ(p.velocity, glm::vec2(0.0f));
    m.acceleration = glm::vec2(0.0f);
    m.drag = 0.0f;
    p.velocity = glm::vec2(5.0f, -6.0f);
    m.Apply(p);
    EXPECT_EQ(p.velocity, glm::vec2(5.0f, -6.0f));
}

struct AttractorCase {
    const char* name;
    glm::vec2 particle;
    bool repel;
    glm::vec2 velocity;
};
void PrintTo(const AttractorCase& c, std::ostream* os) { *os << c.name; }

class Attractor : public ::testing::TestWithParam<AttractorCase> {};

TEST_P(Attractor, ActsWithinItsRadiusButNotAtItsPosition)
{
    const AttractorCase& c = GetParam();
    auto e = MakeEmitter(0.0f, 1.0f);
    PMAttractor m(e.get());
    m.position = glm::vec2(10.0f, 10.0f);
    m.radius = 100.0f;
    m.strength = 50.0f;
    m.repel = c.repel;
    Particle p = Fresh(c.particle);
    // Starting at rest makes the velocity afterwards equal to what the attractor added.
    p.velocity = glm::vec2(0.0f);
    m.Apply(p);
    EXPECT_NEAR(p.velocity.x, c.velocity.x, 1e-4f);
    EXPECT_NEAR(p.velocity.y, c.velocity.y, 1e-4f);
}

// The radius itself still counts: at distance 100 the pull is the full 50, and at distance 30 the
// push is 50 as well, so the strength does not fall off with distance. At the attractor's own
// position there is no direction to act in, and at 100.5 the particle is out of reach.
INSTANTIATE_TEST_SUITE_P(Table, Attractor,
                         ::testing::Values(AttractorCase{"AtTheRadius", {110, 10}, false, {-50, 0}},
                                           AttractorCase{"Repelled", {10, -20}, true, {0, -50}},
                                           AttractorCase{"AtItsPosition", {10, 10}, false, {0, 0}},
                                           AttractorCase{"Beyond", {10, 110.5f}, false, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdaterModules, OrbitOverwriteGoesRoundAtTheStrength)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    PMOrbit m(e.get());
    m.position = glm::vec2(100.0f, 0.0f);
    m.strength = 50.0f;
    m.chainMode = PMOrbit::Overwrite;
    for (const bool clockwise : {false, true}) {
        m.clockwise = clockwise;
        // The particle sits 10 to the right of the centre, so counter-clockwise means straight up.
        Particle p = Fresh(glm::vec2(110.0f, 0.0f));
        m.Apply(p);
        EXPECT_NEAR(p.velocity.x, 0.0f, 1e-4f);
        // Overwrite drops the velocity the particle had. Were it added, the counter-clockwise
        // result would be 51 and not 50.
        EXPECT_NEAR(p.velocity.y, clockwise ? -50.0f : 50.0f, 1e-4f) << "counter-clockwise unless told";
    }
    m.haveRadius = true;
    // The particle is 10 from the centre, beyond a radius of 5, so it keeps its velocity even in
    // Overwrite mode.
    m.radius = 5.0f;
    Particle outside = Fresh(glm::vec2(110.0f, 0.0f));
    m.Apply(outside);
    EXPECT_EQ(outside.velocity, glm::vec2(0.0f, 1.0f));
    m.haveRadius = false;
    Particle centre = Fresh(glm::vec2(100.0f, 0.0f));
    m.Apply(centre);
    EXPECT_EQ(centre.velocity, glm::vec2(0.0f, 1.0f)) << "no way round from the centre";
    m.chainMode = PMOrbit::Add;
    m.clockwise = false;
    // Directly above the centre, counter-clockwise points left. Add keeps what was there, so (0,
    // 1) plus (-50, 0) gives (-50, 1).
    Particle added = Fresh(glm::vec2(100.0f, 10.0f));
    m.Apply(added);
    EXPECT_NEAR(added.velocity.x, -50.0f, 1e-4f);
    EXPECT_NEAR(added.velocity.y, 1.0f, 1e-4f);
}

TEST(UpdaterModules, TurbulenceDrawsYBeforeX)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    PMTurbulence m(e.get());
    m.turbulence = glm::vec2(1.0f, 3.0f);
    m.strength = 2.0f;
    Random::Seed(5);
    const float yr[2] = {-3.0f, 3.0f}, xr[2] = {-1.0f, 1.0f};
    // Declarators are initialised from left to right, so y takes the first number after the seed
    // and x the second. Swapping the two here or in the module changes the result for a given
    // seed.
    const float y = Random::Float(yr), x = Random::Float(xr);
    // The same seed again, so the module draws the very numbers just taken by hand and the
    // comparison below can be exact.
    Random::Seed(5);
    Particle p = Fresh();
    p.velocity = glm::vec2(0.0f);
    m.Apply(p);
    EXPECT_EQ(p.velocity, glm::vec2(x * 2.0f, y * 2.0f));
}

TEST(UpdaterModules, RotationOverVelocityFacesTheVelocity)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    PMRotationOverVelocity m(e.get());
    Particle p = Fresh();
    p.velocity = glm::vec2(0.0f, -1.0f);
    m.Apply(p);
    // The angle of a velocity pointing straight down, minus a quarter turn in radians.
    EXPECT_FLOAT_EQ(p.rotation, -1.5707964f);
    // At rest there is no direction to face. The rotation is set to 0, so the angle from the call
    // above does not linger.
    p.velocity = glm::vec2(0.0f);
    m.Apply(p);
    EXPECT_EQ(p.rotation, 0.0f);
}

struct ScaleCase {
    const char* name;
    bool axisDependent;
    glm::vec2 velocity, scale;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class ScaleOverVelocity : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleOverVelocity, StretchesWithTheSpeed)
{
    const ScaleCase& c = GetParam();
    auto e = MakeEmitter(0.0f, 1.0f);
    PMScaleOverVelocity m(e.get());
    m.axisDependent = c.axisDependent;
    // The scale of 50 set by Fresh appears in none of the expected values: the module replaces the
    // scale and does not multiply it.
    Particle p = Fresh();
    p.velocity = c.velocity;
    m.Apply(p);
    EXPECT_FLOAT_EQ(p.scale.x, c.scale.x);
    EXPECT_FLOAT_EQ(p.scale.y, c.scale.y);
}

// The default maxScale of 500 applies per axis and only from above, so (-600, 1000) gives (-600,
// 500). Without axisDependent both axes take the speed: (300, 400) has length 500, and (600, 800)
// gives 1000, which maxScale does not limit.
INSTANTIATE_TEST_SUITE_P(Table, ScaleOverVelocity,
                         ::testing::Values(ScaleCase{"PerAxisBoundedAboveOnly", true, {-600, 1000}, {-600, 500}},
                                           ScaleCase{"BySpeed", false, {300, 400}, {500, 500}},
                                           ScaleCase{"BySpeedBeyondMaxScale", false, {600, 800}, {1000, 1000}},
                                           ScaleCase{"AtRest", false, {0, 0}, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdaterModules, OverLifeModulesReadTheirCurveAtTheAge)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    PMColorOverLife colour(e.get());
    colour.colorSlider = Slider<glm::vec4>(glm::vec4(1.0f), 0.0f);
    // The curve falls from 1 at age 0 to 0 at age 1, so at 3/4 it reads 0.25. The scale curve
    // below gives 10 + 20 * 0.75 = 25.
    colour.colorSlider.AddPoint(glm::vec4(0.0f), 1.0f);
    PMScaleOverLife scale(e.get());
    scale.multipliers = Slider<glm::vec2>(glm::vec2(10.0f), 0.0f);
    scale.multipliers.AddPoint(glm::vec2(30.0f), 1.0f);
    PMRotationOverLife rotation(e.get());
    rotation.multipliers = Slider<float>(0.5f, 0.0f);
    PMVelocityOverLife velocity(e.get());
    velocity.multipliers = Slider<glm::vec2>(glm::vec2(0.0f, -2.0f), 0.0f);
    Particle p = Fresh();
    p.life = 1.0f; // age 3/4
    p.rotation = 1.0f;
    colour.Apply(p);
    scale.Apply(p);
    rotation.Apply(p);
    velocity.Apply(p);
    EXPECT_FLOAT_EQ(p.color.x, 0.25f);
    EXPECT_FLOAT_EQ(p.scale.x, 25.0f);
    // Rotation adds its curve value: 1 + 0.5 = 1.5, where multiplying would give 0.5. Velocity
    // adds too, (0, 1) + (0, -2) = (0, -1), whereas colour and scale are replaced by what their
    // curve reads.
    EXPECT_FLOAT_EQ(p.rotation, 1.5f);
    EXPECT_EQ(p.velocity, glm::vec2(0.0f, -1.0f));

    // A curve from a hand-edited file with no usable point changes nothing.
    colour.colorSlider.values.clear();
    // Adds a position with no value to go with it, so the two lists differ in length. The other
    // three curves have lost their values or start out empty.
    scale.multipliers.Points.push_back(2.0f);
    rotation.multipliers = Slider<float>();
    velocity.multipliers.values.clear();
    const Particle before = p;
    colour.Apply(p);
    scale.Apply(p);
    rotation.Apply(p);
    velocity.Apply(p);
    EXPECT_EQ(p.color, before.color);
    EXPECT_EQ(p.scale, before.scale);
    EXPECT_EQ(p.rotation, before.rotation);
    EXPECT_EQ(p.velocity, before.velocity);
}

TEST(UpdaterModules, SubUVAnimateStepsThroughTheSheetAndWraps)
{
    Texture texture;
    texture.width = texture.height = 64;
    const Sprite sprite(&texture, nullptr);
    const glm::vec2 at(0.0f);
    ParticleEmitterCPU e(&sprite, &at, 0.0f, 1.0f);
    // Two by two gives four frames, numbered 0 to 3, so the fourth step has to wrap back to 0.
    e.emitterModule->sprite.SetSpriteSheet(2, 2);
    PMSubUVAnimate m(&e);
    m.speed = 8.0f;
    // Time::dt is shared by the whole program, so it is put back at the end for the tests that
    // follow.
    const float savedDt = Time::dt;
    // At speed 8 each call advances the timer by 8 * 0.125 = 1, one whole frame. Both numbers are
    // exact in binary, so no rounding can shift a step to a neighbouring call.
    Time::dt = 0.125f;
    Particle p = Fresh();
    std::vector<std::uint32_t> frames{p.frame};
    for (int i = 0; i < 4; ++i) {
        m.Apply(p);
        frames.push_back(p.frame);
    }
    EXPECT_EQ(frames, (std::vector<std::uint32_t>{0, 1, 2, 3, 0}));
    // Half the step: the timer, shared by every particle, crosses on the second call.
    Time::dt = 0.0625f;
    // Each call now adds only 8 * 0.0625 = 0.5. The first brings the timer halfway and a stays on
    // frame 0; the second completes the step and b moves on. The order in which particles reach
    // this module therefore matters.
    Particle a = Fresh(), b = Fresh();
    m.Apply(a);
    m.Apply(b);
    EXPECT_EQ(a.frame, 0u);
    EXPECT_EQ(b.frame, 1u);
    Time::dt = savedDt;
}

struct FieldCase {
    const char* name;
    glm::vec2 offset; // from the region's centre
    // Row 0 is the top of the region, where y is largest, and column 0 is its left edge.
    int row, column;  // -1: unaffected
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class VectorFieldModule : public ::testing::TestWithParam<FieldCase> {};

TEST_P(VectorFieldModule, AddsTheCellUnderTheParticle)
{
    const FieldCase& c = GetParam();
    // The emitter stands away from the origin because the field's position is relative to it: the
    // centre of the region is (1000 - 20, 500 + 30) = (980, 530).
    auto e = MakeEmitter(0.0f, 1.0f, glm::vec2(1000.0f, 500.0f));
    PMVectorField m(e.get());
    m.position = glm::vec2(-20.0f, 30.0f);
    m.strength = 2.0f;
    // Each cell stores its own column and row, so the velocity added tells which cell was read.
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 5; ++col) m.field.Grids[r][col] = glm::vec2(static_cast<float>(col), static_cast<float>(r));
    Particle p = Fresh(glm::vec2(1000.0f, 500.0f) + m.position + c.offset);
    p.velocity = glm::vec2(0.0f);
    m.Apply(p);
    // The strength of 2 doubles the cell: the centre gives (4, 4) and the top right corner (8, 0).
    const glm::vec2 expected = c.row < 0 ? glm::vec2(0.0f) : 2.0f * glm::vec2(static_cast<float>(c.column), static_cast<float>(c.row));
    EXPECT_EQ(p.velocity, expected);
}

// The region is 250 wide, so it reaches 125 from its centre and includes that edge, while 126 is
// outside. Five even columns would be 50 wide and put -40 in column 1. It still belongs to the
// centre column, and only -60 is in the next one.
INSTANTIATE_TEST_SUITE_P(Table, VectorFieldModule,
                         ::testing::Values(FieldCase{"Centre", {0, 0}, 2, 2}, FieldCase{"CentreCellIsTwoWide", {-40, 0}, 2, 2},
                                           FieldCase{"NextColumnLeft", {-60, 0}, 2, 1}, FieldCase{"TopRightCorner", {125, 125}, 0, 4},
                                           FieldCase{"BottomLeftCorner", {-125, -125}, 4, 0}, FieldCase{"JustOutside", {126, 0}, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A region of no size has no cells: a particle at its centre used to divide 0 by 0 into an index.
TEST(UpdaterModules, VectorFieldOfNoSizeChangesNothing)
{
    auto e = MakeEmitter(0.0f, 1.0f);
    PMVectorField m(e.get());
    // The particle sits at the centre of the region, so any read of this cell would show in its
    // velocity.
    m.field.Grids[2][2] = glm::vec2(5.0f);
    for (const glm::vec2 size : {glm::vec2(0.0f), glm::vec2(0.0f, 250.0f), glm::vec2(-10.0f, -10.0f)}) {
        m.size = size;
        Particle p = Fresh();
        m.Apply(p);
        EXPECT_EQ(p.velocity, glm::vec2(0.0f, 1.0f));
    }
    // Back to a usable size, so only the position can keep the next particle from being changed.
    // NaN fails every ordered comparison, and such a position must not be turned into a cell
    // index.
    m.size = glm::vec2(250.0f);
    Particle far = Fresh(glm::vec2(NAN, 0.0f));
    m.Apply(far);
    EXPECT_EQ(far.velocity, glm::vec2(0.0f, 1.0f));
}

// Every kind at once, with settings that make each of them act, through the plain per-particle
// loop and the batched one: the same records, instances and module state, bit for bit.
TEST(UpdaterModules, EveryKindGivesThePlainLoopsResultsWhenBatched)
{
    // Lives outside the lambda and is captured by reference, so it outlasts both emitters whose
    // sprites use it.
    Texture texture;
    texture.width = texture.height = 64;
    auto build = [&texture] {
        const Sprite sprite(&texture, nullptr);
        const glm::vec2 at(20.0f, -10.0f);
        auto e = std::make_unique<ParticleEmitterCPU>(&sprite, &at, 2400.0f, 5.0f);
        // Births at 2400 a second with lives averaging 0.5 s would call for about 1200 particles
        // at once. The limit of 900 makes both loops run into a full emitter and reuse their
        // records.
        e->SetMaxParticles(900);
        // The modules are created in slot order for both emitters, so their lists, and with them
        // the order of random draws, are the same.
        for (unsigned kind = 0; kind < kModuleSlots; ++kind) ParticleEmitter::CreateModule(e.get(), kind);
        // Done after the modules exist, because creating PM_SubUV on a sprite whose sheet is off
        // gives it a single cell.
        e->emitterModule->sprite.SetSpriteSheet(4, 4);
        auto& life = *static_cast<PMInitLifeTime*>(e->Modules[PM_InitLifeTime]);
        life.isRange = true;
        life.life = 0.1f;
        life.lifeRange = 0.9f;
        static_cast<PMShape*>(e->Modules[PM_Shape])->shape = PMShape::Circle;
        auto& velocity = *static_cast<PMInitVelocity*>(e->Modules[PM_InitVelocity]);
        velocity.isRange = velocity.isSpeedRange = true;
        velocity.velocity = glm::vec2(-1.0f);
        velocity.velocityRange = glm::vec2(1.0f);
        velocity.speedRange = 200.0f;
        auto& sub = *static_cast<PMSubUV*>(e->Modules[PM_SubUV]);
        sub.isRange = true;
        // The last frame of the 4 by 4 sheet.
        sub.indexRange = 15;
        static_cast<PMAttractor*>(e->Modules[PM_Attractor])->position = glm::vec2(60.0f, 0.0f);
        auto& orbit = *static_cast<PMOrbit*>(e->Modules[PM_Orbit]);
        orbit.position = glm::vec2(-30.0f, 20.0f);
        orbit.strength = 5.0f;
        static_cast<PMSubUVAnimate*>(e->Modules[PM_SubUVAnimate])->speed = 90.0f;
        auto& field = *static_cast<PMVectorField*>(e->Modules[PM_VectorField]);
        field.field.ApplyAll(&VectorField::Vortex, glm::vec2(3.0f, 1.0f), glm::vec2(2.0f), 1.0f);
        auto& colour = *static_cast<PMColorOverLife*>(e->Modules[PM_ColorOverLife]);
        colour.colorSlider.AddPoint(glm::vec4(0.2f, 0.4f, 0.6f, 0.0f), 1.0f);
        static_cast<PMScaleOverLife*>(e->Modules[PM_ScaleOverLife])->multipliers.AddPoint(glm::vec2(9.0f, 3.0f), 0.7f);
        static_cast<PMRotationOverLife*>(e->Modules[PM_RotationOverLife])->multipliers.AddPoint(0.2f, 1.0f);
        static_cast<PMAcceleration*>(e->Modules[PM_Acceleration])->drag = 0.01f;
        // Rotation over velocity and scale over velocity come after the moves that matter, as
        // their kinds were added in slot order.
        return e;
    };
    auto plain = build();
    auto batched = build();
    const float savedDt = Time::dt;
    // Takes the update as a member pointer, so both loops are driven by the same code with the
    // same seed and the same frame times.
    auto run = [](ParticleEmitterCPU& e, void (ParticleEmitterCPU::*update)(float)) {
        Random::Seed(77);
        std::uint32_t seed = 3;
        for (int frame = 0; frame < 150; ++frame) {
            // A separate generator for the frame times, so that they take no numbers from Random.
            // Unsigned arithmetic wraps around by definition, so the sequence is the same on every
            // platform.
            seed = seed * 1664525u + 1013904223u;
            // The top byte, 0 to 255, is scaled to 0..1, which gives frames of 0.005 to 0.035 s.
            // Uneven steps make the number of births and deaths vary from frame to frame.
            Time::dt = 0.005f + static_cast<float>(seed >> 24) / 255.0f * 0.03f;
            (e.*update)(Time::dt);
        }
    };
    // One emitter runs to the end before the other begins. Random and Time::dt are shared, so
    // alternating between the two would mix their draws.
    run(*plain, &ParticleEmitterCPU::UpdateReference);
    run(*batched, &ParticleEmitterCPU::Update);
    Time::dt = savedDt;

    ASSERT_EQ(plain->particleCount, batched->particleCount);
    // Must stop the test on a mismatch: the comparisons below read this many records from both
    // emitters.
    ASSERT_EQ(plain->AllocatedRecords(), batched->AllocatedRecords());
    // With fewer particles than one run holds, nothing would be tested at the boundary between two
    // runs.
    EXPECT_GT(plain->particleCount, ParticleEmitterCPU::kUpdateRun) << "more than one run of the batched update";
    EXPECT_GT(plain->LiveParticles(), 0u);
    const std::size_t n = plain->AllocatedRecords();
    // Comparing bytes is stricter than ==, since it also tells -0 from 0. One draw too many, or a
    // sum taken in another order, is enough to fail here.
    EXPECT_EQ(std::memcmp(plain->particles.data(), batched->particles.data(), n * sizeof(Particle)), 0);
    EXPECT_EQ(std::memcmp(plain->instancePositions.data(), batched->instancePositions.data(), n * sizeof(glm::vec3)), 0);
    EXPECT_EQ(std::memcmp(plain->instanceUVs.data(), batched->instanceUVs.data(), n * sizeof(glm::vec2)), 0);
    EXPECT_EQ(std::memcmp(plain->instanceColors.data(), batched->instanceColors.data(), n * sizeof(glm::vec4)), 0);
    EXPECT_EQ(std::memcmp(plain->instanceScales.data(), batched->instanceScales.data(), n * sizeof(glm::vec2)), 0);
    EXPECT_EQ(std::memcmp(plain->instanceRotations.data(), batched->instanceRotations.data(), n * sizeof(float)), 0);
    // All particles of the emitter advance this one timer, so it also shows whether the batched
    // loop gave it the same steps in the same order.
    EXPECT_EQ(static_cast<PMSubUVAnimate*>(plain->Modules[PM_SubUVAnimate])->timer,
              static_cast<PMSubUVAnimate*>(batched->Modules[PM_SubUVAnimate])->timer);
    // Compared entry by entry, so the order of the free records has to agree as well as the set.
    ASSERT_EQ(plain->freeParticles.Size(), batched->freeParticles.Size());
    for (std::size_t i = 0; i < plain->freeParticles.Size(); ++i) EXPECT_EQ(plain->freeParticles[i], batched->freeParticles[i]);
}

} // namespace
