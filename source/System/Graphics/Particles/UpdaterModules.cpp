/*
 * Changes particles after birth: their velocity, colour, rotation, scale and sprite frame. Apply
 * handles one particle, while ApplyEach runs the same step over the particles named by an index
 * list. Modules affect one another through the Particle: the force modules write its velocity, and
 * the modules that derive rotation or scale from velocity read whatever stands there at that
 * moment, so a force applied later is not yet seen. The over-life modules read a curve at the
 * particle's age and leave the particle alone when the curve is not usable.
 */
#include "System/Graphics/Particles/UpdaterModules.h"

#include "System/Graphics/Particles/ParticleEmitter.h"
#include "System/Graphics/Particles/RandomPick.h"
#include "System/Time.h"
#include "Utility/Registration.h"


#include <algorithm>
#include <cmath>

namespace System::Graphics {

// Clone of each updater class.
#define BLASTOVAR_UPDATER_CLONE(Class)                                                                               \
    ParticleModule* Class::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }
// Clone and the batched loop, Apply called directly on each particle.
#define BLASTOVAR_UPDATER_COMMON(Class)                                                                              \
    void Class::ApplyEach(Particle* particles, const std::uint32_t* indices, std::size_t count)                     \
    {                                                                                                               \
        ApplyEachOf(*this, particles, indices, count);                                                              \
    }                                                                                                               \
    BLASTOVAR_UPDATER_CLONE(Class)
// Clone and the batched loop of an over-life module: the curve is looked at once for the run.
// `Use` is what the module does with the curve's value for one particle.
#define BLASTOVAR_UPDATER_OVER_LIFE(Class, slider, Use)                                                              \
    void Class::Apply(Particle& p)                                                                                  \
    {                                                                                                               \
        const auto curve = slider.View();                                                                           \
        if (curve.count) Use(p, curve.At(p.Age()));                                                                 \
    }                                                                                                               \
    void Class::ApplyEach(Particle* particles, const std::uint32_t* indices, std::size_t count)                     \
    {                                                                                                               \
        const auto curve = slider.View();                                                                           \
        if (!curve.count) return;                                                                                   \
        for (std::size_t i = 0; i < count; ++i) {                                                                   \
            Particle& p = particles[indices[i]];                                                                    \
            Use(p, curve.At(p.Age()));                                                                              \
        }                                                                                                           \
    }                                                                                                               \
    BLASTOVAR_UPDATER_CLONE(Class)

