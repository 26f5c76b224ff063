/*
 * Formats printf-style messages, prefixes them line by line and sends them to the console, to the
 * buffer of one named log and to a unified buffer. One static LogState holds the logs, the
 * settings, the current log name and the line position. The Print forms meet in PrintFormatted,
 * which selects the log; WriteMessage then splits the text into lines, and WriteValue applies the
 * thresholds and delivers them. Messages are dropped until Start has run and again after Stop.
 */
#include "System/Log.h"

#include "System/Time.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace Log {
namespace {

// Complete lines sit in `lines` with their break still attached, and text not yet ended by a break
// waits in `partial`, so Text can simply concatenate the two.
class LineBuffer {
public:
    void Append(std::string_view value)
    {
        partial.append(value.data(), value.size());
        // Just the last character is tested, so a break inside the value would not split it;
        // WriteMessage hands over one line at a time.
        if (!value.empty() && value.back() == '\n') {
            lines.push_back(std::move(partial));
            partial.clear();
            if (lines.size() > kMaxBufferLines) lines.pop_front();
        }
    }
    std::string Text() const
    {
        std::string out;
        for (const auto& l : lines) out += l;
        out += partial;
        return out;
    }
    void Clear()
    {
        lines.clear();
        partial.clear();
    }

private:
    std::deque<std::string> lines;
    std::string partial;
};

struct LogEntry {
    LineBuffer buffer;
    int severity = INFO;
};

// Indexed by Severity, so the order must follow the enum.
const char* const kSeverityPrefix[] = {"VERBOSE: ", "INFO: ", "ATTENTION: ", "WARNING: ", "CRITICAL: "};

struct LogState {
    // Recursive, so a console sink, which runs with the lock held, can take it again on the same
    // thread.
    std::recursive_mutex mutex;
    std::unordered_map<std::string, LogEntry> table;
    std::vector<std::string> order; // registration order, for the viewer
    std::string currentName = "Default";
    LineBuffer unified;
    bool atLineStart = true;
    bool started = false;
    Settings settings;
    std::function<void(std::string_view)> consoleSink;
    // Viewer state.
    char selected[50] = "Default";
    bool showOptions = false;

    LogState() { Reset(); }

    // Leaves `started`, the console sink and the viewer state alone. Both built-in logs must exist
    // afterwards: "Default" is the fallback and "Error" receives the misuse reports.
    void Reset()
    {
        table.clear();
        order.clear();
        unified.Clear();
        AddEntry("Default", INFO);
        AddEntry("Error", WARNING);
        currentName = "Default";
        atLineStart = true;
        settings = Settings{};
    }
    void AddEntry(const std::string& name, int severity)
    {
        table[name].severity = severity;
        order.push_back(name);
    }
    // Relies on currentName being a registered name; for an unknown one operator[] would add an
    // INFO entry that `order` does not list.
    LogEntry& Current() { return table[currentName]; }
};

LogState& State()
{
    static LogState state;
    return state;
}

std::string Prefix(LogState& s, int severity)
{
    std::string prefix;
    if (s.settings.showTimeCodes) {
        // Uptime is split as seconds: 3725 is 3600 + 2 * 60 + 5 and shows as [01:02:05].
        const auto total = static_cast<long long>(Time::uptime);
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "[%02lld:%02lld:%02lld] ", total / 3600, (total / 60) % 60, total % 60);
        prefix += stamp;
    }
    if (s.settings.showLogName) {
        prefix += s.currentName;
        // The cast keeps the subtraction signed: "Default" has 7 characters and gets 3 spaces at
        // the default width of 10, while a longer name gives a negative pad and no spaces.
        const int pad = s.settings.minimumLogNameSize - static_cast<int>(s.currentName.size());
        if (pad > 0) prefix.append(static_cast<std::size_t>(pad), ' ');
        prefix += "] ";
    }
    // The range check guards the array index, since callers may pass any int. At the default level
    // of 3, WARNING and CRITICAL are labelled and ATTENTION is not.
    if (severity >= s.settings.displaySeverityAtLevel && severity >= VERBOSE && severity <= CRITICAL)
        prefix += kSeverityPrefix[severity];
    return prefix;
}

