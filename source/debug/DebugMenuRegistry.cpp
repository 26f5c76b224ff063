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

} // namespace

bool Register(const std::string& path, Callback callback)
{
    if (!ValidPath(path)) return false;
    if (!callback) callback = [] {};
    auto& list = List();
    std::size_t level = 1;
    std::string remaining = path;
    while (true) {
        const std::size_t slash = remaining.find('/');
        if (slash == std::string::npos) break;
        const std::string head = remaining.substr(0, slash);
        std::size_t found = list.size();
        WalkLevel(list, level, [&](std::size_t i) {
            if (list[i].IsFolder() && list[i].name == head) {
                found = i;
                return true;
            }
            return false;
        });
        if (found == list.size()) break;
        level = found + 1;
        remaining = remaining.substr(slash + 1);
    }
    const std::size_t end = WalkLevel(list, level, [](std::size_t) { return false; });
    InsertPath(list, end, remaining, callback);
    return true;
}

bool Unregister(const std::string& path)
{
    auto& list = List();
    bool removed = false;
    std::size_t level = 1;
    std::string remaining = path;
    while (true) {
        const std::size_t slash = remaining.find('/');
        if (slash == std::string::npos) {
            std::size_t leaf = list.size();
            WalkLevel(list, level, [&](std::size_t i) {
                if (list[i].IsLeaf() && list[i].name == remaining) {
                    leaf = i;
                    return true;
                }
                return false;
            });
            if (leaf < list.size()) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(leaf));
                removed = true;
            }
            break;
        }
        const std::string head = remaining.substr(0, slash);
        std::size_t found = list.size();
        WalkLevel(list, level, [&](std::size_t i) {
            if (list[i].IsFolder() && list[i].name == head) {
                found = i;
                return true;
            }
            return false;
        });
        if (found == list.size()) break;
        level = found + 1;
        remaining = remaining.substr(slash + 1);
    }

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
    std::size_t level = 1;
    std::string remaining = path;
    while (true) {
        const std::size_t slash = remaining.find('/');
        const bool last = slash == std::string::npos;
        const std::string head = last ? remaining : remaining.substr(0, slash);
        std::size_t found = list.size();
        WalkLevel(list, level, [&](std::size_t i) {
            if ((last ? list[i].IsLeaf() : list[i].IsFolder()) && list[i].name == head) {
                found = i;
                return true;
            }
            return false;
        });
        if (found == list.size()) return false;
        if (last) {
            list[found].bOpen = open;
            return true;
        }
        level = found + 1;
        remaining = remaining.substr(slash + 1);
    }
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
