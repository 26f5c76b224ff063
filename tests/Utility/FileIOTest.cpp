// Saving through a temporary file renamed over the old one, under faults the kernel makes: a disk
// that fills part way through the write, a full disk and a read-only folder.
#include "Utility/FileIO.h"

#include "System/Graphics/GraphicsTestSupport.h"
#include "support/SaveFaults.h"

#include <gtest/gtest.h>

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
        if (report == TestSupport::kNoNamespace) BLASTOVAR_NO_NAMESPACE();
        EXPECT_EQ(report, "") << TestSupport::FaultName(c.fault);
    }
}

} // namespace
