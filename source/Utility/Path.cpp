/*
 * Normalises slashes and joins data-file paths to a folder, judging the text alone without
 * consulting the disk.
 */
#include "Utility/Path.h"

#include <algorithm>
#include <cctype>

namespace Utility {

std::string ToForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool ResolveInside(const std::string& folder, const std::string& relative, std::string& out)
{
    const std::string path = ToForwardSlashes(relative);
    if (path.empty() || path.front() == '/') return false;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;

    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Only a whole segment counts: "a/../b" is refused, while "a..b" passes.
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    // No separator is added, so folder must end in one: "data" and "x" give "datax".
    out = folder + path;
    return true;
}

} // namespace Utility
