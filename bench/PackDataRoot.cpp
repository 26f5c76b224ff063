// Every benchmark reads the repository's resource pack, whatever folder it is started from: before
// any benchmark runs, the program is given the pack as its data root the way the game is given one
// with -r, and shaders, pictures and maps all come from there.
#include "System/FileSystem.h"

#include <string>

namespace {

const bool packIsTheDataRoot = [] {
    std::string program = "blastovar_bench", option = "-r", pack = std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
    char* argv[] = {program.data(), option.data(), pack.data()};
    ParseCommandLine(3, argv);
    return true;
}();

} // namespace
