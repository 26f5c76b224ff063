/*
 * Clears the object manager's static state and wraps a callback in one ImGui frame.
 */
#include "support/HeadlessImGui.h"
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
    // Must exist before NewFrame, which needs its context, display size and built fonts.
    TestSupport::HeadlessImGui imgui;
    ImGui::NewFrame();
    draw();
    ImGui::Render();
}

} // namespace TestSupport
