#pragma once
#include "System/Graphics/GL.h"
#include "System/Graphics/Particles/ParticleEmitter.h"
#include "System/Graphics/Renderer/Renderer.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace System::Graphics {

// Indices of records that died below the top of the used range, oldest first.
class FreeRecordRing {
public:
    bool Empty() const { return count == 0; }
    std::size_t Size() const { return count; }
    std::uint32_t Front() const { return slots[head]; }
    // The i-th oldest entry.
    std::uint32_t operator[](std::size_t i) const { return slots[(head + i) % slots.size()]; }
    void PopFront();
    void PushBack(std::uint32_t index);
    // Room for `capacity` entries; only ever grows.
    void Reserve(std::size_t capacity);

private:
    std::vector<std::uint32_t> slots;
    std::size_t head = 0;
    std::size_t count = 0;
};

// Where a camera puts particles' quads: for an orthographic one (clip x and y taken from the
// position alone, w = 1), the rows of x and y, and how far in clip space a unit of a quad's reach
// from its centre can go, whichever way it turns. `known` false: every quad counts as in view.
struct ParticleViewReach {
    bool known = false;
    glm::vec4 x{0.0f}, y{0.0f}; // clip x = dot(x, (position, 1)), and y alike
    float perUnitX = 0.0f, perUnitY = 0.0f;
};

// The CPU-simulated emitter, drawn with one instanced call. Its records and the five instance
// arrays are allocated as spawning reaches them, never beyond "Max Particles": a record that was
// never allocated behaves exactly like a free one (life -1). A steady frame allocates nothing.
class ParticleEmitterCPU final : public ParticleEmitter {
public:
    static constexpr std::uint32_t kDefaultMaxParticles = 10000;
    // What a file or an editor may ask for; more is taken as this, with a log line.
    static constexpr std::uint32_t kMaxParticlesLimit = 100000;
    // The batched update takes the records this many at a time.
    static constexpr std::uint32_t kUpdateRun = 256;
    // The depth a record is drawn at: in view while alive, behind the camera once dead.
    static constexpr float kAliveDepth = -40.0f;
    static constexpr float kDeadDepth = 1.0f;

    ParticleEmitterCPU(const Sprite* sprite, const glm::vec2* position, float spawnRate, float duration);
    ~ParticleEmitterCPU() override;

    // Forgets the used range; the records and the free list stay as they are.
    void Reset() override { particleCount = 0; }
    void Update(float dt) override;
    void OnDestroy() override {}
    void Submit() override;
    ParticleEmitterCPU* Clone() const override;
    // Its own three lines, then the common editor.
    void Editor() override;

    // Takes a free record (the free list first, then a search that wraps round), fills it and runs
    // the spawners on it. Nothing when the emitter can hold no particle.
    void SpawnParticle();
    // One update written plainly, particle by particle, exactly as the rules read; Update gives
    // the same results with each updater run over a few hundred particles at a time.
    void UpdateReference(float dt);

    // The particle pass: uploads the records of the live range that can show and draws them.
    // Needs a current context.
    void Draw(const Renderer::PassContext& context);

    std::uint32_t GetMaxParticles() const { return maxParticles; }
    // Bounded by kMaxParticlesLimit, with a log line when cut.
    void SetMaxParticles(std::uint32_t value);
    // Records allocated so far (what the instance buffers are sized to).
    std::size_t AllocatedRecords() const { return particles.size(); }
    // Particles alive after the last update.
    std::uint32_t LiveParticles() const { return liveParticles; }
    // 0 until the emitter is first drawn; the vertex array belongs to the context it was drawn on.
    GLuint GetVertexArray() const { return vertexArray; }
    GLuint GetPositionBuffer() const { return buffers[kPositionBuffer]; }

    std::vector<Particle> particles;
    FreeRecordRing freeParticles;
    std::vector<glm::vec3> instancePositions; // x, y and a depth: -40 alive, 1 dead
    std::vector<float> instanceRotations;
    std::vector<glm::vec2> instanceScales;
    std::vector<glm::vec2> instanceUVs; // lower-left corner of the particle's cell
    std::vector<glm::vec4> instanceColors;
    std::uint32_t particleCount = 0; // one past the highest record in use
    std::uint32_t searchCursor = 0;

    RTTR_ENABLE(ParticleEmitter)

private:
    // Set by a search that found every record alive, for the rest of one frame's spawning: only a
    // particle born dead frees a record there, so the next spawns overwrite without searching
    // again (a rate far above what the pool holds would otherwise search it whole per particle).
    bool poolFull = false;
    // The sheet of the emitter's sprite as the instance offsets need it.
    struct SheetCells {
        bool active = false;
        std::uint32_t columns = 0;
        glm::vec2 uvSize{1.0f, 1.0f};
    };
    static SheetCells CellsOf(const PMEmitter& m);
    // The records of the live range that can show, in their order, when some cannot: what is
    // uploaded in place of the instance arrays.
    struct Shown {
        std::vector<glm::vec3> positions;
        std::vector<float> rotations;
        std::vector<glm::vec2> scales;
        std::vector<glm::vec2> uvs;
        std::vector<glm::vec4> colors;
    };
    Shown shown;
    // Gathers into `shown` the records below particleCount that can light a pixel: not those the
    // vertex program puts out of view (a dead one where `deadOutOfView`, one at or below
    // `alphaCut`), nor a quad of no area, nor one wholly beyond a side of the view; how many. Where
    // that is every record, nothing is gathered.
    std::uint32_t GatherShown(float alphaCut, bool deadOutOfView, const ParticleViewReach& view);
    enum Buffer { kQuadBuffer, kIndexBuffer, kPositionBuffer, kRotationBuffer, kScaleBuffer, kColorBuffer, kUVBuffer, kBufferCount };

    ParticleEmitterCPU(const ParticleEmitterCPU& other);

    // Steps 1 to 3 of an update: the cycle and its spawning.
    void AdvanceCycle(float dt);
    void StepParticles(float dt);
    void FlagIfFinished();
    std::uint32_t FindFreeRecord();
    // Allocates records up to at least `count` (bounded by "Max Particles").
    void EnsureRecords(std::size_t count);
    void WriteInstance(std::uint32_t index, const Particle& p, const SheetCells& cells);
    void Retire(std::uint32_t index);
    void MakeBuffers();
    GLuint VertexArrayForCurrentContext(bool& temporary);
    void BindAttributes() const;
    void ReleaseGL();

    std::uint32_t maxParticles = kDefaultMaxParticles;
    std::uint32_t liveParticles = 0;
    // The run's live records in the batched update.
    std::array<std::uint32_t, kUpdateRun> liveInRun{};
    GLuint buffers[kBufferCount] = {};
    GLuint vertexArray = 0;
    void* vertexArrayContext = nullptr;
};

} // namespace System::Graphics