namespace {

// Callers test the result for being greater than 0 before they divide by it.
float Length(const glm::vec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

} // namespace

// Both settings are amounts per call, with no Time::dt in them. Drag comes second and so also
// damps the acceleration just added: a velocity of 10 with acceleration 2 and drag 0.25 becomes 12
// * 0.75 = 9. Drag 0 changes nothing, 1 stops the particle, and more than 1 turns it round.
void PMAcceleration::Apply(Particle& p)
{
    p.velocity += acceleration;
    p.velocity *= 1.0f - drag;
}
BLASTOVAR_UPDATER_COMMON(PMAcceleration)

void PMAttractor::Apply(Particle& p)
{
    // Points from the particle to the attractor. The position is used as it is, without the
    // emitter's own position added.
    const glm::vec2 d = position - p.position;
    const float dist = Length(d);
    // The tests are negated so that a NaN distance is turned away too. A particle exactly on the
    // point has no direction to be pulled in, and one exactly at the radius is still affected.
    if (!(dist > 0.0f) || !(dist <= radius)) return;
    // The pull is equally strong anywhere inside the radius: with d = (30, 40) and strength 5 the
    // velocity changes by (3, 4), towards the point or, with repel, away from it.
    if (repel)
        p.velocity -= d / dist * strength;
    else
        p.velocity += d / dist * strength;
}
BLASTOVAR_UPDATER_COMMON(PMAttractor)

void PMOrbit::Apply(Particle& p)
{
    // Without haveRadius the orbit acts at any distance, and radius is not looked at.
    if (haveRadius) {
        const float dist = Length(position - p.position);
        if (!(dist > 0.0f) || dist > radius) return;
    }
    // A quarter turn in radians; the constant is pi / 180.
    const float angle = (clockwise ? -90.0f : 90.0f) * 0.017453292f;
    const glm::vec2 r = p.position - position;
    // Rotating the arm from centre to particle by the quarter turn gives the tangent. For r = (10,
    // 0) and clockwise, t is about (0, -10) and n about (0, -1), which is clockwise with y
    // pointing up.
    const glm::vec2 t(r.x * std::cos(angle) - r.y * std::sin(angle), r.x * std::sin(angle) + r.y * std::cos(angle));
    const float len = Length(t);
    if (!(len > 0.0f)) return; // at the orbit's centre there is no way round
    const glm::vec2 n = t / len;
    // Add builds up over repeated calls, while Overwrite throws away what earlier modules did to
    // the velocity. Multiply works per component: velocity (4, 2) with n = (0, -1) and strength 3
    // becomes (0, -6). A value outside the three modes changes nothing.
    switch (chainMode) {
    case Add: p.velocity += n * strength; break;
    case Multiply: p.velocity = glm::vec2(p.velocity.x * n.x * strength, p.velocity.y * n.y * strength); break;
    case Overwrite: p.velocity = n * strength; break;
    default: break;
    }
}
BLASTOVAR_UPDATER_COMMON(PMOrbit)

void PMTurbulence::Apply(Particle& p)
{
    // y is drawn before x, and swapping the two would hand each axis the other's random value.
    // With turbulence.y = 2 and strength 3 the vertical push lies between -6 and 6.
    const float ry = RandomIn(-turbulence.y, turbulence.y);
    const float rx = RandomIn(-turbulence.x, turbulence.x);
    p.velocity += glm::vec2(rx * strength, ry * strength);
}
BLASTOVAR_UPDATER_COMMON(PMTurbulence)

static void SetColor(Particle& p, const glm::vec4& c) { p.color = c; }
// The curve's value replaces the whole colour, alpha included, so a usable curve hides the colour
// given at birth. With keys 0 and 1 and alphas 1 and 0, age 0.25 gives alpha 0.75.
BLASTOVAR_UPDATER_OVER_LIFE(PMColorOverLife, colorSlider, SetColor)

void PMRotationOverVelocity::Apply(Particle& p)
{
    const glm::vec2 v = p.velocity;
    // The angle is in radians: velocity (0, 5) gives pi / 2. Rest is tested first because atan2
    // tells signed zeros apart and would give pi for a velocity of (-0, 0).
    p.rotation = v.x == 0.0f && v.y == 0.0f ? 0.0f : std::atan2(v.y, v.x);
}
BLASTOVAR_UPDATER_COMMON(PMRotationOverVelocity)

static void Turn(Particle& p, float turn) { p.rotation += turn; }
// The value is added on each call, so the curve holds a turn per call and not an angle: a flat
// curve of 0.1 has turned the particle by 1 after ten calls.
BLASTOVAR_UPDATER_OVER_LIFE(PMRotationOverLife, multipliers, Turn)

void PMScaleOverVelocity::Apply(Particle& p)
{
    const glm::vec2 v = p.velocity;
    if (axisDependent) {
        // Each axis follows its own velocity component, sign included: with multiplier 1, v.x =
        // -20 gives a scale of -20. maxScale caps only the upper side and is read only in this
        // branch.
        p.scale = glm::vec2(std::min(maxScale, multiplier.x * v.x), std::min(maxScale, multiplier.y * v.y));
        return;
    }
    if (v.x == 0.0f && v.y == 0.0f) {
        p.scale = glm::vec2(0.0f);
        return;
    }
    // Here both axes grow with the overall speed, whatever the direction: velocity (3, 4) with
    // multiplier (1, 2) gives speed 5 and scale (5, 10).
    const float speed = Length(v);
    p.scale = glm::vec2(speed * multiplier.x, speed * multiplier.y);
}
BLASTOVAR_UPDATER_COMMON(PMScaleOverVelocity)

static void SetScale(Particle& p, const glm::vec2& s) { p.scale = s; }
// Despite the member's name the curve's value becomes the scale itself; the scale from birth is
// not multiplied in.
BLASTOVAR_UPDATER_OVER_LIFE(PMScaleOverLife, multipliers, SetScale)

static void Push(Particle& p, const glm::vec2& push) { p.velocity += push; }
// Added to the velocity on each call, so the curve acts as a push that builds up and not as the
// velocity itself.
BLASTOVAR_UPDATER_OVER_LIFE(PMVelocityOverLife, multipliers, Push)

void PMSubUVAnimate::Apply(Particle& p)
{
    timer += Time::dt;
    // At speed 10 a step is due once the timer has reached 0.1; speed 0 makes the wait infinite,
    // so no step comes.
    if (!(timer >= 1.0f / speed)) return;
    const std::uint32_t cells = owner && owner->emitterModule ? owner->emitterModule->sprite.spriteSheet.frameNumber : 0;
    // Steps to the next cell and wraps after the last: on a sheet of 4 cells, 2 goes to 3 and 3 to
    // 0. Zero cells must be tested first, as cells - 1 would wrap round to the largest unsigned
    // value.
    p.frame = cells == 0 || p.frame >= cells - 1 ? 0 : p.frame + 1;
    timer = 0.0f;
}
BLASTOVAR_UPDATER_COMMON(PMSubUVAnimate)

void PMVectorField::Apply(Particle& p)
{
    // A size of 0 would end in a division by zero below, and the region cannot be placed without
    // the emitter module's position.
    if (!(size.x > 0.0f) || !(size.y > 0.0f) || !owner || !owner->emitterModule) return;
    // The region's position is relative to the emitter, so the field moves along with it; d is
    // measured from the region's centre.
    const glm::vec2 d = p.position - position - owner->emitterModule->position;
    const float hw = size.x / 2.0f, hh = size.y / 2.0f;
    if (d.x > hw || d.y > hh || d.x < -hw || d.y < -hh) return;
    const std::uint32_t n = field.GridSize;
    if (n == 0) return;
    // Offsets counted in cells from the centre: a size of 100 with 10 cells makes each cell 10
    // wide, so d.x = 25 is 2.5 cells.
    const float across = d.x / (size.x / static_cast<float>(n));
    const float down = d.y / (size.y / static_cast<float>(n));
    // A NaN offset slips through the bounds test, where each comparison with it is false, and
    // converting it to an integer would be undefined.
    if (!std::isfinite(across) || !std::isfinite(down)) return;
    // Within the region both are at most n / 2 from 0; the edge of an even grid reaches index n,
    // which belongs to the last cell.
    const long last = static_cast<long>(n) - 1;
    // Indices count from the middle cell. With n = 10, d = (25, 25) and cells of 10, the column is
    // 5 + 2 = 7 and the row 5 - 2 = 3, since rows run downwards while y grows upwards. At d.x = 50
    // the column would be 10 and is clamped to 9. The signed type lets a result below 0 be clamped
    // instead of wrapping.
    const long column = std::clamp(static_cast<long>(n / 2) + static_cast<long>(std::trunc(across)), 0L, last);
    const long row = std::clamp(static_cast<long>(n / 2) - static_cast<long>(std::trunc(down)), 0L, last);
    // A null cell leaves the velocity as it was.
    if (const glm::vec2* cell = field.Cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column))) p.velocity += *cell * strength;
}
BLASTOVAR_UPDATER_COMMON(PMVectorField)

