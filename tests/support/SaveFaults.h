#pragma once
// Real write faults for the savers' tests, made by the kernel rather than imitated:
// - DiskFillsAfter: the process's file-size limit, which every user is subject to; the write that
//   crosses it is cut short and the next one fails, as on a disk that fills part way through.
// - OnFaultyFolder: a child process with a mount namespace of its own, where a fresh 64 KiB tmpfs
//   is prepared with the old files and then filled to the last page or remounted read only. Where
//   the machine refuses unprivileged namespaces the run reports kNoNamespace and the test skips,
//   unless the run requires them (BLASTOVAR_REQUIRE_NAMESPACES=1, as ./test.sh sets): there it fails.
//   The child ends without exit handlers, so under LeakSanitizer it checks for leaks itself first:
//   what the savers' failure paths leak fails the test like any leak in the parent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "support/RequiredByTheRun.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace TestSupport {

class DiskFillsAfter {
public:
    explicit DiskFillsAfter(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous = ::signal(SIGXFSZ, SIG_IGN); // the default action would end the process
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
    }
    ~DiskFillsAfter()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previous);
    }
    DiskFillsAfter(const DiskFillsAfter&) = delete;
    DiskFillsAfter& operator=(const DiskFillsAfter&) = delete;

private:
    rlimit saved{};
    sighandler_t previous = SIG_DFL;
};

enum class FolderFault { Full, ReadOnly };

inline const char* FaultName(FolderFault fault) { return fault == FolderFault::Full ? "full disk" : "read-only folder"; }

constexpr const char* kNoNamespace = "no private mount namespace on this machine";

// Ends a test whose fault needed the namespace the machine refused: a skip, or a failure where the
// run requires namespaces.
#define BLASTOVAR_NO_NAMESPACE() BLASTOVAR_MISSING("BLASTOVAR_REQUIRE_NAMESPACES", TestSupport::kNoNamespace)

namespace detail {

inline bool WriteText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In the child: a namespace where it is root, so that it may mount; the mounts stay private to it.
inline bool EnterMountNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")) return false;
    if (!WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) return false;
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Writes until the tmpfs has no page left.
inline void Fill(const std::string& folder)
{
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// The child's exit status when the leak check found a leak in it.
constexpr int kChildLeaked = 23;

// Whether the leak check finds memory the child can no longer reach; it prints what it found. The
// parent runs no other thread while a test forks, so everything the child reaches it reaches from
// its own stack, its registers and the globals, as the parent would.
inline bool ChildLeaked()
{
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

} // namespace detail

// Runs `body` in a child process on `folder` (an existing empty folder) made a small tmpfs:
// `prepare` writes the old files while it can, then the fault is applied. `body` returns "" when
// every expectation held, otherwise what went wrong; so does this function, or kNoNamespace.
inline std::string OnFaultyFolder(const std::string& folder, FolderFault fault, const std::function<void(const std::string&)>& prepare,
                                  const std::function<std::string(const std::string&)>& body)
{
    int channel[2];
    if (::pipe(channel) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        if (!detail::EnterMountNamespace() || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
            report = kNoNamespace;
        } else {
            prepare(folder);
            if (fault == FolderFault::Full)
                detail::Fill(folder);
            else if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                report = std::string("remounting read only: ") + std::strerror(errno);
            if (report.empty()) report = body(folder);
        }
        (void)!::write(channel[1], report.data(), report.size());
        ::_exit(detail::ChildLeaked() ? detail::kChildLeaked : 0); // no exit handlers: they belong to the parent
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::string("waitpid: ") + std::strerror(errno);
    }
    // The child ends with 0 once it has written its report. Anything else (a signal, or a sanitizer
    // that found an error and ended the child before it could write) fails, whatever the pipe held.
    if (WIFSIGNALED(status)) return "the child process was killed by signal " + std::to_string(WTERMSIG(status)) + ": " + report;
    if (WIFEXITED(status) && WEXITSTATUS(status) == detail::kChildLeaked)
        return "the child process leaked (the leak check's report is above): " + report;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status) + ": " + report;
    return report;
}

// The names of what a folder holds, for "nothing was left behind".
inline std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

// Read in one piece: a character at a time through the stream buffer takes seconds for the pack
// under the sanitizers, and some tests read the whole pack twice.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace TestSupport
