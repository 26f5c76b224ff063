// Vectors are reflected so inspectors can edit them and saved files hold them as {"x": .., "y": ..}.
#include "Utility/Registration.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    registration::class_<glm::vec2>("vec2")
        .constructor<>()
        .property("x", &glm::vec2::x)
        .property("y", &glm::vec2::y);
    registration::class_<glm::vec3>("vec3")
        .constructor<>()
        .property("x", &glm::vec3::x)
        .property("y", &glm::vec3::y)
        .property("z", &glm::vec3::z);
    registration::class_<glm::vec4>("vec4")
        .constructor<>()
        .property("x", &glm::vec4::x)
        .property("y", &glm::vec4::y)
        .property("z", &glm::vec4::z)
        .property("w", &glm::vec4::w);
}
