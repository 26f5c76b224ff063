#pragma once
#include <string>

// The outcome of a debug window's last save, drawn under its buttons until the next one. A failed
// save leaves the old file as it was; the window says so, beside the log line the saver wrote.
class SaveStatus {
public:
    void Record(bool saved, const std::string& path);
    // Nothing before the first save.
    void Show() const;

    const std::string& Text() const { return text; }
    bool Failed() const { return failed; }

private:
    std::string text;
    bool failed = false;
};
