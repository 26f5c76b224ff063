#pragma once
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace System::Graphics {
class Shader;
}

// Turns each frame's off-screen picture into the image on screen: an effect pass (colour effects,
// noise, shake, radial blur, chromatic aberration, the bright parts for bloom), then a composite to
// the default framebuffer, plain or through a ten-pass blur with bloom or depth of field.
namespace PostProcessor {

// The effect state the "PostProcess" window edits; it outlives Init and Shutdown.
struct Effects {
    bool blur = false;
    bool bloom = false;
    bool depthBlur = false;
    bool showDepthMap = false;
    bool colorCorrection = false;
    float brightness = 0.0f;
    float saturation = 1.0f;
    float contrast = 1.0f;
    glm::vec3 hue{0.0f, 0.0f, 0.0f};
    bool invert = false;
    bool chaos = false;
    bool noise = false;
    float noiseStrength = 40.0f;
    bool camShake = false;
    float shakeSpeed = 1.0f;
    float shakeStrength = 0.01f;
    bool radialBlur = false;
    float radialStrength = 0.1f;
    glm::vec2 radialCenter{0.0f, 0.0f};
    bool chromaticAb = false;
    float chromaticStrength = 0.01f;
    float brightThreshold = 0.6f;
    float exposure = 1.0f;
    float dofStrength = 1.0f;
    float dofFar = 1.0f;
    float dofNear = 0.0f;
};
extern Effects effects;

// Which picture reaches the screen, by the first switch that is on.
enum class Composite { Bloom, DepthBlur, Blur, DepthMap, Plain };
Composite SelectComposite(const Effects& state);

// Shader slots filled by Init: 0 "postprocessdefault", 4 "blur", 5 "bloom", 6 "depthblur".
enum Slot : int { SLOT_DEFAULT = 0, SLOT_BLUR = 4, SLOT_BLOOM = 5, SLOT_DEPTHBLUR = 6, SLOT_COUNT = 7 };
constexpr int kBlurPasses = 10;

// Builds everything at the given size with every effect switched off.
void Init(unsigned width, unsigned height);
// New targets of the given size (a resized window); the switches, the uniforms and the programs stay.
void Resize(unsigned width, unsigned height);
// A null shader is refused with a line on standard output.
void AddShader(System::Graphics::Shader* shader, int slot);
System::Graphics::Shader* GetShader(int slot);
// Ten alternating passes, horizontal first, over the ping-pong targets; leaves framebuffer 0
// bound and returns 1, meaning ping-pong texture 0 holds the result (0 would mean texture 1).
int Blur(std::uint32_t sourceTexture);
void Render();
void Shutdown();
void DebugWindow();

// Binds the scene framebuffer with a viewport of its own size; the frame's two renderer passes
// draw into it. Its colour is eight bits a channel while every effect is off, half float otherwise.
// With nothing to apply, the target would only be copied to the screen: the screen itself is bound
// instead when it matches the target (same size, depth as fine), and true is returned. The scene
// is then cleared with an opaque alpha and drawn with alpha writes off, so blending that reads the
// destination's alpha sees what the alpha-less target gives (1); `Render` turns them back on.
bool BindSceneFramebuffer();
// Whether the frame since the last bind is being drawn straight onto the screen.
bool SceneOnScreen();
// No effect is on and the target is the screen's size: the screen shows the scene's pixels as drawn.
bool NothingToApply();
// The screen: the current window's drawable, whatever size the targets have (the targets' size
// without a window).
glm::ivec2 ScreenSize();
// The screen's framebuffer, with a viewport over all of it.
void BindScreen();
// Tests and tools that read the scene's target after a frame keep the frame there.
extern bool keepSceneInTarget;
std::uint32_t SceneFramebuffer();
glm::ivec2 TargetSize();
// The GL textures by role, for tests and tools: the scene's colour and depth, the ping-pong colours
// and the effect pass's two outputs. The last four are made when an effect first needs them (0 before).
enum Target : int { SCENE_COLOR, SCENE_DEPTH, PINGPONG0, PINGPONG1, EFFECT_COLOR, EFFECT_BRIGHT, TARGET_COUNT };
std::uint32_t TargetTexture(Target target);

// What the window's buttons and fields do; each writes the uniforms it concerns at once.
void ResetEffects();          // "Default": blur, bloom, depth blur and colour correction off
void ToggleBlur();
void ToggleBloom();           // turns blur off
void ToggleDepthBlur();       // turns blur off
void SetDepthOfFieldStrength(float strength); // clamped to 0..1
// Writes the whole effect state into the shaders.
void WriteUniforms();

} // namespace PostProcessor
