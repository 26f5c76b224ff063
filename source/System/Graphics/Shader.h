#pragma once
#include "System/Graphics/GL.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace System::Graphics {

// The largest shader file read (the pack's are 4 KB): a larger one is refused as unreadable.
constexpr std::size_t kMaxShaderFileBytes = std::size_t{1} << 20;

// A linked GLSL program. Copies share it. Programs live as long as the GL context; the resource
// manager deletes the ones it holds at shutdown (DeleteProgram).
class Shader {
public:
    struct Data {
        GLuint program = 0; // 0 when building failed
        GLuint vertexShader = 0;
        GLuint fragmentShader = 0;
        GLint modelToWorld = -1;
        GLint worldToScreen = -1;
    };

    Shader();

    // Compiles both files, binds attribute 0 to "position" and 1 to "texCoord", links and validates.
    // Every failure is logged on "Error" and gives a shader whose program is 0; nothing throws.
    // `fragmentDefines` (lines such as "#define NAME 1") go into the fragment source right after
    // its #version line, `vertexDefines` into the vertex source: one file, built in several variants.
    static Shader Create(const std::string& vertexFile, const std::string& fragmentFile, const std::string& fragmentDefines = {},
                         const std::string& vertexDefines = {});

    // Makes the program current; a program of 0 logs "Attempted to use invalid shader program!"
    // and binds nothing.
    void Use() const;

    // -1 for a uniform the program lacks (or the compiler dropped), and for a program of 0.
    GLint GetUniformLocation(const char* name) const;

    // Location -1 does nothing; otherwise the program is made current, then the value written.
    void SetUniform(GLint location, int value) const;
    void SetUniform(GLint location, float value) const;
    void SetUniform(GLint location, const glm::vec2& value) const;
    void SetUniform(GLint location, const glm::vec3& value) const;
    void SetUniform(GLint location, const glm::vec4& value) const;
    void SetUniform(GLint location, const float* values, int count) const;
    void SetUniform(GLint location, const glm::mat4& value) const;

    GLuint GetProgram() const { return data->program; }
    // Deletes the program and both shaders when no other copy holds them.
    void DeleteProgram();

    std::shared_ptr<Data> data;
};

} // namespace System::Graphics
