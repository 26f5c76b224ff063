#include "System/Graphics/RendererDraw.h"

#include "System/Graphics/Text.h"
#include "System/Graphics/Texture.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "Utility/FileIO.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <string>

using System::Graphics::BlendFactor;
using System::Graphics::BlendFunction;
using System::Graphics::Mesh;
using System::Graphics::Shader;
using System::Graphics::Texture;
namespace Occlusion = System::Graphics::Occlusion;

namespace Renderer {

State& S()
{
    static State state;
    return state;
}

namespace {

constexpr glm::vec4 kWhite{1.0f};
constexpr BlendFunction kUsualBlend{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};

GLenum ToGL(BlendFactor f)
{
    switch (f) {
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    }
    return GL_ONE;
}

void BindTexture(const Texture* texture)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->GetID());
}

// The flat colours' picture of a pieced sprite, uploaded the first time it is drawn.
const Texture& FlatColoursOf(const Pieces& pieces)
{
    // The pieces are kept by the plan's cache; their picture is GL's part of them.
    auto& flatColours = const_cast<Texture&>(pieces.flatColours);
    if (flatColours.GetID() != 0) return flatColours;
    const auto coverage = pieces.coverage.lock();
    if (!coverage) return flatColours;
    Texture::Upload(flatColours.id.get(), reinterpret_cast<const unsigned char*>(coverage->flat.data()), coverage->columns,
                    coverage->rows, Texture::WRAP_CLAMP, Texture::FILTER_NEAREST);
    flatColours.width = coverage->columns;
    flatColours.height = coverage->rows;
    return flatColours;
}

// Sets up one draw of solid and/or exact pictures and puts the state back when it goes.
class FillShortcut {
public:
    FillShortcut(bool solid, bool exact) : solid_(solid), exact_(exact)
    {
        const State& s = S();
        if (solid_) {
            glDisable(GL_BLEND);
            if (s.alphaTest) glDisable(GL_ALPHA_TEST);
        }
        if (exact_) glBindSampler(0, s.nearestSampler);
    }
    ~FillShortcut()
    {
        const State& s = S();
        if (solid_) {
            glEnable(GL_BLEND);
            if (s.alphaTest) glEnable(GL_ALPHA_TEST);
        }
        if (exact_) glBindSampler(0, 0);
    }
    FillShortcut(const FillShortcut&) = delete;
    FillShortcut& operator=(const FillShortcut&) = delete;

private:
    bool solid_, exact_;
};

// One call per sprite, every uniform written through the sprite program.
void DrawOneByOne(const std::vector<DrawItem>& items, const PassPlan& plan)
{
    State& s = S();
    const Shader& shader = *s.spriteShader;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        const SpritePlan& sprite = plan.sprites[i];
        if (!item.visible) {
            if (item.mesh) ApplyBlendMode(item.blendMode);
            continue;
        }
        if (item.background) glDisable(GL_DEPTH_TEST);
        shader.SetUniform(s.sprite.projection, sprite.mvp);
        shader.SetUniform(s.sprite.color, item.color);
        shader.SetUniform(s.sprite.uv, sprite.uv);
        if (item.mesh) {
            ApplyBlendMode(item.blendMode);
            if (item.texture) {
                BindTexture(item.texture);
                shader.SetUniform(s.sprite.haveTexture, 1);
            } else {
                shader.SetUniform(s.sprite.haveTexture, 0);
            }
            const FillShortcut fill(s.blendKnown && Solid(item, s.currentBlend, s.blend), sprite.exact);
            item.mesh->Draw();
            ++s.stats.drawCalls;
        }
        if (item.background) SetDepthTest(s.depthTest);
    }
}

// Vec4 attributes of an instance, from attribute 2.
constexpr GLuint kInstanceAttributes = sizeof(Instance) / sizeof(glm::vec4);

