// The particle pass: each emitter's live records go out in one instanced draw of a unit quad.
#include "System/Graphics/Particles/ParticleDraw.h"

#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Texture.h"

#include <SDL.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <limits>

namespace System::Graphics {

namespace {

// Corner x, y and texture u, v of the unit quad, and its two triangles.
const float kQuad[16] = {0.5f, 0.5f, 1.0f, 1.0f, 0.5f, -0.5f, 1.0f, 0.0f, -0.5f, -0.5f, 0.0f, 0.0f, -0.5f, 0.5f, 0.0f, 1.0f};
const GLushort kQuadIndices[6] = {0, 1, 3, 1, 2, 3};

// A driver keeps what a pass draws queued until it is rasterised. A software rasteriser that falls
// behind (a loaded machine) held a full pool's 250,000 particles there, over 200 MB of triangle
// set-up. A fence every this many particles, waited for at the next one, bounds the queue to two
// such runs; an ordinary frame draws fewer and sets none.
constexpr std::uint32_t kParticlesPerFence = 4096;
constexpr GLuint64 kFenceTimeoutNs = 1000000000; // a driver that never signals costs a second, not the game

// The buffer is given its whole allocated size anew every frame (so the driver never waits on last
// frame's draw), filled from the whole array: the records past the count are never drawn. Handing
// the data over with the same size each frame lets a driver keep its storage and only copy into it;
// an empty one of that size followed by the count's bytes had the software driver free and allocate
// each of the five buffers of every emitter, every frame.
template <class T> void Upload(GLuint buffer, const std::vector<T>& values)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(values.size() * sizeof(T)), values.data(), GL_STREAM_DRAW);
}

void Attribute(GLuint index, GLuint buffer, GLint components, GLuint divisor)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, components * static_cast<GLsizei>(sizeof(float)), nullptr);
    glVertexAttribDivisor(index, divisor);
}

// The greatest alpha of a particle that the alpha test cuts whole: its fragments' alpha is its own
// times a texel's (at most `picture`'s greatest), or its own without a picture. A hair under the
// exact figure, so that rounding never cuts one that would show.
float AlphaCut(const Renderer::PassContext& context, const Texture* picture)
{
    if (!context.alphaTest) return -1.0f;
    const float most = picture ? static_cast<float>(picture->mostAlpha) / 255.0f : 1.0f;
    if (most <= 0.0f) return std::numeric_limits<float>::max();
    return Renderer::kAlphaTestReference / most * 0.999f;
}

// Whether every point at a dead record's depth lies outside the depth range under `projectionView`:
// so for the game's orthographic cameras, which look down the depth axis with the dead depth behind
// them. Then the rasteriser never sees a dead record, and leaving it out of the draw changes nothing.
bool DeadOutOfView(const glm::mat4& projectionView)
{
    const glm::mat4& m = projectionView;
    const bool depthFromDepthAlone = m[0][2] == 0.0f && m[1][2] == 0.0f;
    const bool wholeW = m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
    if (!depthFromDepthAlone || !wholeW) return false;
    const float z = m[2][2] * ParticleEmitterCPU::kDeadDepth + m[3][2];
    return std::fabs(z) > 1.001f; // clearly out, whatever the rounding
}

// How `projectionView` places quads in x and y, where it is orthographic.
ParticleViewReach ReachOf(const glm::mat4& projectionView)
{
    const glm::mat4& m = projectionView;
    ParticleViewReach view;
    view.known = m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
    if (!view.known) return view;
    view.x = {m[0][0], m[1][0], m[2][0], m[3][0]};
    view.y = {m[0][1], m[1][1], m[2][1], m[3][1]};
    // A corner's offset (dx, dy) from the centre moves clip x by m00 dx + m10 dy: at most the
    // offset's length times this.
    view.perUnitX = std::hypot(m[0][0], m[1][0]);
    view.perUnitY = std::hypot(m[0][1], m[1][1]);
    return view;
}

// Whether a quad of `scale` centred on `position` surely lies beyond a side of the view: then the
// clipper throws all of it away and no fragment is rasterised. The margins are far wider than any
// rounding of the vertex program's sums.
bool OutsideView(const ParticleViewReach& view, const glm::vec3& position, const glm::vec2& scale)
{
    // The corners lie at half the diagonal from the centre, turned any way.
    const float reach = 0.5f * std::hypot(scale.x, scale.y);
    const glm::vec4 p(position, 1.0f);
    const float cx = glm::dot(view.x, p), cy = glm::dot(view.y, p);
    const float rx = reach * view.perUnitX * 1.001f + 1e-4f, ry = reach * view.perUnitY * 1.001f + 1e-4f;
    const float edge = 1.001f;
    return cx - rx > edge || cx + rx < -edge || cy - ry > edge || cy + ry < -edge;
}

} // namespace

std::uint32_t ParticleEmitterCPU::GatherShown(float alphaCut, bool deadOutOfView, const ParticleViewReach& view)
{
    // The very tests the vertex program makes, on the same values; then what the rasteriser would
    // draw nothing of: a quad with no area, or one the clipper throws away whole.
    const auto shows = [&](std::uint32_t i) {
        if (instanceColors[i].a <= alphaCut || (deadOutOfView && instancePositions[i].z == kDeadDepth)) return false;
        const glm::vec2& scale = instanceScales[i];
        if (scale.x == 0.0f || scale.y == 0.0f) return false;
        return !(view.known && OutsideView(view, instancePositions[i], scale));
    };
    // Where every record shows, the instance arrays go up as they are: nothing is copied.
    std::uint32_t n = 0;
    while (n < particleCount && shows(n)) ++n;
    if (n == particleCount) return n;
    const std::size_t size = instancePositions.size();
    if (shown.positions.size() != size) {
        shown.positions.resize(size);
        shown.rotations.resize(size);
        shown.scales.resize(size);
        shown.uvs.resize(size);
        shown.colors.resize(size);
    }
    const auto keep = [&](std::uint32_t from, std::uint32_t to) {
        shown.positions[to] = instancePositions[from];
        shown.rotations[to] = instanceRotations[from];
        shown.scales[to] = instanceScales[from];
        shown.uvs[to] = instanceUVs[from];
        shown.colors[to] = instanceColors[from];
    };
    for (std::uint32_t i = 0; i < n; ++i) keep(i, i);
    for (std::uint32_t i = n + 1; i < particleCount; ++i)
        if (shows(i)) keep(i, n++);
    return n;
}

