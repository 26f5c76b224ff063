#pragma once
// Drives debug windows as a user would, without a screen: opens tree nodes, types into inputs and
// presses buttons and checkboxes by their labels, one ImGui frame at a time.
#include "support/HeadlessImGui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace TestSupport {

class ImGuiDriver {
public:
    explicit ImGuiDriver(std::function<void()> draw) : draw(std::move(draw))
    {
        ImGuiIO& io = ImGui::GetIO();
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key + 1;
        io.DisplaySize = ImVec2(1280, 4000); // tall enough that no widget is clipped away
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    // The id of a widget: the window's name, then the labels of the tree nodes around it, then its
    // own label, as the library derives ids from its stack.
    static ImGuiID Id(std::initializer_list<const char*> path)
    {
        ImGuiID id = 0;
        bool first = true;
        for (const char* label : path) {
            id = first ? ImHashStr(label) : ImHashStr(label, 0, id);
            first = false;
        }
        return id;
    }

    // Opens a tree node of a window that has been drawn once; takes effect in the next frame.
    void Open(const char* window, const char* node)
    {
        if (ImGuiWindow* w = ImGui::FindWindowByName(window)) w->StateStorage.SetInt(Id({window, node}), 1);
    }

    // Gives a window that has been drawn once the size of the display, so every widget is laid out.
    void Unfold(const char* window)
    {
        if (ImGuiWindow* w = ImGui::FindWindowByName(window)) {
            w->Pos = ImVec2(0, 0);
            w->Size = w->SizeFull = ImGui::GetIO().DisplaySize;
        }
    }

    // One frame, returning the text the window drew (through the library's text log).
    std::string FrameText()
    {
        ImGuiIO& io = ImGui::GetIO();
        std::string text;
        io.ClipboardUserData = &text;
        io.SetClipboardTextFn = [](void* user, const char* logged) { *static_cast<std::string*>(user) += logged; };
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        draw();
        ImGui::LogFinish();
        ImGui::Render();
        io.SetClipboardTextFn = nullptr;
        io.ClipboardUserData = nullptr;
        return text;
    }

    // Presses a button or toggles a checkbox: activated in the next frame.
    void Press(ImGuiID id)
    {
        ImGui::GetCurrentContext()->NavNextActivateId = id;
        ImGui::GetCurrentContext()->NavNextActivateFlags = ImGuiActivateFlags_None;
        Frame();
        Frame();
    }

    // Replaces the text of an input field with `text`, as typed, then leaves the field.
    void Type(ImGuiID id, const std::string& text)
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        g.NavNextActivateId = id;
        g.NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        Frame(); // takes the field, its text selected
        ImGuiIO& io = ImGui::GetIO();
        for (char c : text) io.AddInputCharacter(static_cast<unsigned>(c));
        Frame();
        io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = true;
        Frame();
        io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = false;
        Frame();
    }

private:
    HeadlessImGui imgui;
    std::function<void()> draw;
};

} // namespace TestSupport