// The mesh's vertex array for batched runs; with `boxes`, the one whose instances, up to a call's
// boxes, all read the first instance's data.
GLuint BatchVertexArray(const Mesh& mesh, bool boxes = false)
{
    State& s = S();
    State::BatchArray& entry = s.batchArrays[mesh.data.get()];
    if (entry.mesh.expired()) { // new, or a mesh gone whose address came round again
        GLuint arrays[] = {entry.vertexArray, entry.boxVertexArray};
        glDeleteVertexArrays(2, arrays);
        entry = {};
        entry.mesh = mesh.data;
    }
    GLuint& array = boxes ? entry.boxVertexArray : entry.vertexArray;
    if (array) return array;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    for (GLuint attribute = 0; attribute < 2; ++attribute) {
        glBindBuffer(GL_ARRAY_BUFFER, mesh.data->buffers[attribute]);
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    for (GLuint attribute = 2; attribute < 2 + kInstanceAttributes; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribDivisor(attribute, boxes ? static_cast<GLuint>(s.boxesPerDrawMost) : 1u);
    }
    glBindVertexArray(0);
    return array;
}

void PointInstances(std::size_t first)
{
    // Attributes 2-5: the matrix's columns, 6: the UV rectangle, 7: the colour, 8-9: the window
    // mapping.
    const std::size_t base = first * sizeof(Instance);
    for (GLuint i = 0; i < kInstanceAttributes; ++i) {
        glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<const void*>(base + i * sizeof(glm::vec4)));
    }
}

enum BatchVariantBit : unsigned { BV_TEXTURED = 1, BV_TINTED = 2, BV_DEPTH_MAP = 4, BV_WINDOW_UV = 8, BV_BOXES = 16 };

// Whether the batch program's vertex file can place each instance under its own scissor box.
bool BatchFilePlacesBoxes(const std::string& file)
{
    std::string text, error;
    return Utility::ReadWholeFile(file, text, error, System::Graphics::kMaxShaderFileBytes) && text.find("gl_ViewportIndex") != std::string::npos;
}

// The batch program holding only what `key` asks for, built on first use; null when it cannot be.
State::BatchVariant* BatchVariant(unsigned key)
{
    State& s = S();
    auto it = s.batchVariants.find(key);
    if (it == s.batchVariants.end()) {
        const std::string folder = System::ResourceManager::ShaderFolder();
        std::string defines = "#define VARIANT 1\n";
        defines += std::string("#define TEXTURED ") + ((key & BV_TEXTURED) ? "1\n" : "0\n");
        defines += std::string("#define TINTED ") + ((key & BV_TINTED) ? "1\n" : "0\n");
        defines += std::string("#define DEPTH_MAP ") + ((key & BV_DEPTH_MAP) ? "1\n" : "0\n");
        const std::string windowUV = std::string("#define WINDOW_UV ") + ((key & BV_WINDOW_UV) ? "1\n" : "0\n");
        defines += windowUV;
        // A file that ignores BOXES would draw every box's instance under the first box.
        State::BatchVariant variant;
        if (!(key & BV_BOXES) || BatchFilePlacesBoxes(folder + "spritebatch.vert"))
            variant.shader = Shader::Create(folder + "spritebatch.vert", folder + "spritebatch.frag", defines,
                                            windowUV + ((key & BV_BOXES) ? "#define BOXES 1\n" : ""));
        else
            Log::Print("Error", Log::WARNING, "\"spritebatch\" cannot place sprites under scissor boxes: each box is drawn alone.");
        // A file that knows no variants still reads its switches: it must not stand in for one.
        if (variant.shader.GetProgram() != 0 && variant.shader.GetUniformLocation("haveTexture") != -1) {
            Log::Print("Error", Log::WARNING, "\"spritebatch\" has no variants: sprites are drawn through its switches.");
            variant.shader.DeleteProgram();
        }
        variant.viewport = variant.shader.GetUniformLocation("viewport");
        it = s.batchVariants.emplace(key, std::move(variant)).first;
    }
    return it->second.shader.GetProgram() != 0 ? &it->second : nullptr;
}

// Makes the variant current, with the viewport of the pass being drawn where it reads one.
void UseVariant(State::BatchVariant& variant)
{
    State& s = S();
    variant.shader.Use();
    if (variant.viewport == -1 || variant.viewportGiven == s.passViewport) return;
    glUniform4f(variant.viewport, float(s.passViewport.x), float(s.passViewport.y), float(s.passViewport.z), float(s.passViewport.w));
    variant.viewportGiven = s.passViewport;
}

