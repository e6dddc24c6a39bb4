// The game's 3D data for tests that run the real presentation layer: every model folder and number
// the game asks for in all five themes, the texture dictionaries and the particle-effect files,
// made by the project's writers once per build (under test-data/ of the folder the tests start
// in) and reached from a test's data folder
// through links "data/models", "data/texturedictionaries" and "data/particleeffects".
//
//   models/<theme>/tiles/NNN.rws                 the 7 materials x 14 shapes (32 m + s)
//   models/<theme>/special/NNN.rws               224-254, two clips each
//   models/<theme>/tools/00N.rws                 1-4, kToolClips clips
//   models/<theme>/abilities/<name>/00N.rws      fence 1-3, gate 1-4, haystack 1-4, sheeplauncher 1-9
//                                                (its variants), steps 1-6, tnt 1-3; one atomic
//                                                and its delta-morph build clip (kAbilityBuildSeconds)
//   models/<theme>/sky/001.rws, 002.rws
//   models/<theme>/{placeable,background}_decoration_objects/NNN.rws   0-127
//   models/characters/farmerjoe/001.rws, 002.rws kFarmerClips clips; 001_cel/ holds its ramps
//   models/characters/{sheep,blacksheep,shep}/001.rws   kSheepClips clips
//   models/characters/fightcloud/001-003.rws     kSmallClips clips
//   models/characters/<theme>/{faller,rebounder}/001.rws and enemy.ini (height 1, length 1)
//   texturedictionaries/<theme>pitxd.rws, particleeffectspitxd.rws, guipitxd.rws
//   particleeffects/particleeffects_<effect>.ini  the game's nine effects
//
// Every model is a small mesh on a bone hierarchy (a root and two bones); every clip lasts
// kClipSeconds and turns the second bone, so bone matrices move while a clip plays.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

constexpr int kFarmerClips = 37;
constexpr int kSheepClips = 11;
constexpr int kToolClips = 8;
constexpr int kSmallClips = 8;  // fight cloud, enemies
constexpr int kSpecialClips = 2;
constexpr float kClipSeconds = 1.0f;
constexpr float kAbilityBuildSeconds = 1.5f;  // 0.5 s up, 1.0 s back
constexpr int kDecorations = 128;  // 0-127: decoration indices given as letters fit

// Writes the tree into `folder` (models/, texturedictionaries/, particleeffects/). The engine must
// be started with the world, skin, animation, hierarchy and delta-morph plug-ins attached.
bool WriteModelTree(const std::filesystem::path& folder);

// The shared tree, written on first use if the build has none yet.
const std::filesystem::path& SharedModelTree();

// Links `dataFolder`/models and particleeffects to the shared tree, and each dictionary into a
// real `dataFolder`/texturedictionaries, keeping a guipitxd.rws already there. The
// enemies' folders are real folders of linked files, so a test may write its own enemy.ini.
// Without a level the theme name is empty: the folders "models/tiles/" and so on (the game asks
// "data/models//tiles/") and "models/characters/faller/" are the farm theme's.
void InstallModelTree(const std::filesystem::path& dataFolder);

// Copies the cel shader of assets/shaders to `dataFolder`/shaders/CelVS.fx, where the game
// compiles it: atomics of models loaded after it are cel-shaded where the device allows.
void InstallCelShader(const std::filesystem::path& dataFolder);

// Replaces the links on the way to `relative` (under data/, "models/farmtheme/tiles/005.rws")
// by copies and removes that file or folder: data the game can't load.
void RemoveModelTreeFile(const std::filesystem::path& dataFolder, const std::string& relative);
// The same way, replaces that file by its first half: data the game finds but can't read.
void CutModelTreeFileInHalf(const std::filesystem::path& dataFolder, const std::string& relative);

// The same for a path under every theme's folder and the theme-less one ("sky/001.rws"): a
// model of that folder missing whatever the level's theme.
void RemoveThemedModelFile(const std::filesystem::path& dataFolder, const std::string& relative);

}  // namespace testsupport
