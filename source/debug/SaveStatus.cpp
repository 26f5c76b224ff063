/*
 * Keeps a save's outcome as one flag and one line of text, which Show draws in red after a
 * failure.
 */
#include "debug/SaveStatus.h"

#include <imgui.h>

void SaveStatus::Record(bool saved, const std::string& path)
{
    failed = !saved;
    text = saved ? "Saved " + path : "Save failed: " + path + " was left as it was (see the log)";
}

void SaveStatus::Show() const
{
    // Text stays empty until Record first runs.
    if (text.empty()) return;
    if (failed)
        ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s", text.c_str());
    else
        ImGui::TextUnformatted(text.c_str());
}
