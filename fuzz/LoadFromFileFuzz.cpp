// Any file a player or an editor leaves in the resource folder must load without crashing. Each
// input is written to a file and loaded into a fixture object that holds every kind of value; what
// was loaded must then save and load again cleanly.
#include "FuzzCheck.h"
#include "System/Serialization.h"
#include "System/SerializationFixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string TempPath(const char* name)
{
    // tmpfs when there is one: the save's flush then costs nothing.
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    return std::string(folder) + "/blastovar_fuzz_" + std::to_string(::getpid()) + "_" + name;
}

SerializationFixture::Sample Prepared()
{
    using namespace SerializationFixture;
    Sample s;
    s.numbers = {1, 2, 3};
    s.grid = {{1.0f}, {2.0f, 3.0f}};
    s.inners = {Inner{}};
    s.shared = std::make_shared<Inner>();
    s.sharedList = {std::make_shared<Inner>(), nullptr};
    s.table = {{"a", 1}};
    return s;
}

} // namespace

using FuzzCheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string input = TempPath("input.json");
    static const std::string output = TempPath("output.json");
    static const int cleanup = std::atexit([] {
        std::remove(input.c_str());
        std::remove(output.c_str());
    });
    (void)cleanup;

    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    SerializationFixture::Sample s = Prepared();
    const auto loaded = Serialization::LoadFromFile(input, s);
    Check(loaded == Serialization::Result::OK || loaded == Serialization::Result::BAD_JSON, "load result");

    Check(Serialization::SaveToFile(output, s) == Serialization::Result::OK, "save after load");
    SerializationFixture::Sample again = Prepared();
    Check(Serialization::LoadFromFile(output, again) == Serialization::Result::OK, "reload of a saved file");
    return 0;
}
