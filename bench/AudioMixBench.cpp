// Cost of mixing one 1024-frame block (21.3 ms of sound) with N voices playing, plus the FFT the
// spectrum window asks for and the waveform capture.
#include "Middleware/Audio/FMODStudio.h"
#include "System/Audio/WaveformCaptureDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Each benchmark builds its own rig, which writes a mono tone and a one-event bank to a fresh
// temporary directory, loads them through the studio system and keeps the event description for
// making voices. The setup, including any blocks mixed to fill a DSP, runs before the timed loop,
// so only mixing or reading is measured. The destructor releases the system and deletes the
// directory.
struct MixRig {
    std::string root;
    FMOD::Studio::System* studio = nullptr;
    FMOD::System* core = nullptr;
    FMOD::Studio::EventDescription* loop = nullptr;

    MixRig()
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "blastovar-bench-XXXXXX").string();
        root = std::string(mkdtemp(pattern.data())) + "/";
        std::filesystem::create_directories(root + "Banks");
        std::filesystem::create_directories(root + "Audio");
        std::ofstream wav(root + "Audio/tone.wav", std::ios::binary);
        const std::uint32_t frames = 48000, bytes = frames * 2;
        // Writes the low n bytes of v as they lie in memory, which gives the little-endian fields
        // WAV needs only on a little-endian host.
        auto put = [&](std::uint32_t v, int n) { wav.write(reinterpret_cast<const char*>(&v), n); };
        wav.write("RIFF", 4);
        // The RIFF size leaves out the first 8 bytes of the file: 36 header bytes + 96000 of
        // samples = 96036.
        put(36 + bytes, 4);
        wav.write("WAVEfmt ", 8);
        put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
        wav.write("data", 4);
        put(bytes, 4);
        // The step through int16_t keeps a negative sample's two's complement bits, of which put
        // writes the low two bytes.
        for (std::uint32_t i = 0; i < frames; ++i) put(std::uint16_t(std::int16_t(8000 * std::sin(i * 0.05))), 2);
        // Closing flushes the buffered samples, so the file is complete before the bank that names
        // it is loaded.
        wav.close();
        std::ofstream(root + "Banks/B.bank")
            << R"({"events": [{"path": "event:/loop", "loop": true, "clips": [{"file": "Audio/tone.wav"}]}]})";
        FMOD::Studio::System::create(&studio);
        studio->initialize(64, 0, FMOD_INIT_MIX_ON_DEMAND, nullptr);
        studio->getLowLevelSystem(&core);
        studio->loadBankFile((root + "Banks/B.bank").c_str(), 0, nullptr);
        studio->getEvent("event:/loop", &loop);
    }
    ~MixRig()
    {
        studio->release();
        std::filesystem::remove_all(root);
    }
};

void BM_MixBlock(benchmark::State& state)
{
    MixRig rig;
    for (int i = 0; i < state.range(0); ++i) {
        FMOD::Studio::EventInstance* e = nullptr;
        rig.loop->createInstance(&e);
        // Pitch runs from 0.9 for voice 0 to 1.53 for voice 63, so the voices read the tone at
        // different speeds.
        e->setPitch(0.9f + 0.01f * float(i)); // off-rate reads take the interpolating path
        e->start();
    }
    for (auto _ : state) rig.core->mixBlocks(1, nullptr);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MixBlock)->Arg(1)->Arg(16)->Arg(64);

void BM_Spectrum4096(benchmark::State& state)
{
    MixRig rig;
    FMOD::DSP* fft = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    rig.core->createDSPByType(FMOD_DSP_TYPE_FFT, &fft);
    fft->setParameterInt(FMOD_DSP_FFT_WINDOWSIZE, 4096);
    rig.core->getMasterChannelGroup(&master);
    master->addDSP(0, fft);
    FMOD::Studio::EventInstance* e = nullptr;
    rig.loop->createInstance(&e);
    e->start();
    // Four blocks of 1024 frames make 4096, enough to fill the FFT window once before the first
    // read.
    rig.core->mixBlocks(4, nullptr);
    for (auto _ : state) {
        void* data = nullptr;
        fft->getParameterData(FMOD_DSP_FFT_SPECTRUMDATA, &data, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_Spectrum4096);

// The capture on the master group with one voice playing through it.
struct CaptureRig : MixRig {
    FMOD::DSP* capture = nullptr;
    explicit CaptureRig(bool attached)
    {
        FMOD::ChannelGroup* master = nullptr;
        // Created even when it stays unattached, so the two runs differ only in whether the master
        // group has it in its chain.
        core->createDSP(&System::Audio::WaveformCaptureDSP::Description(), &capture);
        core->getMasterChannelGroup(&master);
        if (attached) master->addDSP(0, capture);
        FMOD::Studio::EventInstance* e = nullptr;
        loop->createInstance(&e);
        e->start();
        // Gives an attached capture one block to hold before BM_WaveformCopy, which mixes nothing
        // itself, starts reading.
        core->mixBlocks(1, nullptr);
    }
};

// A block mixed through the capture (arg 1) or without it (arg 0): what the capture adds to the
// mixer's work.
void BM_MixBlockThroughCapture(benchmark::State& state)
{
    CaptureRig rig(state.range(0) != 0);
    for (auto _ : state) rig.core->mixBlocks(1, nullptr);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MixBlockThroughCapture)->Arg(0)->Arg(1);

// The waveform window's copy of the last block, which holds the mixer's lock while it runs.
void BM_WaveformCopy(benchmark::State& state)
{
    CaptureRig rig(true);
    for (auto _ : state) {
        void* data = nullptr;
        rig.capture->getParameterData(0, &data, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_WaveformCopy);

} // namespace
