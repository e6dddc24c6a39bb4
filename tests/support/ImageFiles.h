// Image test support: a started engine on a fresh folder with the BMP and PNG readers
// registered as the shell registers them, files written from writer-kit bytes, memory streams
// over byte buffers, and comparisons of engine images with writer-kit pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/RwImage.h"
#include "engine/core/RwStream.h"
#include "tests/support/D3d9Answers.h"
#include "tests/support/EngineFixture.h"
#include "tools/imagewriter/Picture.h"

namespace test {

class ImageFileFixture : public FileSystemFixture {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // The engine started again on a device with these answers, the readers registered again.
    void RestartWith(const D3d9Answers& answers);
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);

    // Reads the whole file once: free-list blocks, given back with their last entry, are then
    // in the state every later read leaves them in.
    void WarmUp(const std::string& name, const std::vector<uint8_t>& bytes, RwImage* (*reader)(const RwChar*));
    // For every length from 0 to all bytes but one, the reader must fail on the cut file and
    // leave no engine allocation behind.
    void ExpectEveryCutFails(const std::string& name, const std::vector<uint8_t>& bytes,
                             RwImage* (*reader)(const RwChar*));
    // Failing each allocation in turn, the reader must fail cleanly until it succeeds.
    void ExpectAllocationFailuresClean(const std::string& name, const std::vector<uint8_t>& bytes,
                                       RwImage* (*reader)(const RwChar*));
};

// Free lists give a block back with its last entry, the first one included: after this an
// image, texture or stream made and destroyed leaves the count of live blocks where it was.
void ReleaseFirstBlocks();

// Runs `attempt` (which makes something, releases it and answers whether it was made) once to
// warm the free lists, then again with each allocation failing in turn until it succeeds: every
// failed attempt must leave the count of live engine blocks where it was.
void ExpectCleanUnderAllocationFailures(const std::function<bool()>& attempt);

// A read stream over the bytes (kept alive by the caller).
RwStream* OpenMemory(std::vector<uint8_t>& bytes, RwMemory* memory);

// The picture's colours (or indices and palette) against the image's, with the first mismatch.
::testing::AssertionResult SameColours(const RwImage* image, const imagewriter::Picture& picture);
::testing::AssertionResult SameIndices(const RwImage* image, const imagewriter::Picture& picture);

RwRGBA PixelAt(const RwImage* image, int x, int y);  // 32-bit, or the palette colour
// Mip level `level` of a raster as a new 32-bit image (the caller destroys it), or null.
RwImage* RasterLevel(RwRaster* raster, int level);
bool SameColour(RwRGBA a, RwRGBA b);

}  // namespace test
