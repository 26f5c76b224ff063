#pragma once
#include <cstdint>

// The last steady frame's picture, kept in a framebuffer of the screen's size: an idle screen (a
// menu waiting for a press) is shown from it instead of being drawn again every frame.
namespace FrameCache {

// Whether the kept picture is the one `signature` draws, at the screen's present size.
bool Holds(std::uint64_t signature);
// Copies the screen's picture, the frame `signature` draws, into the cache (made or resized to the
// screen on demand) and leaves the screen bound; false when it cannot be made or copied.
bool Capture(std::uint64_t signature);
// The cache no longer stands for any frame.
void Forget();
// Copies the kept picture onto the screen and leaves the screen bound.
void Present();
// Deletes the GL objects; the context must still be current.
void Shutdown();

} // namespace FrameCache
