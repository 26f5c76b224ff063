#pragma once
// The most the heap held, above where it stood when the probe was made, for tests that bound what a
// step costs on its way and not only what it keeps: a file read whole and let go, or a map refused
// once its cost runs over, keeps nothing, yet may have held gigabytes for a moment. Under
// AddressSanitizer every allocation is seen (the allocator's hooks); otherwise the process's peak
// resident size is taken, reset when the probe is made.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <algorithm>
#include <atomic>
// From the sanitizer runtime's allocator interface (g++ ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#else
#include <fstream>
#include <string>
#endif

namespace TestSupport {

#if defined(__SANITIZE_ADDRESS__)

class HeapPeak {
public:
    HeapPeak()
    {
        // The runtime takes a pair of hooks, never one alone.
        static const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, [](const volatile void*) {});
        (void)installed;
        base = __sanitizer_get_current_allocated_bytes();
        Peak().store(base);
        Watching().store(true);
    }
    ~HeapPeak() { Watching().store(false); }
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    // Bytes above the start at the highest point so far.
    std::size_t Growth() const { return Peak().load() - std::min(base, Peak().load()); }

private:
    static std::atomic<bool>& Watching()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::atomic<std::size_t>& Peak()
    {
        static std::atomic<std::size_t> peak{0};
        return peak;
    }
    static void OnMalloc(const volatile void*, std::size_t)
    {
        if (!Watching().load(std::memory_order_relaxed)) return;
        const std::size_t now = __sanitizer_get_current_allocated_bytes();
        std::size_t seen = Peak().load(std::memory_order_relaxed);
        while (now > seen && !Peak().compare_exchange_weak(seen, now)) {
        }
    }

    std::size_t base = 0;
};

#else

class HeapPeak {
public:
    HeapPeak()
    {
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak resident size starts again from here
        base = Status("VmRSS:");
    }

    std::size_t Growth() const
    {
        const std::size_t peak = Status("VmHWM:");
        return peak > base ? peak - base : 0;
    }

private:
    static std::size_t Status(const std::string& field)
    {
        std::ifstream status("/proc/self/status");
        std::string name;
        std::size_t kilobytes = 0;
        while (status >> name) {
            if (name == field && status >> kilobytes) return kilobytes * 1024;
            status.ignore(1 << 10, '\n');
        }
        return 0;
    }

    std::size_t base = 0;
};

#endif

} // namespace TestSupport
