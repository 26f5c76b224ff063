// Every test reads the repository's resource pack, whatever folder the test program is started
// from: before any test runs, the program is given a data root the way the game is given one with
// -r. That root is the pack seen through links, except its SaveObjects folder, which is a copy of
// the program's own: what the engine saves there by itself (the debug windows' places on shutdown)
// lands in the copy and goes with it, never in the pack. A test that needs another root sets its
// own and puts this one back.
#include "System/FileSystem.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class TestDataRoot {
public:
    TestDataRoot()
    {
        const fs::path pack = fs::path(BLASTOVAR_SOURCE_DIR) / "Resource";
        std::string root = pack.string() + "/";
        try {
            folder = fs::temp_directory_path() / ("blastovar-data-root-" + std::to_string(::getpid()));
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (const fs::directory_entry& entry : fs::directory_iterator(pack)) {
                const fs::path mirrored = folder / entry.path().filename();
                if (entry.path().filename() == "SaveObjects")
                    fs::copy(entry.path(), mirrored, fs::copy_options::recursive);
                else
                    fs::create_symlink(entry.path(), mirrored);
            }
            root = folder.string() + "/";
        } catch (const fs::filesystem_error& e) {
            // Reading still works from the pack itself; only a save would reach it.
            std::fprintf(stderr, "No test data root beside the pack (%s): the tests read the pack itself.\n", e.what());
            Remove();
        }
        std::string program = "blastovar_tests", option = "-r";
        char* argv[] = {program.data(), option.data(), root.data()};
        ParseCommandLine(3, argv);
    }
    ~TestDataRoot() { Remove(); }
    TestDataRoot(const TestDataRoot&) = delete;
    TestDataRoot& operator=(const TestDataRoot&) = delete;

private:
    void Remove()
    {
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error); // the links go, not what they point at
        folder.clear();
    }
    fs::path folder;
};

const TestDataRoot testDataRoot;

} // namespace
