#pragma once
// For loaders that parse a file themselves and read parts of it into objects.
#include "System/Serialization.h"

#include <rapidjson/document.h>

namespace Serialization {

// Reads and parses a file that must hold one JSON object; BAD_JSON (logged) when it cannot be read,
// holds more than `maxBytes`, is not JSON or holds something else.
Result ParseFile(const std::string& path, rapidjson::Document& doc, std::size_t maxBytes);

// Reads a parsed JSON object into an existing object exactly as LoadFromFile reads a file's:
// BAD_JSON when `json` is not an object, UNSPECIFIED_ERROR (logged) when the read throws.
Result ReadFromJson(const rapidjson::Value& json, rttr::instance object);

} // namespace Serialization
