#pragma once
#include <rttr/type>

#include <cstddef>
#include <string>

namespace System::Serialization {

// Outcome of a save or a load; reflected as the enumeration "Serializer Result".
enum Result : int {
    UNSPECIFIED_ERROR = -2, // an exception or an I/O error ended the read or the write
    UNDEFINED = -1,         // never returned by the file functions
    OK = 0,
    INVALID_OBJECT = 1,   // the object to save is not valid
    NOT_IMPLEMENTED = 2,  // the value is an associative container
    NOT_SERIALIZABLE = 3, // the value has no properties and no text form
    BAD_JSON = 4,         // the file is missing, empty, not valid JSON or not one JSON object
};

// The registered name of a result ("OK", "BAD_JSON", ...).
const char* ResultName(Result result);

} // namespace System::Serialization

// Every saved file of the game is one reflected object written as JSON, keyed by the registered
// property names (the same names the inspectors show). Pass the object itself or a pointer to it;
// the reflection library cannot make an instance of an empty shared pointer.
namespace Serialization {

using Result = System::Serialization::Result;

// Writes the object to `path`, replacing the file only once the whole text is safely on disk: a
// failure of any kind leaves the previous file as it was.
Result SaveToFile(const std::string& path, rttr::instance object);

// The largest saved file read unless its reader says otherwise (the pack's are a few kilobytes of
// designer values, aliases and names): a larger one is BAD_JSON, read no further than that.
constexpr std::size_t kMaxSaveBytes = std::size_t{1} << 20;

// Reads `path` into an existing object. Keys that match no property are ignored and properties
// without a key keep their values; a file that cannot be read or parsed, or holds more than
// `maxBytes`, changes nothing.
Result LoadFromFile(const std::string& path, rttr::instance object, std::size_t maxBytes = kMaxSaveBytes);

} // namespace Serialization

// Inside namespace System, "Serialization::" names the inner namespace; make the functions visible
// from there too.
namespace System::Serialization {
using ::Serialization::kMaxSaveBytes;
using ::Serialization::LoadFromFile;
using ::Serialization::SaveToFile;
} // namespace System::Serialization
