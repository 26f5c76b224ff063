/*
 * Times the work of one frame of skeletal animation, up to the finished mesh data. BenchSkeleton
 * writes a skeleton as JSON text and parses it into shared data, from which the benchmark makes
 * one skeleton and one animation state. Both are set up before the timed loop and reused by every
 * iteration.
 */
#include <benchmark/benchmark.h>

#include <sstream>

#include "Middleware/Spine/AnimationState.h"
#include "System/Graphics/SpineMesh.h"

namespace {

// A fighter-sized skeleton: a chain of bones, one region per bone, two animations keying them all.
struct BenchSkeleton {
    // Declared before data, so it is destroyed after it; the reader below gets only a raw pointer
    // to this atlas.
    std::unique_ptr<Spine::Atlas> atlas;
    std::shared_ptr<Spine::SkeletonData> data;

    explicit BenchSkeleton(int bones)
    {
        atlas = Spine::Atlas::CreateFromText("\npage.png\nsize: 256,256\npart\n  xy: 0, 0\n  size: 32, 32\n", "", {});
        std::ostringstream j;
        j << "{\"bones\": [{\"name\": \"b0\"}";
        // Each bone hangs from the one before, so parents come first in the list: with 3 bones, b1
        // names b0 and b2 names b1.
        for (int i = 1; i < bones; ++i)
            j << ",{\"name\": \"b" << i << "\", \"parent\": \"b" << i - 1 << "\", \"x\": 10, \"rotation\": 5}";
        j << "], \"slots\": [";
        for (int i = 0; i < bones; ++i)
            j << (i ? "," : "") << "{\"name\": \"s" << i << "\", \"bone\": \"b" << i << "\", \"attachment\": \"part\"}";
        j << "], \"skins\": [{\"name\": \"default\", \"attachments\": {";
        for (int i = 0; i < bones; ++i)
            j << (i ? "," : "") << "\"s" << i << "\": {\"part\": {\"width\": 32, \"height\": 32}}";
        j << "}}], \"animations\": {";
        // The rotate key at time 1 is 10 + a * 20: angle 10 in anim0, 30 in anim1.
        for (int a = 0; a < 2; ++a) {
            j << (a ? "," : "") << "\"anim" << a << "\": {\"bones\": {";
            for (int i = 0; i < bones; ++i)
                j << (i ? "," : "") << "\"b" << i << "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 1, \"angle\": "
                  << 10 + a * 20 << "}], \"translate\": [{\"time\": 0}, {\"time\": 0.5, \"x\": 3}]}";
            j << "}}";
        }
        j << "}}";
        Spine::SkeletonJson reader(atlas.get());
        data = reader.readSkeletonData(j.str());
    }
};

// One brawler frame: advance and apply the tracks (crossfading), pose the bones, build the mesh.
void BM_SpineFrame(benchmark::State& st)
{
    BenchSkeleton b(static_cast<int>(st.range(0)));
    auto stateData = std::make_shared<Spine::AnimationStateData>(b.data, 0.5f);
    Spine::Skeleton skeleton(b.data);
    Spine::AnimationState state(stateData);
    System::Graphics::SpineMeshData mesh;
    int frame = 0;
    for (auto _ : st) {
        if (frame++ % 20 == 0)
            state.setAnimationByName(0, frame % 40 ? "anim0" : "anim1", true);
        state.update(1.f / 60.f);
        // The order matters: apply poses the bones locally, updateWorldTransform turns that into
        // world transforms, and the mesh is built from the result.
        state.apply(skeleton);
        skeleton.updateWorldTransform();
        System::Graphics::BuildSpineMesh(skeleton, glm::vec3(1), mesh);
        benchmark::DoNotOptimize(mesh.positions.data());
    }
}
BENCHMARK(BM_SpineFrame)->Arg(30)->Arg(120);

} // namespace
