/*
 * Defines the OpenGL entry-point pointers that GL.h declares, fills them through SDL, and holds
 * two small shared helpers: a counter of changed picture data and a builder for vec4 vertex
 * arrays. Load must run with a context current before any gl call, MakeVec4VertexArray included.
 * The counter needs neither Load nor a context.
 */
#include "System/Graphics/GL.h"

#include "System/Log.h"

#include <SDL.h>

#include <atomic>

// Each pointer starts null at global scope, matching the extern declarations in GL.h. For CullFace
// this gives PFNGLCULLFACEPROC bvgl_CullFace = nullptr.
#define BLASTOVAR_GL_DEFINE(type, name) type bvgl_##name = nullptr;
BLASTOVAR_GL_CORE_FUNCTIONS(BLASTOVAR_GL_DEFINE)
BLASTOVAR_GL_COMPAT_FUNCTIONS(BLASTOVAR_GL_DEFINE)
BLASTOVAR_GL_EXTENSION_FUNCTIONS(BLASTOVAR_GL_DEFINE)
#undef BLASTOVAR_GL_DEFINE

namespace GL {
namespace {

// Core and compatibility entry points found by the last Load; extension ones are left out of this
// count too.
int loaded = 0;
std::atomic<std::uint64_t> pictureDataChanges{0};

// The slot is written before it is tested, so a name missing on a second Load becomes null and
// does not keep its old address.
template <typename Fn>
bool LoadOne(Fn& slot, const char* name)
{
    slot = reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
    if (slot) return true;
    Log::Print("Error", Log::WARNING, "OpenGL entry point %s is missing; calls to it are not possible.", name);
    return false;
}

} // namespace

int Load()
{
    int missing = 0;
    // Starting again from zero keeps a repeated Load from adding to the earlier total.
    loaded = 0;
// The list holds names without their prefix, so CullFace is looked up as "glCullFace". Each entry
// raises exactly one of the two counters.
#define BLASTOVAR_GL_LOAD(type, name) (LoadOne(bvgl_##name, "gl" #name) ? ++loaded : ++missing);
    BLASTOVAR_GL_CORE_FUNCTIONS(BLASTOVAR_GL_LOAD)
    BLASTOVAR_GL_COMPAT_FUNCTIONS(BLASTOVAR_GL_LOAD)
#undef BLASTOVAR_GL_LOAD
#define BLASTOVAR_GL_LOAD_QUIETLY(type, name) bvgl_##name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    BLASTOVAR_GL_EXTENSION_FUNCTIONS(BLASTOVAR_GL_LOAD_QUIETLY)
#undef BLASTOVAR_GL_LOAD_QUIETLY
    return missing;
}

int LoadedCount() { return loaded; }

// Relaxed order is enough for a bare count: no increment is lost between threads, but the count
// does not publish the changed data itself to another thread.
void NotePictureDataChanged() { pictureDataChanges.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t PictureDataChanges() { return pictureDataChanges.load(std::memory_order_relaxed); }

// The caller owns both names and must delete them.
void MakeVec4VertexArray(const float* vertices, std::size_t bytes, GLuint& array, GLuint& buffer)
{
    glGenVertexArrays(1, &array);
    glGenBuffers(1, &buffer);
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // GL copies the vertices here, so the caller's memory may go once this returns.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Four floats make a stride of 16 bytes, so 96 bytes hold six vertices. The null pointer is
    // offset 0 into the bound buffer, which is why the buffer must be bound before this call.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    // The array already remembers the buffer for attribute 0, so unbinding both does not break it.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace GL
