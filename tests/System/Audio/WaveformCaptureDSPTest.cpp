/*
 * Checks that the capture DSP leaves the mix untouched while keeping a copy of the latest block,
 * and that traces drawn from such data land on the right pixels. The DSP is tried in an engine
 * mixing on demand, through direct calls with a hand-made state, and beside a device thread. With
 * an engine, Capture asks for the copy and Block turns it into a vector to compare. The trace test
 * needs no engine, just filled-in structs.
 */
#include "System/Audio/WaveformCaptureDSP.h"
#include "Middleware/Audio/AudioFixtures.h"
#include "System/Audio/AudioEngine.h"
#include "System/Audio/AudioVisualizers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using namespace AudioFixtures;
using System::Audio::AudioEngine;
using System::Audio::WaveformCaptureDSP::CaptureData;

namespace {

constexpr int kBlock = 1024;

class WaveformCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteWav(root.path + "Audio/tone.wav", Sine(700, 1.0, 0.5));
        WriteText(root.path + "Banks/Master.bank", Bank({Event("event:/SFX/tone", R"({"file": "Audio/tone.wav"})")}));
    }
    // The pointer leads to a copy that the next call refreshes, so a caller who wants to keep a
    // block must take it through Block first. The expected length, 1024 * 8 = 8192, holds even
    // before anything is mixed; the struct's own length and channels tell how much is valid.
    static const CaptureData* Capture(FMOD::DSP* dsp)
    {
        void* data = nullptr;
        unsigned int length = 0;
        EXPECT_EQ(dsp->getParameterData(0, &data, &length, nullptr, 0), FMOD_OK);
        EXPECT_EQ(length, unsigned(kBlock * 8));
        return static_cast<const CaptureData*>(data);
    }
    // Channels are interleaved, so a stereo block has 1024 * 2 = 2048 samples. Before the first
    // mix channels is 0 and the result is empty.
    static std::vector<float> Block(const CaptureData& capture)
    {
        return std::vector<float>(capture.buffer, capture.buffer + std::size_t(capture.length) * std::size_t(capture.channels));
    }

    TempRoot root;
};

TEST_F(WaveformCaptureTest, PassesTheMixThroughAndHandsOutACopyOfTheLastBlock)
{
    AudioEngine audio(root.path, FMOD_INIT_MIX_ON_DEMAND);
    FMOD::System* core = audio.GetBase()->coreSystem;
    FMOD::DSP* capture = audio.GetBase()->captureDSP;
    ASSERT_NE(capture, nullptr);
    FMOD::ChannelGroup* master = nullptr;
    core->getMasterChannelGroup(&master);
    int count = 0;
    FMOD::DSP* head = nullptr;
    master->getNumDSPs(&count);
    master->getDSP(0, &head);
    EXPECT_EQ(count, 2) << "beside the spectrum's FFT";
    // Index 0 is the output end of the chain. Nothing changes the signal after the capture, which
    // is why its copy can be compared exactly with the mixed samples.
    EXPECT_EQ(head, capture);

    EXPECT_EQ(Capture(capture)->channels, 0) << "nothing mixed yet";
    void* data = nullptr;
    EXPECT_EQ(capture->getParameterData(1, &data, nullptr, nullptr, 0), FMOD_ERR_INVALID_PARAM);

    FMOD::Studio::EventInstance* tone = audio.PlayEvent("event:/SFX/tone", 1.0f);
    std::vector<float> captured;
    ASSERT_EQ(core->mixBlocks(3, &captured), FMOD_OK);
    const CaptureData* copy = Capture(capture);
    ASSERT_EQ(copy->channels, 2);
    ASSERT_EQ(copy->length, kBlock);
    const std::vector<float> lastBlock(captured.end() - kBlock * 2, captured.end());
    EXPECT_EQ(Block(*copy), lastBlock);
    EXPECT_NEAR(Peak(lastBlock), 0.5f, 0.02f);

    // The copy holds still while the mixer goes on, until it is asked for again.
    std::vector<float> next;
    core->mixBlocks(1, &next);
    EXPECT_EQ(Block(*copy), lastBlock);
    EXPECT_EQ(Block(*Capture(capture)), next);

    // The same run without the capture sounds exactly the same.
    tone->start();
    // The start above rewinds the tone, so both runs mix the same three blocks from its beginning.
    capture->setBypass(true);
    std::vector<float> bypassed;
    core->mixBlocks(3, &bypassed);
    EXPECT_EQ(bypassed, captured);
}

