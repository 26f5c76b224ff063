#include "System/Graphics/PostProcessor.h"

#include "System/Graphics/GL.h"
#include "System/Graphics/Shader.h"
#include "System/ResourceManager.h"
#include "System/Time.h"
#include "debug/DebugMenuRegistry.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>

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
    GLuint effectFramebuffer = 0;
    GLuint pingpongFramebuffer[2] = {0, 0};
    std::array<GLuint, TARGET_COUNT> textures{};
};
Objects gl;
std::array<Shader*, SLOT_COUNT> slots{};

template <class T> void Set(int slot, const char* name, const T& value)
{
    if (const Shader* shader = slots[slot]) shader->SetUniform(shader->GetUniformLocation(name), value);
}

GLuint MakeColorTexture(glm::ivec2 size)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, size.x, size.y, 0, GL_RGB, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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

// The screen: the current window's drawable, whatever size the targets have.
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

void WriteConstants()
{
    Set(SLOT_DEFAULT, "filterDepth", 0);
    Set(SLOT_DEFAULT, "FDfar", -100.0f);
    Set(SLOT_DEFAULT, "FDnear", -20.0f);
    Set(SLOT_DEFAULT, "depth", 1);
    Set(SLOT_BLOOM, "bloomBlur", 1);
    Set(SLOT_DEPTHBLUR, "depth", 1);
    Set(SLOT_DEPTHBLUR, "blurScene", 2);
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
    if (shader->GetProgram() != 0) {
        shader->Use();
        const float o = 1.0f / 300.0f;
        const float offsets[18] = {-o, o, 0, o, o, o, -o, 0, 0, 0, o, 0, -o, -o, 0, -o, o, -o};
        const GLint edgeKernel[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
        const float blurKernel[9] = {1 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 4 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 1 / 16.f};
        const GLuint program = shader->GetProgram();
        glUniform2fv(glGetUniformLocation(program, "offsets"), 9, offsets);
        glUniform1iv(glGetUniformLocation(program, "edge_kernel"), 9, edgeKernel);
        glUniform1fv(glGetUniformLocation(program, "blur_kernel"), 9, blurKernel);
    }
    slots[slot] = shader;
}

Shader* GetShader(int slot) { return slot >= 0 && slot < SLOT_COUNT ? slots[slot] : nullptr; }

void Init(unsigned width, unsigned height)
{
    if (gl.built) Shutdown();
    gl.size = {static_cast<int>(std::max(1u, width)), static_cast<int>(std::max(1u, height))};
    BuildQuad();

    auto& t = gl.textures;
    t[SCENE_COLOR0] = MakeColorTexture(gl.size);
    t[SCENE_COLOR1] = MakeColorTexture(gl.size);
    glGenTextures(1, &t[SCENE_DEPTH]);
    glBindTexture(GL_TEXTURE_2D, t[SCENE_DEPTH]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, gl.size.x, gl.size.y, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.sceneFramebuffer = MakeFramebuffer({t[SCENE_COLOR0], t[SCENE_COLOR1]}, t[SCENE_DEPTH]);

    // The effect pass reads the scene, so it writes elsewhere: a texture cannot be sampled while
    // it is being drawn into.
    t[EFFECT_COLOR] = MakeColorTexture(gl.size);
    t[EFFECT_BRIGHT] = MakeColorTexture(gl.size);
    gl.effectFramebuffer = MakeFramebuffer({t[EFFECT_COLOR], t[EFFECT_BRIGHT]}, 0);

    for (int i = 0; i < 2; ++i) {
        t[PINGPONG0 + i] = MakeColorTexture(gl.size);
        gl.pingpongFramebuffer[i] = MakeFramebuffer({t[PINGPONG0 + i]}, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.built = true;

    slots = {};
    AddShader(System::ResourceManager::Get<Shader>("postprocessdefault"), SLOT_DEFAULT);
    AddShader(System::ResourceManager::Get<Shader>("blur"), SLOT_BLUR);
    AddShader(System::ResourceManager::Get<Shader>("bloom"), SLOT_BLOOM);
    AddShader(System::ResourceManager::Get<Shader>("depthblur"), SLOT_DEPTHBLUR);

    // Switches go off before the uniforms are written, so the shaders agree with the window.
    SwitchesOff();
    WriteUniforms();
    WriteConstants();
    DebugMenuRegistry::Register(kWindowPath, &DebugWindow);
}

void WriteUniforms()
{
    const Effects& e = effects;
    Set(SLOT_DEFAULT, "colorCorrection", int(e.colorCorrection));
    Set(SLOT_DEFAULT, "brightness", e.brightness);
    Set(SLOT_DEFAULT, "saturation", e.saturation);
    Set(SLOT_DEFAULT, "contrast", e.contrast);
    Set(SLOT_DEFAULT, "hue", e.hue);
    Set(SLOT_DEFAULT, "invert", int(e.invert));
    Set(SLOT_DEFAULT, "chaos", int(e.chaos));
    Set(SLOT_DEFAULT, "noise", int(e.noise));
    Set(SLOT_DEFAULT, "noiseStrength", e.noiseStrength);
    Set(SLOT_DEFAULT, "camShake", int(e.camShake));
    Set(SLOT_DEFAULT, "shakeSpeed", e.shakeSpeed);
    Set(SLOT_DEFAULT, "shakeStrength", e.shakeStrength);
    Set(SLOT_DEFAULT, "radialBlur", int(e.radialBlur));
    Set(SLOT_DEFAULT, "radialStrength", e.radialStrength);
    Set(SLOT_DEFAULT, "radialCenter", e.radialCenter);
    Set(SLOT_DEFAULT, "chromaticAb", int(e.chromaticAb));
    Set(SLOT_DEFAULT, "chromaticStrength", e.chromaticStrength);
    Set(SLOT_DEFAULT, "filterBrightness", int(e.bloom));
    Set(SLOT_DEFAULT, "FBthreshold", e.brightThreshold);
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

void Render()
{
    if (!gl.built) return;
    const SavedState saved;
    // Full-screen passes neither test nor write depth: depth blur reads the scene's depth after.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glClearColor(0, 0, 0, 0);
    const auto& t = gl.textures;

    // The effect pass.
    Shader* effect = slots[SLOT_DEFAULT];
    if (effect) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.effectFramebuffer);
        glViewport(0, 0, gl.size.x, gl.size.y);
        effect->Use();
        Set(SLOT_DEFAULT, "passThrough", 0);
        Set(SLOT_DEFAULT, "time", static_cast<float>(Time::uptime));
        BindTexture(1, t[SCENE_DEPTH]);
        BindTexture(0, t[SCENE_COLOR0]);
        DrawQuad();
    }
    // Without the effect program, the scene itself goes to the screen.
    const GLuint picture = effect ? t[EFFECT_COLOR] : t[SCENE_COLOR0];
    const GLuint bright = effect ? t[EFFECT_BRIGHT] : t[SCENE_COLOR1];

    const Composite composite = SelectComposite(effects);
    Shader* shader = nullptr;
    if (composite == Composite::Bloom && slots[SLOT_BLOOM]) {
        const int r = Blur(bright);
        BindScreen();
        ClearColorAndDepth();
        shader = slots[SLOT_BLOOM];
        shader->Use();
        Set(SLOT_BLOOM, "exposure", effects.exposure);
        BindTexture(1, t[r == 1 ? PINGPONG0 : PINGPONG1]);
        BindTexture(0, picture);
    } else if (composite == Composite::DepthBlur && slots[SLOT_DEPTHBLUR]) {
        const int r = Blur(picture);
        BindScreen();
        ClearColorAndDepth();
        shader = slots[SLOT_DEPTHBLUR];
        shader->Use();
        BindTexture(2, t[r == 1 ? PINGPONG0 : PINGPONG1]);
        BindTexture(1, t[SCENE_DEPTH]);
        BindTexture(0, picture);
    } else if (effect) {
        GLuint source = picture;
        if (composite == Composite::Blur) source = t[Blur(picture) == 1 ? PINGPONG0 : PINGPONG1];
        else if (composite == Composite::DepthMap) source = t[SCENE_DEPTH];
        BindScreen();
        // The picture already carries the effects: this pass only copies it to the screen.
        shader = effect;
        Set(SLOT_DEFAULT, "passThrough", 1);
        BindTexture(0, source);
    }
    if (shader) DrawQuad();
    BindScreen();
    saved.Restore();
}

void Shutdown()
{
    DebugMenuRegistry::Unregister(kWindowPath);
    if (!gl.built) return;
    glDeleteTextures(TARGET_COUNT, gl.textures.data());
    glDeleteVertexArrays(1, &gl.quadArray);
    glDeleteBuffers(1, &gl.quadBuffer);
    glDeleteFramebuffers(1, &gl.sceneFramebuffer);
    glDeleteFramebuffers(1, &gl.effectFramebuffer);
    glDeleteFramebuffers(2, gl.pingpongFramebuffer);
    gl = Objects{};
}

void BindSceneFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, gl.sceneFramebuffer);
    glViewport(0, 0, gl.size.x, gl.size.y);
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
