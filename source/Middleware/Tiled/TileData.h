#pragma once
#include "Middleware/Tiled/Map.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_node;
}

namespace Tiled::Detail {

// A global id as stored, split into the id and its mirror bits.
TileRecord SplitGid(std::uint32_t stored);

// A whole number written in plain digits, at most `max`; false for anything else.
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint32_t& out);

// The same with an optional leading '-', at most `limit` either side of 0.
bool ParseSigned(std::string_view text, std::int64_t limit, std::int64_t& out);

// The cells of one tile layer's <data> element: exactly `count` records, or false with the reason.
// The memory taken grows with what the file really holds, never with the size it claims.
bool ReadTileData(const pugi::xml_node& data, std::size_t count, std::vector<TileRecord>& out, std::string& reason);

// The same for one <chunk> of an infinite map's <data>: the encoding and compression are the
// <data> element's, the cells are the chunk's.
bool ReadTileData(const pugi::xml_node& data, const pugi::xml_node& chunk, std::size_t count, std::vector<TileRecord>& out,
                  std::string& reason);

} // namespace Tiled::Detail
