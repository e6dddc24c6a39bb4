// The names of the game's sounds and where the game opens them: 100 effects (WAV) and 8 music
// pieces (MP3), as paths under the data folder.
#pragma once

#include <string>
#include <vector>

namespace soundwriter {

struct EffectName {
    std::string path;  // "audio/soundfx/abilities/sound_ability_fence_build.wav"
    std::string name;  // "sound_ability_fence_build" (enemies: "walk"), seeds its synthesis
    std::string family;  // "ability", "faller", "rebounder", "farmer", "sheep", "gui", "hud", "special"
};

std::vector<EffectName> GameEffects();
// "sound_ambience_bush" ... "sound_music_finished", in the game's music index order.
std::vector<std::string> GameMusic();
std::string MusicPath(const std::string& name);  // "audio/musicfx/<name>.mp3"

// Every file the game opens, under `dataFolder`, as 0.1 s of a constant quarter level: effects as
// 16-bit mono WAV, music as 16-bit stereo WAV under its .mp3 name (the sound layer chooses the
// decoder by content). For tests and fuzzing, where the game must start without the data set.
bool WritePlaceholderSounds(const std::string& dataFolder);

}  // namespace soundwriter
