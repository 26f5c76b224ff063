#include "System/Graphics/PostProcessor.h"

#include "System/Graphics/GL.h"
#include "System/Graphics/Shader.h"
#include "System/Log.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "debug/DebugMenuRegistry.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>

namespace PostProcessor {

using System::Graphics::Shader;

Effects effects;

namespace {

constexpr const char* kWindowPath = "Graphics/PostProcessor";

struct Objects {
    bool built = false;
    glm::ivec2 size{0, 0};
    GLuint quadArray = 0;
    GLuint quadBuffer = 0;
    GLuint sceneFramebuffer = 0;
    bool sceneIsFloat = false;
    int screenDepthBits = 0; // the window's depth buffer, asked once per build
    bool sceneOnScreen = false;
    // The effect pass's outputs and the blur's ping-pong pair, made the first time an effect needs them.
    bool effectTargetsBuilt = false;
    GLuint effectFramebuffer = 0;
    GLuint pingpongFramebuffer[2] = {0, 0};
    std::array<GLuint, TARGET_COUNT> textures{};
};
Objects gl;
constexpr int kSceneDepthBits = 24;

// The depth bits of the window's own framebuffer; 0 when it has no depth buffer.
int ScreenDepthBits()
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint type = GL_NONE, bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE) glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return bits;
}
std::array<Shader*, SLOT_COUNT> slots{};

// Programs built from the effect pass's source with only what is on compiled in, keyed by the bits
// below. A variant that cannot be built is logged once, and the uniform-switched program of the
// "postprocessdefault" slot stands in for it.
enum VariantBit : unsigned {
    V_CORRECTION = 1u << 0,
    V_INVERT = 1u << 1,
    V_CHAOS = 1u << 2,
    V_NOISE = 1u << 3,
    V_SHAKE = 1u << 4,
    V_RADIAL = 1u << 5,
    V_CHROMATIC = 1u << 6,
    V_BRIGHT = 1u << 7, // the bright parts for bloom, on the second output
    V_COLOR = 1u << 8,  // the picture, on the first output
};
constexpr unsigned kCopy = V_COLOR;
constexpr const char* kEffectFile = "postprocess-default";
std::map<unsigned, Shader> variants; // a program of 0: the build failed

template <class T> void Set(int slot, const char* name, const T& value)
{
    if (const Shader* shader = slots[slot]) shader->SetUniform(shader->GetUniformLocation(name), value);
}

template <class T> void Set(const Shader& shader, const char* name, const T& value)
{
    shader.SetUniform(shader.GetUniformLocation(name), value);
}

// Half float where values above 1 must survive, eight bits a channel where they cannot matter. No
// alpha either way: sprites blended by the destination's alpha see 1.
void SpecifyColorTexture(GLuint texture, glm::ivec2 size, bool isFloat)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    if (isFloat)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, size.x, size.y, 0, GL_RGB, GL_FLOAT, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, size.x, size.y, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
}

void LinearClamped()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GLuint MakeColorTexture(glm::ivec2 size, bool isFloat)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    SpecifyColorTexture(texture, size, isFloat);
    LinearClamped();
    return texture;
}

// A framebuffer over the given colour textures (and depth, when there is one), all drawn to.
GLuint MakeFramebuffer(std::initializer_list<GLuint> colors, GLuint depth)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::array<GLenum, 2> buffers{};
    int count = 0;
    for (GLuint color : colors) {
        buffers[count] = GL_COLOR_ATTACHMENT0 + count;
        glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[count], GL_TEXTURE_2D, color, 0);
        ++count;
    }
    if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    glDrawBuffers(count, buffers.data());
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::printf("ERROR::FRAMEBUFFER:: Framebuffer is not complete!\n");
    return framebuffer;
}

void BuildQuad()
{
    const float vertices[] = {-1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1};
    GL::MakeVec4VertexArray(vertices, sizeof(vertices), gl.quadArray, gl.quadBuffer);
}

