#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Middleware/Spine/AnimationState.h"

namespace SpineTest {

inline std::string DataPath(const std::string& name) { return std::string(BLASTOVAR_TEST_DATA) + "/Spine/" + name; }

// Page hooks that record what the runtime asks of the program instead of touching a GPU.
struct PageRecorder {
    std::vector<std::string> loaded;
    int disposed = 0;
    int texture = 7; // its address stands for the uploaded page texture

    Spine::AtlasHooks Hooks()
    {
        Spine::AtlasHooks hooks;
        hooks.loadPage = [this](Spine::AtlasPage& page, const std::string& path) {
            loaded.push_back(path);
            page.rendererObject = &texture;
        };
        hooks.disposePage = [this](Spine::AtlasPage&) { ++disposed; };
        return hooks;
    }
};

// The test fighter: atlas, skeleton data at scale 1 and a posed skeleton.
struct Fighter {
    PageRecorder pages;
    std::unique_ptr<Spine::Atlas> atlas;
    std::shared_ptr<Spine::SkeletonData> data;
    std::unique_ptr<Spine::Skeleton> skeleton;

    explicit Fighter(float scale = 1.f)
    {
        atlas = Spine::Atlas::CreateFromFile(DataPath("fighter.atlas"), pages.Hooks());
        Spine::SkeletonJson json(atlas.get());
        json.scale = scale;
        data = json.readSkeletonDataFile(DataPath("fighter.json"));
        if (data)
            skeleton = std::make_unique<Spine::Skeleton>(data);
    }
    ~Fighter()
    {
        skeleton.reset();
        data.reset();
    }
};

// The test fighter's regions spread over two pages, "one.png" and "two.png" (the head alone on the
// second), so that its draw order crosses pages: body (one), head (two), then arm and leg (one).
inline const char* kTwoPageFighterAtlas = "\none.png\nsize: 64,64\nbody\n  xy: 0, 0\n  size: 32, 32\narm\n  xy: 0, 32\n  size: 32, 16\n"
                                          "\ntwo.png\nsize: 64,64\nhead\n  xy: 32, 0\n  size: 16, 16\n";

} // namespace SpineTest
