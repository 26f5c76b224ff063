#include "System/Graphics/Renderer/Draw.h"

#include "System/Graphics/Text.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "Utility/FileIO.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <string>

using System::Graphics::BlendFactor;
using System::Graphics::kUsualBlend;
using System::Graphics::BlendFunction;
using System::Graphics::Mesh;
using System::Graphics::Shader;
using System::Graphics::Texture;

namespace Renderer {

namespace {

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

// The flat colours' picture of a pieced picture, uploaded the first time a call samples it. Pictures
// whose measure is gone are let go as a new one comes.
const Texture& FlatColoursOf(Context& context, const Pieces& pieces)
{
    const auto coverage = pieces.coverage.lock();
    auto& cache = context.flatColours;
    if (auto it = cache.find(coverage.get()); it != cache.end() && !it->second.coverage.expired()) return it->second.picture;
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.coverage.expired())
            it = cache.erase(it);
        else
            ++it;
    }
    FlatColours& entry = cache[coverage.get()];
    entry = FlatColours{};
    if (!coverage) return entry.picture;
    entry.coverage = coverage;
    Texture::Upload(entry.picture.id.get(), reinterpret_cast<const unsigned char*>(coverage->flat.data()), coverage->columns, coverage->rows,
                    Texture::WRAP_CLAMP, Texture::FILTER_NEAREST);
    entry.picture.width = coverage->columns;
    entry.picture.height = coverage->rows;
    return entry.picture;
}

// Sets up one draw of solid and/or exact pictures and puts the state back when it goes.
class FillShortcut {
public:
    FillShortcut(const Context& context, bool solid, bool exact) : solid_(solid), exact_(exact)
    {
        if (solid_) {
            glDisable(GL_BLEND);
            if (switches.alphaTest) glDisable(GL_ALPHA_TEST);
        }
        if (exact_) glBindSampler(0, context.nearestSampler);
    }
    ~FillShortcut()
    {
        if (solid_) {
            glEnable(GL_BLEND);
            if (switches.alphaTest) glEnable(GL_ALPHA_TEST);
        }
        if (exact_) glBindSampler(0, 0);
    }
    FillShortcut(const FillShortcut&) = delete;
    FillShortcut& operator=(const FillShortcut&) = delete;

private:
    bool solid_, exact_;
};

// Vec4 attributes of an instance, from attribute 2.
constexpr GLuint kInstanceAttributes = sizeof(Instance) / sizeof(glm::vec4);

