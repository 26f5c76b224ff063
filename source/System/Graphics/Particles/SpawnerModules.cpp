/*
 * Gives a newborn particle its place, life, colour, rotation, scale, velocity and sprite frame.
 * Each Apply writes straight into the Particle it is handed, replacing or adding to what earlier
 * modules left, so module order decides the result: a source emitter that finds its target
 * discards the scatter of a shape before it, but becomes the centre for a shape after it. Random
 * values come from one shared engine, so adding, dropping or reordering a draw changes what later
 * draws get.
 */
#include "System/Graphics/Particles/SpawnerModules.h"

#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/RandomPick.h"
#include "System/Random.h"
#include "Utility/Registration.h"


#include <cmath>

namespace System::Graphics {

// Offsets are added to the position, so the scatter is centred on wherever the particle already
// stands.
void PMShape::Apply(Particle& p)
{
    switch (shape) {
    case Circle: {
        const float r = RandomIn(0.0f, 1.0f);
        const float a = RandomIn(-1.0f, 1.0f);
        const float b = RandomIn(-1.0f, 1.0f);
        // Dividing by the length keeps only the direction, and r sets how far out to go: a = 0.6,
        // b = 0.8, r = 0.5 with size (50, 50) moves the particle by (20, 15).
        const float len = std::sqrt(a * a + b * b);
        if (!(len > 0.0f)) return; // no direction to go in
        p.position.x += b / len * size.x * r;
        p.position.y += a / len * size.y * r;
        return;
    }
    case Box: {
        const float a = RandomIn(-1.0f, 1.0f);
        const float b = RandomIn(-1.0f, 1.0f);
        // The size counts from the centre to each side: 50 gives offsets from -50 up to 50, a box
        // 100 wide.
        p.position.x += b * size.x;
        p.position.y += a * size.y;
        return;
    }
    case Ring: {
        const float a = RandomIn(-1.0f, 1.0f);
        const float b = RandomIn(-1.0f, 1.0f);
        const float len = std::sqrt(a * a + b * b);
        if (!(len > 0.0f)) return;
        // With no r in the product the point lands on the rim: a = 0.6, b = 0.8 and size (50, 50)
        // give (40, 30), which is 50 from the centre.
        p.position.x += b / len * size.x;
        p.position.y += a / len * size.y;
        return;
    }
    default: return; // Triangle: born at the emitter's position
    }
}

// Defined in each class because *this has the concrete type here, which is what CloneModule is
// handed.
ParticleModule* PMShape::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

void PMInitLifeTime::Apply(Particle& p)
{
    const float l = isRange ? RangePick(life, lifeRange) : life;
    // One draw fills both fields, so they start equal; two separate draws would set them apart.
    p.life = p.maxLife = l;
}

ParticleModule* PMInitLifeTime::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

// The four channels are drawn independently, alpha included, so a picked colour need not lie on a
// straight blend between the two ends.
void PMInitColor::Apply(Particle& p) { p.color = isRange ? RangePick(color, colorRange) : color; }

ParticleModule* PMInitColor::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

void PMInitRotation::Apply(Particle& p)
{
    // Angle and rate have separate flags: either can be random while the other stays fixed.
    p.rotation = isRotationRange ? RangePick(rotation, rotationRange) : rotation;
    p.rotationRate = isRotationRateRange ? RangePick(rotationRate, rotationRateRange) : rotationRate;
}

ParticleModule* PMInitRotation::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

void PMInitScale::Apply(Particle& p) { p.scale = isRange ? RangePick(scale, scaleRange) : scale; }

ParticleModule* PMInitScale::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

void PMInitVelocity::Apply(Particle& p)
{
    // Drawn before the isRange test, so a speed range uses up a random value even when the fixed
    // velocity is taken.
    const float s = isSpeedRange ? RangePick(speed, speedRange) : speed;
    if (!isRange) {
        p.velocity = velocity;
        return;
    }
    const glm::vec2 d = RangePick(velocity, velocityRange);
    // Only the direction of the pick counts, its length is divided out: a pick of (3, 4) at speed
    // 25 becomes (15, 20).
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(len > 0.0f)) return;
    p.velocity = d / len * s;
}

ParticleModule* PMInitVelocity::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

PMSubUV::PMSubUV(ParticleEmitter* owner) : ParticleModule(PM_SubUV, MT_Spawner, owner)
{
    if (owner && owner->emitterModule) owner->emitterModule->sprite.SetSpriteSheet(1, 1);
}

