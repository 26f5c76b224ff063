// The "Graphics/Renderer" debug window: GL's switches, the renderer's own, the camera.
#include "System/Graphics/Renderer/Renderer.h"

#include "System/Graphics/Renderer/Context.h"

#include <imgui.h>

namespace Renderer {

namespace {

void Toggle(bool& flag, GLenum capability)
{
    flag = !flag;
    if (flag)
        glEnable(capability);
    else
        glDisable(capability);
}

// "Mouse Sample": while it runs, the camera pans towards the mouse.
bool mouseSampling = false;

void MouseSample()
{
    if (ImGui::Button("Mouse Sample")) mouseSampling = true;
    if (!mouseSampling) return;
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsItemHovered()) {
        mouseSampling = false;
        return;
    }
    const glm::vec2 d(io.MousePos.x - 640.0f, 360.0f - io.MousePos.y);
    if (glm::length(d) > 0.0f) camera->position += glm::normalize(d) * 2.0f;
    UpdateProjection();
    camera->UpdateView();
}

// "Skip hidden parts" shows what the frame does: unticked while another switch turns it off, with
// that switch named, so that a look at the window does not mistake the frame for a skipped one.
void SkipHiddenPartsBox()
{
    const char* offBecause = HiddenPartsOffBecause();
    if (!offBecause) {
        ImGui::Checkbox("Skip hidden parts", &switches.skipHidden);
        return;
    }
    bool shown = false;
    ImGui::BeginDisabled();
    ImGui::Checkbox("Skip hidden parts", &shown);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextDisabled("(off while %s)", offBecause);
}

} // namespace

const char* HiddenPartsOffBecause()
{
    if (!switches.skipHidden) return nullptr;
    if (switches.depthMap) return "the depth map shows";
    if (switches.wireframe) return "wireframe is on";
    if (!switches.depthTest) return "the depth test is off";
    if (!switches.alphaTest) return "the alpha test is off";
    if (!switches.blend) return "blending is off";
    if (const Context* c = Live(); c && c->ready && !c->batchShader) return "there is no batch program";
    return nullptr;
}

void DebugWindow()
{
    ImGui::SetNextWindowSize(ImVec2(460, 500));
    if (ImGui::Begin("Renderer", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        if (ImGui::Button("Toggle Depth Test")) Toggle(switches.depthTest, GL_DEPTH_TEST);
        if (ImGui::Button("Toggle Alpha Test")) Toggle(switches.alphaTest, GL_ALPHA_TEST);
        if (ImGui::Button("Toggle Blend")) Toggle(switches.blend, GL_BLEND);
        if (ImGui::Button("Toggle Depth Map")) SetDepthMap(!switches.depthMap);
        if (ImGui::Button("Toggle Wireframe")) {
            switches.wireframe = !switches.wireframe;
            glPolygonMode(GL_FRONT_AND_BACK, switches.wireframe ? GL_LINE : GL_FILL);
        }
        ImGui::Checkbox("Batch Sprites", &switches.batching);
        ImGui::SameLine();
        SkipHiddenPartsBox();
        ImGui::Text("Last frame: %d sprites in %d draw calls", stats.sprites, stats.drawCalls);
        if (ImGui::InputFloat2("Camera Pos", &camera->position.x, "%.3f")) camera->UpdateView();
        ImGui::SameLine();
        MouseSample();
        ImGui::SliderFloat("RealZoom", &camera->zoom, 0.001f, 4.0f, "%.3f");
        UpdateProjection();
    }
    ImGui::End();
}

} // namespace Renderer
