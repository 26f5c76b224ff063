// The GL loader: every entry point found, and the loaded pointers really drive the driver.
#include "support/GLTestContext.h"

#include <array>

namespace {

// Checks the GL loader in a GL context, first by its return value and count, then by using the
// loaded functions. The drawing test runs a whole chain: compile and link shaders, attach a
// texture to a framebuffer, draw two instances of one triangle and read a pixel back. Compile
// returns a shader that the caller must delete, and reports failure through EXPECT because ASSERT
// cannot be used in a function that returns a value.
GLuint Compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

TEST_F(GLTest, EveryEntryPointLoads)
{
    EXPECT_EQ(GL::Load(), 0);
    EXPECT_GT(GL::LoadedCount(), 150);
}

// Instanced drawing with a #version 330 shader into a framebuffer, read back: one wrong pointer
// in the table shows up as a wrong pixel, a GL error or a crash.
TEST_F(GLTest, InstancedDrawIntoFramebuffer)
{
    const GLuint program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, "#version 330\n"
                                                "layout(location = 0) in vec2 position;\n"
                                                "flat out int instance;\n"
                                                "void main() { instance = gl_InstanceID;"
                                                " gl_Position = vec4(position, 0.0, 1.0); }\n");
    // Instance 0 multiplies the colour to zero, the same as the cleared target, so only instance 1
    // can leave a visible pixel. The integer input must be flat, as integers are not interpolated.
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, "#version 330\n"
                                                  "flat in int instance;\n"
                                                  "uniform vec4 colour;\n"
                                                  "out vec4 result;\n"
                                                  "void main() { result = colour * float(instance); }\n");
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    GLuint texture = 0, fbo = 0, vao = 0, vbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // The long edge from (3, -1) to (-1, 3) passes through (1, 1), so the whole clip square lies
    // inside.
    const float triangle[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f}; // covers the target
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Records the buffer bound at this moment in the bound vertex array, so both binds must come
    // first; the null pointer means byte offset 0.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    glViewport(0, 0, 4, 4);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    // Sets the uniform of the program in use, hence glUseProgram before it.
    glUniform4f(glGetUniformLocation(program, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 2); // the second instance (id 1) is the one that shows
    std::array<unsigned char, 4> pixel{};
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel, (std::array<unsigned char, 4>{255, 0, 255, 255}));
    // GL keeps an error recorded until it is read, so one check at the end covers the calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteProgram(program);
}

} // namespace
