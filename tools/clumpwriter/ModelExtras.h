// Clump chunks that carry the model extras, for fuzz seeds and reader tests: the fixture clump
// with user data on its root frame and geometries; 6 x 6 grids with a collision tree (with a
// map, without one, and with a map in the older stored form); a strip-flagged 5 x 5 grid
// written without its mesh chunk. Needs the collision and user-data plug-ins attached.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/clumpwriter/ModelFixtures.h"

namespace clumpwriter {

std::vector<std::vector<uint8_t>> ModelExtraClumps(const FixtureParts& parts);

}  // namespace clumpwriter
