#pragma once
#include "System/Graphics/Renderer/Camera.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace System::Graphics {
class Shader;
class Mesh;
class Texture;
class ParticleEmitterCPU;
} // namespace System::Graphics

// One posed skeleton's triangles, already in world space.
struct SpineMeshItem {
    // Vertices of the mesh drawn with one atlas page.
    struct Run {
        System::Graphics::Texture* texture = nullptr;
        int first = 0;
        int count = 0;
    };
    std::shared_ptr<System::Graphics::Mesh> mesh;
    // Drawn run by run, one call each; without runs the whole mesh in one call with `texture`.
    std::vector<Run> runs;
    System::Graphics::Texture* texture = nullptr;
    std::int32_t blendMode = 0; // carried, not applied
    glm::vec3 color{1.0f, 1.0f, 1.0f};
};

// What a debug shape draws: a filled box (a line is a thin one) or the outline of one.
enum DebugShapeKind : int { DEBUG_SHAPE_BOX = 0, DEBUG_SHAPE_OUTLINE = 1 };

// Markers of the debug views (the level's camera, vector fields), drawn over the world in the
// frame they are submitted: centre, extent and turn (radians) in world units.
struct DebugShape {
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};
    glm::vec4 colour{1.0f};
    float angle = 0.0f;
    int kind = DEBUG_SHAPE_BOX;
};

// Immediate submission, deferred drawing: everything drawable copies itself into a per-frame list
// during the updates; Draw draws the lists in a fixed order and empties them.
namespace Renderer {

// Depth of a sprite of layer L: (L - 5) * 20 + 0.1 + zOffset, inside the visible -0.1 .. -100.
constexpr int kBackgroundLayer = 6;
constexpr float kTextDepth = -18.9f;
// The alpha test drops fragments whose alpha is this or less.
constexpr float kAlphaTestReference = 0.1f;
// Skeletons carry no depth of their own (their vertices are 2-D): they all draw at this one, in front
// of the sprites of layers 0 to 3 and behind layer 4 and the text. At z = 0 they would lie outside the
// projection's near plane and never be seen.
constexpr float kSpineDepth = -29.9f;
constexpr float kLogicalWidth = 1280.0f;
constexpr float kLogicalHeight = 720.0f;
float LayerDepth(std::int32_t layer, float zOffset);

extern std::vector<System::Graphics::Sprite> backgroundSpriteList;
extern std::vector<System::Graphics::Sprite> spriteList;
extern std::vector<System::Graphics::Sprite> blendedSpriteList;
extern std::vector<System::Graphics::ParticleEmitterCPU*> particleList;
extern std::vector<SpineMeshItem> spineMeshList;
extern std::vector<System::Graphics::Text> textList;
extern std::vector<DebugShape> debugShapeList;

// What the particle pass needs to draw into the frame.
struct PassContext {
    glm::mat4 projectionView{1.0f};
    const System::Graphics::Shader* particleShader = nullptr;
    int locProjection = -1;
    int locHaveTexture = -1;
    int locUVSize = -1;
    int locAlphaCut = -1;
    bool alphaTest = true; // fragments of alpha at or below kAlphaTestReference are cut
};
// The particle system draws the emitters of particleList, in order; set once at start-up (skipped
// while empty).
extern std::function<void(const PassContext&)> particlePass;
// Called by Draw before it draws, with the frame's lists still full: what this frame shows.
extern std::function<void()> onDraw;

void Init();
void InitSpriteQuad();
void Shutdown();
void Resize(unsigned width, unsigned height);

void SubmitSprite(System::Graphics::Sprite sprite);
void SubmitText(System::Graphics::Text text);
void SubmitLine(const glm::vec2& from, const glm::vec2& to, const glm::vec3& colour, float thickness);

// Draws and empties every list. Before Init (no GL), it only empties them. While recording, what
// it would draw is kept instead (and the GUI pass's depth clear with it).
void Draw();

// The engine's frame is recorded, so that a frame showing exactly what the last one showed can be
// taken from a kept picture instead of being drawn again.
struct Recording {
    std::uint64_t signature = 0; // equal for frames that draw the same pixels
    bool steady = true;          // false: particles or skeletons, which move on their own
};
void BeginRecording();
Recording EndRecording();
// Works out ahead how the first recorded pass is drawn in `viewport` (what is hidden, what goes
// first): work for the main thread while the frame before is still being filled. Drawn in another
// viewport, the pass is worked out again.
void PrepareRecording(const glm::ivec4& viewport);
// Draws the recorded passes in order, on whatever framebuffer is bound, and forgets them.
void DrawRecording();
// Forgets them undrawn: the frame was shown from a kept picture.
void DropRecording();

// Draws `sprites` (in the passes their layers and blend modes give submitted sprites) and then
// `texts` through `view`, reading neither the shared lists nor the camera: the loading screen draws
// this way while a state's enter on the loading worker moves the camera and fills the lists.
void DrawApart(const View& view, std::vector<System::Graphics::Sprite> sprites, const std::vector<System::Graphics::Text>& texts);
// The frame's start on the bound framebuffer: depth testing by its switch, colour and depth cleared.
// The cleared alpha matters only on a framebuffer that has one (the screen); the targets have none.
void BeginFrame(float clearAlpha = 0.0f);
// The GUI pass: with the camera at (0, 0) and zoom 1, runs `submit` and draws what it submitted
// over everything drawn before, then puts the camera back.
void DrawWithGUICamera(const std::function<void()>& submit);
// Empties every list without drawing (state changes).
void ClearLists();

// Sets the GL blend function of a blend mode, keeping the previous one for the modes that set none.
void ApplyBlendMode(std::int32_t mode);

// Consecutive sprites that share program, texture, mesh, blend function, depth state and layer go out
// in one instanced draw. The picture is the same either way; off draws one call per sprite.
void SetBatching(bool on);
bool IsBatching();
// The opaque parts of the sprites go first, nearest first, so that the rasteriser skips the
// fragments they hide, big pictures are drawn as the tiles that show, and what the parts drawn
// first hide is cut away or left out (Renderer/Occlusion.h, Renderer/Plan.h). The picture is the same within
// a colour level either way; off draws every sprite whole in its place. Independent of batching:
// without it, each sprite (and each part drawn out of place) is a call of its own.
void SetHiddenPartsSkipped(bool on);
bool HiddenPartsSkipped();
// Caps how many scissor boxes one draw call may cut a picture by (its parts that show between
// others); clamped to 1 and to what the driver allows, which is the default. Returns the cap set.
int SetScissorBoxesPerDraw(int most);
// The debug window's "Toggle Alpha Test", set to a given state.
void SetAlphaTest(bool on);
// The debug window's "Toggle Depth Map": sprites and skeletons show their depth as grey, whichever
// path draws them.
void SetDepthMap(bool on);
// The thickness of a debug outline's edges, in world units.
constexpr float kDebugOutlineThickness = 2.0f;

struct FrameStats {
    int drawCalls = 0;
    int sprites = 0;
    int piecedCalls = 0; // calls that drew a big picture's rectangles, or its parts under boxes
};
// Counts of the last Draw, or of every pass of the last recorded frame (none for one shown from
// the kept picture).
FrameStats LastFrameStats();

void DebugWindow();

// Why "Skip hidden parts" has no effect while it is ticked (the switch that turns it off); null
// when it has its effect.
const char* HiddenPartsOffBecause();


} // namespace Renderer
