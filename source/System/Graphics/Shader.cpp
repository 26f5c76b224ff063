/*
 * Builds GLSL programs from a vertex and a fragment file and writes their uniforms. Create reads
 * and compiles both files, links and validates the program, then looks up two matrix uniforms and
 * sets them to identity. A build that fails at any step ends with the program at 0, which the
 * other methods test before they touch GL. Copies of a Shader share one Data block, so a deletion
 * through the last holder resets the ids there.
 */
#include "System/Graphics/Shader.h"

#include "System/Log.h"
#include "Utility/FileIO.h"
#include "Utility/Path.h"

#include <glm/gtc/type_ptr.hpp>

namespace System::Graphics {

namespace {

constexpr GLsizei kInfoLogSize = 1000;

// The defines go right after the #version line, which must stay first; "#line 2" keeps the
// compiler's line numbers those of the file.
std::string WithDefines(const std::string& source, const std::string& defines)
{
    // Without defines the source goes through untouched, with no #line added.
    if (defines.empty()) return source;
    std::size_t at = 0;
    // With "#version 120" and a newline at the start, the newline is at index 12 and `at` becomes
    // 13, so the defines go in at 13. A source that doesn't begin with "#version" keeps `at` at 0
    // and gets the defines in front.
    if (source.compare(0, 8, "#version") == 0) {
        at = source.find('\n');
        at = at == std::string::npos ? source.size() : at + 1;
    }
    std::string text = source.substr(0, at);
    // Reached when the #version line is the whole source and has no newline: the defines must not
    // run on in that line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += defines;
    if (text.back() != '\n') text += '\n';
    text += at == 0 ? "#line 1\n" : "#line 2\n";
    return text + source.substr(at);
}

// Returns a compiled shader that the caller owns, or 0 with nothing left to delete.
GLuint CompileFile(const std::string& file, GLenum type, const std::string& defines = {})
{
    if (file.empty()) return 0;
    std::string text, why;
    if (!Utility::ReadWholeFile(Utility::ToForwardSlashes(file), text, why, kMaxShaderFileBytes)) {
        Log::Print("Error", "Could not open shader file %s!", file.c_str());
        return 0;
    }
    if (text.empty()) return 0;
    const std::string source = WithDefines(text, defines);

    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        Log::Print("Error", "Failed to create shader!");
        return 0;
    }
    const GLchar* sources[] = {source.c_str()};
    const GLint lengths[] = {static_cast<GLint>(source.size())};
    // GL copies the source during this call, so the local string may go once it returns.
    glShaderSource(shader, 1, sources, lengths);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char info[kInfoLogSize] = {};
        glGetShaderInfoLog(shader, kInfoLogSize, nullptr, info);
        Log::Print("Error", "Shader error! %s", info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// False, with the info log on "Error", when the program's status says it failed.
bool CheckProgram(GLuint program, GLenum status)
{
    GLint ok = GL_FALSE;
    glGetProgramiv(program, status, &ok);
    if (ok == GL_TRUE) return true;
    char info[kInfoLogSize] = {};
    glGetProgramInfoLog(program, kInfoLogSize, nullptr, info);
    Log::Print("Error", "Shader program error! %s", info);
    return false;
}

} // namespace

// The methods read `data` without testing it, so even a default Shader gets a Data, with program
// 0.
Shader::Shader() : data(std::make_shared<Data>()) {}

Shader Shader::Create(const std::string& vertexFile, const std::string& fragmentFile, const std::string& fragmentDefines,
                      const std::string& vertexDefines)
{
    Shader shader;
    Data& d = *shader.data;
    d.vertexShader = CompileFile(vertexFile, GL_VERTEX_SHADER, vertexDefines);
    d.fragmentShader = CompileFile(fragmentFile, GL_FRAGMENT_SHADER, fragmentDefines);

    bool built = false;
    // Linking needs both stages; if one is 0, no program is created and the cleanup below deletes
    // the other.
    if (d.vertexShader && d.fragmentShader) {
        d.program = glCreateProgram();
        glAttachShader(d.program, d.vertexShader);
        glAttachShader(d.program, d.fragmentShader);
        // Attribute bindings take effect only at the next link, so both come before glLinkProgram.
        glBindAttribLocation(d.program, 0, "position");
        glBindAttribLocation(d.program, 1, "texCoord");
        glLinkProgram(d.program);
        built = CheckProgram(d.program, GL_LINK_STATUS);
        if (built) {
            glValidateProgram(d.program);
            built = CheckProgram(d.program, GL_VALIDATE_STATUS);
        }
        if (!built) {
            glDeleteProgram(d.program);
            d.program = 0;
        }
    }
    if (!built) {
        if (d.vertexShader) glDeleteShader(d.vertexShader);
        if (d.fragmentShader) glDeleteShader(d.fragmentShader);
        // The ids go to 0 once deleted, so a later DeleteProgram finds nothing to delete again.
        d.vertexShader = d.fragmentShader = 0;
        d.modelToWorld = d.worldToScreen = -1;
        return shader;
    }

    d.modelToWorld = glGetUniformLocation(d.program, "modelToWorld");
    d.worldToScreen = glGetUniformLocation(d.program, "worldToScreen");
    // SetUniform makes the program current, so Create leaves it bound if it has either matrix; a
    // location of -1 is skipped.
    shader.SetUniform(d.modelToWorld, glm::mat4(1.0f));
    shader.SetUniform(d.worldToScreen, glm::mat4(1.0f));
    return shader;
}

void Shader::Use() const
{
    if (data->program == 0) {
        Log::Print("Error", "Attempted to use invalid shader program!");
        return;
    }
    glUseProgram(data->program);
}

GLint Shader::GetUniformLocation(const char* name) const
{
    return data->program ? glGetUniformLocation(data->program, name) : -1;
}

void Shader::SetUniform(GLint location, int value) const
{
    // Returning before Use leaves the current program as it was. A failed build gives -1 for each
    // lookup, so its uniforms are skipped here without logging; the other overloads do the same.
    if (location == -1) return;
    Use();
    glUniform1i(location, value);
}

void Shader::SetUniform(GLint location, float value) const
{
    if (location == -1) return;
    Use();
    glUniform1f(location, value);
}

void Shader::SetUniform(GLint location, const glm::vec2& value) const
{
    if (location == -1) return;
    Use();
    glUniform2fv(location, 1, glm::value_ptr(value));
}

void Shader::SetUniform(GLint location, const glm::vec3& value) const
{
    if (location == -1) return;
    Use();
    glUniform3fv(location, 1, glm::value_ptr(value));
}

void Shader::SetUniform(GLint location, const glm::vec4& value) const
{
    if (location == -1) return;
    Use();
    glUniform4fv(location, 1, glm::value_ptr(value));
}

void Shader::SetUniform(GLint location, const float* values, int count) const
{
    if (location == -1) return;
    Use();
    // `values` must hold at least `count` floats.
    glUniform1fv(location, count, values);
}

void Shader::SetUniform(GLint location, const glm::mat4& value) const
{
    if (location == -1) return;
    Use();
    // GL_FALSE means no transpose: glm stores matrices by column, as GL reads them.
    glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

void Shader::DeleteProgram()
{
    // The last holder does the deleting. glDeleteProgram is tested as a pointer, since the GL
    // functions may not be loaded.
    if (data.use_count() > 1 || !glDeleteProgram) return;
    Data& d = *data;
    // The shaders are still attached, so GL only marks them here and frees them when the program
    // goes.
    if (d.fragmentShader) glDeleteShader(d.fragmentShader);
    if (d.vertexShader) glDeleteShader(d.vertexShader);
    if (d.program) glDeleteProgram(d.program);
    // Resetting the block makes a second call harmless and turns this Shader into one with program
    // 0.
    d = Data{};
}

} // namespace System::Graphics
