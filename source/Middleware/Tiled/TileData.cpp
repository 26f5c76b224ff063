/*
 * Turns the cells of a tile layer, or of one chunk of it, into TileRecords. They may come as tile
 * elements, CSV text, or base64 that is plain or packed with zlib or gzip. Both forms of
 * ReadTileData go through ReadCells, which chooses a reader by the encoding attribute. A reader
 * succeeds only with exactly `count` cells, each split by SplitGid; otherwise it gives a reason
 * and the output is left empty.
 */
#include "Middleware/Tiled/TileData.h"

#include "Utility/Strings.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <cstring>

namespace Tiled::Detail {

namespace {

constexpr std::uint32_t kFlipMask = 0xE0000000u;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Takes one field per comma until no comma is left. A trailing comma therefore leaves an empty
// last field, which ParseUnsigned refuses: "1,2," fails at tile 2.
bool ReadCsv(std::string_view text, std::size_t count, const std::string& whole, std::vector<TileRecord>& out, std::string& reason)
{
    if (Utility::Trim(text).empty()) {
        reason = "CSV tile data is empty";
        return false;
    }
    // n ids need at least n digits and n - 1 commas, so 7 characters hold at most 4 ids. Bounding
    // by the text keeps a large `count` with little data from reserving much memory.
    out.reserve(std::min<std::size_t>(count, text.size() / 2 + 1));
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view field = Utility::Trim(text.substr(0, comma));
        std::uint32_t stored = 0;
        if (!ParseUnsigned(field, 0xFFFFFFFFu, stored)) {
            reason = "CSV tile " + std::to_string(out.size()) + " is not a tile id: '" + std::string(field.substr(0, 20)) + "'";
            return false;
        }
        if (out.size() == count) {
            reason = "CSV tile data holds more than the " + std::to_string(count) + " tiles of " + whole;
            return false;
        }
        out.push_back(SplitGid(stored));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (out.size() != count) {
        reason = "CSV tile data holds " + std::to_string(out.size()) + " tiles, " + whole + " has " + std::to_string(count);
        return false;
    }
    return true;
}

bool ReadXmlTiles(const pugi::xml_node& data, std::size_t count, const std::string& whole, std::vector<TileRecord>& out,
                  std::string& reason)
{
    for (const pugi::xml_node tile : data.children("tile")) {
        if (out.size() == count) {
            reason = "tile data holds more than the " + std::to_string(count) + " tiles of " + whole;
            return false;
        }
        // Stays 0, an empty cell, when the element has no gid attribute; a gid that is present but
        // empty is refused.
        std::uint32_t stored = 0;
        const pugi::xml_attribute gid = tile.attribute("gid");
        if (gid && !ParseUnsigned(gid.value(), 0xFFFFFFFFu, stored)) {
            reason = "tile " + std::to_string(out.size()) + " has a bad gid";
            return false;
        }
        out.push_back(SplitGid(stored));
    }
    if (out.size() != count) {
        reason = "tile data holds " + std::to_string(out.size()) + " tiles, " + whole + " has " + std::to_string(count);
        return false;
    }
    return true;
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Works in two passes. The first skips whitespace, lets nothing but more padding follow a '=', and
// wants a multiple of four symbols; the second can then skip whatever has no value without
// checking again.
bool DecodeBase64(std::string_view text, std::string& out, std::string& reason)
{
    std::size_t symbols = 0, padding = 0;
    for (char c : text) {
        if (IsSpace(c)) continue;
        if (c == '=') {
            ++padding;
        } else if (padding > 0 || Base64Value(c) < 0) {
            reason = "base64 tile data holds a character that is not base64";
            return false;
        }
        ++symbols;
    }
    if (symbols % 4 != 0 || padding > 2) {
        reason = "base64 tile data is cut short";
        return false;
    }
    out.clear();
    out.reserve(symbols / 4 * 3);
    // Bits wait here until eight are held; older ones drop off the top unread. "AQAAAA==" gives 36
    // bits: the bytes 1, 0, 0, 0, with the last 4 bits dropped.
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const int v = Base64Value(c);
        if (v < 0) continue; // whitespace and the padding
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFFu));
        }
    }
    return true;
}

