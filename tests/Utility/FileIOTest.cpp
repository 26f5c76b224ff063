// Saving through a temporary file renamed over the old one, under faults the kernel makes: a disk
// that fills part way through the write, a full disk and a read-only folder. Reading a whole file no
// further than its limit, whatever size it reports.
#include "Utility/FileIO.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "support/HeapPeak.h"
#include "support/SaveFaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

using TestSupport::Entries;
using TestSupport::FolderFault;
using TestSupport::ReadAll;

// Bigger than a tmpfs page and than the file-size limit below, so every fault strikes mid-write.
const std::string kNew(20000, 'n');

// "" when a failed write kept the old file (or made none), left nothing beside it and said why.
std::string ExpectRefused(const std::string& folder, const std::string& name, const std::string* old, const char* reason)
{
    const auto before = Entries(folder);
    std::string error;
    std::string report;
    if (Utility::WriteFileAtomically(folder + "/" + name, kNew, error)) report += "the write reported success; ";
    if (error.find(reason) == std::string::npos) report += "the error \"" + error + "\" does not say \"" + reason + "\"; ";
    if (old && ReadAll(folder + "/" + name) != *old) report += "the old file changed; ";
    if (Entries(folder) != before) report += "files were left behind; ";
    return report;
}

TEST(FileIOTest, ADiskThatFillsMidWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    TestSupport::TempFolder folder;
    const std::string old = "old contents";
    folder.Write("kept.json", old);
    {
        TestSupport::DiskFillsAfter limit(4096);
        EXPECT_EQ(ExpectRefused(folder.path.string(), "kept.json", &old, "File too large"), "");
        EXPECT_EQ(ExpectRefused(folder.path.string(), "new.json", nullptr, "File too large"), "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path / "new.json"));

    // Once there is room again the same write goes through.
    std::string error;
    ASSERT_TRUE(Utility::WriteFileAtomically(folder / "kept.json", kNew, error)) << error;
    EXPECT_EQ(ReadAll(folder / "kept.json"), kNew);
    EXPECT_EQ(Entries(folder.path.string()), (std::set<std::string>{"kept.json"}));
}

TEST(FileIOTest, AFullDiskOrAReadOnlyFolderKeepsTheOldFileAndLeavesNothingBehind)
{
    const struct {
        FolderFault fault;
        const char* reason;
    } cases[] = {{FolderFault::Full, "No space left on device"}, {FolderFault::ReadOnly, "Read-only file system"}};
    const std::string old = "old contents";
    for (const auto& c : cases) {
        TestSupport::TempFolder folder;
        const std::string report = TestSupport::OnFaultyFolder(
            folder.path.string(), c.fault, [&](const std::string& dir) { std::ofstream(dir + "/kept.json") << old; },
            [&](const std::string& dir) {
                return ExpectRefused(dir, "kept.json", &old, c.reason) + ExpectRefused(dir, "new.json", nullptr, c.reason);
            });
        if (report == TestSupport::kNoNamespace) GTEST_SKIP() << report;
        EXPECT_EQ(report, "") << TestSupport::FaultName(c.fault);
    }
}

// A file that reports 0 bytes and reads for 256 GiB: eight bytes for each page the process may have.
const char* kEndless = "/proc/self/pagemap";

// A file of the limit is read whole; one byte more is refused, read no further than the limit. So are
// a file that never ends, a pipe (at once, not waiting for a writer), a device and a folder.
TEST(FileIOTest, AWholeFileIsReadNoFurtherThanItsLimit)
{
    TestSupport::TempFolder folder;
    const std::string fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string full(100000, 'x');
    const struct {
        const char* what;
        std::string path;
        std::size_t limit;
        const char* error; // nullptr: read
    } cases[] = {
        {"as large as the limit", folder.Write("full", full), full.size(), nullptr},
        {"one byte over", folder.Write("over", full + "x"), full.size(), "larger than 100000 bytes"},
        {"empty", folder.Write("empty", ""), 0, nullptr},
        {"a byte where none may be", folder.Write("byte", "x"), 0, "larger than 0 bytes"},
        {"never ending", kEndless, std::size_t{1} << 20, "larger than 1048576 bytes"},
        {"a pipe", fifo, 1000, "not a regular file"},
        {"a device", "/dev/zero", 1000, "not a regular file"},
        {"a folder", folder / "", 1000, "not a regular file"},
        {"missing", folder / "none", 1000, "cannot open: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string contents = "left over", error;
        const TestSupport::HeapPeak peak;
        const bool read = Utility::ReadWholeFile(c.path, contents, error, c.limit);
        EXPECT_LE(peak.Growth(), 2 * c.limit + (64u << 10)) << c.what;
        if (!c.error) {
            EXPECT_TRUE(read) << c.what << ": " << error;
            EXPECT_EQ(contents, c.what == std::string("empty") ? "" : full) << c.what;
            continue;
        }
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

} // namespace
