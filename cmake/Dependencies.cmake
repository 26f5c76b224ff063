# Every dependency comes from Debian's packages (see tools/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(SDL2 REQUIRED)
find_package(Freetype REQUIRED)
find_package(glm REQUIRED)
find_package(RapidJSON REQUIRED)
find_package(rttr CONFIG REQUIRED)
find_package(pugixml REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_package(benchmark QUIET)

# Debian ships Dear ImGui as a prebuilt static archive with the SDL2 and OpenGL3 backends inside.
# Its own dependencies must follow it on the link line, or --as-needed drops them.
find_library(IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
add_library(imgui_static STATIC IMPORTED GLOBAL)
set_target_properties(imgui_static PROPERTIES
  IMPORTED_LOCATION ${IMGUI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${IMGUI_INCLUDE_DIR};${IMGUI_INCLUDE_DIR}/backends"
  INTERFACE_LINK_LIBRARIES "PkgConfig::STB;SDL2::SDL2;Freetype::Freetype;${CMAKE_DL_LIBS}")

if(TARGET pugixml::pugixml)
  set(PUGIXML_TARGET pugixml::pugixml)
else()
  set(PUGIXML_TARGET pugixml)
endif()

add_library(blastovar_deps INTERFACE)
target_include_directories(blastovar_deps INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
target_compile_definitions(blastovar_deps INTERFACE GLM_FORCE_SILENT_WARNINGS RAPIDJSON_HAS_STDSTRING=1)
target_link_libraries(blastovar_deps INTERFACE
  imgui_static SDL2::SDL2 Freetype::Freetype glm::glm RTTR::Core ${PUGIXML_TARGET} ZLIB::ZLIB
  PkgConfig::STB Threads::Threads ${CMAKE_DL_LIBS})

# The third-party headers nearly every file reads, parsed once per target instead of once per file:
# a third of the time of compiling a typical file of ours is spent in them. Only headers that no
# file of ours configures with a macro of its own belong here.
set(BLASTOVAR_PRECOMPILED
  <algorithm> <array> <cmath> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory>
  <optional> <sstream> <string> <unordered_map> <vector>
  <glm/vec2.hpp> <glm/vec3.hpp> <glm/vec4.hpp> <glm/mat4x4.hpp> <glm/geometric.hpp> <glm/gtc/matrix_transform.hpp>
  <SDL.h> <imgui.h> <rttr/type> <rttr/registration> <rapidjson/document.h>)
function(blastovar_precompile target)
  target_precompile_headers(${target} PRIVATE ${BLASTOVAR_PRECOMPILED} ${ARGN})
endfunction()
