/*
 * Reads atlas text line by line into pages and regions, hands the pages to the load hook and then
 * works out texture coordinates. A line without a colon names a page at the start or after a blank
 * line, and a region otherwise; a line with a colon sets a value on the latest region, or on the
 * page while it has no region. CreateFromFile passes its text on to CreateFromText, where
 * pageLoaded tells whether the newest page has gone to the hook yet. A refused line drops the
 * half-built atlas, whose destructor disposes of the pages already handed over.
 */
#include "Middleware/Spine/Atlas.h"

#include "Utility/FileIO.h"
#include "Utility/Strings.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace Spine {

namespace {

// "key: a, b" -> key and the comma-separated values, trimmed. False for a line without ':'.
bool SplitEntry(const std::string& line, std::string& key, std::vector<std::string>& values)
{
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    key = Utility::Trim(std::string_view(line).substr(0, colon));
    // The caller reuses this vector for line after line, so old values must go. "size: 64, 32"
    // gives the key "size" with "64" and "32"; nothing after the colon leaves it empty, which is
    // why callers check the count before indexing.
    values.clear();
    std::stringstream rest(line.substr(colon + 1));
    std::string item;
    while (std::getline(rest, item, ','))
        values.emplace_back(Utility::Trim(item));
    return true;
}

bool ParseInt(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12px" is refused by the end check.
    // errno catches numbers too big for a long, and the bounds keep the cast to int exact.
    if (errno != 0 || *end != '\0' || value < -1000000 || value > 1000000)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool ParsePair(const std::vector<std::string>& values, int& a, int& b)
{
    // The first output may already be written when the second number is refused; callers then give
    // up the whole atlas.
    return values.size() == 2 && ParseInt(values[0], a) && ParseInt(values[1], b);
}

void ComputeUVs(AtlasRegion& r)
{
    const float w = static_cast<float>(r.page->width), h = static_cast<float>(r.page->height);
    // Without a page size the coordinates stay 0 instead of being divided by zero.
    if (w <= 0 || h <= 0)
        return;
    // Width and height describe the upright image, so a turned region covers them swapped on the
    // page. On a 256 x 128 page, a rotated 20 x 40 region at (64, 32) spans 40 x 20 pixels: u 0.25
    // to 0.40625, v 0.25 to 0.40625.
    const int packedW = r.rotate ? r.height : r.width;
    const int packedH = r.rotate ? r.width : r.height;
    r.u = r.x / w;
    r.v = r.y / h;
    r.u2 = (r.x + packedW) / w;
    r.v2 = (r.y + packedH) / h;
}

// One "key: values" line of a page's header; "" when it is taken, else why it is refused.
std::string ReadPageEntry(AtlasPage& page, const std::string& key, const std::vector<std::string>& values)
{
    if (key == "size") {
        if (!ParsePair(values, page.width, page.height) || page.width < 0 || page.height < 0)
            return "bad page size";
    } else if (key == "format") {
        page.format = values.empty() ? std::string() : values[0];
    } else if (key == "filter") {
        if (values.size() != 2)
            return "bad filter";
        page.minFilter = values[0];
        page.magFilter = values[1];
    } else if (key == "repeat") {
        const std::string r = values.empty() ? std::string() : values[0];
        // "xy" sets both flags; a word other than these three, or no word, clears both.
        page.repeatU = r == "x" || r == "xy";
        page.repeatV = r == "y" || r == "xy";
    } // unknown page keys are ignored
    return {};
}

// One "key: values" line of a region; "" when it is taken, else why it is refused.
std::string ReadRegionEntry(AtlasRegion& region, const std::string& key, const std::vector<std::string>& values)
{
    if (key == "rotate") {
        region.rotate = !values.empty() && values[0] == "true";
    } else if (key == "xy") {
        if (!ParsePair(values, region.x, region.y))
            return "bad xy";
    } else if (key == "size") {
        if (!ParsePair(values, region.width, region.height) || region.width < 0 || region.height < 0)
            return "bad size";
    } else if (key == "orig") {
        if (!ParsePair(values, region.originalWidth, region.originalHeight))
            return "bad orig";
    } else if (key == "offset") {
        if (!ParsePair(values, region.offsetX, region.offsetY))
            return "bad offset";
    } else if (key == "index") {
        if (values.size() != 1 || !ParseInt(values[0], region.index))
            return "bad index";
    }
    // Keys not listed above also end here and count as taken, so extra region lines do not fail
    // the atlas.
    return {};
}

// Texture coordinates need the page size the hook settled on; regions are stable by now.
void FinishRegions(std::vector<AtlasRegion>& regions)
{
    for (auto& r : regions) {
        // Both still 0 means no original size was given, so the region counts as unstripped.
        if (r.originalWidth == 0 && r.originalHeight == 0) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
        ComputeUVs(r);
    }
}

} // namespace

std::string FolderOf(const std::string& path)
{
    // "data/hero.atlas" gives "data/"; the slash is kept because the image name is appended
    // directly.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::unique_ptr<Atlas> Atlas::CreateFromFile(const std::string& path, const AtlasHooks& hooks, std::string* error)
{
    std::string text, why;
    if (!Utility::ReadWholeFile(path, text, why, kMaxFileBytes)) {
        if (error)
            *error = path + ": " + why;
        return nullptr;
    }
    return CreateFromText(text, FolderOf(path), hooks, error);
}

std::unique_ptr<Atlas> Atlas::CreateFromText(const std::string& text, const std::string& folder,
                                             const AtlasHooks& hooks, std::string* error)
{
    std::unique_ptr<Atlas> atlas(new Atlas());
    // The atlas keeps its own copy of the hooks, since its destructor needs disposePage long after
    // this call.
    atlas->hooks = hooks;
    bool pageLoaded = true;
    auto fail = [&](int lineNumber, const std::string& why) -> std::unique_ptr<Atlas> {
        // This must come before the return, because the destructor calls disposePage for whatever
        // is still in the list.
        if (!pageLoaded)
            atlas->pages.pop_back(); // never handed to the hook, so nothing to dispose
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + why;
        return nullptr; // the destructor disposes the pages loaded so far
    };

    std::stringstream in(text);
    std::string raw;
    int lineNumber = 0;
    bool expectPage = true;
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    std::string key;
    std::vector<std::string> values;
    // Pages are handed to the hook once their header is complete (at their first region or end).
    auto finishPage = [&]() {
        if (page && hooks.loadPage)
            hooks.loadPage(*page, folder + page->name);
    };

    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line(Utility::Trim(raw));
        if (line.empty()) {
            // Only notes that a name may start a page; the current page and region stay in place
            // in case an entry follows instead.
            expectPage = true;
            continue;
        }
        const bool isEntry = SplitEntry(line, key, values);
        if (!isEntry && expectPage) {
            // The page before had no regions, so its header was not finished until now.
            if (!pageLoaded)
                finishPage();
            atlas->pages.push_back(std::make_unique<AtlasPage>());
            page = atlas->pages.back().get();
            page->name = line;
            pageLoaded = false;
            region = nullptr;
            expectPage = false;
            continue;
        }
        expectPage = false;
        if (!page)
            return fail(lineNumber, "entry before the first page");
        if (!isEntry) {
            if (!pageLoaded) {
                finishPage();
                pageLoaded = true;
            }
            // Growing the vector can move the regions, so the pointer is taken afresh each time.
            // Pages are held by unique_ptr, so the page pointers in regions stay valid.
            atlas->regions.emplace_back();
            region = &atlas->regions.back();
            region->name = line;
            region->page = page;
            continue;
        }
        // A page's header ends at its first region: from then on "size" means the region's size,
        // not the page's.
        const std::string refused = region ? ReadRegionEntry(*region, key, values) : ReadPageEntry(*page, key, values);
        if (!refused.empty())
            return fail(lineNumber, refused);
    }
    // A last page without regions has met nothing that would finish it.
    if (!pageLoaded)
        finishPage();
    if (atlas->pages.empty())
        return fail(lineNumber, "no page");
    FinishRegions(atlas->regions);
    return atlas;
}

Atlas::~Atlas()
{
    if (!hooks.disposePage)
        return;
    // The page objects still exist here; the vector frees them after this body.
    for (auto& page : pages)
        hooks.disposePage(*page);
}

const AtlasRegion* Atlas::findRegion(const std::string& name) const
{
    // Where several regions share a name, the first in file order is returned. The pointer refers
    // into the vector, so it lasts only while that is left unchanged.
    for (const auto& r : regions)
        if (r.name == name)
            return &r;
    return nullptr;
}

} // namespace Spine
