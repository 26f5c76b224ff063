#include "System/Graphics/Mesh.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "System/Graphics/Shader.h"
#include "support/GLTestContext.h"

#include <SDL.h>

#include <optional>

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
    TestSupport::OnWorkerThread(workerWindow, workerContext, [&] { mesh.emplace(MakeSquare()); });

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

// Meshes rebuilt every frame keep their buffers whether the new triangles fit or outgrow them, and
// draw only what the last update gave.
TEST_F(GLTest, MeshUpdateRefillsTheSameBuffers)
{
    TestSupport::TempFolder folder;
    Mesh mesh = MakeSquare();
    const GLuint vertexArray = mesh.GetVertexArray();
    const GLuint buffers[2] = {mesh.data->buffers[0], mesh.data->buffers[1]};
    auto read = [](GLuint buffer, int vertices) {
        std::vector<glm::vec2> out(static_cast<std::size_t>(vertices));
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices * sizeof(glm::vec2)), out.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return out;
    };

    // One triangle in the top-right corner only: the centre is no longer covered.
    const std::vector<glm::vec2> corner = {{1, 1}, {0.5f, 1}, {1, 0.5f}};
    const std::vector<glm::vec2> cornerUVs = {{0, 0}, {1, 0}, {0, 1}};
    mesh.Update(corner.data(), cornerUVs.data(), 1);
    EXPECT_EQ(mesh.GetTriangleCount(), 1);
    EXPECT_EQ(read(buffers[0], 3), corner);
    EXPECT_EQ(read(buffers[1], 3), cornerUVs);
    EXPECT_EQ(DrawAndSampleCentre(mesh, folder)[0], 0);

    // Three triangles outgrow the room of two: the same buffer names hold them all.
    std::vector<glm::vec2> grown = corner;
    const glm::vec2 square[6] = {{-0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    grown.insert(grown.end(), square, square + 6);
    std::vector<glm::vec2> grownUVs(grown.size(), glm::vec2(1.0f, 0.0f));
    mesh.Update(grown.data(), grownUVs.data(), 3);
    EXPECT_EQ(mesh.data->buffers[0], buffers[0]);
    EXPECT_EQ(mesh.data->buffers[1], buffers[1]);
    EXPECT_EQ(mesh.GetVertexArray(), vertexArray);
    EXPECT_EQ(read(buffers[0], 9), grown);
    EXPECT_EQ(read(buffers[1], 9), grownUVs);
    const TestSupport::Pixel centre = DrawAndSampleCentre(mesh, folder);
    EXPECT_EQ(centre, (TestSupport::Pixel{255, 255, 255, 255}));
}