// The batch program holding what a run needs, or the switched program where that variant is missing.
void UseRunProgram(bool textured, bool tinted, bool windowUV)
{
    State& s = S();
    const unsigned key = (textured ? BV_TEXTURED : 0u) | (tinted ? BV_TINTED : 0u) | (s.depthMap ? BV_DEPTH_MAP : 0u) |
                         (textured && windowUV ? BV_WINDOW_UV : 0u);
    if (State::BatchVariant* variant = BatchVariant(key)) {
        UseVariant(*variant);
    } else {
        s.batchShader->Use();
        s.batchShader->SetUniform(s.batchHaveTexture, textured ? 1 : 0);
    }
}

// Whether the sprite is drawn in its own place in the pass (a pieced one: what is left of it there).
bool DrawnInPlace(const DrawItem& item, const SpritePlan& sprite) { return item.mesh && item.visible && sprite.placing == Placing::InPlace; }

Instance InstanceOf(const DrawItem& item, const SpritePlan& sprite, const glm::mat4& mvp, const glm::vec4& uv, glm::vec2 windowScale = glm::vec2(1.0f))
{
    return {mvp, uv, item.color, sprite.windowU * windowScale.x, sprite.windowV * windowScale.y};
}

// The pass's instances: those of the sprites drawn in their places, in the pass's order, then
// those of the whole sprites drawn out of place, in the order of their groups (so that neighbours
// in a group can share a call).
void BuildInstances(const std::vector<DrawItem>& items, const PassPlan& plan)
{
    State& s = S();
    s.instances.clear();
    s.instancesOf.assign(items.size(), SpriteInstances{});
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        const SpritePlan& sprite = plan.sprites[i];
        if (!DrawnInPlace(item, sprite)) continue;
        SpriteInstances& of = s.instancesOf[i];
        of.sprite = s.instances.size();
        s.instances.push_back(InstanceOf(item, sprite, sprite.mvp, sprite.uv));
        if (sprite.pieced < 0) continue;
        const PiecedPlan& pieced = plan.pieced[static_cast<std::size_t>(sprite.pieced)];
        of.wholePicture = s.instances.size();
        s.instances.push_back(InstanceOf(item, sprite, pieced.wholeMvp, pieced.wholeUV));
        of.flatColours = s.instances.size();
        s.instances.push_back(InstanceOf(item, sprite, sprite.mvp, sprite.uv, pieced.pieces->flatScale));
    }
    for (const std::vector<OutOfPlace>* group : {&plan.ahead, &plan.keptBack})
        for (const OutOfPlace& entry : *group) {
            if (entry.rectangles) continue;
            const SpritePlan& sprite = plan.sprites[entry.sprite];
            s.instancesOf[entry.sprite].sprite = s.instances.size();
            s.instances.push_back(InstanceOf(items[entry.sprite], sprite, sprite.mvp, sprite.uv));
        }
}

void UploadInstances()
{
    State& s = S();
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    const std::size_t bytes = s.instances.size() * sizeof(Instance);
    if (s.instances.size() > s.instanceCapacity) s.instanceCapacity = s.instances.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.instanceCapacity * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), s.instances.data());
}

// The pass's stream of rectangles into its buffer, behind the vertex array that reads it with the
// instances.
void UploadRectangles(const std::vector<float>& vertices)
{
    State& s = S();
    if (vertices.empty()) return;
    if (!s.pieceVertexArray) {
        glGenBuffers(1, &s.pieceBuffer);
        glGenVertexArrays(1, &s.pieceVertexArray);
        glBindVertexArray(s.pieceVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, s.pieceBuffer);
        for (GLuint attribute = 0; attribute < 2; ++attribute) {
            glEnableVertexAttribArray(attribute);
            glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(attribute * 2 * sizeof(float)));
        }
        for (GLuint attribute = 2; attribute < 2 + kInstanceAttributes; ++attribute) {
            glEnableVertexAttribArray(attribute);
            glVertexAttribDivisor(attribute, 1);
        }
        glBindVertexArray(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, s.pieceBuffer);
    if (vertices.size() > s.pieceCapacity) s.pieceCapacity = vertices.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.pieceCapacity * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data());
}

