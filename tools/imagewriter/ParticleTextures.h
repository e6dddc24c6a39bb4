// The particle effects' texture dictionary: small white shapes whose alpha gives the form (the
// emitters tint them), each with its mip chain, as the data set stores it.
#pragma once

#include <string>
#include <vector>

#include "tools/imagewriter/TexDictionaryWriter.h"

namespace imagewriter {

// "dust", "cloud", "note", "star", "splash", "spark", "smoke".
std::vector<std::string> ParticleTextureNames();
// The named shape, side x side pixels.
Picture ParticleShape(const std::string& name, int side);
// The dictionary, each texture named after its shape with the ending ".png" ("dust.png"), which
// the game cuts off when it takes the textures.
StoredDictionary ParticleTextureDictionary();

}  // namespace imagewriter
