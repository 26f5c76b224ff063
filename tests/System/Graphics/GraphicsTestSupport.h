#pragma once
// Files and off-screen targets for the graphics tests.
#include "System/Graphics/Animation.h"
#include "System/Graphics/GL.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Graphics/Sprite.h"
#include "System/ResourceManager.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps apart two runs of one test binary at once: their fixtures may sit at
        // the same address.
        std::string name = "blastovar-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                           std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
        // Parameterised tests carry '/' in their names; the folder stays one level deep.
        for (char& c : name)
            if (c == '/') c = '_';
        path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The full path of `name` inside, ending in '/' for name "".
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    std::string Write(const std::string& name, const std::string& text) const
    {
        const auto file = path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

    // RGBA pixels, top row of the picture first (as image files store them).
    std::string WritePng(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba) const
    {
        const auto file = path / name;
        std::filesystem::create_directories(file.parent_path());
        EXPECT_NE(stbi_write_png(file.string().c_str(), width, height, 4, rgba.data(), width * 4), 0);
        return file.string();
    }

    std::filesystem::path path;
};

using Pixel = std::array<std::uint8_t, 4>;

// An RGBA8 framebuffer to draw into and read back (the hidden test window's own is not reliable).
class RenderTarget {
public:
    RenderTarget(int width, int height) : width(width), height(height)
    {
        KeepGLDriverLoaded();
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~RenderTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    Pixel At(int x, int y) const
    {
        Pixel p{};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    int width, height;
    GLuint texture = 0, framebuffer = 0;
};

// The texture's level 0 as RGBA8, first row in GL's order (bottom of the picture).
inline std::vector<std::uint8_t> ReadTexture(GLuint texture, int width, int height)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Colour and depth, like the post-processor's scene framebuffer.
class SceneTarget {
public:
    // A quarter of the logical screen unless told otherwise.
    explicit SceneTarget(int w = 320, int h = 180) : width(w), height(h)
    {
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width, height);
    }
    ~SceneTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, buffers);
    }
    void Bind() const
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
    }
    void Clear()
    {
        glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    std::vector<std::uint8_t> Read() const
    {
        std::vector<std::uint8_t> pixels(width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The pixel under a logical point (origin at the centre, y up), camera at the origin.
    std::array<std::uint8_t, 4> At(const std::vector<std::uint8_t>& pixels, float x, float y) const
    {
        const float perUnit = width / 1280.0f;
        const int px = static_cast<int>((x + 640.0f) * perUnit), py = static_cast<int>((y + 360.0f) * perUnit);
        const std::uint8_t* p = &pixels[(py * width + px) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    const int width, height;

private:
    GLuint framebuffer = 0;
    GLuint buffers[2] = {0, 0};
};

// The renderer as the engine sets it up, drawing into a scene target of its own. `target` is empty
// where the test was skipped or its GL would not start.
class RendererScene : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        System::ResourceManager::Init();
        Renderer::Init();
        target = std::make_unique<SceneTarget>();
    }
    void TearDown() override
    {
        if (!target) return;
        target.reset();
        Renderer::Shutdown();
        System::ResourceManager::Shutdown();
    }

    std::unique_ptr<SceneTarget> target;
};

// Pixels read back from GL (bottom row first) written as <BLASTOVAR_SHOT_DIR>/<name>.png, top row
// first, when that folder is named: to look at a picture by eye.
inline void SaveShotIfAsked(const std::string& name, int width, int height, const std::vector<std::uint8_t>& pixels)
{
    const char* folder = std::getenv("BLASTOVAR_SHOT_DIR");
    if (!folder) return;
    stbi_flip_vertically_on_write(1);
    stbi_write_png((std::string(folder) + "/" + name + ".png").c_str(), width, height, 4, pixels.data(), width * 4);
    stbi_flip_vertically_on_write(0);
}

// A sheet of four cells in a row on `sprite`, and an Animator holding one clip under `name` that
// loops over them at `speed` cells a second.
inline void AddLoopingClip(System::Graphics::Sprite& sprite, const std::string& name, float speed)
{
    sprite.spriteSheet = {};
    sprite.spriteSheet.owner = &sprite;
    sprite.spriteSheet.active = 1;
    sprite.spriteSheet.column = 4;
    sprite.spriteSheet.frameNumber = 4;
    sprite.SetAnimator(std::make_shared<System::Graphics::Animator>(&sprite));
    auto clip = std::make_unique<System::Graphics::AnimationSprite>();
    clip->speed = speed;
    clip->endFrame = 3;
    clip->loop = -1;
    sprite.GetAnimator()->AddAnimation(std::move(clip), name);
}

// Whether the driver counts the work of each pipeline stage (GL_ARB_pipeline_statistics_query:
// fragments rasterised, vertices shaded), which some drawing tests read beside the picture. Without
// it those checks skip, or fail where the run requires the counters (./test.sh sets
// BLASTOVAR_REQUIRE_GL_EXTENSIONS=1; llvmpipe has them). Counting samples needs no extension: every
// OpenGL 3.3 context, which the game requires, has occlusion queries.
inline bool HasPipelineStatistics() { return SDL_GL_ExtensionSupported("GL_ARB_pipeline_statistics_query") == SDL_TRUE; }
#define BLASTOVAR_NO_PIPELINE_STATISTICS()                                                     \
    BLASTOVAR_MISSING("BLASTOVAR_REQUIRE_GL_EXTENSIONS", "the driver has no pipeline statistics (GL_ARB_pipeline_statistics_query)")

// What a GL counting query (GL_SAMPLES_PASSED, GL_PRIMITIVES_GENERATED...) counts over `draw`; 0
// where the driver offers no queries.
inline std::uint64_t CountDuring(GLenum target, const std::function<void()>& draw)
{
    const auto gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
    const auto del = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
    const auto begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
    const auto end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
    const auto get = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
    if (!gen || !del || !begin || !end || !get) {
        draw();
        return 0;
    }
    GLuint query = 0;
    gen(1, &query);
    begin(target, query);
    draw();
    end(target);
    std::uint64_t n = 0;
    get(query, GL_QUERY_RESULT, &n);
    del(1, &query);
    return n;
}

} // namespace TestSupport
