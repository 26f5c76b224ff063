/*
 * Makes the float, vec2 and vec4 curves known to RTTR, each under its own class name.
 */
#include "System/Graphics/Particles/Slider.h"
#include "Utility/Registration.h"


// Each class exposes its value list and its key list, which belong together index by index;
// lowerBound has no property here.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics;
    registration::class_<Slider<float>>("Particle Module Slider Float")
        .constructor<>()
        .property("Floats", &Slider<float>::values)
        .property("Points", &Slider<float>::Points);
    registration::class_<Slider<glm::vec2>>("Particle Module Slider Vec2")
        .constructor<>()
        .property("Vec2s", &Slider<glm::vec2>::values)
        .property("Points", &Slider<glm::vec2>::Points);
    registration::class_<Slider<glm::vec4>>("Particle Module Slider Vec4")
        .constructor<>()
        .property("Vec4s", &Slider<glm::vec4>::values)
        .property("Points", &Slider<glm::vec4>::Points);
}
