#pragma once
// The renderer's GL side: the programs, buffers and switches it draws with, and the drawing that
// carries out a pass's plan (RendererPlan.h). Shared by the renderer's own files only.
#include "System/Graphics/GL.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Renderer.h"
#include "System/Graphics/RendererPlan.h"
#include "System/Graphics/Shader.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Renderer {

// Per-instance data of the batch program, laid out as its attributes 2 to 9.
struct Instance {
    glm::mat4 mvp;
    glm::vec4 uv;
    glm::vec4 color;
    glm::vec4 windowU, windowV; // texture coordinates from window coordinates (SpritePlan::windowU)
};

// The instances one sprite of a pass draws through. A whole sprite has one; a pieced one three:
// its solid rectangles go through `sprite` (its own place and sampling), its parts under scissor
// boxes through `wholePicture` (the picture as drawn before it was pieced), and its flat rectangles
// through `flatColours` (the flat colours' picture, sampled at the same window positions).
struct SpriteInstances {
    std::size_t sprite = 0, wholePicture = 0, flatColours = 0;
};

struct Uniforms {
    GLint projection = -1, color = -1, uv = -1, haveTexture = -1;
};

struct State {
    bool glReady = false;
    System::Graphics::Shader* spriteShader = nullptr;
    System::Graphics::Shader* textShader = nullptr;
    System::Graphics::Shader* particleShader = nullptr;
    System::Graphics::Shader* batchShader = nullptr;
    Uniforms sprite;
    GLint particleProjection = -1, particleHaveTexture = -1, particleUVSize = -1, particleAlphaCut = -1;
    GLint batchHaveTexture = -1;
    GLint spriteDepthMap = -1, batchDepthMap = -1;
    System::Graphics::Mesh* quad = nullptr;      // the debug shapes' box
    System::Graphics::Mesh* rectangle = nullptr; // the same quad, never shortcut

    bool depthTest = true, alphaTest = true, blend = true, wireframe = false, depthMap = false;
    bool batching = true;
    bool hiddenFirst = true;
    bool mouseSampling = false;

    // What glBlendFunc was last given; unknown after a pass this file does not control.
    bool blendKnown = false;
    System::Graphics::BlendFunction currentBlend{System::Graphics::BlendFactor::SrcAlpha, System::Graphics::BlendFactor::OneMinusSrcAlpha};

    GLuint quadVertexArray = 0, quadBuffer = 0;
    GLuint nearestSampler = 0;
    // The batch program built for what a run needs (BatchVariantBit); a program 0 where a variant
    // did not build, and the switched program is used instead. Those that sample by window
    // position read the viewport the pass is drawn in from `viewport`.
    struct BatchVariant {
        System::Graphics::Shader shader;
        GLint viewport = -1;
        glm::ivec4 viewportGiven{0}; // what its "viewport" holds
    };
    std::unordered_map<unsigned, BatchVariant> batchVariants;
    GLuint instanceBuffer = 0;
    std::size_t instanceCapacity = 0;
    // One vertex array per mesh drawn in batches: the mesh's two buffers plus the instance buffer;
    // and one whose instances all read the first instance's data, for a sprite under several boxes.
    struct BatchArray {
        std::weak_ptr<System::Graphics::Mesh::Data> mesh;
        GLuint vertexArray = 0;
        GLuint boxVertexArray = 0;
    };
    std::unordered_map<const System::Graphics::Mesh::Data*, BatchArray> batchArrays;
    // The pass's stream of rectangles (PassPlan::rectangleVertices) and the vertex array that reads
    // it with the instances.
    GLuint pieceBuffer = 0, pieceVertexArray = 0;
    std::size_t pieceCapacity = 0; // floats
    // How many scissor boxes one call may cut a sprite by (the driver's viewports, with the vertex
    // program choosing one); 1 where it cannot, and each box is then a call of its own.
    int boxesPerDraw = 1, boxesPerDrawMost = 1;
    std::vector<GLint> scissorArray;
    // A pieced sprite's scissor boxes that each of the quad's two triangles reaches.
    std::vector<GLint> boxesByTriangle[2];
    std::vector<Instance> instances;
    std::vector<SpriteInstances> instancesOf; // per sprite of the pass being drawn
    glm::ivec4 passViewport{0};               // the viewport of the pass being drawn

    FrameStats stats;
};
State& S();

// A draw's scissor boxes, at most: GL promises 16 viewports wherever it has more than one.
constexpr int kMostBoxesPerDraw = 16;

void SetBlend(const System::Graphics::BlendFunction& f);
// The blend function in force as the next sprite is drawn: the one last set, or the usual one.
System::Graphics::BlendFunction BlendInForce();
void SetDepthTest(bool on);

// The settings a pass is planned with in `viewport`, from the renderer's switches as they stand.
PlanSettings CurrentPlanSettings(const glm::ivec4& viewport);
// Draws the pass's sprites as `plan` says, on whatever is bound.
void DrawPlanned(const std::vector<DrawItem>& items, const PassPlan& plan);
void DrawSpineMeshes(const std::vector<SpineMeshItem>& meshes, const glm::mat4& projectionView);
void DrawDebugShapes(const std::vector<DebugShape>& shapes, const glm::mat4& projectionView);
void DrawTexts(const std::vector<System::Graphics::Text>& texts, const glm::mat4& projectionView);

// The batch programs' GL objects, made on this context as they are needed.
void ForgetBatchPrograms();
void DeleteDrawObjects();

} // namespace Renderer
