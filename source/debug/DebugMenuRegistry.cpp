#include "debug/DebugMenuRegistry.h"

#include <imgui.h>

namespace DebugMenuRegistry {
namespace {

std::vector<DebugMenuEntry>& List()
{
    static std::vector<DebugMenuEntry> list{DebugMenuEntry{}};
    return list;
}

// From a folder entry, the index of its end marker.
std::size_t SkipFolder(const std::vector<DebugMenuEntry>& list, std::size_t folder)
{
    int depth = 0;
    for (std::size_t i = folder; i < list.size(); ++i) {
        if (list[i].IsFolder()) ++depth;
        else if (list[i].IsEnd() && --depth == 0) return i;
    }
    return list.size();
}

// Walks one level from `i`; stops at the level's end marker (or the list's end) and returns it.
// `visit` sees each entry of the level (folders are not entered) and may stop the walk.
template <typename Visit>
std::size_t WalkLevel(const std::vector<DebugMenuEntry>& list, std::size_t i, Visit visit)
{
    while (i < list.size() && !list[i].IsEnd()) {
        if (visit(i)) return i;
        i = list[i].IsFolder() ? SkipFolder(list, i) + 1 : i + 1;
    }
    return i;
}

bool ValidPath(const std::string& path)
{
    if (path.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == ".") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

std::size_t InsertPath(std::vector<DebugMenuEntry>& list, std::size_t pos, const std::string& remaining,
                       const Callback& callback)
{
    const std::size_t slash = remaining.find('/');
    if (slash == std::string::npos) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), DebugMenuEntry{callback, false, remaining});
        return 1;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), DebugMenuEntry{{}, false, remaining.substr(0, slash)});
    const std::size_t inserted = InsertPath(list, pos + 1, remaining.substr(slash + 1), callback);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos + 1 + inserted), DebugMenuEntry{{}, false, "."});
    return inserted + 2;
}

// The first entry of the level at `level` with that name: a window when `window`, else a folder;
// list.size() when there is none. Only folders are entered on a path, only windows are its end.
std::size_t FindInLevel(const std::vector<DebugMenuEntry>& list, std::size_t level, const std::string& name, bool window)
{
    std::size_t found = list.size();
    WalkLevel(list, level, [&](std::size_t i) {
        const bool match = (window ? list[i].IsLeaf() : list[i].IsFolder()) && list[i].name == name;
        if (match) found = i;
        return match;
    });
    return found;
}

// Follows the folders of `path` from the top level as far as they exist: `level` is then the first
// entry of the deepest folder reached and `remaining` the part of the path below it. True when only
// the window's own name remains.
bool FollowFolders(const std::vector<DebugMenuEntry>& list, const std::string& path, std::size_t& level, std::string& remaining)
{
    level = 1;
    remaining = path;
    for (std::size_t slash = remaining.find('/'); slash != std::string::npos; slash = remaining.find('/')) {
        const std::size_t folder = FindInLevel(list, level, remaining.substr(0, slash), false);
        if (folder == list.size()) return false;
        level = folder + 1;
        remaining = remaining.substr(slash + 1);
    }
    return true;
}

// The window a path names; list.size() when there is none.
std::size_t FindWindow(const std::vector<DebugMenuEntry>& list, const std::string& path)
{
    std::size_t level = 0;
    std::string name;
    return FollowFolders(list, path, level, name) ? FindInLevel(list, level, name, true) : list.size();
}

} // namespace

bool Register(const std::string& path, Callback callback)
{
    if (!ValidPath(path)) return false;
    if (!callback) callback = [] {};
    auto& list = List();
    std::size_t level = 0;
    std::string remaining;
    FollowFolders(list, path, level, remaining);
    const std::size_t end = WalkLevel(list, level, [](std::size_t) { return false; });
    InsertPath(list, end, remaining, callback);
    return true;
}

bool Unregister(const std::string& path)
{
    auto& list = List();
    const std::size_t window = FindWindow(list, path);
    const bool removed = window < list.size();
    if (removed) list.erase(list.begin() + static_cast<std::ptrdiff_t>(window));

    // Prune folders left empty; a folder emptied by this very pass waits for the next call.
    std::vector<std::size_t> doomed;
    for (std::size_t i = 1; i + 1 < list.size(); ++i) {
        if (list[i].IsFolder() && list[i + 1].IsEnd()) {
            doomed.push_back(i);
            doomed.push_back(i + 1);
        }
    }
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
    return removed;
}

void DrawMenus(std::size_t position)
{
    auto& list = List();
    std::size_t i = position;
    while (i < list.size() && !list[i].IsEnd()) {
        if (list[i].IsLeaf()) {
            if (ImGui::MenuItem(list[i].name.c_str(), nullptr, list[i].bOpen)) list[i].bOpen = !list[i].bOpen;
            ++i;
            continue;
        }
        const std::size_t end = SkipFolder(list, i);
        if (ImGui::BeginMenu(list[i].name.c_str())) {
            DrawMenus(i + 1);
            ImGui::EndMenu();
        }
        i = end + 1;
    }
}

void CallOpenWindows()
{
    auto& list = List();
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i].IsLeaf() && list[i].bOpen) {
            // Copied: the window may unregister itself while drawing.
            auto callback = list[i].callback;
            callback();
        }
    }
}

void CloseAll()
{
    auto& list = List();
    for (std::size_t i = 1; i < list.size(); ++i) list[i].bOpen = false;
}

bool SetOpen(const std::string& path, bool open)
{
    auto& list = List();
    const std::size_t window = FindWindow(list, path);
    if (window == list.size()) return false;
    list[window].bOpen = open;
    return true;
}

const std::vector<DebugMenuEntry>& Entries() { return List(); }

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const auto& e : List()) names.push_back(e.name);
    return names;
}

void ResetForTests()
{
    List().clear();
    List().push_back(DebugMenuEntry{});
}

} // namespace DebugMenuRegistry
