// sfxmake DATA INTERMEDIATES: writes the game's effects as 16-bit 48 kHz mono WAV under
// DATA/audio/soundfx/, and the 8 music pieces (48 kHz stereo WAV) and the MP3 test fixture's
// source sine440.wav into INTERMEDIATES, for scripts/make-sounds.sh to encode.
#include "tools/soundwriter/GameSounds.h"
#include "tools/soundwriter/Synth.h"
#include "tools/soundwriter/WavWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The length is picked by the first matching substring. A name containing "ambience" gets 32 s
// even if it also contains "title" or "intro". Any other name gets 12 s.
float MusicSeconds(const std::string& name) {
    if (name.find("ambience") != std::string::npos) {
        return 32.0f;
    }
    if (name.find("title") != std::string::npos || name.find("intro") != std::string::npos) {
        return 24.0f;
    }
    return 12.0f;  // outro and finished
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sfxmake DATA INTERMEDIATES\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    const std::filesystem::path intermediates = argv[2];
    // The error code keeps directory creation from throwing and is never checked. A folder that
    // cannot be made shows up later as a failed WriteWav.
    std::error_code error;
    std::filesystem::create_directories(intermediates, error);
    int written = 0;
    // Effects are written mono under DATA at each effect's own relative path. Their parent folders
    // are made one by one, since paths can nest.
    for (const soundwriter::EffectName& effect : soundwriter::GameEffects()) {
        const std::filesystem::path path = data / effect.path;
        std::filesystem::create_directories(path.parent_path(), error);
        if (!soundwriter::WriteWav(path.string(), soundwriter::MakeEffect(effect.family, effect.name), 1,
                                   soundwriter::kSynthRate, soundwriter::WavFormat::Pcm16)) {
            std::fprintf(stderr, "sfxmake: could not write %s\n", path.c_str());
            return 1;
        }
        // This counts effects only. The music count in the summary comes from GameMusic().size().
        ++written;
    }
    // Music goes flat into INTERMEDIATES as "<name>.wav" with 2 channels, so MakeMusic's samples
    // are read as interleaved stereo frames.
    for (const std::string& music : soundwriter::GameMusic()) {
        const std::filesystem::path path = intermediates / (music + ".wav");
        if (!soundwriter::WriteWav(path.string(), soundwriter::MakeMusic(music, MusicSeconds(music)), 2,
                                   soundwriter::kSynthRate, soundwriter::WavFormat::Pcm16)) {
            std::fprintf(stderr, "sfxmake: could not write %s\n", path.c_str());
            // The first failure stops the run with status 1, and files already written stay on
            // disk.
            return 1;
        }
    }
    const std::filesystem::path sine = intermediates / "sine440.wav";
    if (!soundwriter::WriteWav(sine.string(), soundwriter::MakeSine440(), 1, soundwriter::kSynthRate,
                               soundwriter::WavFormat::Pcm16)) {
        std::fprintf(stderr, "sfxmake: could not write %s\n", sine.c_str());
        return 1;
    }
    // The summary is reached only after every effect, music piece and the sine have been written.
    std::printf("sfxmake: %d effects, %zu music pieces\n", written, soundwriter::GameMusic().size());
    return 0;
}
