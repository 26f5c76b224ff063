// Races planted where the ThreadSanitizer build was once blind: g++ wrote the memset and memcpy
// inline, past the sanitizer, and a suppression of races against a block's allocation swallowed
// those on blocks a library allocated and filled. Each is a fault the build must report through
// the run's own suppressions (tests/CMakeLists.txt runs each and passes only on the sanitizer's
// report naming the planted function). Built with the flags of the game's own code.
//   memset        two threads clear one array with a memset of a size the compiler knows
//   memcpy        a memcpy of a known size reads an array another thread writes
//   library-read  a block the picture library allocated and filled is read on another thread
//                 that was never handed it
//   library-free  such a block freed on another thread that was never handed it
#include <stb_image.h>
#include <stb_image_write.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBytes = 4096;
char shared[kBytes];
char copy[kBytes];

__attribute__((noinline)) void ClearShared(int value) { std::memset(shared, value, sizeof shared); }

__attribute__((noinline)) void CopyFrom(char* to, const char* from) { std::memcpy(to, from, kBytes); }

// One byte in the middle: a single access, whose record the sanitizer keeps however long the
// other thread runs.
__attribute__((noinline)) void WriteShared() { shared[kBytes / 2] = 1; }

// A 16 x 16 picture decoded by the library: it allocates the pixels and fills them in its own code,
// which the sanitizer does not see (each row's filter makes the fill a loop of the library's, not
// a memcpy the sanitizer would catch).
unsigned char* DecodedPicture()
{
    std::vector<unsigned char> rgba(16 * 16 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i * 7);
    stbi_write_force_png_filter = 1;
    std::vector<unsigned char> png;
    stbi_write_png_to_func(
        [](void* to, void* bytes, int size) {
            auto* out = static_cast<std::vector<unsigned char>*>(to);
            out->insert(out->end(), static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + size);
        },
        &png, 16, 16, 4, rgba.data(), 16 * 4);
    int width = 0, height = 0, channels = 0;
    return stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
}

__attribute__((noinline)) int ReadPictureUnhanded(const unsigned char* pixels)
{
    int sum = 0;
    for (int i = 0; i < 16 * 16 * 4; ++i) sum += pixels[i];
    return sum;
}

__attribute__((noinline)) void FreePictureUnhanded(unsigned char* pixels) { stbi_image_free(pixels); }

// The block crosses between the threads through a relaxed atomic: no hand-over the sanitizer
// could take for one, as in code that passes a pointer without a lock.
int LibraryBlockOnAnotherThread(bool free)
{
    std::atomic<unsigned char*> block{nullptr};
    int sum = 0;
    std::thread other([&] {
        unsigned char* pixels = nullptr;
        while ((pixels = block.load(std::memory_order_relaxed)) == nullptr) std::this_thread::yield();
        if (free)
            FreePictureUnhanded(pixels);
        else
            sum = ReadPictureUnhanded(pixels);
    });
    unsigned char* pixels = DecodedPicture();
    if (!pixels) {
        std::fprintf(stderr, "the picture did not decode: %s\n", stbi_failure_reason());
        std::exit(2);
    }
    block.store(pixels, std::memory_order_relaxed);
    other.join();
    if (!free) stbi_image_free(pixels);
    return sum == 12345;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string plant = argc > 1 ? argv[1] : "";
    if (plant == "memset") {
        std::thread other([] { ClearShared(1); });
        ClearShared(2);
        other.join();
        return shared[7] == 3;
    }
    if (plant == "memcpy") {
        std::thread other(WriteShared);
        CopyFrom(copy, shared);
        other.join();
        return copy[7] == 3;
    }
    if (plant == "library-read") return LibraryBlockOnAnotherThread(false);
    if (plant == "library-free") return LibraryBlockOnAnotherThread(true);
    std::fprintf(stderr, "usage: %s memset|memcpy|library-read|library-free\n", argv[0]);
    return 2;
}