// The mesh's vertex array for instanced calls; with `boxes`, the one whose instances, up to a call's
// boxes, all read the first instance's data.
GLuint BatchVertexArray(Context& context, const Mesh& mesh, bool boxes)
{
    BatchArray& entry = context.batchArrays[mesh.data.get()];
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
    glBindBuffer(GL_ARRAY_BUFFER, context.instanceBuffer);
    for (GLuint attribute = 2; attribute < 2 + kInstanceAttributes; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribDivisor(attribute, boxes ? static_cast<GLuint>(context.boxesPerDrawMost) : 1u);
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
BatchVariant* Variant(Context& context, unsigned key)
{
    auto it = context.batchVariants.find(key);
    if (it == context.batchVariants.end()) {
        const std::string folder = System::ResourceManager::ShaderFolder();
        std::string defines = "#define VARIANT 1\n";
        defines += std::string("#define TEXTURED ") + ((key & BV_TEXTURED) ? "1\n" : "0\n");
        defines += std::string("#define TINTED ") + ((key & BV_TINTED) ? "1\n" : "0\n");
        defines += std::string("#define DEPTH_MAP ") + ((key & BV_DEPTH_MAP) ? "1\n" : "0\n");
        const std::string windowUV = std::string("#define WINDOW_UV ") + ((key & BV_WINDOW_UV) ? "1\n" : "0\n");
        defines += windowUV;
        // A file that ignores BOXES would draw every box's instance under the first box.
        BatchVariant variant;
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
        it = context.batchVariants.emplace(key, std::move(variant)).first;
    }
    return it->second.shader.GetProgram() != 0 ? &it->second : nullptr;
}

// Makes the variant current, with the viewport of the pass being drawn where it reads one.
void UseVariant(const Context& context, BatchVariant& variant)
{
    variant.shader.Use();
    const glm::ivec4& viewport = context.passViewport;
    if (variant.viewport == -1 || variant.viewportGiven == viewport) return;
    glUniform4f(variant.viewport, float(viewport.x), float(viewport.y), float(viewport.z), float(viewport.w));
    variant.viewportGiven = viewport;
}

// The batch program holding what a call needs, or the switched program where that variant is missing.
void UseCallProgram(Context& context, bool textured, bool tinted, bool windowUV)
{
    const unsigned key = (textured ? BV_TEXTURED : 0u) | (tinted ? BV_TINTED : 0u) | (switches.depthMap ? BV_DEPTH_MAP : 0u) |
                         (textured && windowUV ? BV_WINDOW_UV : 0u);
    if (BatchVariant* variant = Variant(context, key)) {
        UseVariant(context, *variant);
    } else {
        context.batchShader->Use();
        context.batchShader->SetUniform(context.batchHaveTexture, textured ? 1 : 0);
    }
}

void UploadInstances(Context& context, const std::vector<Instance>& instances)
{
    glBindBuffer(GL_ARRAY_BUFFER, context.instanceBuffer);
    const std::size_t bytes = instances.size() * sizeof(Instance);
    if (instances.size() > context.instanceCapacity) context.instanceCapacity = instances.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(context.instanceCapacity * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

// The pass's stream of rectangles into its buffer, behind the vertex array that reads it with the
// instances.
void UploadRectangles(Context& context, const std::vector<float>& vertices)
{
    if (vertices.empty()) return;
    if (!context.pieceVertexArray) {
        glGenBuffers(1, &context.pieceBuffer);
        glGenVertexArrays(1, &context.pieceVertexArray);
        glBindVertexArray(context.pieceVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, context.pieceBuffer);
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
    glBindBuffer(GL_ARRAY_BUFFER, context.pieceBuffer);
    if (vertices.size() > context.pieceCapacity) context.pieceCapacity = vertices.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(context.pieceCapacity * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data());
}

// A call of the sprite program: every uniform written through it.
void IssueSprite(Context& context, const PassPlan& plan, const DrawCall& call)
{
    const Shader& shader = *context.spriteShader;
    const Instance& instance = plan.instances[static_cast<std::size_t>(call.instances.first)];
    shader.SetUniform(context.sprite.projection, instance.mvp);
    shader.SetUniform(context.sprite.color, instance.color);
    shader.SetUniform(context.sprite.uv, instance.uv);
    if (call.texture) {
        BindTexture(call.texture);
        shader.SetUniform(context.sprite.haveTexture, 1);
    } else {
        shader.SetUniform(context.sprite.haveTexture, 0);
    }
    const FillShortcut fill(context, call.solid, call.exact);
    call.mesh->Draw();
    ++stats.drawCalls;
}

// The mesh once for each of the call's instances.
void IssueMesh(Context& context, const DrawCall& call)
{
    if (call.texture) BindTexture(call.texture);
    UseCallProgram(context, call.texture != nullptr, call.tinted, call.windowUV);
    glBindVertexArray(BatchVertexArray(context, *call.mesh, false));
    glBindBuffer(GL_ARRAY_BUFFER, context.instanceBuffer);
    PointInstances(static_cast<std::size_t>(call.instances.first));
    const FillShortcut fill(context, call.solid, call.exact);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 3 * call.mesh->GetTriangleCount(), call.instances.count);
    glBindVertexArray(0);
    ++stats.drawCalls;
}

// A run of a pieced picture's rectangles from the pass's stream, through one instance.
void IssueRectangles(Context& context, const PassPlan& plan, const DrawCall& call)
{
    if (call.flatColoursOf)
        BindTexture(&FlatColoursOf(context, *plan.pieced[*call.flatColoursOf].pieces));
    else
        BindTexture(call.texture);
    UseCallProgram(context, true, call.tinted, call.windowUV);
    glBindVertexArray(context.pieceVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, context.instanceBuffer);
    PointInstances(static_cast<std::size_t>(call.instances.first));
    const FillShortcut fill(context, call.solid, call.exact);
    glDrawArraysInstanced(GL_TRIANGLES, call.vertices.first, call.vertices.count, 1);
    glBindVertexArray(0);
    ++stats.drawCalls;
}

// One of the standard quad's triangles under each of the call's boxes: in one GL call where the
// vertex program can place each instance under its own box, else one box a GL call.
void IssueBoxes(Context& context, const PassPlan& plan, const DrawCall& call)
{
    BindTexture(call.texture);
    BatchVariant* boxed = context.boxesPerDraw > 1 ? Variant(context, BV_TEXTURED | (call.tinted ? BV_TINTED : 0u) | BV_BOXES) : nullptr;
    if (boxed)
        UseVariant(context, *boxed);
    else
        UseCallProgram(context, true, call.tinted, false);
    glBindVertexArray(BatchVertexArray(context, *call.mesh, boxed != nullptr));
    glBindBuffer(GL_ARRAY_BUFFER, context.instanceBuffer);
    PointInstances(static_cast<std::size_t>(call.instances.first));
    const FillShortcut fill(context, call.solid, call.exact);
    glEnable(GL_SCISSOR_TEST);
    const std::int32_t step = boxed ? call.boxes.count : 1;
    for (std::int32_t b = call.boxes.first; b < call.boxes.End(); b += step) {
        context.scissorArray.clear();
        for (std::int32_t k = b; k < b + step; ++k) {
            const auto& box = plan.scissorBoxes[static_cast<std::size_t>(k)];
            context.scissorArray.insert(context.scissorArray.end(), {box.x0, box.y0, box.x1 - box.x0 + 1, box.y1 - box.y0 + 1});
        }
        if (boxed)
            glScissorArrayv(0, step, context.scissorArray.data());
        else
            glScissor(context.scissorArray[0], context.scissorArray[1], context.scissorArray[2], context.scissorArray[3]);
        glDrawArraysInstanced(GL_TRIANGLES, 3 * call.triangle, 3, step);
        ++stats.drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

} // namespace

void SetBlend(Context& context, const BlendFunction& f)
{
    if (context.blendKnown && context.currentBlend == f) return;
    glBlendFunc(ToGL(f.source), ToGL(f.destination));
    context.currentBlend = f;
    context.blendKnown = true;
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
    if (auto f = System::Graphics::BlendFunctionOf(mode))
        if (Context* context = Live()) SetBlend(*context, *f);
}

PlanSettings CurrentPlanSettings(const Context& context, const glm::ivec4& viewport)
{
    PlanSettings settings;
    settings.viewport = viewport;
    // Hidden parts are left out only in the renderer's usual state, through the batch program.
    settings.skipHidden = switches.skipHidden && !HiddenPartsOffBecause();
    settings.alphaTest = switches.alphaTest;
    settings.blend = switches.blend;
    settings.nearestSampling = context.nearestSampler != 0;
    settings.batchProgram = context.batchShader != nullptr;
    settings.batching = switches.batching;
    settings.boxesPerDraw = context.boxesPerDraw;
    settings.quad = context.quad;
    settings.rectangle = context.rectangle;
    // Unknown, the usual function stands in where a run needs one.
    settings.blendBefore = context.blendKnown ? context.currentBlend : kUsualBlend;
    settings.blendKnown = context.blendKnown;
    return settings;
}

void DrawPlanned(Context& context, const PassPlan& plan)
{
    // The window positions a pieced picture samples by are those of the viewport it was planned in.
    context.passViewport = plan.settings.viewport;
    if (!plan.calls.empty() && plan.calls.front().shape != CallShape::Sprite) {
        UploadInstances(context, plan.instances);
        UploadRectangles(context, plan.rectangleVertices);
    }
    for (const DrawCall& call : plan.calls) {
        if (call.blend) SetBlend(context, *call.blend);
        if (!call.depthTest) glDisable(GL_DEPTH_TEST);
        switch (call.shape) {
        case CallShape::Sprite: IssueSprite(context, plan, call); break;
        case CallShape::Mesh: IssueMesh(context, call); break;
        case CallShape::Rectangles: IssueRectangles(context, plan, call); break;
        case CallShape::Boxes: IssueBoxes(context, plan, call); break;
        }
        if (call.shape == CallShape::Rectangles || call.shape == CallShape::Boxes) ++stats.piecedCalls;
        if (!call.depthTest) SetDepthTest(switches.depthTest);
        if (call.flushAfter) glFlush();
    }
    if (plan.blendAfter) SetBlend(context, *plan.blendAfter);
}

void DrawSpineMeshes(Context& context, const std::vector<SpineMeshItem>& meshes, const glm::mat4& projectionView)
{
    const Shader& shader = *context.spriteShader;
    const glm::mat4 matrix = glm::translate(projectionView, glm::vec3(0.0f, 0.0f, kSpineDepth));
    for (const SpineMeshItem& item : meshes) {
        shader.Use();
        SetBlend(context, kUsualBlend);
        shader.SetUniform(context.sprite.projection, matrix);
        shader.SetUniform(context.sprite.color, glm::vec4(item.color, 1.0f));
        shader.SetUniform(context.sprite.uv, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
        // Without a texture, "haveTexture" keeps its last value.
        const auto bind = [&](const Texture* texture) {
            if (!texture) return;
            BindTexture(texture);
            shader.SetUniform(context.sprite.haveTexture, 1);
        };
        if (!item.mesh || item.runs.empty()) {
            bind(item.texture);
            if (!item.mesh) continue;
            item.mesh->Draw();
            ++stats.drawCalls;
            continue;
        }
        // One draw per atlas page change.
        for (const SpineMeshItem::Run& run : item.runs) {
            bind(run.texture);
            item.mesh->Draw(run.first, run.count);
            ++stats.drawCalls;
        }
    }
}

void DrawDebugShapes(Context& context, const std::vector<DebugShape>& shapes, const glm::mat4& projectionView)
{
    if (shapes.empty() || !context.quad) return;
    const Shader& shader = *context.spriteShader;
    shader.Use();
    SetBlend(context, kUsualBlend);
    shader.SetUniform(context.sprite.uv, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    shader.SetUniform(context.sprite.haveTexture, 0);
    glDisable(GL_DEPTH_TEST);
    const auto box = [&](const glm::mat4& frame, glm::vec2 centre, glm::vec2 size) {
        const glm::mat4 model = glm::scale(glm::translate(frame, glm::vec3(centre, 0.0f)), glm::vec3(size, 1.0f));
        shader.SetUniform(context.sprite.projection, projectionView * model);
        context.quad->Draw();
        ++stats.drawCalls;
    };
    for (const DebugShape& shape : shapes) {
        // Nearer than anything the world draws; with the depth test off only the clip range counts.
        glm::mat4 frame = glm::translate(glm::mat4(1.0f), glm::vec3(shape.position, -1.0f));
        frame = glm::rotate(frame, shape.angle, glm::vec3(0.0f, 0.0f, 1.0f));
        shader.SetUniform(context.sprite.color, shape.colour);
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
    SetDepthTest(switches.depthTest);
}

// Each string goes out in one call from its font's atlas.
void DrawTexts(Context& context, const std::vector<System::Graphics::Text>& texts, const glm::mat4& projectionView)
{
    if (!context.textShader) return;
    for (const System::Graphics::Text& text : texts) {
        text.Draw(*context.textShader, projectionView);
        ++stats.drawCalls;
    }
    if (!texts.empty()) context.blendKnown = false;
}

void ForgetBatchPrograms(Context& context)
{
    for (auto& [key, variant] : context.batchVariants) variant.shader.DeleteProgram();
    context.batchVariants.clear();
}

void DeleteDrawObjects(Context& context)
{
    for (auto& [key, entry] : context.batchArrays) {
        GLuint arrays[] = {entry.vertexArray, entry.boxVertexArray};
        glDeleteVertexArrays(2, arrays);
    }
    context.batchArrays.clear();
    context.flatColours.clear();
    if (context.pieceVertexArray) glDeleteVertexArrays(1, &context.pieceVertexArray);
    if (context.pieceBuffer) glDeleteBuffers(1, &context.pieceBuffer);
    context.pieceVertexArray = context.pieceBuffer = 0;
    context.pieceCapacity = 0;
    if (context.instanceBuffer) glDeleteBuffers(1, &context.instanceBuffer);
    context.instanceBuffer = 0;
    context.instanceCapacity = 0;
}

} // namespace Renderer
