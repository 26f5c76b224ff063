#include "System/Graphics/Texture.h"

#include "System/Log.h"
#include "Utility/Path.h"

#include <stb_image.h>

#include <cstdio>

namespace System::Graphics {

namespace {

// The GL texture goes with the last copy of the texture that names it.
std::shared_ptr<GLuint> NewTextureName()
{
    return std::shared_ptr<GLuint>(new GLuint(0), [](GLuint* name) {
        if (*name != 0 && glDeleteTextures) glDeleteTextures(1, name);
        delete name;
    });
}

} // namespace

Texture::Texture() : id(NewTextureName()) {}

Texture::Texture(const std::string& file, int wrapMode) : id(NewTextureName())
{
    std::vector<unsigned char> pixels;
    int w = 0, h = 0;
    if (!Decode(file, pixels, w, h)) {
        Log::Print("Error", "Failed to open texture %s!", file.c_str());
        return;
    }
    Upload(id.get(), pixels.data(), w, h, wrapMode, FILTER_LINEAR);
    width = w;
    height = h;
    path = file;
}

Texture::~Texture() = default;

bool Texture::Decode(const std::string& file, std::vector<unsigned char>& rgba, int& width, int& height)
{
    std::FILE* f = std::fopen(Utility::ToForwardSlashes(file).c_str(), "rb");
    if (!f) return false;
    // The flag is per thread: the loading worker decodes while the main thread may do the same.
    stbi_set_flip_vertically_on_load_thread(1);
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_file(f, &w, &h, &channels, 4);
    std::fclose(f);
    if (!pixels) return false;
    rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    width = w;
    height = h;
    return true;
}

void Texture::Upload(GLuint* name, const unsigned char* rgba, int w, int h, int wrapMode, int filterMode)
{
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    if (wrapMode == WRAP_REPEAT || wrapMode == WRAP_CLAMP) {
        const GLint wrap = wrapMode == WRAP_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    if (filterMode == FILTER_LINEAR || filterMode == FILTER_NEAREST) {
        const GLint filter = filterMode == FILTER_LINEAR ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    // Rows of any width are tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void Texture::Bind() const { glBindTexture(GL_TEXTURE_2D, GetID()); }

} // namespace System::Graphics