void DrawQuad()
{
    glBindVertexArray(gl.quadArray);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void BindTexture(int unit, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

} // namespace

glm::ivec2 ScreenSize()
{
    int w = 0, h = 0;
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(window, &w, &h);
    if (w <= 0 || h <= 0) return gl.size;
    return {w, h};
}

void BindScreen()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const glm::ivec2 screen = ScreenSize();
    glViewport(0, 0, screen.x, screen.y);
}

namespace {

// Clears colour and depth of the bound framebuffer even while depth writes are off for the passes.
void ClearColorAndDepth()
{
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
}

void SwitchesOff()
{
    effects.blur = effects.bloom = effects.depthBlur = effects.showDepthMap = false;
    effects.colorCorrection = effects.invert = effects.chaos = effects.noise = false;
    effects.camShake = effects.radialBlur = effects.chromaticAb = false;
}

// The effect pass's kernels, into the shader's own program.
void WriteKernels(const Shader& shader)
{
    const GLuint program = shader.GetProgram();
    if (program == 0) return;
    shader.Use();
    const float o = 1.0f / 300.0f;
    const float offsets[18] = {-o, o, 0, o, o, o, -o, 0, 0, 0, o, 0, -o, -o, 0, -o, o, -o};
    const GLint edgeKernel[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    const float blurKernel[9] = {1 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 4 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 1 / 16.f};
    glUniform2fv(glGetUniformLocation(program, "offsets"), 9, offsets);
    glUniform1iv(glGetUniformLocation(program, "edge_kernel"), 9, edgeKernel);
    glUniform1fv(glGetUniformLocation(program, "blur_kernel"), 9, blurKernel);
}

void WriteEffectConstants(const Shader& shader)
{
    Set(shader, "scene", 0);
    Set(shader, "filterDepth", 0);
    Set(shader, "FDfar", -100.0f);
    Set(shader, "FDnear", -20.0f);
    Set(shader, "depth", 1);
}

void WriteConstants()
{
    if (slots[SLOT_DEFAULT]) WriteEffectConstants(*slots[SLOT_DEFAULT]);
    Set(SLOT_BLOOM, "bloomBlur", 1);
    Set(SLOT_DEPTHBLUR, "depth", 1);
    Set(SLOT_DEPTHBLUR, "blurScene", 2);
}

// Every uniform of the effect pass that the effect state decides.
void WriteEffectState(const Shader& shader)
{
    const Effects& e = effects;
    Set(shader, "colorCorrection", int(e.colorCorrection));
    Set(shader, "brightness", e.brightness);
    Set(shader, "saturation", e.saturation);
    Set(shader, "contrast", e.contrast);
    Set(shader, "hue", e.hue);
    Set(shader, "invert", int(e.invert));
    Set(shader, "chaos", int(e.chaos));
    Set(shader, "noise", int(e.noise));
    Set(shader, "noiseStrength", e.noiseStrength);
    Set(shader, "camShake", int(e.camShake));
    Set(shader, "shakeSpeed", e.shakeSpeed);
    Set(shader, "shakeStrength", e.shakeStrength);
    Set(shader, "radialBlur", int(e.radialBlur));
    Set(shader, "radialStrength", e.radialStrength);
    Set(shader, "radialCenter", e.radialCenter);
    Set(shader, "chromaticAb", int(e.chromaticAb));
    Set(shader, "chromaticStrength", e.chromaticStrength);
    Set(shader, "filterBrightness", int(e.bloom));
    Set(shader, "FBthreshold", e.brightThreshold);
}

// The colour effects that are on, as variant bits. Chaos replaces the scene's sampling, so radial
// blur and chromatic aberration do nothing beside it.
unsigned ColourEffects(const Effects& e)
{
    unsigned bits = 0;
    if (e.colorCorrection) bits |= V_CORRECTION;
    if (e.invert) bits |= V_INVERT;
    if (e.noise) bits |= V_NOISE;
    if (e.camShake) bits |= V_SHAKE;
    if (e.chaos)
        bits |= V_CHAOS;
    else {
        if (e.radialBlur) bits |= V_RADIAL;
        if (e.chromaticAb) bits |= V_CHROMATIC;
    }
    return bits;
}

std::string VariantDefines(unsigned key)
{
    const std::pair<unsigned, const char*> names[] = {
        {V_CORRECTION, "EFFECT_CORRECTION"}, {V_INVERT, "EFFECT_INVERT"}, {V_CHAOS, "EFFECT_CHAOS"},   {V_NOISE, "EFFECT_NOISE"},
        {V_SHAKE, "EFFECT_SHAKE"},           {V_RADIAL, "EFFECT_RADIAL"}, {V_CHROMATIC, "EFFECT_CHROMATIC"}, {V_BRIGHT, "EFFECT_BLOOM"},
        {V_COLOR, "WRITE_COLOR"},            {V_BRIGHT, "WRITE_BRIGHT"},
    };
    std::string defines = "#define VARIANT 1\n";
    for (const auto& [bit, name] : names) defines += std::string("#define ") + name + ((key & bit) ? " 1\n" : " 0\n");
    return defines;
}

// The program for `key`, built on first use; null when neither it nor the stand-in can run.
const Shader* EffectProgram(unsigned key, bool& standIn)
{
    auto it = variants.find(key);
    if (it == variants.end()) {
        const std::string folder = System::ResourceManager::ShaderFolder();
        Shader shader = Shader::Create(folder + kEffectFile + ".vert", folder + kEffectFile + ".frag", VariantDefines(key));
        if (shader.GetProgram() == 0) {
            Log::Print("Error", Log::WARNING, "The post-processor's effect program %#x could not be built; using the switched one.", key);
        } else {
            WriteKernels(shader);
            WriteEffectConstants(shader);
        }
        it = variants.emplace(key, std::move(shader)).first;
    }
    standIn = it->second.GetProgram() == 0;
    if (!standIn) return &it->second;
    const Shader* fallback = slots[SLOT_DEFAULT];
    return fallback && fallback->GetProgram() != 0 ? fallback : nullptr;
}

void DeleteVariants()
{
    for (auto& [key, shader] : variants) shader.DeleteProgram();
    variants.clear();
}

void BuildEffectTargets()
{
    if (gl.effectTargetsBuilt) return;
    auto& t = gl.textures;
    // The effect pass reads the scene, so it writes elsewhere: a texture cannot be sampled while
    // it is being drawn into. These hold values outside 0..1 (bright parts, colour effects), and
    // ten blur passes would pile up eight-bit rounding.
    t[EFFECT_COLOR] = MakeColorTexture(gl.size, true);
    t[EFFECT_BRIGHT] = MakeColorTexture(gl.size, true);
    gl.effectFramebuffer = MakeFramebuffer({t[EFFECT_COLOR], t[EFFECT_BRIGHT]}, 0);
    for (int i = 0; i < 2; ++i) {
        t[PINGPONG0 + i] = MakeColorTexture(gl.size, true);
        gl.pingpongFramebuffer[i] = MakeFramebuffer({t[PINGPONG0 + i]}, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.effectTargetsBuilt = true;
}

// Runs the effect program for `key` over `source` into the bound framebuffer. False when no
// program could run it.
bool EffectPass(unsigned key, GLuint source)
{
    bool standIn = false;
    const Shader* shader = EffectProgram(key, standIn);
    if (!shader) return false;
    shader->Use();
    WriteEffectState(*shader);
    // The switched program copies only when told to; a variant is what its key says.
    if (standIn) Set(*shader, "passThrough", key == kCopy ? 1 : 0);
    Set(*shader, "time", static_cast<float>(Time::uptime));
    BindTexture(1, gl.textures[SCENE_DEPTH]);
    BindTexture(0, source);
    DrawQuad();
    return true;
}

// Into the effect framebuffer: the picture when `color`, the bright parts when `bright`.
void EffectPassToTargets(unsigned colourEffects, bool color, bool bright)
{
    BuildEffectTargets();
    glBindFramebuffer(GL_FRAMEBUFFER, gl.effectFramebuffer);
    glViewport(0, 0, gl.size.x, gl.size.y);
    const GLenum buffers[2] = {color ? GLenum(GL_COLOR_ATTACHMENT0) : GLenum(GL_NONE), bright ? GLenum(GL_COLOR_ATTACHMENT1) : GLenum(GL_NONE)};
    glDrawBuffers(2, buffers);
    EffectPass(colourEffects | (color ? V_COLOR : 0u) | (bright ? V_BRIGHT : 0u), gl.textures[SCENE_COLOR]);
}

// The colour of one of the targets' framebuffers onto the whole screen as it is: a blit costs the
// software rasteriser less than a drawn copy.
void BlitToScreen(GLuint framebuffer)
{
    const glm::ivec2 screen = ScreenSize();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, gl.size.x, gl.size.y, 0, 0, screen.x, screen.y, GL_COLOR_BUFFER_BIT, screen == gl.size ? GL_NEAREST : GL_LINEAR);
    BindScreen();
}

// Whether the scene needs half floats: values above 1 (additive piles) feed bloom's bright parts,
// and every other effect mixes or filters them before they are clamped on the screen.
bool SceneNeedsFloat(const Effects& e) { return e.bloom || e.blur || e.depthBlur || ColourEffects(e) != 0; }

void BuildTargets()
{
    auto& t = gl.textures;
    gl.sceneIsFloat = SceneNeedsFloat(effects);
    t[SCENE_COLOR] = MakeColorTexture(gl.size, gl.sceneIsFloat);
    glGenTextures(1, &t[SCENE_DEPTH]);
    glBindTexture(GL_TEXTURE_2D, t[SCENE_DEPTH]);
    static_assert(kSceneDepthBits == 24, "the scene's depth format");
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, gl.size.x, gl.size.y, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    LinearClamped();
    gl.sceneFramebuffer = MakeFramebuffer({t[SCENE_COLOR]}, t[SCENE_DEPTH]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void DeleteTargets()
{
    for (GLuint& texture : gl.textures)
        if (texture) glDeleteTextures(1, &texture);
    if (gl.sceneFramebuffer) glDeleteFramebuffers(1, &gl.sceneFramebuffer);
    if (gl.effectFramebuffer) glDeleteFramebuffers(1, &gl.effectFramebuffer);
    for (GLuint& framebuffer : gl.pingpongFramebuffer)
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    gl.textures = {};
    gl.sceneFramebuffer = gl.effectFramebuffer = 0;
    gl.pingpongFramebuffer[0] = gl.pingpongFramebuffer[1] = 0;
    gl.effectTargetsBuilt = false;
}

// The GL state the full-screen passes change, put back as it was found.
struct SavedState {
    GLboolean blend, depthTest, alphaTest, depthMask;
    GLint polygonMode[2];
    GLint activeTexture;
    SavedState()
    {
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        alphaTest = glIsEnabled(GL_ALPHA_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    }
    static void Toggle(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }
    void Restore() const
    {
        Toggle(GL_BLEND, blend);
        Toggle(GL_DEPTH_TEST, depthTest);
        Toggle(GL_ALPHA_TEST, alphaTest);
        glDepthMask(depthMask);
        glPolygonMode(GL_FRONT_AND_BACK, polygonMode[0]);
        glActiveTexture(static_cast<GLenum>(activeTexture));
    }
};

} // namespace

Composite SelectComposite(const Effects& state)
{
    if (state.bloom) return Composite::Bloom;
    if (state.depthBlur) return Composite::DepthBlur;
    if (state.blur) return Composite::Blur;
    if (state.showDepthMap) return Composite::DepthMap;
    return Composite::Plain;
}

void AddShader(Shader* shader, int slot)
{
    if (!shader) {
        std::printf("PostProcessor ERROR: Cannot add shader, value is null.\n");
        return;
    }
    if (slot < 0 || slot >= SLOT_COUNT) return;
    shader->SetUniform(shader->GetUniformLocation("scene"), 0);
    // Written into this shader's own program, not whichever happens to be current.
    WriteKernels(*shader);
    slots[slot] = shader;
}

Shader* GetShader(int slot) { return slot >= 0 && slot < SLOT_COUNT ? slots[slot] : nullptr; }

void Init(unsigned width, unsigned height)
{
    if (gl.built) Shutdown();
    gl.size = {static_cast<int>(std::max(1u, width)), static_cast<int>(std::max(1u, height))};
    BuildQuad();
    // Switches go off before anything is made or written, so the targets and the shaders agree
    // with the window.
    SwitchesOff();
    BuildTargets();
    gl.screenDepthBits = ScreenDepthBits();
    gl.built = true;

    slots = {};
    AddShader(System::ResourceManager::Get<Shader>("postprocessdefault"), SLOT_DEFAULT);
    AddShader(System::ResourceManager::Get<Shader>("blur"), SLOT_BLUR);
    AddShader(System::ResourceManager::Get<Shader>("bloom"), SLOT_BLOOM);
    AddShader(System::ResourceManager::Get<Shader>("depthblur"), SLOT_DEPTHBLUR);

    WriteUniforms();
    WriteConstants();
    DebugMenuRegistry::Register(kWindowPath, &DebugWindow);
}

void Resize(unsigned width, unsigned height)
{
    if (!gl.built) {
        Init(width, height);
        return;
    }
    gl.size = {static_cast<int>(std::max(1u, width)), static_cast<int>(std::max(1u, height))};
    DeleteTargets();
    BuildTargets();
}

void WriteUniforms()
{
    const Effects& e = effects;
    if (slots[SLOT_DEFAULT]) WriteEffectState(*slots[SLOT_DEFAULT]);
    Set(SLOT_BLOOM, "exposure", e.exposure);
    Set(SLOT_DEPTHBLUR, "strength", e.dofStrength);
    Set(SLOT_DEPTHBLUR, "far", e.dofFar);
    Set(SLOT_DEPTHBLUR, "near", e.dofNear);
}

int Blur(std::uint32_t source)
{
    Shader* shader = slots[SLOT_BLUR];
    int h = 1;
    if (shader && gl.built) {
        BuildEffectTargets();
        shader->Use();
        const GLint horizontal = shader->GetUniformLocation("horizontal");
        glViewport(0, 0, gl.size.x, gl.size.y);
        glActiveTexture(GL_TEXTURE0);
        for (int pass = 0; pass < kBlurPasses; ++pass) {
            glBindFramebuffer(GL_FRAMEBUFFER, gl.pingpongFramebuffer[h]);
            shader->SetUniform(horizontal, h);
            h = 1 - h;
            glBindTexture(GL_TEXTURE_2D, pass == 0 ? source : gl.textures[PINGPONG0 + h]);
            DrawQuad();
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return h;
}

// Each frame pays for what is on: with no effect the scene goes to the screen in one blit, colour
// effects alone run in one pass onto it, and only bloom, blur and depth blur add passes, reading
// the effect pass's output instead of the scene only when a colour effect is on.
void Render()
{
    if (!gl.built) return;
    if (gl.sceneOnScreen) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        BindScreen();
        return;
    }
    const SavedState saved;
    // Full-screen passes neither test nor write depth: depth blur reads the scene's depth after.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glClearColor(0, 0, 0, 0);
    const auto& t = gl.textures;

    const unsigned colourEffects = ColourEffects(effects);
    const Composite composite = SelectComposite(effects);
    const bool bloom = composite == Composite::Bloom && slots[SLOT_BLOOM];
    const bool depthBlur = composite == Composite::DepthBlur && slots[SLOT_DEPTHBLUR];
    const bool blur = composite == Composite::Blur;

    GLuint picture = t[SCENE_COLOR];
    if (bloom || depthBlur || blur) {
        if (bloom || colourEffects) EffectPassToTargets(colourEffects, colourEffects != 0, bloom);
        if (colourEffects) picture = t[EFFECT_COLOR];
    }
    if (bloom) {
        const int r = Blur(t[EFFECT_BRIGHT]);
        BindScreen();
        ClearColorAndDepth();
        slots[SLOT_BLOOM]->Use();
        Set(SLOT_BLOOM, "exposure", effects.exposure);
        BindTexture(1, t[r == 1 ? PINGPONG0 : PINGPONG1]);
        BindTexture(0, picture);
        DrawQuad();
    } else if (depthBlur) {
        const int r = Blur(picture);
        BindScreen();
        ClearColorAndDepth();
        slots[SLOT_DEPTHBLUR]->Use();
        BindTexture(2, t[r == 1 ? PINGPONG0 : PINGPONG1]);
        BindTexture(1, t[SCENE_DEPTH]);
        BindTexture(0, picture);
        DrawQuad();
    } else if (blur) {
        BlitToScreen(gl.pingpongFramebuffer[Blur(picture) == 1 ? 0 : 1]);
    } else if (composite == Composite::DepthMap) {
        BindScreen();
        EffectPass(kCopy, t[SCENE_DEPTH]);
    } else if (colourEffects & V_NOISE) {
        // The noise hash turns the last bit of a coordinate into another grain, and the screen
        // interpolates its rows a bit apart from a target: noise is made on the target it always was.
        EffectPassToTargets(colourEffects, true, false);
        BlitToScreen(gl.effectFramebuffer);
    } else if (colourEffects) {
        // The effects straight onto the screen.
        BindScreen();
        EffectPass(colourEffects | V_COLOR, picture);
    } else {
        BlitToScreen(gl.sceneFramebuffer);
    }
    BindScreen();
    saved.Restore();
}

void Shutdown()
{
    DebugMenuRegistry::Unregister(kWindowPath);
    if (!gl.built) return;
    DeleteTargets();
    DeleteVariants();
    glDeleteVertexArrays(1, &gl.quadArray);
    glDeleteBuffers(1, &gl.quadBuffer);
    gl = Objects{};
}

bool keepSceneInTarget = false;

bool BindSceneFramebuffer()
{
    gl.sceneOnScreen = gl.built && !keepSceneInTarget && !SceneNeedsFloat(effects) && !effects.showDepthMap &&
                       gl.screenDepthBits >= kSceneDepthBits && ScreenSize() == gl.size;
    if (gl.sceneOnScreen) {
        BindScreen();
        return true;
    }
    // The scene's format follows the switches; it changes only in a frame that toggled one.
    if (gl.built && SceneNeedsFloat(effects) != gl.sceneIsFloat) {
        gl.sceneIsFloat = !gl.sceneIsFloat;
        SpecifyColorTexture(gl.textures[SCENE_COLOR], gl.size, gl.sceneIsFloat);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, gl.sceneFramebuffer);
    glViewport(0, 0, gl.size.x, gl.size.y);
    return false;
}

bool SceneOnScreen() { return gl.sceneOnScreen; }

bool NothingToApply()
{
    return gl.built && !keepSceneInTarget && !SceneNeedsFloat(effects) && !effects.showDepthMap && ScreenSize() == gl.size;
}

std::uint32_t SceneFramebuffer() { return gl.sceneFramebuffer; }
glm::ivec2 TargetSize() { return gl.size; }
std::uint32_t TargetTexture(Target target) { return gl.textures[target]; }

void ResetEffects()
{
    effects.blur = effects.bloom = effects.depthBlur = false;
    effects.colorCorrection = false;
    Set(SLOT_DEFAULT, "colorCorrection", 0);
    Set(SLOT_DEFAULT, "filterBrightness", 0);
}

void ToggleBlur() { effects.blur = !effects.blur; }

void ToggleBloom()
{
    effects.blur = false;
    effects.bloom = !effects.bloom;
    Set(SLOT_DEFAULT, "filterBrightness", int(effects.bloom));
}

void ToggleDepthBlur()
{
    effects.blur = false;
    effects.depthBlur = !effects.depthBlur;
}

void SetDepthOfFieldStrength(float strength)
{
    effects.dofStrength = std::clamp(strength, 0.0f, 1.0f);
    Set(SLOT_DEPTHBLUR, "strength", effects.dofStrength);
}

namespace {

// A button that flips a switch and writes its uniform.
void SwitchButton(const char* label, bool& value, const char* uniform)
{
    if (!ImGui::Button(label)) return;
    value = !value;
    Set(SLOT_DEFAULT, uniform, int(value));
}

template <class Edit> void AdjustmentWindow(const char* title, Edit edit)
{
    if (ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoSavedSettings)) edit();
    ImGui::End();
}

} // namespace

void DebugWindow()
{
    Effects& e = effects;
    if (!ImGui::Begin("PostProcess", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    if (ImGui::Button("Default")) ResetEffects();
    SwitchButton("Color Correction", e.colorCorrection, "colorCorrection");
    if (e.colorCorrection) {
        AdjustmentWindow("Color Adjustment", [&] {
            if (ImGui::InputFloat("Brightness", &e.brightness, 0, 0, "%.3f")) Set(SLOT_DEFAULT, "brightness", e.brightness);
            if (ImGui::InputFloat("Saturation", &e.saturation, 0, 0, "%.3f")) Set(SLOT_DEFAULT, "saturation", e.saturation);
            if (ImGui::InputFloat("Contrast", &e.contrast, 0, 0, "%.3f")) Set(SLOT_DEFAULT, "contrast", e.contrast);
            if (ImGui::InputFloat3("Hue", &e.hue.x, "%.3f")) Set(SLOT_DEFAULT, "hue", e.hue);
        });
    }
    SwitchButton("Invert", e.invert, "invert");
    SwitchButton("Chaos", e.chaos, "chaos");
    SwitchButton("Noise", e.noise, "noise");
    if (e.noise && ImGui::InputFloat("Noise Strength", &e.noiseStrength)) {
        Set(SLOT_DEFAULT, "noiseStrength", e.noiseStrength);
        AdjustmentWindow("Noise Adjustment", [] {});
    }
    if (ImGui::Button("Blur")) ToggleBlur();
    SwitchButton("Radial Blur", e.radialBlur, "radialBlur");
    if (e.radialBlur) {
        AdjustmentWindow("Radial Blur Adjustment", [&] {
            // Two fields share the label; the part after ## keeps their ids apart.
            if (ImGui::InputFloat("Radial Blur Strength##strength", &e.radialStrength)) Set(SLOT_DEFAULT, "radialStrength", e.radialStrength);
            if (ImGui::InputFloat2("Radial Blur Strength##centre", &e.radialCenter.x)) Set(SLOT_DEFAULT, "radialCenter", e.radialCenter);
        });
    }
    SwitchButton("Chromatic Aberration", e.chromaticAb, "chromaticAb");
    if (e.chromaticAb) {
        AdjustmentWindow("Chromatic Aberration Adjustment", [&] {
            if (ImGui::InputFloat("Chromatic Aberration Strength", &e.chromaticStrength))
                Set(SLOT_DEFAULT, "chromaticStrength", e.chromaticStrength);
        });
    }
    if (ImGui::Button("Bloom")) ToggleBloom();
    if (e.bloom) {
        AdjustmentWindow("Bloom Adjustment", [&] {
            if (ImGui::InputFloat("BrightnessThreshold", &e.brightThreshold)) Set(SLOT_DEFAULT, "FBthreshold", e.brightThreshold);
            if (ImGui::InputFloat("Exposure", &e.exposure)) Set(SLOT_BLOOM, "exposure", e.exposure);
        });
    }
    if (ImGui::Button("DepthBlur")) ToggleDepthBlur();
    if (e.depthBlur) {
        AdjustmentWindow("DOF Adjustment", [&] {
            float strength = e.dofStrength;
            if (ImGui::InputFloat("DOF Strength", &strength)) SetDepthOfFieldStrength(strength);
            if (ImGui::InputFloat("DOF Far", &e.dofFar)) Set(SLOT_DEPTHBLUR, "far", e.dofFar);
            if (ImGui::InputFloat("DOF Near", &e.dofNear)) Set(SLOT_DEPTHBLUR, "near", e.dofNear);
        });
    }
    if (ImGui::Button("Show Depth Map")) e.showDepthMap = !e.showDepthMap;
    SwitchButton("Camera Shake", e.camShake, "camShake");
    if (e.camShake) {
        AdjustmentWindow("Camera Shake Adjustment", [&] {
            if (ImGui::InputFloat("Shake Strength", &e.shakeStrength)) Set(SLOT_DEFAULT, "shakeStrength", e.shakeStrength);
            if (ImGui::InputFloat("Shake Speed", &e.shakeSpeed)) Set(SLOT_DEFAULT, "shakeSpeed", e.shakeSpeed);
        });
    }
    ImGui::End();
}

} // namespace PostProcessor