// At most `expected` + 1 bytes come out, so a stream that inflates without end is stopped there.
bool Inflate(const std::string& packed, bool gzip, std::size_t expected, const std::string& whole, std::string& out,
             std::string& reason)
{
    z_stream stream;
    // Null allocator fields make zlib use its own allocators, so this must come before
    // inflateInit2.
    std::memset(&stream, 0, sizeof stream);
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own.
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK) {
        reason = "cannot start decompressing";
        return false;
    }
    // The extra byte tells an overrun from an exact fit: for 10 cells, 40 bytes are right and a
    // 41st proves there are too many.
    const std::size_t limit = expected + 1;
    out.assign(std::min<std::size_t>(limit, 64 * 1024), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        // The buffer starts at 64 KB or less and doubles only once full, so memory follows what
        // the stream really yields, not what `count` promises.
        if (produced == out.size()) {
            if (out.size() == limit) break;
            out.resize(std::min(limit, out.size() * 2));
        }
        stream.next_out = reinterpret_cast<Bytef*>(&out[produced]);
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        status = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
    }
    inflateEnd(&stream);
    out.resize(produced);
    // Tested before the status, because a stream stopped at the limit may not have reached its end
    // and would otherwise be reported as corrupt.
    if (produced > expected) {
        reason = "compressed tile data inflates to more than the " + std::to_string(expected) + " bytes of " + whole;
        return false;
    }
    if (status != Z_STREAM_END) {
        reason = std::string(gzip ? "gzip" : "zlib") + " tile data is corrupt";
        return false;
    }
    return true;
}

// `data` carries the compression attribute and `cells` the text; they differ for a chunk.
bool ReadBase64(const pugi::xml_node& data, const pugi::xml_node& cells, std::size_t count, const std::string& whole,
                std::vector<TileRecord>& out, std::string& reason)
{
    const std::string compression = data.attribute("compression").value();
    if (!compression.empty() && compression != "zlib" && compression != "gzip") {
        reason = "compression '" + compression + "' is not supported (zlib and gzip are)";
        return false;
    }
    std::string bytes;
    if (!DecodeBase64(cells.child_value(), bytes, reason)) return false;
    const std::size_t expected = count * 4;
    if (!compression.empty()) {
        std::string inflated;
        if (!Inflate(bytes, compression == "gzip", expected, whole, inflated, reason)) return false;
        bytes.swap(inflated);
    }
    if (bytes.size() != expected) {
        reason = "tile data decodes to " + std::to_string(bytes.size()) + " bytes, " + whole + " needs " + std::to_string(expected);
        return false;
    }
    out.resize(count);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < count; ++i, p += 4)
        out[i] = SplitGid(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    return true;
}

} // namespace

TileRecord SplitGid(std::uint32_t stored)
{
    // Shifting by 28 lands the top three bits on the FlipFlag values: 0xA0000005 becomes gid 5
    // with FlipHorizontal and FlipDiagonal.
    return {stored & ~kFlipMask, static_cast<std::uint8_t>((stored & kFlipMask) >> 28)};
}

// Accepts decimal digits only, with no sign or spaces, and leaves `out` alone on failure. `max` is
// tested after each digit, so with a 32-bit `max` the 64-bit value cannot wrap. A larger `max`
// would let the final cast drop high bits.
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint32_t& out)
{
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max) return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

// `limit` bounds the magnitude, so the range is -limit to limit. A lone "-" and a leading "+" are
// refused.
bool ParseSigned(std::string_view text, std::int64_t limit, std::int64_t& out)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 19) return false;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > limit) return false;
    }
    out = negative ? -value : value;
    return true;
}

namespace {

bool ReadCells(const pugi::xml_node& data, const pugi::xml_node& cells, std::size_t count, const std::string& whole,
               std::vector<TileRecord>& out, std::string& reason)
{
    // The readers append and count by out.size(), so leftovers from an earlier call would be taken
    // for cells.
    out.clear();
    const std::string encoding = data.attribute("encoding").value();
    bool ok = false;
    if (encoding.empty()) ok = ReadXmlTiles(cells, count, whole, out, reason);
    else if (encoding == "csv") ok = ReadCsv(cells.child_value(), count, whole, out, reason);
    else if (encoding == "base64") ok = ReadBase64(data, cells, count, whole, out, reason);
    else reason = "tile data encoding '" + encoding + "' is not supported";
    // A reader may fail partway with some cells already stored.
    if (!ok) out.clear();
    return ok;
}

} // namespace

bool ReadTileData(const pugi::xml_node& data, std::size_t count, std::vector<TileRecord>& out, std::string& reason)
{
    return ReadCells(data, data, count, "the map", out, reason);
}

// The encoding is read from `data` and the cells from `chunk`, so `count` is the chunk's own
// number of cells.
bool ReadTileData(const pugi::xml_node& data, const pugi::xml_node& chunk, std::size_t count, std::vector<TileRecord>& out,
                  std::string& reason)
{
    return ReadCells(data, chunk, count, "the chunk", out, reason);
}

} // namespace Tiled::Detail
