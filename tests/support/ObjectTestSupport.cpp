#include "support/ObjectTestSupport.h"

#include <imgui.h>

namespace TestSupport {

void ResetObjectManager()
{
    GameObjectManager::DestroyAllObjects();
    GameObjectManager::archetypeList.clear();
    GameObjectManager::detailWindows.clear();
    GameObjectManager::idCounter = 0;
    GameObjectManager::drawColliders = false;
    GameObjectManager::drawVectors = false;
}

void WithImGuiFrame(const std::function<void()>& draw)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    ImGui::DestroyContext(context);
}

} // namespace TestSupport
