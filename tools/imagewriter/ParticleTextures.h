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
StoredDictionary ParticleTextureDictionary();

}  // namespace imagewriter
