/*
 * Lists the game's sound effects and music, and can fill a data folder with placeholder audio for
 * each of them. GameEffects builds each effect's path under audio/soundfx/ together with a short
 * name and a family; the name and family seed the synthesiser. WritePlaceholderSounds walks both
 * lists, creates each file's folder and writes a short constant-level WAV there. A music file
 * keeps its .mp3 path even though its bytes are WAV.
 */
#include "tools/soundwriter/GameSounds.h"

#include "tools/soundwriter/WavWriter.h"

#include <filesystem>

namespace soundwriter {

std::vector<EffectName> GameEffects() {
    std::vector<EffectName> effects;
    // Each path is "audio/soundfx/" + folder + name + ".wav", so folder must end with a slash or
    // already hold the name's prefix.
    auto add = [&](const std::string& folder, const char* family, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            effects.push_back({"audio/soundfx/" + folder + name + ".wav", name, family});
        }
    };
    add("abilities/", "ability",
        {"sound_ability_fence_build", "sound_ability_gate_build", "sound_ability_gate_openclose",
         "sound_ability_hay_land", "sound_ability_hay_lay", "sound_ability_sheeplauncher_explosion",
         "sound_ability_sheeplauncher_laying", "sound_ability_steps_build", "sound_ability_tnt_place",
         "sound_ability_tnt_time", "sound_ability_tnt_explosion"});
    // The enemies' themes: the intro's (demotheme) has none, no models and no sounds.
    for (const char* theme : {"farmtheme", "citytheme", "mountaintheme", "bushtheme"}) {
        // Four themes times two kinds times six names gives 48 enemy effects. Their name fields
        // repeat across themes (for example "walk"), so only the path, such as
        // characters/citytheme/sound_rebounder_walk.wav, tells them apart.
        for (const char* kind : {"faller", "rebounder"}) {
            add(std::string("characters/") + theme + "/sound_" + kind + "_", kind,
                {"explosiondeath", "falldeath", "hay_land", "longfall", "walk", "waterdeath"});
        }
    }
    add("characters/", "farmer",
        {"sound_dez_climb", "sound_dez_climb_ladder", "sound_dez_dig", "sound_dez_explosion_death",
         "sound_dez_fall_death", "sound_dez_hay_land", "sound_dez_long_fall", "sound_dez_step"});
    add("characters/", "sheep",
        {"sound_sheep_walk", "sound_sheep_fall", "sound_sheep_landing", "sound_sheep_hay_land",
         "sound_sheep_death_enemy", "sound_sheep_death_explosion", "sound_sheep_death_fall",
         "sound_sheep_death_sheep_launcher", "sound_sheep_launched"});
    add("gui/", "gui", {"sound_ui_optionscroll", "sound_ui_optionselect", "sound_ui_chaching"});
    add("hud/", "hud", {"sound_hud_minimap", "sound_hud_scroll", "sound_hud_select"});
    add("special/", "special",
        {"sound_goal_close", "sound_goal_sheepin", "sound_mine_explosion", "sound_movingplatform_moving",
         "sound_pen_open", "sound_pen_time"});
    return effects;
}

std::vector<std::string> GameMusic() {
    return {"sound_ambience_bush", "sound_ambience_city", "sound_ambience_farm", "sound_ambience_mntn",
            "sound_music_intro",   "sound_music_outro",   "sound_music_title",   "sound_music_finished"};
}

std::string MusicPath(const std::string& name) { return "audio/musicfx/" + name + ".mp3"; }

bool WritePlaceholderSounds(const std::string& dataFolder) {
    const std::filesystem::path data(dataFolder);
    // 4800 samples at 48000 Hz is 0.1 s. The stereo buffer holds 9600 interleaved samples, which
    // is also 4800 frames and 0.1 s.
    const std::vector<float> mono(4800, 0.25f);
    const std::vector<float> stereo(9600, 0.25f);
    std::error_code error;
    bool ok = true;
    for (const EffectName& effect : GameEffects()) {
        // The error_code from create_directories is not checked. If the folder is missing, the
        // WriteWav after it fails and clears ok.
        std::filesystem::create_directories((data / effect.path).parent_path(), error);
        // WriteWav is called before `&& ok`, so every file is still tried after an earlier
        // failure, and ok only records that some write failed.
        ok = WriteWav((data / effect.path).string(), mono, 1, 48000, WavFormat::Pcm16) && ok;
    }
    for (const std::string& music : GameMusic()) {
        const std::filesystem::path path = data / MusicPath(music);
        std::filesystem::create_directories(path.parent_path(), error);
        ok = WriteWav(path.string(), stereo, 2, 48000, WavFormat::Pcm16) && ok;
    }
    return ok;
}

}  // namespace soundwriter
