#include "System/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<std::string> args;
    bool artViewer;
    std::string root; // empty: the default root
};

void PrintTo(const Case& c, std::ostream* os)
{
    for (const auto& a : c.args) *os << a << ' ';
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, ReadsOptions)
{
    const Case& c = GetParam();
    std::vector<std::string> storage{"blastovar"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());

    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data()), c.artViewer);
    ASSERT_TRUE(System::FileSystem::instance);
    const auto& fs = *System::FileSystem::instance;
    EXPECT_EQ(fs.basePath, GetBasePath());
    EXPECT_EQ(fs.resourcePath, c.root.empty() ? GetBasePath() + "Resource/" : c.root);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest,
    ::testing::Values(
        Case{{}, false, ""},
        Case{{"-r"}, false, ""},                          // -r as the last argument records nothing
        Case{{"-r", "A/", "-r", "B/"}, false, "A/"},      // the first value wins
        Case{{"-r", "-a", "B"}, true, "B/"},              // -a leaves the pending -r; a '/' is appended
        Case{{"-x", "B"}, false, ""},                     // a value after an unknown option is ignored
        Case{{"B"}, false, ""},                           // a value with no option is ignored
        Case{{"-abc"}, true, ""},                         // only the second character counts
        Case{{"-a", "-r", "/data/res/"}, true, "/data/res/"},
        Case{{"-r", "/data/res/", "-a"}, true, "/data/res/"},
        Case{{"-r", "", "-a"}, true, ""},                 // an empty value is refused: the default root
        Case{{"-r", "", "-r", "B"}, false, "B/"}),        // ... and a later one is taken
    [](const ::testing::TestParamInfo<Case>& info) { return "Row" + std::to_string(info.index); });

TEST(FileSystemTest, AnEmptyRootIsRefusedAloud)
{
    std::string empty;
    char name[] = "blastovar", option[] = "-r";
    char* argv[] = {name, option, empty.data()};
    ::testing::internal::CaptureStderr();
    ParseCommandLine(3, argv);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(System::FileSystem::instance->resourcePath, GetBasePath() + "Resource/");
    EXPECT_NE(said.find("Refused an empty -r value"), std::string::npos) << said;
}

TEST(FileSystemTest, DefaultRootEndsInResource)
{
    char name[] = "blastovar";
    char* argv[] = {name};
    ParseCommandLine(1, argv);
    const std::string root = System::FileSystem::instance->resourcePath;
    ASSERT_GE(root.size(), 9u);
    EXPECT_EQ(root.substr(root.size() - 9), "Resource/");
    EXPECT_EQ(GetBasePath().back(), '/');
}

} // namespace
