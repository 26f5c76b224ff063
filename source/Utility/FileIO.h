#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace Utility {

// Reads a whole file of at most `maxBytes`. False (with the reason in `error`) when it cannot be
// opened or read, is not a regular file, or holds more. A file that reports more is refused unread;
// whatever size it reports, no more than the limit is ever kept, so a file that never ends
// (/proc/self/pagemap reports 0 bytes and reads for 256 GiB) costs no more than the limit. A pipe is
// refused without waiting for a writer.
bool ReadWholeFile(const std::string& path, std::string& contents, std::string& error, std::size_t maxBytes);

// The temporary file `WriteFileAtomically` writes `path` through, in this process.
std::string TemporaryNameFor(const std::string& path);

// Replaces `path` with `data` whole or not at all: the text goes to a temporary file in the same
// folder, is flushed to disk and then renamed over the target, so a crash or a full disk never
// leaves a half-written file behind. On failure the old file is untouched and `error` says why.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error);

} // namespace Utility
