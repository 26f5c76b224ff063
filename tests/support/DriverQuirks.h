#pragma once
// Two ways the software rasteriser (llvmpipe) draws the same triangles a hair apart, each shown by a
// reduced program: the picture tests allow for what these show, and only while they show it.
//
// Each draws scaled, linearly filtered pictures whose alpha runs through the alpha test's reference,
// twice, and counts the pixels of the two pictures that differ. Where a pixel's filter weight crosses
// one of its 1/256 steps its colour moves a level, and where a filtered alpha stands at the reference
// it passes one way and not the other.
#include "System/Graphics/GL.h"
#include "System/Graphics/Shader.h"
#include "support/GLTestContext.h"

#include <SDL.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace TestSupport {

// How two drawings of the reduced program differ.
struct QuirkDifference {
    bool ran = false;   // false: the driver lacks what the program needs
    int pixels = 0;     // pixels apart by any level
    int largest = 0;    // the largest difference of a colour channel
    std::string reason; // why it did not run
};

namespace DriverQuirk {

// The RGBA bytes of the square of `side` pixels at the corner of the bound framebuffer's `buffer`.
inline std::vector<std::uint8_t> ReadSquare(GLenum buffer, int side)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

inline GLuint Compile(GLenum type, const std::string& source, std::string& error)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        error = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A program that samples `picture` through `mvp` and cuts what fails the alpha test.
inline GLuint Program(std::string& error)
{
    const std::string vertex = std::string("#version 330\n") +
                               "layout(location = 0) in vec2 position;\n"
                               "layout(location = 1) in vec2 texCoord;\n"
                               "uniform mat4 mvp;\n"
                               "out vec2 uv;\n"
                               "void main() {\n"
                               "    uv = texCoord;\n"
                               "    gl_Position = mvp * vec4(position, 0.0, 1.0);\n"
                               "}\n";
    const std::string fragment = "#version 330\n"
                                 "in vec2 uv;\n"
                                 "uniform sampler2D picture;\n"
                                 "out vec4 colour;\n"
                                 "void main() {\n"
                                 "    vec4 c = texture(picture, uv);\n"
                                 "    if (c.a <= 0.1) discard;\n"
                                 "    colour = c;\n"
                                 "}\n";
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "the program does not link";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The GL objects of the reduced program: a picture of soft noise whose alpha falls from the middle
// to the edges, and a quad (corner -0.5 to 0.5) over it.
class Scene {
public:
    Scene()
    {
        constexpr int kSide = 64;
        std::vector<std::uint8_t> rgba(kSide * kSide * 4);
        std::uint32_t seed = 12345;
        const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                std::uint8_t* p = &rgba[static_cast<std::size_t>(y * kSide + x) * 4];
                p[0] = static_cast<std::uint8_t>(next());
                p[1] = static_cast<std::uint8_t>(next());
                p[2] = static_cast<std::uint8_t>(next());
                const float d = std::hypot(x - kSide / 2 + 0.5f, y - kSide / 2 + 0.5f) / (kSide / 2);
                p[3] = static_cast<std::uint8_t>(std::clamp(1.0f - d, 0.0f, 1.0f) * 255.0f);
            }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const float quad[] = {-0.5f, 0.5f, 0, 1, 0.5f, -0.5f, 1, 0, -0.5f, -0.5f, 0, 0, -0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 1, 1, 0.5f, -0.5f, 1, 0};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
        glBindVertexArray(0);
    }
    ~Scene()
    {
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTextures(1, &texture);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void BindPicture() const { glBindTexture(GL_TEXTURE_2D, texture); }

    // Draws the picture through `program` at `count` places (scales, turns and offsets of a fixed
    // sequence, `turn` radians at most), in a `side`-pixel square viewport under one scissor box, on
    // whatever is bound; then reads the square back. Many placements, as a frame has many pictures:
    // most pixels round alike both ways, and the few that do not turn up somewhere among them.
    std::vector<std::uint8_t> Draw(GLuint program, int side, int count, float turn, GLenum readBuffer) const
    {
        glViewport(0, 0, side, side);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_SCISSOR_TEST);
        glScissor(3, 5, side - 9, side - 7);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const float s = static_cast<float>(side);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "picture"), 0);
        const GLint mvpAt = glGetUniformLocation(program, "mvp");
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(vertexArray);
        std::uint32_t seed = 777;
        const auto unit = [&] { return static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
        for (int i = 0; i < count; ++i) {
            glm::mat4 mvp = glm::ortho(0.0f, s, 0.0f, s);
            mvp = glm::translate(mvp, glm::vec3(s * unit(), s * unit(), 0.0f));
            mvp = glm::rotate(mvp, turn * unit(), glm::vec3(0.0f, 0.0f, 1.0f));
            const float scale = 0.3f + 2.7f * unit();
            mvp = glm::scale(mvp, glm::vec3(64.0f * scale, 64.0f * scale * (0.8f + 0.4f * unit()), 1.0f));
            glUniformMatrix4fv(mvpAt, 1, GL_FALSE, &mvp[0][0]);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        return ReadSquare(readBuffer, side);
    }

private:
    GLuint texture = 0, vertexArray = 0, buffer = 0;
};

inline QuirkDifference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    QuirkDifference d;
    d.ran = true;
    for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
        int most = 0;
        for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a[i + c]) - int(b[i + c])));
        d.pixels += most > 0;
        d.largest = std::max(d.largest, most);
    }
    return d;
}

