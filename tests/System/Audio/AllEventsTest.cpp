// Every event of the sound table must make real sound on a real output path: SDL's disk driver
// plays the mix into a file at device speed, and a probe on the master group measures each event.
#include "System/Audio/AudioEngine.h"
#include "Middleware/Audio/AudioFixtures.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace AudioFixtures;
using System::Audio::AudioEngine;

namespace {

std::atomic<float> probePeak{0.0f};

FMOD_RESULT ProbeRead(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int channels, int* outchannels)
{
    float peak = probePeak.load();
    for (unsigned int i = 0; i < length * unsigned(channels); ++i) {
        out[i] = in[i];
        peak = std::fmax(peak, std::fabs(in[i]));
    }
    probePeak.store(peak);
    *outchannels = channels;
    return FMOD_OK;
}

// Plays each sound-table entry until the probe hears it (at most two seconds), then stops it.
// Returns the entries that stayed silent; the disk file must hold the sound as well.
std::vector<std::string> SilentEvents(const std::string& resourceRoot, const std::string& diskFile)
{
    ScopedEnv driverChoice("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", diskFile);
    std::vector<std::string> silent;
    {
        AudioEngine audio(resourceRoot);
        FMOD_DSP_DESCRIPTION probe{};
        std::snprintf(probe.name, sizeof probe.name, "Probe");
        probe.read = &ProbeRead;
        FMOD::DSP* dsp = nullptr;
        FMOD::ChannelGroup* master = nullptr;
        audio.GetBase()->coreSystem->createDSP(&probe, &dsp);
        audio.GetBase()->coreSystem->getMasterChannelGroup(&master);
        master->addDSP(FMOD_CHANNELCONTROL_DSP_TAIL, dsp);
        char driver[16] = {};
        audio.GetBase()->coreSystem->getOutputName(driver, sizeof driver);
        EXPECT_STREQ(driver, "disk");

        for (int e = 0; e < System::Audio::NumSounds; ++e) {
            const std::string& path = audio.GetSoundPath(e);
            probePeak = 0.0f;
            FMOD::Studio::EventInstance* instance = audio.PlayEvent(path, 1.0f);
            for (int i = 0; i < 200 && instance && probePeak.load() < 0.01f; ++i) {
                SDL_Delay(10);
                audio.GetBase()->Update();
            }
            if (!instance || probePeak.load() < 0.01f) silent.push_back(path);
            if (instance) instance->stop(FMOD_STUDIO_STOP_IMMEDIATE);
        }
        dsp->release();
    }
    return silent;
}

TEST(AllEventsTest, EverySoundTableEventIsAudibleThroughTheDiskDriver)
{
    TempRoot root;
    AudioEngine table(root.path, FMOD_INIT_MIX_ON_DEMAND); // only for its default sound table
    std::vector<std::string> events;
    for (std::size_t e = 0; e < table.soundMap.size(); ++e) {
        const std::string clip = "Audio/e" + std::to_string(e) + ".wav";
        WriteWav(root.path + clip, Sine(200.0 + 50.0 * double(e), 0.05, 0.4));
        events.push_back(Event(table.soundMap[e], R"({"file": ")" + clip + R"("})"));
    }
    WriteText(root.path + "Banks/Master.bank", Bank(events));
    EXPECT_TRUE(SilentEvents(root.path, root.path + "out.raw").empty());
    EXPECT_NEAR(Peak(ReadFloats(root.path + "out.raw")), 0.4f, 0.02f);
}

// The same check on the game's own banks (BLASTOVAR_RESOURCE_ROOT can point it at another copy of
// the pack). The pack carries them: a pack without them fails here.
TEST(AllEventsTest, ResourcePackBanksMakeEveryEventAudible)
{
    const char* override = std::getenv("BLASTOVAR_RESOURCE_ROOT");
    const std::string resources = override ? std::string(override) : std::string(BLASTOVAR_SOURCE_DIR) + "/Resource/";
    ASSERT_TRUE(std::filesystem::is_directory(resources + "Banks")) << resources << " has no Banks/";
    TempRoot out;
    EXPECT_EQ(SilentEvents(resources, out.path + "out.raw"), std::vector<std::string>{});
    EXPECT_GT(Peak(ReadFloats(out.path + "out.raw")), 0.01f);
}

} // namespace
