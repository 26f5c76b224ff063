#pragma once
// An ImGui context without a window or renderer: windows still build their draw lists, which is
// what the inspector and debug-window tests look at.
#include <imgui.h>

namespace TestSupport {

class HeadlessImGui {
public:
    HeadlessImGui() : context(ImGui::CreateContext())
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(context); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    ImGuiContext* context;
};

} // namespace TestSupport
