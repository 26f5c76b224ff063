#pragma once
// Drives debug windows in a headless ImGui context the way a developer would: presses an item by
// its id and reads back the text the windows drew. The text comes from ImGui's own text log, which
// also opens every tree node and keeps items below a window's edge, so all of a window is in reach.
#include "support/HeadlessImGui.h"

#include <imgui_internal.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

class ImGuiProbe {
public:
    ImGuiProbe()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* user, const char* text) { static_cast<ImGuiProbe*>(user)->text += text; };
    }

    // The id of an item: the title of its window, the labels of the tree nodes that hold it, then
    // its own label ("##" suffix included).
    static ImGuiID Id(const std::string& window, const std::vector<std::string>& path)
    {
        ImGuiID id = ImHashStr(window.c_str());
        for (const std::string& label : path) id = ImHashStr(label.c_str(), 0, id);
        return id;
    }
    // The window a child region `child` opened at `path` inside `parent` (a window or a child region)
    // draws into; its items are then found with Id(ChildWindow(...), {...}).
    static std::string ChildWindow(const std::string& parent, std::vector<std::string> path, const std::string& child)
    {
        path.push_back(child);
        char id[16];
        std::snprintf(id, sizeof id, "_%08X", Id(parent, path));
        return parent + "/" + child + id;
    }
    // Opens the header or tree node at `path` in a window drawn before (the text log opens tree
    // nodes by itself, never collapsing headers); false when there is no such window yet.
    static bool Open(const std::string& window, const std::vector<std::string>& path)
    {
        ImGuiWindow* w = ImGui::FindWindowByName(window.c_str());
        if (w) w->StateStorage.SetInt(Id(window, path), 1);
        return w != nullptr;
    }
    // The window a popup opened by name from the top level of `window` draws into.
    static std::string PopupWindow(const std::string& window, const std::string& popup)
    {
        char name[32];
        std::snprintf(name, sizeof name, "##Popup_%08x", Id(window, {popup}));
        return name;
    }

    // One frame that presses `item` (0: nothing) and returns the text every window drew; a window
    // is logged up to its own end or to the end of a popup it holds. With `forTyping` a drag or
    // slider opens for typing instead, as Ctrl + click does.
    std::string Frame(const std::vector<std::function<void()>>& windows, ImGuiID item = 0, bool forTyping = false)
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        GImGui->NavNextActivateId = item;
        GImGui->NavNextActivateFlags = forTyping ? ImGuiActivateFlags_PreferInput : ImGuiActivateFlags_None;
        ImGui::NewFrame();
        text.clear();
        for (const auto& draw : windows) {
            ImGui::LogToClipboard(64);
            draw();
            ImGui::LogFinish();
            text += "\n";
        }
        ImGui::Render();
        return text;
    }
    // One frame in which `typed` reaches the field opened for typing.
    std::string FrameTyping(const std::vector<std::function<void()>>& windows, const std::string& typed)
    {
        for (char c : typed) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
        return Frame(windows);
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }

private:
    HeadlessImGui imgui;
    std::string text;
};

} // namespace TestSupport