TEST_F(WaveformCaptureTest, DescriptionNamesTheUnitAndItsOneParameter)
{
    const FMOD_DSP_DESCRIPTION& d = System::Audio::WaveformCaptureDSP::Description();
    EXPECT_STREQ(d.name, "My first DSP unit");
    EXPECT_EQ(d.version, 0x00010000u);
    EXPECT_EQ(d.numinputbuffers, 1);
    EXPECT_EQ(d.numoutputbuffers, 1);
    ASSERT_EQ(d.numparameters, 1);
    EXPECT_STREQ(d.paramdesc[0]->name, "wave data");
    EXPECT_STREQ(d.paramdesc[0]->description, "wave data");
    EXPECT_EQ(d.paramdesc[0]->type, FMOD_DSP_PARAMETER_TYPE_DATA);
}

// Blocks the mixer never sends (more channels than the buffer keeps, longer than the block size the
// DSP was made for) still pass through whole; only what fits is kept.
TEST(WaveformCaptureDSPTest, OversizedBlocksPassThroughAndKeepWhatFits)
{
    namespace Capture = System::Audio::WaveformCaptureDSP;
    // Create is called without a mixer, so this table stands in for one. Just getblocksize is
    // filled in; a DSP that began to use another entry would call a null pointer here.
    FMOD_DSP_STATE_FUNCTIONS functions{};
    functions.getblocksize = [](FMOD_DSP_STATE*, unsigned int* size) {
        *size = 4;
        return FMOD_OK;
    };
    FMOD_DSP_STATE state{};
    state.functions = &functions;
    ASSERT_EQ(Capture::Create(&state), FMOD_OK);

    struct Case {
        unsigned int frames;
        int channels;
        int kept;
    };
    // The first case is over both limits: 4 of 6 frames and 8 of 10 channels are kept. The smaller
    // cases reuse the same state, so a channel count left over from the big block would show.
    for (const Case& c : {Case{6, 10, 8}, Case{3, 2, 2}, Case{4, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.channels));
        // The input starts at 0 and rises, so a -9 left in out marks a sample that Read did not
        // write.
        std::vector<float> in(c.frames * unsigned(c.channels)), out(in.size(), -9.0f);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(i) / 100.0f;
        int outChannels = c.channels;
        ASSERT_EQ(Capture::Read(&state, in.data(), out.data(), c.frames, c.channels, &outChannels), FMOD_OK);
        EXPECT_EQ(out, in);
        void* data = nullptr;
        ASSERT_EQ(Capture::GetParameterData(&state, 0, &data, nullptr, nullptr), FMOD_OK);
        const auto* kept = static_cast<const CaptureData*>(data);
        ASSERT_EQ(kept->channels, c.kept);
        // The kept buffer is packed by its own channel count: with 8 of 10 channels, frame 1
        // channel 2 is buffer[10] but in[12].
        for (unsigned int f = 0; f < std::min(c.frames, 4u); ++f)
            for (int ch = 0; ch < c.kept; ++ch)
                EXPECT_EQ(kept->buffer[f * unsigned(c.kept) + unsigned(ch)], in[f * unsigned(c.channels) + unsigned(ch)]);
    }
    void* data = nullptr;
    EXPECT_EQ(Capture::GetParameterData(&state, 1, &data, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(Capture::Release(&state), FMOD_OK);
    EXPECT_EQ(state.plugindata, nullptr);
}

// Every sample of a block carries the block's number, so a block read while the mixer writes the
// next one would hold two numbers.
std::atomic<int> stampedBlocks{0};

// Ignores its input and fills the block with one value: count 0 gives 0.001, 999 gives 1.0 and
// 1000 gives 0.001 again. Neighbouring blocks thus differ, and no stamp equals silence. The
// counter is atomic because the mixing thread raises it while the test reads it.
FMOD_RESULT Stamp(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int channels, int* outchannels)
{
    const float stamp = float(stampedBlocks.fetch_add(1) % 1000 + 1) / 1000.0f;
    std::fill(out, out + length * unsigned(channels), stamp);
    *outchannels = channels;
    return FMOD_OK;
}

TEST_F(WaveformCaptureTest, WindowNeverReadsABlockTheDeviceThreadIsWriting)
{
    AudioEngine audio(root.path); // a real device (SDL's dummy driver in tests) mixes on its own thread
    FMOD_DSP_DESCRIPTION stamp{};
    std::snprintf(stamp.name, sizeof stamp.name, "Stamp");
    stamp.read = &Stamp;
    FMOD::DSP* stamper = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(audio.GetBase()->coreSystem->createDSP(&stamp, &stamper), FMOD_OK);
    audio.GetBase()->coreSystem->getMasterChannelGroup(&master);
    master->addDSP(FMOD_CHANNELCONTROL_DSP_TAIL, stamper); // the signal enters here, before the capture

    const int startBlocks = stampedBlocks.load();
    int blocksRead = 0;
    for (int i = 0; i < 4000 && stampedBlocks.load() < startBlocks + 8; ++i) {
        const std::vector<float> block = Block(*Capture(audio.GetBase()->captureDSP));
        // Blocks are empty until the first mix. Counting the others proves that the loop compared
        // something, since a run of empty blocks would otherwise pass.
        if (!block.empty()) {
            ++blocksRead;
            ASSERT_EQ(std::count(block.begin(), block.end(), block[0]), std::ptrdiff_t(block.size())) << "a torn block";
        }
        SDL_Delay(1);
    }
    EXPECT_GE(stampedBlocks.load(), startBlocks + 8) << "the device kept mixing while the window read";
    EXPECT_GT(blocksRead, 0);
    stamper->release();
}

TEST(AudioVisualizersTest, TracesFollowChannelZeroAndStopPastTheRightEdge)
{
    using namespace System::Audio::Visualizers;
    const ImVec2 origin(100, 50), size(540, 400);
    const float right = origin.x + size.x;

    std::vector<float> samples(kBlock * 2, 0.0f);
    samples[3 * 2] = 0.25f;     // frame 3, channel 0
    samples[3 * 2 + 1] = 0.9f;  // channel 1 is not drawn
    samples[5 * 2] = NAN;       // a bad sample sits on the middle line
    CaptureData capture{samples.data(), 1.0f, kBlock, 2};
    std::vector<float> magnitudes(2048, 0.0f);
    magnitudes[2] = 0.5f;
    FMOD_DSP_PARAMETER_FFT spectrum{2048, 1, {magnitudes.data()}};

    struct Case {
        const char* name;
        std::vector<ImVec2> trace;
        float step, baseline;
        int index;
        float y;
    };
    const Case cases[] = {
        {"waveform", WaveformTrace(capture, origin, size), 540.0f / kBlock * 4, 250.0f, 3, 250.0f - 100.0f},
        {"waveform, bad sample", WaveformTrace(capture, origin, size), 540.0f / kBlock * 4, 250.0f, 5, 250.0f},
        {"spectrum", SpectrumTrace(spectrum, origin, size), 540.0f / 2048 * 20, 420.0f, 2, 420.0f - 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.trace.size(), 3u);
        EXPECT_FLOAT_EQ(c.trace[0].x, origin.x);
        EXPECT_FLOAT_EQ(c.trace[0].y, c.baseline) << "silence lies on the baseline";
        EXPECT_NEAR(c.trace[1].x - c.trace[0].x, c.step, 1e-4f);
        EXPECT_FLOAT_EQ(c.trace[std::size_t(c.index)].y, c.y);
        // The right edge is at 640. Waveform point 256 falls exactly on it, so the trace must end
        // with point 257 at about 642.1.
        EXPECT_GT(c.trace.back().x, right);
        EXPECT_LE(c.trace[c.trace.size() - 2].x, right) << "one point past the edge, no more";
    }

    // Nothing captured yet, or a spectrum without channels: the windows draw their cross instead.
    EXPECT_TRUE(WaveformTrace(CaptureData{samples.data(), 1.0f, kBlock, 0}, origin, size).empty());
    // Without channels the spectrum pointers are null, so the channel count has to be checked
    // before a magnitude is read.
    EXPECT_TRUE(SpectrumTrace(FMOD_DSP_PARAMETER_FFT{2048, 0, {}}, origin, size).empty());
}

} // namespace
