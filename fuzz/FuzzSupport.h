#pragma once
// Scratch files for the fuzz targets whose loaders read by path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <unistd.h>

namespace FuzzSupport {

// A per-process scratch path; tmpfs when there is one, so writing each input costs nothing.
inline std::string TempPath(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
    return std::string(folder) + "/blastovar_fuzz_" + std::to_string(::getpid()) + "_" + name;
}

// A scratch file or folder of TempPath's, removed with everything in it when the run ends.
class Scratch {
public:
    explicit Scratch(const std::string& name) : path(TempPath(name)) {}
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string path;
};

inline bool WriteFile(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace FuzzSupport
