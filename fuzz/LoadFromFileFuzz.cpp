// Any file a player or an editor leaves in the resource folder must load without crashing. Each
// input is written to a file and loaded into a fixture object that holds every kind of value; what
// was loaded must then save and load again cleanly.
#include "FuzzCheck.h"
#include "FuzzSupport.h"
#include "System/Serialization.h"
#include "System/SerializationFixture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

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
    static const FuzzSupport::Scratch inputFile("input.json"), outputFile("output.json");
    const std::string& input = inputFile.path;
    const std::string& output = outputFile.path;
    if (!FuzzSupport::WriteFile(input, data, size)) return 0;

    SerializationFixture::Sample s = Prepared();
    const auto loaded = Serialization::LoadFromFile(input, s);
    Check(loaded == Serialization::Result::OK || loaded == Serialization::Result::BAD_JSON, "load result");

    Check(Serialization::SaveToFile(output, s) == Serialization::Result::OK, "save after load");
    SerializationFixture::Sample again = Prepared();
    Check(Serialization::LoadFromFile(output, again) == Serialization::Result::OK, "reload of a saved file");
    return 0;
}