// An RGBA8 framebuffer of `side` pixels a side, bound while it lives.
class Target {
public:
    explicit Target(int side)
    {
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    }
    ~Target()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

private:
    GLuint framebuffer = 0, colour = 0;
};

} // namespace DriverQuirk

// The picture, turned, drawn onto the window's back buffer (`side` pixels a side, at least) and into
// a framebuffer of ours of the same size, through one program. Needs a current context on a shown
// window; leaves framebuffer 0 bound and the back buffer drawn over (read it before, not after).
inline QuirkDifference ScreenRowsQuirk(int side)
{
    QuirkDifference d;
    std::string error;
    const GLuint program = DriverQuirk::Program(error);
    if (!program) {
        d.reason = "the reduced program does not build: " + error;
        return d;
    }
    {
        const DriverQuirk::Scene scene;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const auto onScreen = scene.Draw(program, side, 40, 3.1f, GL_BACK);
        const DriverQuirk::Target target(side);
        const auto inTarget = scene.Draw(program, side, 40, 3.1f, GL_COLOR_ATTACHMENT0);
        d = DriverQuirk::Compare(onScreen, inTarget);
    }
    glReadBuffer(GL_BACK);
    glDeleteProgram(program);
    return d;
}

} // namespace TestSupport

namespace TestSupport {

// `measure` run in a window and context of their own, made and dropped here, so that the GL state of
// whatever draws next is untouched; not run (with the reason) where no window can be made.
template <class Measure> QuirkDifference Apart(Measure measure, int side = 256)
{
    QuirkDifference d;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        d.reason = SDL_GetError();
        return d;
    }
    SDL_Window* window = SDL_CreateWindow("quirk", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, side, side, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context && SDL_GL_MakeCurrent(window, context) == 0) {
        GL::Load();
        KeepGLDriverLoaded();
        SDL_PumpEvents();
        d = measure();
    } else {
        d.reason = SDL_GetError();
    }
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return d;
}

inline QuirkDifference ScreenRowsQuirkApart(int side = 256)
{
    return Apart([side] { return ScreenRowsQuirk(side); }, side);
}

} // namespace TestSupport

