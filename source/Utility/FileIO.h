#pragma once
#include <string>
#include <string_view>

namespace Utility {

// Reads a whole file. False (with the reason in `error`) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& contents, std::string& error);

// The temporary file `WriteFileAtomically` writes `path` through, in this process.
std::string TemporaryNameFor(const std::string& path);

// Replaces `path` with `data` whole or not at all: the text goes to a temporary file in the same
// folder, is flushed to disk and then renamed over the target, so a crash or a full disk never
// leaves a half-written file behind. On failure the old file is untouched and `error` says why.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error);

} // namespace Utility
