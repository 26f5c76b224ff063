#include "Utility/FileIO.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utility {

namespace {

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool ReadWholeFile(const std::string& path, std::string& contents, std::string& error, std::size_t maxBytes)
{
    // Not blocking: opening a pipe would otherwise wait for a writer that never comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = Reason("cannot open");
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return false;
    }
    contents.clear();
    // A file that says it is too big is refused unread. One that says less (a /proc file reports 0
    // bytes) is still bounded by the reading below: its size only sizes the first allocation.
    const std::string tooBig = "larger than " + std::to_string(maxBytes) + " bytes";
    if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        error = tooBig;
        ::close(fd);
        return false;
    }
    if (st.st_size > 0) contents.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Reason("cannot read");
            ::close(fd);
            return false;
        }
        if (static_cast<std::size_t>(n) > maxBytes - contents.size()) {
            error = tooBig;
            contents.clear();
            contents.shrink_to_fit();
            ::close(fd);
            return false;
        }
        contents.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

std::string TemporaryNameFor(const std::string& path) { return path + ".tmp." + std::to_string(::getpid()); }

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error)
{
    // The temporary name is the process's own, so two running copies of the game (or two tests in
    // one folder) never write into each other's half-finished file; within one process the lock
    // keeps two threads saving the same file from doing so.
    static std::mutex writing;
    const std::lock_guard<std::mutex> lock(writing);
    const std::string temp = TemporaryNameFor(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = Reason("cannot create temporary file");
        return false;
    }
    const auto fail = [&](const char* what) {
        error = Reason(what);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("cannot flush");
    if (::close(fd) != 0) {
        error = Reason("cannot close");
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = Reason("cannot replace the file");
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; failing here loses nothing already written.
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace Utility