#undef BLASTOVAR_UPDATER_COMMON
#undef BLASTOVAR_UPDATER_OVER_LIFE
#undef BLASTOVAR_UPDATER_CLONE

} // namespace System::Graphics

// As with the spawners, the names are the saved keys and must keep their spelling ("Clock Wise").
// The vector field's grid goes through GetField and SetField, the other settings straight to their
// members.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    registration::class_<PMAcceleration>("Particle Module Acceleration")
        .property("Acceleration", &PMAcceleration::acceleration)
        .property("Drag", &PMAcceleration::drag);
    registration::class_<PMAttractor>("Particle Module Attractor")
        .property("Position", &PMAttractor::position)
        .property("Radius", &PMAttractor::radius)
        .property("Strength", &PMAttractor::strength)
        .property("Repel", &PMAttractor::repel);
    // The chain modes share the display name of the module types.
    registration::enumeration<PMOrbit::ChainModes>("Particle Module Types")(value("Add", PMOrbit::Add), value("Multiply", PMOrbit::Multiply),
                                                                            value("Overwrite", PMOrbit::Overwrite));
    registration::class_<PMOrbit>("Particle Module Orbit")
        .property("Position", &PMOrbit::position)
        .property("Radius", &PMOrbit::radius)
        .property("Strength", &PMOrbit::strength)
        .property("Have Radius", &PMOrbit::haveRadius)
        .property("Clock Wise", &PMOrbit::clockwise)
        .property("Chain Mode", &PMOrbit::chainMode);
    registration::class_<PMTurbulence>("Particle Module Turbulence")
        .property("Turbulence", &PMTurbulence::turbulence)
        .property("Strength", &PMTurbulence::strength);
    registration::class_<PMColorOverLife>("Particle Module Color Over Life").property("Color Slider", &PMColorOverLife::colorSlider);
    registration::class_<PMRotationOverVelocity>("Particle Module Rotation Over Velocity");
    registration::class_<PMRotationOverLife>("Particle Module Rotation Over Life").property("Multipliers", &PMRotationOverLife::multipliers);
    // Its three settings are saved, though older archetype files hold only the module's name: a module
    // edited in the particle editor comes back from its file as it was left, not with the defaults
    // (multiplier (1, 1), max scale 500, not axis dependent), which a file without the keys still gives.
    registration::class_<PMScaleOverVelocity>("Particle Module Scale Over Velocity")
        .property("Multiplier", &PMScaleOverVelocity::multiplier)
        .property("Max Scale", &PMScaleOverVelocity::maxScale)
        .property("Axis Dependent", &PMScaleOverVelocity::axisDependent);
    registration::class_<PMScaleOverLife>("Particle Module Scale Over Life").property("Multipliers", &PMScaleOverLife::multipliers);
    registration::class_<PMVelocityOverLife>("Particle Module Velocity Over Life").property("Multipliers", &PMVelocityOverLife::multipliers);
    registration::class_<PMSubUVAnimate>("Particle Module SubUV Animation")
        .property("Start Frame", &PMSubUVAnimate::startFrame)
        .property("End Frame", &PMSubUVAnimate::endFrame)
        .property("Speed", &PMSubUVAnimate::speed)
        .property("Is Range", &PMSubUVAnimate::isRange);
    registration::class_<PMVectorField>("Particle Module Vector Field")
        .property("Field", &PMVectorField::GetField, &PMVectorField::SetField)
        .property("Position", &PMVectorField::position)
        .property("Strength", &PMVectorField::strength)
        .property("Influence", &PMVectorField::influence)
        .property("Size", &PMVectorField::size);
}