// A run of a pieced sprite's solid rectangles from the pass's vertex stream, through `instance`,
// written without blending; the texture and program are already in place.
void DrawRectangles(bool exact, std::size_t instance, Run run)
{
    if (run.second == 0) return;
    State& s = S();
    glBindVertexArray(s.pieceVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    PointInstances(instance);
    const FillShortcut fill(true, exact);
    glDrawArraysInstanced(GL_TRIANGLES, run.first, run.second, 1);
    glBindVertexArray(0);
    ++s.stats.drawCalls;
}

// One group of a pieced sprite's solid rectangles: the rest from its picture, then the flat ones
// from their colours, which may reach over the rest and leave them to the depth test. Leaves the
// picture bound.
void DrawSolidRectangles(const DrawItem& item, const SpritePlan& sprite, const PiecedPlan& pieced, const SpriteInstances& instances,
                         const RectangleRuns& runs)
{
    UseRunProgram(true, item.color != kWhite, sprite.windowUV);
    BindTexture(item.texture);
    DrawRectangles(sprite.exact, instances.sprite, runs.rest);
    if (runs.flat.second > 0) {
        BindTexture(&FlatColoursOf(*pieced.pieces));
        DrawRectangles(sprite.exact, instances.flatColours, runs.flat);
        BindTexture(item.texture);
    }
}

// The parts of a pieced sprite drawn under scissor boxes: the whole picture as it was drawn before
// it was pieced, the same triangles sampled the same way, under a box for each part that shows.
// Where the alpha test or blending meets a translucent texel, the least change in where a pixel
// samples could change its colour by more than a level; the same triangles change nothing.
// Several boxes go in one call where the driver lets the vertex program pick each instance's box:
// the call's set-up, not its pixels, is what a software rasteriser's main thread pays per box.
void DrawUnderBoxes(const DrawItem& item, const PiecedPlan& pieced, const PassPlan& plan, std::size_t instance)
{
    if (pieced.boxes.second == 0) return;
    State& s = S();
    const bool tinted = item.color != kWhite;
    State::BatchVariant* boxed = s.boxesPerDraw > 1 ? BatchVariant(BV_TEXTURED | (tinted ? BV_TINTED : 0u) | BV_BOXES) : nullptr;
    if (boxed)
        UseVariant(*boxed);
    else
        UseRunProgram(true, tinted, false);
    glBindVertexArray(BatchVertexArray(*item.mesh, boxed != nullptr));
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    PointInstances(instance);
    const FillShortcut fill(false, pieced.wholeExact);
    // A box clear of the quad's diagonal needs only one of its triangles: the driver then sets up
    // and bins half as many for it. A box across the diagonal goes with each triangle, in which it
    // gets the pixels that triangle owns. The boxes of one sprite share no pixel, so the order they
    // are drawn in does not count.
    const bool quad = item.mesh == plan.settings.quad && item.mesh->GetTriangleCount() == 2;
    for (std::vector<GLint>& boxes : s.boxesByTriangle) boxes.clear();
    const GLint end = pieced.boxes.first + pieced.boxes.second;
    for (GLint k = pieced.boxes.first; k < end; ++k) {
        if (!quad) {
            s.boxesByTriangle[0].push_back(k); // all of the mesh's triangles
            continue;
        }
        const Occlusion::PixelBox& box = plan.scissorBoxes[static_cast<std::size_t>(k)];
        for (int t = 0; t < 2; ++t)
            if (Occlusion::TriangleMayReach(pieced.wholeMvp, &System::Graphics::kQuadPositions[3 * t], box, plan.settings.viewport))
                s.boxesByTriangle[t].push_back(k);
    }
    glEnable(GL_SCISSOR_TEST);
    for (int t = 0; t < (quad ? 2 : 1); ++t) {
        const std::vector<GLint>& boxes = s.boxesByTriangle[t];
        const GLsizei vertices = quad ? 3 : 3 * item.mesh->GetTriangleCount();
        for (std::size_t b = 0; b < boxes.size();) {
            const std::size_t count = boxed ? std::min<std::size_t>(static_cast<std::size_t>(s.boxesPerDraw), boxes.size() - b) : 1;
            s.scissorArray.clear();
            for (std::size_t k = b; k < b + count; ++k) {
                const Occlusion::PixelBox& box = plan.scissorBoxes[static_cast<std::size_t>(boxes[k])];
                s.scissorArray.insert(s.scissorArray.end(), {box.x0, box.y0, box.x1 - box.x0 + 1, box.y1 - box.y0 + 1});
            }
            if (boxed)
                glScissorArrayv(0, static_cast<GLsizei>(count), s.scissorArray.data());
            else
                glScissor(s.scissorArray[0], s.scissorArray[1], s.scissorArray[2], s.scissorArray[3]);
            glDrawArraysInstanced(GL_TRIANGLES, 3 * t, vertices, static_cast<GLsizei>(count));
            ++s.stats.drawCalls;
            b += count;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

// A pieced sprite in its place in the pass: what shows of its parts under boxes as the whole
// picture would draw them, then of its solid rectangles that were not drawn out of place.
void DrawPieced(const DrawItem& item, const SpritePlan& sprite, const PassPlan& plan, const SpriteInstances& instances)
{
    State& s = S();
    const PiecedPlan& pieced = plan.pieced[static_cast<std::size_t>(sprite.pieced)];
    if (item.background) glDisable(GL_DEPTH_TEST);
    BindTexture(item.texture);
    DrawUnderBoxes(item, pieced, plan, instances.wholePicture);
    if (!pieced.inPlace.Empty()) DrawSolidRectangles(item, sprite, pieced, instances, pieced.inPlace);
    if (item.background) SetDepthTest(s.depthTest);
}

// A group of parts drawn out of place (those that go ahead, or those kept back), nearest first,
// written without blending or the alpha test. Whole sprites next to each other in the group that
// draw alike go in one call when batching: their instances follow each other in the group's order.
void DrawGroup(const std::vector<DrawItem>& items, const PassPlan& plan, const std::vector<OutOfPlace>& group, bool keptBack, bool batching)
{
    State& s = S();
    for (std::size_t e = 0; e < group.size();) {
        const OutOfPlace& entry = group[e];
        const DrawItem& item = items[entry.sprite];
        const SpritePlan& sprite = plan.sprites[entry.sprite];
        if (entry.rectangles) {
            const PiecedPlan& pieced = plan.pieced[static_cast<std::size_t>(sprite.pieced)];
            DrawSolidRectangles(item, sprite, pieced, s.instancesOf[entry.sprite], keptBack ? pieced.keptBack : pieced.ahead);
            ++e;
            continue;
        }
        BindTexture(item.texture);
        std::size_t f = e + 1;
        bool tinted = item.color != kWhite;
        for (; batching && f < group.size() && !group[f].rectangles; ++f) {
            const DrawItem& next = items[group[f].sprite];
            const SpritePlan& nextPlan = plan.sprites[group[f].sprite];
            if (next.texture != item.texture || next.mesh != item.mesh || nextPlan.exact != sprite.exact || nextPlan.windowUV != sprite.windowUV) break;
            tinted = tinted || next.color != kWhite;
        }
        UseRunProgram(true, tinted, sprite.windowUV);
        glBindVertexArray(BatchVertexArray(*item.mesh));
        glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
        PointInstances(s.instancesOf[entry.sprite].sprite);
        const FillShortcut fill(true, sprite.exact);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 3 * item.mesh->GetTriangleCount(), static_cast<GLsizei>(f - e));
        glBindVertexArray(0);
        ++s.stats.drawCalls;
        e = f;
    }
}

// Draws the plan's groups out of place as their turns come: the parts that go ahead before the first
// sprite that is not a background one, the group kept back straight after its sprite.
class Groups {
public:
    Groups(const std::vector<DrawItem>& items, const PassPlan& plan, bool batching)
        : items_(items), plan_(plan), batching_(batching), aheadDrawn_(plan.ahead.empty()), keptBackDrawn_(plan.keptBack.empty())
    {
    }
    // Before sprite `i` is drawn.
    void Before(std::size_t i)
    {
        if (!aheadDrawn_ && !items_[i].background) {
            DrawGroup(items_, plan_, plan_.ahead, false, batching_);
            // A software rasteriser starts on what it has been handed once it is flushed, and takes
            // the rest as it comes: the opaque parts that go first hold most of the frame's pixels,
            // and are filled while the main thread sets up the sprites, particles and GUI after them.
            glFlush();
            aheadDrawn_ = true;
        }
        if (!keptBackDrawn_ && i > plan_.keptBackAfter) Finish();
    }
    // Whether a run that has reached sprite `j` must end before it, for the group kept back.
    bool Due(std::size_t j) const { return !keptBackDrawn_ && j == plan_.keptBackAfter + 1; }
    // After the last sprite.
    void Finish()
    {
        if (keptBackDrawn_) return;
        DrawGroup(items_, plan_, plan_.keptBack, true, batching_);
        keptBackDrawn_ = true;
    }

private:
    const std::vector<DrawItem>& items_;
    const PassPlan& plan_;
    bool batching_, aheadDrawn_, keptBackDrawn_;
};

// Where a run of sprites that draw alike, from `i`, ends: consecutive sprites drawn in place that
// share texture, mesh, blend function, depth state, layer and sampling go in one instanced call.
// Sprites that draw nothing here but keep the blend function stay inside a run.
std::size_t RunEnd(const std::vector<DrawItem>& items, const PassPlan& plan, std::size_t i, const BlendFunction& runBlend, bool solid,
                   const Groups& groups)
{
    const DrawItem& head = items[i];
    const SpritePlan& headPlan = plan.sprites[i];
    std::size_t j = i + 1;
    for (; j < items.size(); ++j) {
        if (groups.Due(j)) break;
        const DrawItem& next = items[j];
        const SpritePlan& nextPlan = plan.sprites[j];
        if (!next.mesh) continue; // draws nothing, changes nothing
        if (!DrawnInPlace(next, nextPlan)) {
            if (Resolve(next.blendMode, runBlend) == runBlend) continue; // draws nothing here, changes nothing either
            break;
        }
        if (nextPlan.pieced >= 0 || next.texture != head.texture || next.mesh != head.mesh || next.background != head.background ||
            next.layer != head.layer || Resolve(next.blendMode, runBlend) != runBlend || nextPlan.exact != headPlan.exact ||
            nextPlan.windowUV != headPlan.windowUV || Solid(next, runBlend, S().blend) != solid)
            break;
    }
    return j;
}

// The sprites [i, j) as one instanced call of those drawn in place among them.
void DrawRun(const std::vector<DrawItem>& items, const PassPlan& plan, std::size_t i, std::size_t j, bool solid)
{
    State& s = S();
    const DrawItem& head = items[i];
    const SpritePlan& headPlan = plan.sprites[i];
    std::size_t count = 0;
    bool tinted = false;
    for (std::size_t k = i; k < j; ++k)
        if (DrawnInPlace(items[k], plan.sprites[k])) {
            ++count;
            tinted = tinted || items[k].color != kWhite;
        }
    if (head.background) glDisable(GL_DEPTH_TEST);
    if (head.texture) BindTexture(head.texture);
    UseRunProgram(head.texture != nullptr, tinted, headPlan.windowUV);
    glBindVertexArray(BatchVertexArray(*head.mesh));
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    PointInstances(s.instancesOf[i].sprite);
    const FillShortcut fill(solid, headPlan.exact);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 3 * head.mesh->GetTriangleCount(), static_cast<GLsizei>(count));
    glBindVertexArray(0);
    if (head.background) SetDepthTest(s.depthTest);
    ++s.stats.drawCalls;
}

// The sprites through the batch program as the plan says. Submission order is kept inside and
// across runs, so depth testing and blending see the same sequence of triangles; only what the plan
// sends out of place goes elsewhere, ahead after the background sprites or kept back.
void DrawThroughBatchProgram(const std::vector<DrawItem>& items, const PassPlan& plan, bool batching)
{
    State& s = S();
    BuildInstances(items, plan);
    if (s.instances.empty()) {
        // What cannot be seen still leaves its blend function to the next draw.
        for (const DrawItem& item : items)
            if (item.mesh) ApplyBlendMode(item.blendMode);
        return;
    }
    UploadInstances();
    UploadRectangles(plan.rectangleVertices);
    s.batchShader->Use();
    BlendFunction blend = BlendInForce();
    Groups groups(items, plan, batching);
    for (std::size_t i = 0; i < items.size();) {
        groups.Before(i);
        const DrawItem& head = items[i];
        const SpritePlan& headPlan = plan.sprites[i];
        if (!head.mesh) {
            ++i;
            continue;
        }
        const BlendFunction runBlend = Resolve(head.blendMode, blend);
        blend = runBlend;
        if (!DrawnInPlace(head, headPlan)) {
            ++i;
            continue;
        }
        SetBlend(runBlend);
        if (headPlan.pieced >= 0) {
            DrawPieced(head, headPlan, plan, s.instancesOf[i]);
            ++i;
            continue;
        }
        const bool solid = Solid(head, runBlend, s.blend);
        const std::size_t j = batching ? RunEnd(items, plan, i, runBlend, solid, groups) : i + 1;
        DrawRun(items, plan, i, j, solid);
        i = j;
    }
    groups.Finish();
    SetBlend(blend);
}

} // namespace

void SetBlend(const BlendFunction& f)
{
    State& s = S();
    if (s.blendKnown && s.currentBlend == f) return;
    glBlendFunc(ToGL(f.source), ToGL(f.destination));
    s.currentBlend = f;
    s.blendKnown = true;
}

BlendFunction BlendInForce()
{
    const State& s = S();
    return s.blendKnown ? s.currentBlend : kUsualBlend;
}

void SetDepthTest(bool on)
{
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

void ApplyBlendMode(std::int32_t mode)
{
    if (auto f = System::Graphics::BlendFunctionOf(mode)) SetBlend(*f);
}

PlanSettings CurrentPlanSettings(const glm::ivec4& viewport)
{
    const State& s = S();
    PlanSettings settings;
    settings.viewport = viewport;
    // Hidden parts are left out only in the renderer's usual state, through the batch program.
    settings.skipHidden = s.hiddenFirst && s.batchShader && s.depthTest && s.alphaTest && s.blend && !s.wireframe && !s.depthMap;
    settings.alphaTest = s.alphaTest;
    settings.blend = s.blend;
    settings.nearestSampling = s.nearestSampler != 0;
    settings.quad = s.quad;
    settings.rectangle = s.rectangle;
    settings.blendBefore = BlendInForce();
    return settings;
}

void DrawPlanned(const std::vector<DrawItem>& items, const PassPlan& plan)
{
    State& s = S();
    // The window positions a pieced picture samples by are those of the viewport it was planned in.
    s.passViewport = plan.settings.viewport;
    // Without batching each sprite is a call of its own: through the batch program where the plan
    // leaves hidden parts out (only it draws pieces), through the sprite program otherwise.
    if (s.batchShader && (s.batching || plan.settings.skipHidden))
        DrawThroughBatchProgram(items, plan, s.batching);
    else
        DrawOneByOne(items, plan);
}

void DrawSpineMeshes(const std::vector<SpineMeshItem>& meshes, const glm::mat4& projectionView)
{
    State& s = S();
    const Shader& shader = *s.spriteShader;
    const glm::mat4 matrix = glm::translate(projectionView, glm::vec3(0.0f, 0.0f, kSpineDepth));
    for (const SpineMeshItem& item : meshes) {
        shader.Use();
        SetBlend(kUsualBlend);
        shader.SetUniform(s.sprite.projection, matrix);
        shader.SetUniform(s.sprite.color, glm::vec4(item.color, 1.0f));
        shader.SetUniform(s.sprite.uv, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
        // Without a texture, "haveTexture" keeps its last value.
        const auto bind = [&](const Texture* texture) {
            if (!texture) return;
            BindTexture(texture);
            shader.SetUniform(s.sprite.haveTexture, 1);
        };
        if (!item.mesh || item.runs.empty()) {
            bind(item.texture);
            if (!item.mesh) continue;
            item.mesh->Draw();
            ++s.stats.drawCalls;
            continue;
        }
        // One draw per atlas page change.
        for (const SpineMeshItem::Run& run : item.runs) {
            bind(run.texture);
            item.mesh->Draw(run.first, run.count);
            ++s.stats.drawCalls;
        }
    }
}

void DrawDebugShapes(const std::vector<DebugShape>& shapes, const glm::mat4& projectionView)
{
    State& s = S();
    if (shapes.empty() || !s.quad) return;
    const Shader& shader = *s.spriteShader;
    shader.Use();
    SetBlend(kUsualBlend);
    shader.SetUniform(s.sprite.uv, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    shader.SetUniform(s.sprite.haveTexture, 0);
    glDisable(GL_DEPTH_TEST);
    const auto box = [&](const glm::mat4& frame, glm::vec2 centre, glm::vec2 size) {
        const glm::mat4 model = glm::scale(glm::translate(frame, glm::vec3(centre, 0.0f)), glm::vec3(size, 1.0f));
        shader.SetUniform(s.sprite.projection, projectionView * model);
        s.quad->Draw();
        ++s.stats.drawCalls;
    };
    for (const DebugShape& shape : shapes) {
        // Nearer than anything the world draws; with the depth test off only the clip range counts.
        glm::mat4 frame = glm::translate(glm::mat4(1.0f), glm::vec3(shape.position, -1.0f));
        frame = glm::rotate(frame, shape.angle, glm::vec3(0.0f, 0.0f, 1.0f));
        shader.SetUniform(s.sprite.color, shape.colour);
        if (shape.kind != DEBUG_SHAPE_OUTLINE) {
            box(frame, glm::vec2(0.0f), shape.size);
            continue;
        }
        const glm::vec2 half = shape.size * 0.5f;
        const float t = std::min({kDebugOutlineThickness, std::fabs(shape.size.x), std::fabs(shape.size.y)});
        box(frame, {0.0f, half.y - t * 0.5f}, {shape.size.x, t});
        box(frame, {0.0f, -half.y + t * 0.5f}, {shape.size.x, t});
        box(frame, {-half.x + t * 0.5f, 0.0f}, {t, shape.size.y - 2.0f * t});
        box(frame, {half.x - t * 0.5f, 0.0f}, {t, shape.size.y - 2.0f * t});
    }
    SetDepthTest(s.depthTest);
}

// Each string goes out in one call from its font's atlas.
void DrawTexts(const std::vector<System::Graphics::Text>& texts, const glm::mat4& projectionView)
{
    State& s = S();
    if (!s.textShader) return;
    for (const System::Graphics::Text& text : texts) {
        text.Draw(*s.textShader, projectionView);
        ++s.stats.drawCalls;
    }
    if (!texts.empty()) s.blendKnown = false;
}

void ForgetBatchPrograms()
{
    for (auto& [key, variant] : S().batchVariants) variant.shader.DeleteProgram();
    S().batchVariants.clear();
}

void DeleteDrawObjects()
{
    State& s = S();
    for (auto& [key, entry] : s.batchArrays) {
        GLuint arrays[] = {entry.vertexArray, entry.boxVertexArray};
        glDeleteVertexArrays(2, arrays);
    }
    s.batchArrays.clear();
    ForgetPieces();
    if (s.pieceVertexArray) glDeleteVertexArrays(1, &s.pieceVertexArray);
    if (s.pieceBuffer) glDeleteBuffers(1, &s.pieceBuffer);
    s.pieceVertexArray = s.pieceBuffer = 0;
    s.pieceCapacity = 0;
    if (s.instanceBuffer) glDeleteBuffers(1, &s.instanceBuffer);
    s.instanceBuffer = 0;
    s.instanceCapacity = 0;
}

} // namespace Renderer