void WriteValue(LogState& s, std::string_view value, int severity)
{
    std::string line = s.atLineStart ? Prefix(s, severity) : std::string();
    line.append(value.data(), value.size());
    bool written = false;
    if (severity >= s.settings.minimumConsoleSeverity) {
        if (s.consoleSink) {
            s.consoleSink(line);
        } else {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
        }
        written = true;
    }
    if (s.settings.forceInternalPrint || severity >= s.settings.minimumInternalSeverity) {
        s.Current().buffer.Append(line);
        s.unified.Append(line);
        written = true;
    }
    // A value that neither target took leaves the position alone, so a pending prefix still goes
    // to the next one accepted.
    if (written) s.atLineStart = !value.empty() && value.back() == '\n';
}

void WriteMessage(LogState& s, std::string_view text, int severity)
{
    if (!s.started) return;
    if (!s.atLineStart) WriteValue(s, "\n", severity);
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        // Without this clamp, npos + 1 would wrap pos to 0 and the loop would never end. For
        // "a\n\nb" the pieces are "a\n" and "b\n", as empty lines are skipped.
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) {
            std::string piece(text.substr(pos, end - pos));
            piece += '\n';
            WriteValue(s, piece, severity);
        }
        pos = end + 1;
    }
}

// Text beyond 1023 characters is cut, as vsnprintf keeps the last byte of the buffer for the
// terminator.
std::string Format(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

bool SetLogLocked(LogState& s, const std::string& name)
{
    if (name.empty()) {
        s.currentName = "Default";
        return true;
    }
    if (s.table.count(name)) {
        s.currentName = name;
        return true;
    }
    // Reported on "Error" at ATTENTION, then the current log stays where it was.
    const std::string keep = s.currentName;
    s.currentName = "Error";
    WriteMessage(s, "Attempted to set log to invalid Call ID!", ATTENTION);
    s.currentName = keep;
    return false;
}

// One message of the three Print forms: to `callId` (the current log when null, left current
// afterwards; otherwise "Default" is current afterwards), at `severity` or else the log's own.
void PrintFormatted(const char* callId, std::optional<int> severity, const char* format, va_list args)
{
    const std::string text = Format(format, args);
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // The result is ignored: with an unknown id the error report comes first, then the message
    // still goes out on the log that was current, at that log's severity when none was given.
    if (callId) SetLogLocked(s, callId);
    WriteMessage(s, text, severity ? *severity : s.Current().severity);
    if (callId) SetLogLocked(s, "");
}

} // namespace

void Print(const char* callId, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Null becomes "", meaning "Default", because PrintFormatted reads a null id as the current
    // log.
    PrintFormatted(callId ? callId : "", std::nullopt, format, args);
    va_end(args);
}

void Print(int severity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintFormatted(nullptr, severity, format, args);
    va_end(args);
}

void Print(const char* callId, int severity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintFormatted(callId ? callId : "", severity, format, args);
    va_end(args);
}

bool RegisterCallID(const std::string& name, int defaultSeverity)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.table.count(name)) {
        const std::string keep = s.currentName;
        s.currentName = "Error";
        WriteMessage(s, "Attempted to register duplicate Call ID!", ATTENTION);
        s.currentName = keep;
        return false;
    }
    s.AddEntry(name, defaultSeverity);
    return true;
}

bool SetLog(const std::string& name)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return SetLogLocked(s, name);
}

bool HasCallID(const std::string& name)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.table.count(name) != 0;
}

void Write(std::string_view text)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    WriteMessage(s, text, s.Current().severity);
}

