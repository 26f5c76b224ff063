#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Texture atlases in the usual text form: pages (one image each) and the named regions packed on
// them. The runtime never touches the GPU: the program supplies page hooks that upload and free the
// page images and hang whatever they like on `rendererObject`.
namespace Spine {

struct AtlasPage {
    std::string name;                 // image file name, relative to the atlas's folder
    std::string format = "RGBA8888";
    std::string minFilter = "Linear", magFilter = "Linear";
    bool repeatU = false, repeatV = false;
    int width = 0, height = 0;        // from "size:"; the load hook may replace them
    void* rendererObject = nullptr;   // set by the load hook (the program's texture)
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0;    // packed rectangle on the page, in pixels
    int originalWidth = 0, originalHeight = 0;  // size before whitespace was stripped
    int offsetX = 0, offsetY = 0;               // packed part inside the original, from bottom-left
    int index = -1;
    bool rotate = false;                        // stored turned 90 degrees clockwise on the page
    float u = 0, v = 0, u2 = 0, v2 = 0;         // page texture coordinates, v from the top
};

struct AtlasHooks {
    // Called once per page with the image's full path, in file order.
    std::function<void(AtlasPage& page, const std::string& imagePath)> loadPage;
    // Called once per page when the atlas goes away.
    std::function<void(AtlasPage& page)> disposePage;
};

class Atlas {
public:
    // The largest atlas file read (the fighter's is 1 KB): a larger one is refused.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

    // Null with *error set when the text cannot be read; page hooks already run are undone.
    static std::unique_ptr<Atlas> CreateFromText(const std::string& text, const std::string& folder,
                                                 const AtlasHooks& hooks, std::string* error = nullptr);
    static std::unique_ptr<Atlas> CreateFromFile(const std::string& path, const AtlasHooks& hooks,
                                                 std::string* error = nullptr);
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    const AtlasRegion* findRegion(const std::string& name) const;

    std::vector<std::unique_ptr<AtlasPage>> pages;
    std::vector<AtlasRegion> regions;

private:
    Atlas() = default;
    AtlasHooks hooks;
};

// The folder part of a path (up to and including its last '/' or '\'), "" when there is none.
std::string FolderOf(const std::string& path);

} // namespace Spine
