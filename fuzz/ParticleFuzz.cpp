// Particle archetype files are read at start-up for every effect of the name list and written back
// by the particle editor, so a damaged one must either be refused with a log line or load into an
// archetype whose effects spawn and play without fault; and what loaded must save, read back and
// save again to the same bytes. A fuzz run has no GL context: the emitters get no texture, and
// drawing (which needs one) is never reached; spawning, the modules and the pool all are.
#include "FuzzCheck.h"
#include "FuzzSupport.h"
#include "System/FileSystem.h"
#include "System/Graphics/Particles/ParticleEmitterCPU.h"
#include "System/Graphics/Particles/ParticleSystem.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "System/Time.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using System::Graphics::ParticleEmitterCPU;

namespace {

// The resource root of the run, removed when it ends.
const std::string& MakeRoot()
{
    static const FuzzSupport::Scratch scratch("root/");
    const std::string& root = scratch.path;
    std::filesystem::create_directories(root + "SaveObjects/Particles");
    std::filesystem::create_directories(root + "Textures/VFX");
    auto fs = std::make_shared<System::FileSystem>();
    fs->basePath = "./";
    fs->resourcePath = root;
    System::FileSystem::instance = fs;
    return root;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the level does with an effect: a few started where it happens, played for a while (one of
// them through a long stall), then the state change that empties the pool.
void Play(const std::string& name)
{
    const glm::vec2 at(120.0f, -40.0f);
    for (int i = 0; i < 3; ++i) {
        ParticleEmitterCPU* emitter = ParticleSystem::CreateEmitter(name, &at);
        if (!emitter) return; // an archetype of another kind never spawns
        FuzzCheck::Check(emitter->GetMaxParticles() <= ParticleEmitterCPU::kMaxParticlesLimit, "Max Particles bounded");
    }
    for (int frame = 0; frame < 20; ++frame) {
        Time::dt = frame == 10 ? 2.0f : 1.0f / 60.0f;
        ParticleSystem::UpdateEmitters();
        for (System::Graphics::ParticleEmitter* emitter : ParticleSystem::ActiveEmitters()) {
            const auto* cpu = dynamic_cast<const ParticleEmitterCPU*>(emitter);
            if (!cpu) continue;
            FuzzCheck::Check(cpu->AllocatedRecords() <= cpu->GetMaxParticles(), "no record beyond Max Particles");
            FuzzCheck::Check(cpu->LiveParticles() <= cpu->AllocatedRecords(), "live particles are allocated records");
        }
        Renderer::particleList.clear(); // what the frame's draw does
    }
    ParticleSystem::Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string& root = MakeRoot();
    if (!FuzzSupport::WriteFile(root + "SaveObjects/Particles/fuzz.json", data, size)) return 0;

    ParticleSystem::ReleaseArchetypes();
    if (!ParticleSystem::LoadEmitter("fuzz")) {
        FuzzCheck::Check(ParticleSystem::Archetypes().empty(), "a refused file adds nothing");
        return 0;
    }
    FuzzCheck::Check(ParticleSystem::Archetypes().size() == 1, "one file, one archetype");
    const std::string name = ParticleSystem::Archetypes().begin()->first;
    Play(name);

    // The editor's "Save": only under a name that names a file of the folder.
    if (!ParticleSystem::IsValidArchetypeName(name)) return 0;
    const std::string path = ParticleSystem::ArchetypePath(name);
    FuzzCheck::Check(ParticleSystem::SaveArchetype(name), "save after load");
    // What could not be written as it was (a NaN is saved as null) reads back as the reader's
    // default, so the first save may differ from the second; from then on nothing may change.
    for (int round = 0; round < 2; ++round) {
        const std::string before = ReadAll(path);
        ParticleSystem::ReleaseArchetypes();
        FuzzCheck::Check(ParticleSystem::LoadEmitter(name), "reload of a saved file");
        FuzzCheck::Check(ParticleSystem::Archetypes().count(name) == 1, "a saved file keeps its name");
        FuzzCheck::Check(ParticleSystem::SaveArchetype(name), "save after reload");
        if (round == 1) FuzzCheck::Check(ReadAll(path) == before, "a saved archetype reads back as itself");
    }
    Play(name);
    ParticleSystem::ReleaseArchetypes();
    return 0;
}
