#include "System/Graphics/Mesh.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Shader.h"
#include "support/GLTestContext.h"

#include <SDL.h>

#include <optional>
#include <thread>

using System::Graphics::Mesh;
using System::Graphics::Shader;

namespace {

// A square over the middle half of the target, in clip space.
Mesh MakeSquare()
{
    const glm::vec2 positions[6] = {{-0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    const glm::vec2 uvs[6] = {{0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};
    return Mesh(positions, uvs, 2);
}

// White where the mesh covers the target, drawn with a program built on the current context.
TestSupport::Pixel DrawAndSampleCentre(const Mesh& mesh, const TestSupport::TempFolder& folder)
{
    const Shader shader = Shader::Create(
        folder.Write("plain.vert", "#version 330 core\nin vec2 position;\nin vec2 texCoord;\nout vec2 uv;\n"
                                   "void main() { uv = texCoord; gl_Position = vec4(position, 0.0, 1.0); }\n"),
        folder.Write("plain.frag", "#version 330 core\nin vec2 uv;\nout vec4 color;\n"
                                   "void main() { color = vec4(1.0, uv.x, 1.0, 1.0); }\n"));
    TestSupport::RenderTarget target(16, 16);
    shader.Use();
    mesh.Draw();
    const TestSupport::Pixel centre = target.At(8, 8);
    EXPECT_EQ(target.At(0, 0), (TestSupport::Pixel{0, 0, 0, 255})) << "outside the mesh";
    glUseProgram(0);
    return centre;
}

} // namespace

TEST_F(GLTest, MeshCopiesShareBuffersThatTheLastHolderDeletes)
{
    std::optional<Mesh> mesh(MakeSquare());
    const GLuint positions = mesh->data->buffers[0];
    const GLuint uvs = mesh->data->buffers[1];
    EXPECT_EQ(mesh->GetTriangleCount(), 2);
    const GLuint vertexArray = mesh->GetVertexArray();
    EXPECT_NE(vertexArray, 0u);
    {
        const Mesh copy = *mesh;
        EXPECT_EQ(copy.GetVertexArray(), vertexArray);
    }
    EXPECT_EQ(glIsBuffer(positions), GL_TRUE);
    EXPECT_EQ(glIsBuffer(uvs), GL_TRUE);
    mesh.reset();
    EXPECT_EQ(glIsBuffer(positions), GL_FALSE);
    EXPECT_EQ(glIsBuffer(uvs), GL_FALSE);
    EXPECT_EQ(glIsVertexArray(vertexArray), GL_FALSE);
}

// The loading worker builds meshes on its own context; vertex arrays do not cross contexts, so the
// mesh must still draw on the main context.
TEST_F(GLTest, MeshMadeOnTheLoadingContextDrawsOnTheMainOne)
{
    TestSupport::TempFolder folder;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_Window* workerWindow = SDL_CreateWindow("worker", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(workerWindow, nullptr) << SDL_GetError();
    SDL_GLContext workerContext = SDL_GL_CreateContext(workerWindow);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    ASSERT_NE(workerContext, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(gl.window, gl.context), 0);

    std::optional<Mesh> mesh;
    std::thread([&] {
        SDL_GL_MakeCurrent(workerWindow, workerContext);
        mesh.emplace(MakeSquare());
        glFinish();
        SDL_GL_MakeCurrent(workerWindow, nullptr);
    }).join();

    const TestSupport::Pixel centre = DrawAndSampleCentre(*mesh, folder);
    EXPECT_EQ(centre[0], 255);
    EXPECT_NEAR(centre[1], 143, 2); // u at the centre pixel, 8.5 / 16 across
    EXPECT_EQ(centre[2], 255);

    // On any other context the main one's vertex array means nothing; a draw there still works.
    ASSERT_EQ(SDL_GL_MakeCurrent(workerWindow, workerContext), 0);
    EXPECT_EQ(mesh->GetVertexArray(), 0u);
    EXPECT_EQ(DrawAndSampleCentre(*mesh, folder)[0], 255);

    ASSERT_EQ(SDL_GL_MakeCurrent(gl.window, gl.context), 0);
    mesh.reset();
    SDL_GL_DeleteContext(workerContext);
    SDL_DestroyWindow(workerWindow);
}
