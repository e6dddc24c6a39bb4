// soundseeds CORPUS: starting inputs for the sound file fuzz target in CORPUS/SoundFile_fuzz/:
// small WAV files of every format the writer makes, and a cut one.
#include "tools/soundwriter/Synth.h"
#include "tools/soundwriter/WavWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundseeds CORPUS\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "SoundFile_fuzz";
    // This call has no error code, so a folder that cannot be made throws instead of returning a
    // status.
    std::filesystem::create_directories(folder);
    std::vector<float> tone = soundwriter::MakeSine440();
    // The tone is kept to 480 samples, and padded with zeros if shorter. With 2 channels the same
    // values become 240 frames.
    tone.resize(480);
    const struct {
        const char* name;
        soundwriter::WavFormat format;
        int channels;
        int rate;
    } seeds[] = {
        {"pcm8_mono_24k.wav", soundwriter::WavFormat::Pcm8, 1, 24000},
        {"pcm16_mono_48k.wav", soundwriter::WavFormat::Pcm16, 1, 48000},
        {"pcm16_stereo_44k.wav", soundwriter::WavFormat::Pcm16, 2, 44100},
        {"float_stereo_48k.wav", soundwriter::WavFormat::Float32, 2, 48000},
    };
    // All four seeds share the one tone buffer. Only format, channel count and rate differ, so
    // each file differs in header and sample encoding.
    for (const auto& seed : seeds) {
        if (!soundwriter::WriteWav((folder / seed.name).string(), tone, seed.channels, seed.rate, seed.format)) {
            std::fprintf(stderr, "soundseeds: could not write %s\n", seed.name);
            return 1;
        }
    }
    std::vector<unsigned char> cut = soundwriter::WavBytes(tone, 1, 48000, soundwriter::WavFormat::Pcm16);
    // Only the first 40 bytes are kept. The 480 16-bit samples alone take 960 bytes, so the file
    // stops early.
    cut.resize(40);
    return soundwriter::WriteBytes((folder / "cut_header.wav").string(), cut) ? 0 : 1;
}
