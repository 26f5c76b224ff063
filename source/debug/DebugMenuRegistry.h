#pragma once
#include <functional>
#include <string>
#include <vector>

// The debug windows of every service, kept under slash-separated menu paths ("System/Time").
// The menu tree is stored flattened in depth-first order: a folder entry, its children, then an
// end marker ".". Entry 0 is the root, whose level runs to the end of the list.
struct DebugMenuEntry {
    std::function<void()> callback; // set for a window; empty for folders and end markers
    bool bOpen = false;
    std::string name;

    bool IsLeaf() const { return static_cast<bool>(callback); }
    bool IsEnd() const { return !callback && name == "."; }
    bool IsFolder() const { return !callback && name != "."; }
};

namespace DebugMenuRegistry {

using Callback = std::function<void()>;

// Refuses a path with an empty or "." segment. A null callback becomes one that does nothing.
bool Register(const std::string& path, Callback callback);
bool Unregister(const std::string& path);

// Draws the menus of the level that starts at `position` into the current menu bar or menu.
void DrawMenus(std::size_t position);

// Calls every open window, by index: a window may register or unregister others while it draws.
void CallOpenWindows();
// Left Ctrl + Q: closes every window.
void CloseAll();
// Opens or closes a window by path; returns false when there is no such window.
bool SetOpen(const std::string& path, bool open);

const std::vector<DebugMenuEntry>& Entries();
// The list as names, for tests: "", "System", "Time", ".", ...
std::vector<std::string> Names();
void ResetForTests();

} // namespace DebugMenuRegistry
