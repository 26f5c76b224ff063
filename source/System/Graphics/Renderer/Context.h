#pragma once
// The renderer's context: everything one GL context's drawing owns, made by Init and dropped by
// Shutdown (the programs it draws with, its buffers and vertex arrays, the flat colours' pictures,
// the planner's memory and the recorded frame), beside the two small values that outlive it: the
// debug window's switches and the last frame's counts. Shared by the renderer's own files only.
#include "System/Graphics/GL.h"
#include "System/Graphics/Mesh.h"
#include "System/Graphics/Renderer/Plan.h"
#include "System/Graphics/Renderer/Recording.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Shader.h"
#include "System/Graphics/Texture.h"

#include <glm/vec4.hpp>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Renderer {

// The debug window's switches: what GL is set to draw with, and how the renderer goes about it.
struct Switches {
    bool depthTest = true, alphaTest = true, blend = true, wireframe = false, depthMap = false;
    bool batching = true;   // neighbours that draw alike share a call
    bool skipHidden = true; // hidden parts left out where the other switches allow it
};
extern Switches switches;
// Counts of the last Draw, or of every pass of the last recorded frame.
extern FrameStats stats;

struct Uniforms {
    GLint projection = -1, color = -1, uv = -1, haveTexture = -1;
};

// The instanced program built for what a call needs (BatchVariantBit in Draw.cpp); a program 0 where
// a variant did not build, and the switched program is used instead. Those that sample by window
// position read the viewport the pass is drawn in from `viewport`.
struct BatchVariant {
    System::Graphics::Shader shader;
    GLint viewport = -1;
    glm::ivec4 viewportGiven{0}; // what its "viewport" holds
};

// One vertex array per mesh drawn instanced: the mesh's two buffers plus the instance buffer; and one
// whose instances all read the first instance's data, for a sprite under several boxes.
struct BatchArray {
    std::weak_ptr<System::Graphics::Mesh::Data> mesh;
    GLuint vertexArray = 0;
    GLuint boxVertexArray = 0;
};

// The flat colours of a pieced picture's tiles as a picture of one texel per tile, uploaded the first
// time a call samples it, and kept while the picture's measure lives.
struct FlatColours {
    std::weak_ptr<const System::Graphics::TexelCoverage> coverage;
    System::Graphics::Texture picture;
};

// A draw's scissor boxes, at most: GL promises 16 viewports wherever it has more than one.
constexpr int kMostBoxesPerDraw = 16;

struct Context {
    // Without the sprite program nothing can be drawn: Draw then only empties the lists.
    bool ready = false;
    System::Graphics::Shader* spriteShader = nullptr;
    System::Graphics::Shader* textShader = nullptr;
    System::Graphics::Shader* particleShader = nullptr;
    System::Graphics::Shader* batchShader = nullptr; // null: each sprite is a call of the sprite program
    Uniforms sprite;
    GLint particleProjection = -1, particleHaveTexture = -1, particleUVSize = -1, particleAlphaCut = -1;
    GLint batchHaveTexture = -1;
    GLint spriteDepthMap = -1, batchDepthMap = -1;
    System::Graphics::Mesh* quad = nullptr;      // the debug shapes' box
    System::Graphics::Mesh* rectangle = nullptr; // the same quad, never shortcut

    // What glBlendFunc was last given; unknown after a pass this renderer does not control.
    bool blendKnown = false;
    System::Graphics::BlendFunction currentBlend = System::Graphics::kUsualBlend;

    GLuint quadVertexArray = 0, quadBuffer = 0;
    GLuint nearestSampler = 0;
    std::unordered_map<unsigned, BatchVariant> batchVariants;
    GLuint instanceBuffer = 0;
    std::size_t instanceCapacity = 0;
    std::unordered_map<const System::Graphics::Mesh::Data*, BatchArray> batchArrays;
    // The pass's stream of rectangles (PassPlan::rectangleVertices) and the vertex array that reads
    // it with the instances.
    GLuint pieceBuffer = 0, pieceVertexArray = 0;
    std::size_t pieceCapacity = 0; // floats
    std::unordered_map<const System::Graphics::TexelCoverage*, FlatColours> flatColours;
    // How many scissor boxes one call may cut a sprite by (the driver's viewports, with the vertex
    // program choosing one); 1 where it cannot, and each box is then a call of its own.
    int boxesPerDraw = 1, boxesPerDrawMost = 1;
    std::vector<GLint> scissorArray;
    glm::ivec4 passViewport{0}; // the viewport of the pass being drawn

    Planner planner;
    Recorder recorder;
};

// The context, or null before Init and after Shutdown.
Context* Live();
// The context, made if there is none yet.
Context& Made();
// Drops the context; its GL objects must have been deleted.
void Drop();

} // namespace Renderer