// A failed clock, conversion or strftime call loses only the stamp; logging is on regardless. At
// the INFO severity of "Default" the stamp is below the console threshold and reaches just the
// buffers.
void Start()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.settings.minimumConsoleSeverity = ATTENTION;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    const bool haveTime = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr;
    s.started = true;
    if (haveTime) {
        char stamp[256];
        if (std::strftime(stamp, sizeof stamp, "%c %Z", &local) > 0) {
            // No line break: the next message completes the line.
            WriteValue(s, std::string("Log started at ") + stamp, s.Current().severity);
        }
    }
}

void Stop()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.started = false;
}

bool IsStarted()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.started;
}

Settings& GetSettings() { return State().settings; }

std::string GetBufferText(const std::string& name)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Tested before the table, so "Unified" wins over a Call ID of the same name.
    if (name == "Unified") return s.unified.Text();
    auto it = s.table.find(name);
    return it == s.table.end() ? std::string() : it->second.buffer.Text();
}

std::vector<std::string> GetCallIDs()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.order;
}

// An empty function restores standard output.
void SetConsoleSink(std::function<void(std::string_view)> sink)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.consoleSink = std::move(sink);
}

void ResetForTests()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.Reset();
}

void ShowLogViewer()
{
    auto& s = State();
    if (!ImGui::Begin("Log Menu", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    ImGui::Text("Current log: ");
    ImGui::SameLine();
    if (ImGui::BeginCombo("##combo", s.selected)) {
        std::vector<std::string> names{"Unified"};
        const auto ids = GetCallIDs();
        names.insert(names.end(), ids.begin(), ids.end());
        for (const auto& name : names) {
            if (ImGui::Selectable(name.c_str(), name == s.selected)) {
                std::snprintf(s.selected, sizeof s.selected, "%s", name.c_str());
            }
        }
        ImGui::EndCombo();
    }
    ImGui::BeginChild("LogString", ImVec2(500, 250), true);
    const std::string text = GetBufferText(s.selected);
    // ImGui's text widgets are bounded, so the buffer is shown in pieces cut at line breaks.
    constexpr std::size_t kPiece = 3072;
    std::size_t pos = 0;
    // With 5000 characters and the last break of the first 3072 at index 3000, this draws 0 to
    // 2999 and moves to 3001; the 1999 left are drawn after the loop. The break is skipped because
    // the next widget starts a new line anyway.
    while (text.size() - pos > kPiece) {
        const std::string_view window(text.data() + pos, kPiece);
        const std::size_t br = window.rfind('\n');
        if (br == std::string_view::npos || br == 0) break;
        ImGui::TextUnformatted(text.data() + pos, text.data() + pos + br);
        pos += br + 1;
    }
    ImGui::TextUnformatted(text.data() + pos, text.data() + text.size());
    ImGui::EndChild();
    ImGui::Checkbox("Show Log Options", &s.showOptions);
    ImGui::End();

    if (s.showOptions) {
        if (ImGui::Begin("Log Options", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
            // Held while the widgets edit the values, since WriteValue reads them under the same
            // mutex.
            std::lock_guard lock(s.mutex);
            auto& st = s.settings;
            ImGui::Checkbox("Show Log Name", &st.showLogName);
            ImGui::SameLine();
            ImGui::Checkbox("Show Time Codes", &st.showTimeCodes);
            ImGui::SameLine();
            ImGui::Checkbox("Force Internal Print", &st.forceInternalPrint);
            ImGui::InputInt("Minimum Log Name Size", &st.minimumLogNameSize);
            ImGui::InputInt("Minimum Console Severity", &st.minimumConsoleSeverity);
            ImGui::InputInt("Minimum Internal Log Severity", &st.minimumInternalSeverity);
            ImGui::InputInt("Display Severity At Level", &st.displaySeverityAtLevel);
            ImGui::InputInt("File Flush Frequency", &st.fileFlushFrequency);
        }
        ImGui::End();
    }
}

} // namespace Log
