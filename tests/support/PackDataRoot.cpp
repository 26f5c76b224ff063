// Every test reads the repository's resource pack, whatever folder the test program is started
// from: before any test runs, the program is given the pack as its data root the way the game is
// given one with -r. A test that needs another root sets its own and puts this one back.
#include "System/FileSystem.h"

#include <string>

namespace {

const bool packIsTheDataRoot = [] {
    std::string program = "blastovar_tests", option = "-r", pack = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
    char* argv[] = {program.data(), option.data(), pack.data()};
    ParseCommandLine(3, argv);
    return true;
}();

} // namespace