void PMSubUV::Apply(Particle& p)
{
    if (!isRange) {
        p.frame = index;
        return;
    }
    // The draw is over ints; frames beyond that range are not a sheet anyone draws.
    const auto low = static_cast<int>(std::min<std::uint32_t>(std::min(index, indexRange), 0x7FFFFFFFu));
    // Taking the smaller and larger of the two lets them be set in either order: index 5 with
    // indexRange 2 draws between 2 and 5.
    const auto high = static_cast<int>(std::min<std::uint32_t>(std::max(index, indexRange), 0x7FFFFFFFu));
    p.frame = static_cast<std::uint32_t>(Random::Int(low, high));
}

ParticleModule* PMSubUV::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

void PMSourceEmitter::Apply(Particle& p)
{
    // Looked up anew for each particle, since the target may have left the pool in the meantime.
    // The cast also gives null for an emitter of another kind; the particle then keeps the
    // position it had.
    auto* source = dynamic_cast<ParticleEmitterCPU*>(ParticleSystem::Find(target));
    if (!source || source->particleCount < 1) return;
    // The count was checked above, so the upper bound is never below 0. The same i serves position
    // and rotation, which therefore come from one source particle.
    const int i = Random::Int(0, static_cast<int>(source->particleCount) - 1);
    p.position = glm::vec2(source->instancePositions[static_cast<std::size_t>(i)]);
    if (inheritRotation) p.rotation = source->instanceRotations[static_cast<std::size_t>(i)];
}

ParticleModule* PMSourceEmitter::Clone(ParticleEmitter* newOwner) const { return CloneModule(*this, newOwner); }

} // namespace System::Graphics

// The property names are the keys the settings are saved under, so their spelling ("Inherite
// Velocity") has to stay for existing files to match.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    registration::enumeration<PMShape::Shapes>("PM Shapes")(value("Circle", PMShape::Circle), value("Box", PMShape::Box),
                                                            value("Triangle", PMShape::Triangle), value("Ring", PMShape::Ring));
    registration::class_<PMShape>("Particle Module Shape").property("Emitter Shape", &PMShape::shape).property("Size", &PMShape::size);
    registration::class_<PMInitLifeTime>("Particle Module Init Life Time")
        .property("Life", &PMInitLifeTime::life)
        .property("LifeRange", &PMInitLifeTime::lifeRange)
        .property("Is Range", &PMInitLifeTime::isRange);
    registration::class_<PMInitColor>("Particle Module Init Color")
        .property("Color", &PMInitColor::color)
        .property("Color Range", &PMInitColor::colorRange)
        .property("Is Range", &PMInitColor::isRange);
    registration::class_<PMInitRotation>("Particle Module Init Rotation")
        .property("Rotation", &PMInitRotation::rotation)
        .property("RotationRange", &PMInitRotation::rotationRange)
        .property("Rotation Rate", &PMInitRotation::rotationRate)
        .property("Rotation Rate Range", &PMInitRotation::rotationRateRange)
        .property("Is Rotation Rate Range", &PMInitRotation::isRotationRateRange)
        .property("Is Rotation Range", &PMInitRotation::isRotationRange);
    registration::class_<PMInitScale>("Particle Module Init Scale")
        .property("Scale", &PMInitScale::scale)
        .property("Scale Range", &PMInitScale::scaleRange)
        .property("Is Range", &PMInitScale::isRange);
    registration::class_<PMInitVelocity>("Particle Module Init Velocity")
        .property("Velocity", &PMInitVelocity::velocity)
        .property("Velocity Range", &PMInitVelocity::velocityRange)
        .property("Is Range", &PMInitVelocity::isRange)
        .property("Is Speed Range", &PMInitVelocity::isSpeedRange)
        .property("Speed", &PMInitVelocity::speed)
        .property("Speed Range", &PMInitVelocity::speedRange);
    registration::class_<PMSubUV>("Particle Module SubUV")
        .property("Rows", &PMSubUV::rows)
        .property("Columns", &PMSubUV::columns)
        .property("Index", &PMSubUV::index)
        .property("IndexRange", &PMSubUV::indexRange)
        .property("Is Range", &PMSubUV::isRange);
    registration::class_<PMSourceEmitter>("Particle Module Source Emitter")
        .property_readonly("Target", &PMSourceEmitter::SavedTarget)
        .property("Inherite Velocity", &PMSourceEmitter::inheritVelocity)
        .property("Inherite Color", &PMSourceEmitter::inheritColor)
        .property("Inherite Rotation", &PMSourceEmitter::inheritRotation);
}
