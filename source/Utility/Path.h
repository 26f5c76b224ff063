#pragma once
#include <string>

namespace Utility {

// Data files written on Windows spell folders with '\'. Every path read from data passes through
// here once, so the loaders only ever see '/'.
std::string ToForwardSlashes(std::string path);

// Joins `relative` (from a data file) onto `folder`. Refuses, returning false, a path that is empty,
// absolute (a leading '/' or a drive letter) or that climbs out of the folder with a ".." segment:
// a data file an editor wrote must not reach files outside the game's data.
bool ResolveInside(const std::string& folder, const std::string& relative, std::string& out);

} // namespace Utility
