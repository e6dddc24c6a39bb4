// The data set's particle effects: one description per effect file the game reads, each naming
// a texture of the particle texture dictionary (tools/imagewriter/ParticleTextures.h). The hay
// stack, mine and launcher-death effects have paths in the model manager but no getter that
// reads them, so they are not made: the data set holds only what the game opens.
#pragma once

#include <string>
#include <vector>

#include "tools/particlewriter/ParticleRecipe.h"

namespace particlewriter {

struct NamedEffect {
    std::string name;  // the file is "particleeffects_" + name + ".ini"
    EmitterDescription description;
};

std::vector<NamedEffect> GameEffects();

}  // namespace particlewriter
