// Every bank in the resource folder's Banks/ is read at start and its events are played all game
// long, so a damaged bank must either be refused (with the reason kept for the log) or load into
// events that play, switch clips, fire their markers and stop without fault. The resource root of
// the run holds a few small clips of its own under Audio/ for the banks to name.
#include "FuzzCheck.h"
#include "FuzzSupport.h"
#include "Middleware/Audio/FMODStudio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A PCM WAV of `frames` frames of a rising ramp: mono 16-bit, stereo 8-bit, or whatever is asked.
void WriteClip(const std::string& path, int rate, int channels, int bits, int frames)
{
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(std::uint8_t(v >> (8 * i))); };
    const auto bytes = std::uint32_t(frames * channels * bits / 8);
    for (char c : std::string("RIFF")) out.push_back(std::uint8_t(c));
    u32(36 + bytes);
    for (char c : std::string("WAVEfmt ")) out.push_back(std::uint8_t(c));
    u32(16);
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * channels * bits / 8));
    u16(std::uint16_t(channels * bits / 8));
    u16(std::uint16_t(bits));
    for (char c : std::string("data")) out.push_back(std::uint8_t(c));
    u32(bytes);
    for (int i = 0; i < frames * channels; ++i) {
        if (bits == 8)
            out.push_back(std::uint8_t(i * 7));
        else
            u16(std::uint16_t(i * 331));
    }
    FuzzSupport::WriteFile(path, out.data(), out.size());
}

// The resource root of the run, removed when it ends.
const std::string& MakeRoot()
{
    static const FuzzSupport::Scratch scratch("root/");
    const std::string& root = scratch.path;
    std::filesystem::create_directories(root + "Banks");
    std::filesystem::create_directories(root + "Audio");
    WriteClip(root + "Audio/short.wav", 22050, 1, 16, 2205);
    WriteClip(root + "Audio/stereo.wav", 48000, 2, 8, 4800);
    WriteClip(root + "Audio/empty.wav", 44100, 1, 16, 0);
    return root;
}

int callbacks = 0;
FMOD_RESULT Count(FMOD_STUDIO_EVENT_CALLBACK_TYPE, FMOD::Studio::EventInstance*, void*)
{
    ++callbacks;
    return FMOD_OK;
}

// What the audio engine does with an event: play it, move its parameters from one end of their
// range to the other (switching clips where a parameter picks them), seek, stop and release.
void Play(FMOD::Studio::System& studio, FMOD::Studio::EventDescription& description)
{
    char path[256];
    int retrieved = 0;
    const FMOD_RESULT named = description.getPath(path, sizeof path, &retrieved);
    FuzzCheck::Check(named == FMOD_OK || named == FMOD_ERR_TRUNCATED, "an event has a path");
    int length = -1;
    FuzzCheck::Check(description.getLength(&length) == FMOD_OK && length >= 0, "an event has a length");
    int parameters = -1;
    description.getParameterCount(&parameters);
    FuzzCheck::Check(parameters >= 0, "a parameter count");

    FMOD::Studio::EventInstance* instance = nullptr;
    if (description.createInstance(&instance) != FMOD_OK) return;
    instance->setCallback(&Count);
    instance->start();
    FMOD::System* core = nullptr;
    studio.getLowLevelSystem(&core);
    core->mixBlocks(2, nullptr);
    for (int i = 0; i < std::min(parameters, 4); ++i) {
        FMOD_STUDIO_PARAMETER_DESCRIPTION p{};
        FuzzCheck::Check(description.getParameterByIndex(i, &p) == FMOD_OK, "a parameter by index");
        FuzzCheck::Check(std::isfinite(p.minimum) && std::isfinite(p.maximum) && p.minimum <= p.maximum &&
                               p.minimum <= p.defaultvalue && p.defaultvalue <= p.maximum,
                           "a parameter's range");
        instance->setParameterValueByIndex(i, p.maximum);
        core->mixBlocks(1, nullptr);
        instance->setParameterValueByIndex(i, p.minimum);
        core->mixBlocks(1, nullptr);
    }
    instance->setTimelinePosition(length / 2);
    instance->setPitch(2.0f);
    core->mixBlocks(2, nullptr);
    const int before = callbacks;
    studio.update();
    FuzzCheck::Check(callbacks > before, "a started event calls back");
    instance->stop(FMOD_STUDIO_STOP_ALLOWFADEOUT);
    core->mixBlocks(2, nullptr);
    instance->release();
    studio.update();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string& root = MakeRoot();
    const std::string bankPath = root + "Banks/Fuzz.bank";
    if (!FuzzSupport::WriteFile(bankPath, data, size)) return 0;

    FMOD::Studio::System* studio = nullptr;
    FuzzCheck::Check(FMOD::Studio::System::create(&studio) == FMOD_OK, "create");
    FuzzCheck::Check(studio->initialize(64, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_MIX_ON_DEMAND, nullptr) == FMOD_OK, "initialise");
    FMOD::Studio::Bank* bank = nullptr;
    const FMOD_RESULT loaded = studio->loadBankFile(bankPath.c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &bank);
    char reason[256] = "";
    studio->getLastLoadError(reason, sizeof reason);
    if (loaded != FMOD_OK) {
        FuzzCheck::Check(bank == nullptr && reason[0] != '\0', "a refused bank says why");
    } else {
        FuzzCheck::Check(bank != nullptr && reason[0] == '\0', "a loaded bank");
        int count = -1;
        bank->getEventCount(&count);
        FuzzCheck::Check(count >= 0, "an event count");
        std::vector<FMOD::Studio::EventDescription*> events(std::size_t(count), nullptr);
        int listed = 0;
        bank->getEventList(events.data(), count, &listed);
        FuzzCheck::Check(listed == count, "every event listed");
        for (int i = 0; i < std::min(listed, 8); ++i) Play(*studio, *events[std::size_t(i)]);
        FMOD::Studio::Bank* again = nullptr;
        FuzzCheck::Check(studio->loadBankFile(bankPath.c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &again) == FMOD_ERR_INITIALIZED,
                           "a bank is loaded once");
    }
    studio->unloadAll();
    studio->release();
    return 0;
}
