/*
 * Builds Shader programs from files in a temporary folder and checks them against a live GL
 * context, which the GLTest fixture has to supply. Shader::Create takes a vertex file, a fragment
 * file and optional defines; the tests read the result back through GetProgram, the locations in
 * data and GL's own state. A failed build shows in program 0, in the captured log text and in a
 * current program that has not moved. The current program is state of the whole context, so the
 * first two tests set it to 0 before they end.
 */
#include "System/Graphics/Shader.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "System/LogCapture.h"
#include "support/GLTestContext.h"

#include <glm/glm.hpp>

using System::Graphics::Shader;

namespace {

// Declares modelToWorld but not worldToScreen, which is why the first test expects location -1 for
// the latter.
const char* kVertex = "#version 330 core\nin vec2 position;\nuniform mat4 modelToWorld;\n"
                      "void main() { gl_Position = modelToWorld * vec4(position, 0.0, 1.0); }\n";
const char* kFragment = "#version 330 core\nout vec4 color;\nuniform vec4 tint;\nvoid main() { color = tint; }\n";

} // namespace

TEST_F(GLTest, ShaderBuildsWithItsConventionalMatricesSetToIdentity)
{
    TestSupport::TempFolder folder;
    const Shader shader = Shader::Create(folder.Write("ok.vert", kVertex), folder.Write("ok.frag", kFragment));
    ASSERT_NE(shader.GetProgram(), 0u);
    EXPECT_NE(shader.data->modelToWorld, -1);
    EXPECT_EQ(shader.data->worldToScreen, -1);

    GLfloat m[16] = {};
    glGetUniformfv(shader.GetProgram(), shader.data->modelToWorld, m);
    // Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix. GL starts uniforms at zero after
    // linking, so the ones prove that Create wrote the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.f : 0.f) << i;

    // Every uniform write makes its program current first.
    glUseProgram(0);
    shader.SetUniform(shader.GetUniformLocation("tint"), glm::vec4(1, 0, 0, 1));
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), shader.GetProgram());
    glUseProgram(0);
}

TEST_F(GLTest, BrokenShadersLogAndGiveProgramZeroWithoutCrashing)
{
    TestSupport::TempFolder folder;
    const std::string vertex = folder.Write("ok.vert", kVertex);
    const std::string fragment = folder.Write("ok.frag", kFragment);
    struct Case {
        const char* what;
        std::string vertexFile, fragmentFile;
        const char* line; // expected on "Error"; null: nothing logged
    };
    // The last case compiles in both stages: shade() is declared and called but has no body, which
    // the linker is first to notice. An empty file or an empty name must fail silently.
    const Case cases[] = {
        {"missing fragment file", vertex, folder / "missing.frag", "Could not open shader file"},
        {"empty fragment file", vertex, folder.Write("empty.frag", ""), nullptr},
        {"no file name", "", fragment, nullptr},
        {"syntax error", vertex, folder.Write("bad.frag", "#version 330 core\nvoid main() { color = ; }\n"), "Shader error! "},
        {"stages that do not link", folder.Write("no-out.vert", kVertex),
         folder.Write("undefined.frag", "#version 330 core\nout vec4 color;\nvec4 shade();\n"
                                        "void main() { color = shade(); }\n"),
         "Shader program error! "},
    };

    // A working program stays current through every failure below.
    const Shader good = Shader::Create(vertex, fragment);
    ASSERT_NE(good.GetProgram(), 0u);
    for (const Case& c : cases) {
        // Made current again on each pass, so the check at the end of the loop shows that neither
        // Create nor Use on a failed shader changed it.
        good.Use();
        LogCapture log;
        const Shader shader = Shader::Create(c.vertexFile, c.fragmentFile);
        EXPECT_EQ(shader.GetProgram(), 0u) << c.what;
        EXPECT_EQ(shader.data->vertexShader, 0u) << c.what;
        EXPECT_EQ(shader.data->fragmentShader, 0u) << c.what;
        EXPECT_EQ(shader.data->modelToWorld, -1) << c.what;
        if (c.line) {
            EXPECT_TRUE(log.Has(c.line)) << c.what << ": " << log.text;
            // The first and last match coincide when the line occurs once. Both would also be npos
            // if it were missing, which the check above catches.
            EXPECT_EQ(log.text.find(c.line), log.text.rfind(c.line)) << c.what << ": logged once";
        } else {
            EXPECT_EQ(log.text, "") << c.what;
        }

        log.text.clear();
        // The write must not log the invalid program message that Use gives just below, so it may
        // not go through Use in the same way.
        shader.SetUniform(shader.GetUniformLocation("tint"), 1.0f);
        EXPECT_EQ(log.text, "") << c.what << ": a write to location -1 does nothing";
        shader.Use();
        EXPECT_TRUE(log.Has("Attempted to use invalid shader program!")) << c.what;
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), good.GetProgram()) << c.what;
    }
    glUseProgram(0);
}

// One file, several programs: the defines go after #version, and errors keep the file's line numbers.
TEST_F(GLTest, DefinesBuildVariantsOfOneFile)
{
    TestSupport::TempFolder folder;
    const std::string vertex = folder.Write("ok.vert", kVertex);
    const std::string fragment = folder.Write("variant.frag", "#version 330 core\nout vec4 color;\nuniform float red;\n"
                                                              "void main() {\n#if TINTED\n color = vec4(red, 0, 0, 1);\n"
                                                              "#else\n color = vec4(1);\n#endif\n}\n");
    struct Case {
        const char* defines;
        bool hasRed; // the uniform survives only where the code reads it
    };
    // The second define has no newline at its end and the third has one. Create must cope with
    // both, or the next source line would become part of the macro.
    for (const Case& c : {Case{"", false}, Case{"#define TINTED 0", false}, Case{"#define TINTED 1\n", true}}) {
        const Shader shader = Shader::Create(vertex, fragment, c.defines);
        ASSERT_NE(shader.GetProgram(), 0u) << c.defines;
        EXPECT_EQ(shader.GetUniformLocation("red") != -1, c.hasRed) << c.defines;
    }

    LogCapture log;
    const std::string broken = folder.Write("broken.frag", "#version 330 core\nout vec4 color;\n\nvoid main() { color = ; }\n");
    EXPECT_EQ(Shader::Create(vertex, broken, "#define A 1\n#define B 2\n").GetProgram(), 0u);
    EXPECT_TRUE(log.Has("0:4(")) << log.text; // the file's fourth line, whatever was put in
}