namespace TestSupport {

// The renderer's own instanced program ("spritebatch", built as the renderer builds it for a
// textured, untinted call) drawing a picture at `count` places into a framebuffer of ours, each
// under a grid of 16 scissor boxes: as the renderer draws a picture's parts when boxes share a call
// (built to place each instance under its own box: its vertex stage writes gl_ViewportIndex from the
// instance, every instance the same sprite), and one box a call through the plain program. Needs a
// current context; leaves framebuffer 0 bound.
inline QuirkDifference ViewportIndexQuirk(const std::string& shaderFolder, int count = 400)
{
    QuirkDifference d;
    const std::string defines = "#define VARIANT 1\n#define TEXTURED 1\n#define TINTED 0\n#define DEPTH_MAP 0\n#define WINDOW_UV 0\n";
    System::Graphics::Shader plain =
        System::Graphics::Shader::Create(shaderFolder + "spritebatch.vert", shaderFolder + "spritebatch.frag", defines, "#define WINDOW_UV 0\n");
    System::Graphics::Shader boxed = System::Graphics::Shader::Create(shaderFolder + "spritebatch.vert", shaderFolder + "spritebatch.frag",
                                                                      defines, "#define WINDOW_UV 0\n#define BOXES 1\n");
    if (plain.GetProgram() == 0 || boxed.GetProgram() == 0) {
        d.reason = "the instanced program does not build from " + shaderFolder;
        return d;
    }
    constexpr int kSide = 256;
    const DriverQuirk::Scene scene;
    const DriverQuirk::Target target(kSide);
    // The quad, and one instance's data: the matrix's columns, UVs, colour, two window mappings.
    const float positions[] = {-0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f};
    const float uvs[] = {0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0};
    GLuint buffers[3] = {};
    glGenBuffers(3, buffers);
    GLuint arrays[2] = {};
    glGenVertexArrays(2, arrays);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(positions), positions, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(uvs), uvs, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ARRAY_BUFFER, 9 * 16, nullptr, GL_STREAM_DRAW);
    for (int a = 0; a < 2; ++a) {
        glBindVertexArray(arrays[a]);
        for (GLuint attribute = 0; attribute < 2; ++attribute) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers[attribute]);
            glEnableVertexAttribArray(attribute);
            glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
        for (GLuint i = 0; i < 8; ++i) {
            glEnableVertexAttribArray(2 + i);
            glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, 9 * 16, reinterpret_cast<const void*>(i * 16));
            glVertexAttribDivisor(2 + i, a == 0 ? 1u : 16u);
        }
    }
    glBindVertexArray(0);
    const auto draw = [&](const System::Graphics::Shader& program, GLuint array, bool boxes) {
        glViewport(0, 0, kSide, kSide);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_SCISSOR_TEST);
        // The target cut into a grid of boxes, as a picture's parts that show between others are.
        std::vector<GLint> grid;
        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 4; ++bx) grid.insert(grid.end(), {bx * kSide / 4 + 1, by * kSide / 4 + 2, kSide / 4 - 3, kSide / 4 - 1});
        if (boxes) glScissorArrayv(0, 16, grid.data());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glAlphaFunc(GL_GREATER, 0.1f);
        glEnable(GL_ALPHA_TEST);
        program.Use();
        glActiveTexture(GL_TEXTURE0);
        scene.BindPicture();
        glBindVertexArray(array);
        std::uint32_t seed = 777;
        const auto unit = [&] { return static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
        const float s = static_cast<float>(kSide);
        for (int i = 0; i < count; ++i) {
            glm::mat4 mvp = glm::ortho(0.0f, s, 0.0f, s);
            mvp = glm::translate(mvp, glm::vec3(s * unit(), s * unit(), -0.5f));
            const float scale = 0.3f + 2.7f * unit();
            mvp = glm::scale(mvp, glm::vec3(64.0f * scale, 64.0f * scale * (0.8f + 0.4f * unit()), 1.0f));
            float instance[36] = {};
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) instance[c * 4 + r] = mvp[c][r];
            const float rest[8] = {0, 0, 1, 1, 1, 1, 1, 1};
            for (int k = 0; k < 8; ++k) instance[16 + k] = rest[k];
            glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(instance), instance);
            if (boxes) {
                glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 16);
                continue;
            }
            for (int k = 0; k < 16; ++k) {
                glScissor(grid[4 * k], grid[4 * k + 1], grid[4 * k + 2], grid[4 * k + 3]);
                glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 1);
            }
        }
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_ALPHA_TEST);
        return DriverQuirk::ReadSquare(GL_COLOR_ATTACHMENT0, kSide);
    };
    const auto a = draw(plain, arrays[0], false);
    const auto b = draw(boxed, arrays[1], true);
    d = DriverQuirk::Compare(a, b);
    glDeleteVertexArrays(2, arrays);
    glDeleteBuffers(3, buffers);
    plain.DeleteProgram();
    boxed.DeleteProgram();
    glReadBuffer(GL_BACK);
    return d;
}

} // namespace TestSupport

namespace TestSupport {

inline QuirkDifference ViewportIndexQuirkApart(const std::string& shaderFolder)
{
    return Apart([&] {
        if (!SDL_GL_ExtensionSupported("GL_ARB_shader_viewport_layer_array") || !glScissorArrayv) {
            QuirkDifference none;
            none.reason = "no viewport index in vertex programs";
            return none;
        }
        return ViewportIndexQuirk(shaderFolder);
    });
}

} // namespace TestSupport
