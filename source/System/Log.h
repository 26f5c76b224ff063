#pragma once
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The program's diagnostic output: printf-style messages written to named logs (Call IDs). Lines of
// sufficient severity reach standard output; every line is kept in bounded in-memory buffers that
// the log viewer shows. Safe to call from any thread.
namespace Log {

enum Severity : int { VERBOSE = 0, INFO = 1, ATTENTION = 2, WARNING = 3, CRITICAL = 4 };

struct Settings {
    bool showLogName = true;            // "Show Log Name"
    bool showTimeCodes = true;          // "Show Time Codes"
    bool forceInternalPrint = true;     // "Force Internal Print"
    int minimumLogNameSize = 10;        // "Minimum Log Name Size"
    int minimumConsoleSeverity = 3;     // "Minimum Console Severity"
    int minimumInternalSeverity = 0;    // "Minimum Internal Log Severity"
    int displaySeverityAtLevel = 3;     // "Display Severity At Level"
    int fileFlushFrequency = 5;         // "File Flush Frequency"
};

// Each buffer keeps only its newest lines, so a long session cannot grow memory without bound.
constexpr std::size_t kMaxBufferLines = 10000;
constexpr std::size_t kFormatBufferSize = 1024;

#if defined(__GNUC__)
#define BLASTOVAR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define BLASTOVAR_PRINTF(fmt, args)
#endif

void Print(const char* callId, const char* format, ...) BLASTOVAR_PRINTF(2, 3);
void Print(int severity, const char* format, ...) BLASTOVAR_PRINTF(2, 3);
void Print(const char* callId, int severity, const char* format, ...) BLASTOVAR_PRINTF(3, 4);

bool RegisterCallID(const std::string& name, int defaultSeverity);
bool SetLog(const std::string& name);
bool HasCallID(const std::string& name);
void Write(std::string_view text);

// Engine start-up and shutdown. Start sets the console threshold to ATTENTION and writes
// "Log started at <local time>" without a line break.
void Start();
void Stop();
bool IsStarted();

Settings& GetSettings();
// Copies of a buffer's text ("Unified" for everything) and the Call IDs in table order.
std::string GetBufferText(const std::string& name);
std::vector<std::string> GetCallIDs();

// Where console lines go; standard output unless replaced (tests capture it here).
void SetConsoleSink(std::function<void(std::string_view)> sink);

// Forgets every Call ID but "Default" and "Error", empties the buffers and restores the settings.
void ResetForTests();

void ShowLogViewer();

} // namespace Log
