#pragma once
#include "System/Log.h"

#include <string>

// Starts a fresh log for one test and collects what reaches the console (WARNING and above by
// default; `everything` lowers the threshold so INFO and ATTENTION lines are seen too).
class LogCapture {
public:
    explicit LogCapture(bool everything = false)
    {
        Log::ResetForTests();
        Log::SetConsoleSink([this](std::string_view line) { text += line; });
        Log::Start();
        if (everything) Log::GetSettings().minimumConsoleSeverity = Log::VERBOSE;
        Log::Print("Default", "x"); // ends the open "Log started at" line
        text.clear();
    }
    ~LogCapture()
    {
        Log::Stop();
        Log::SetConsoleSink(nullptr);
        Log::ResetForTests();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Has(const std::string& piece) const { return text.find(piece) != std::string::npos; }

    std::string text;
};