void ParticleEmitterCPU::MakeBuffers()
{
    glGenBuffers(kBufferCount, buffers);
    glBindVertexArray(0); // the index buffer binding belongs to whichever vertex array is bound
    glBindBuffer(GL_ARRAY_BUFFER, buffers[kQuadBuffer]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[kIndexBuffer]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kQuadIndices), kQuadIndices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleEmitterCPU::BindAttributes() const
{
    Attribute(0, buffers[kQuadBuffer], 4, 0);
    Attribute(1, buffers[kPositionBuffer], 3, 1);
    Attribute(2, buffers[kRotationBuffer], 1, 1);
    Attribute(3, buffers[kScaleBuffer], 2, 1);
    Attribute(4, buffers[kColorBuffer], 4, 1);
    Attribute(5, buffers[kUVBuffer], 2, 1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[kIndexBuffer]);
}

// Buffers are shared by the game's contexts, vertex arrays are not. The vertex array is made on the
// context that first draws the emitter (the main one); a draw on any other context gets one of its
// own for that draw alone.
GLuint ParticleEmitterCPU::VertexArrayForCurrentContext(bool& temporary)
{
    void* current = SDL_GL_GetCurrentContext();
    temporary = false;
    if (vertexArray != 0 && vertexArrayContext == current) return vertexArray;
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    BindAttributes();
    glBindVertexArray(0);
    if (vertexArray == 0) {
        vertexArray = array;
        vertexArrayContext = current;
    } else {
        temporary = true;
    }
    return array;
}

void ParticleEmitterCPU::ReleaseGL()
{
    if (!buffers[kQuadBuffer] && !vertexArray) return;
    // Without a context the objects went with it; on another context the vertex array's number
    // would name someone else's.
    void* current = SDL_GL_GetCurrentContext();
    if (!current || !glDeleteBuffers) return;
    if (buffers[kQuadBuffer]) glDeleteBuffers(kBufferCount, buffers);
    if (vertexArray && vertexArrayContext == current) glDeleteVertexArrays(1, &vertexArray);
    for (GLuint& b : buffers) b = 0;
    vertexArray = 0;
    vertexArrayContext = nullptr;
}

void ParticleEmitterCPU::Draw(const Renderer::PassContext& context)
{
    if (particleCount == 0 || !context.particleShader) return;
    const PMEmitter& m = *emitterModule;
    // The blend mode stays in force for the emitters after this one, whether it draws or not.
    Renderer::ApplyBlendMode(m.blendMode);
    // Records that would light no pixel are left out here: the driver then does no vertex work for
    // them on the main thread, and most of a match's records are dead, faded below the alpha test
    // or off the screen.
    const float alphaCut = AlphaCut(context, m.sprite.texture);
    const std::uint32_t count = GatherShown(alphaCut, DeadOutOfView(context.projectionView), ReachOf(context.projectionView));
    if (count == 0) return;
    if (!buffers[kQuadBuffer]) MakeBuffers();
    const bool all = count == particleCount;
    Upload(buffers[kPositionBuffer], all ? instancePositions : shown.positions);
    Upload(buffers[kRotationBuffer], all ? instanceRotations : shown.rotations);
    Upload(buffers[kScaleBuffer], all ? instanceScales : shown.scales);
    Upload(buffers[kUVBuffer], all ? instanceUVs : shown.uvs);
    Upload(buffers[kColorBuffer], all ? instanceColors : shown.colors);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const Shader& shader = *context.particleShader;
    shader.SetUniform(context.locHaveTexture, 0);
    shader.SetUniform(context.locUVSize, glm::vec2(1.0f, 1.0f));
    if (m.sprite.texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m.sprite.texture->GetID());
        shader.SetUniform(context.locHaveTexture, 1);
    }
    if (m.sprite.spriteSheet.active) shader.SetUniform(context.locUVSize, m.sprite.spriteSheet.uvSize);
    shader.SetUniform(context.locAlphaCut, alphaCut);

    bool temporary = false;
    GLuint array = VertexArrayForCurrentContext(temporary);
    // Depth-tested, but a particle hides nothing behind it.
    glDepthMask(GL_FALSE);
    glBindVertexArray(array);
    glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(count));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    if (temporary) glDeleteVertexArrays(1, &array);
}

void DrawParticlePass(const Renderer::PassContext& context)
{
    if (!context.particleShader) return;
    context.particleShader->Use();
    context.particleShader->SetUniform(context.locProjection, context.projectionView);
    GLsync previous = nullptr;
    std::uint32_t sinceFence = 0;
    for (ParticleEmitterCPU* emitter : Renderer::particleList) {
        if (!emitter) continue;
        emitter->Draw(context);
        sinceFence += emitter->particleCount;
        if (sinceFence < kParticlesPerFence || !glFenceSync) continue;
        if (previous) {
            glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceTimeoutNs);
            glDeleteSync(previous);
        }
        previous = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        sinceFence = 0;
    }
    if (previous) glDeleteSync(previous);
}

} // namespace System::Graphics
