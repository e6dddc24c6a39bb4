// Vertex-shader assembly texts shared by the shader tests, benchmarks and fuzz seeds: the
// generator's templates written out by hand for descriptors that together use every
// instruction and operand form the templates can produce.
#pragma once

#include <vector>

namespace test {

// Level 20: one directional light, one texture set, two weights, renormalised normals.
extern const char kSkinnedListing[];
// Level 10: no lights, no fog, no skin, no texture sets.
extern const char kPlainListing[];

struct ShaderText {
    const char* name;
    const char* text;
};
// Every template family: levels, weights with and without normals, morph, fog, light groups,
// material colour, tangent frames and texture effects.
const std::vector<ShaderText>& GeneratorCorpus();

}  // namespace test
