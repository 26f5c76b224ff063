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

} // namespace SpineTest
