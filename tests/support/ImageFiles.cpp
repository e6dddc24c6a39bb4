/*
 * Registers the BMP and PNG readers once the engine has started, and again after each restart,
 * then makes and destroys one image, texture and stream so that later counts of live engine blocks
 * stay level. The failure checks write a file, read it with a given reader and compare
 * CountingMemory::Live() before and after. One check reads the file cut at each length; the other
 * fails each allocation in turn. The comparison helpers read pixels through PixelAt, which reads
 * 32-bit images directly and other depths through the palette, and report the first mismatch as a
 * gtest AssertionResult.
 */
#include "tests/support/ImageFiles.h"

#include <plat/D3d9Test.h>

#include <sstream>

#include "engine/core/RtBMP.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"

namespace test {

void ImageFileFixture::SetUp() {
    FileSystemFixture::SetUp();
    ASSERT_TRUE(RwImageRegisterImageFormat("bmp", RtBMPImageRead, nullptr));
    ASSERT_TRUE(RwImageRegisterImageFormat("png", RtPNGImageRead, nullptr));
    // Done last, so the free lists' first blocks are already made and given back before any test
    // measures live blocks.
    ReleaseFirstBlocks();
}

void ImageFileFixture::TearDown() {
    FileSystemFixture::TearDown();
    // Runs after the file system fixture's teardown, so device answers set through RestartWith
    // don't reach the next test.
    plat::D3d9ResetTestControls();
}

void ImageFileFixture::RestartWith(const D3d9Answers& answers) {
    UseD3d9Answers(answers);
    // The readers and the first-block release from SetUp are repeated for the restarted engine.
    RestartWithFiles();
    ASSERT_TRUE(RwImageRegisterImageFormat("bmp", RtBMPImageRead, nullptr));
    ASSERT_TRUE(RwImageRegisterImageFormat("png", RtPNGImageRead, nullptr));
    ReleaseFirstBlocks();
}

void ReleaseFirstBlocks() {
    // Each of the three kinds is made and destroyed once: a 1 x 1 image at 32 bits, a texture with
    // no raster, and a stream over an empty buffer.
    RwImageDestroy(RwImageCreate(1, 1, 32));
    RwTextureDestroy(RwTextureCreate(nullptr));
    std::vector<uint8_t> none;
    RwMemory memory;
    // `none` and `memory` only need to live until the close on this same line.
    RwStreamClose(OpenMemory(none, &memory), nullptr);
}

void ImageFileFixture::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The iterator range carries the length, so every byte, zeros included, reaches the file.
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
}

void ImageFileFixture::WarmUp(const std::string& name, const std::vector<uint8_t>& bytes,
                              RwImage* (*reader)(const RwChar*)) {
    WriteBytes(name, bytes);
    RwImage* image = reader(name.c_str());
    ASSERT_NE(image, nullptr) << "the whole file must read";
    RwImageDestroy(image);
}

void ImageFileFixture::ExpectEveryCutFails(const std::string& name, const std::vector<uint8_t>& bytes,
                                           RwImage* (*reader)(const RwChar*)) {
    WarmUp(name, bytes, reader);
    // The baseline is taken after the warm-up, so it already includes the free-list state that a
    // full read leaves.
    const long live = CountingMemory::Live();
    // The cut runs from 0 to size - 1: for 10 bytes the files tried hold 0 to 9 bytes, never the
    // whole file.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        WriteBytes(name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        RwImage* image = reader(name.c_str());
        EXPECT_EQ(image, nullptr) << "cut at " << cut << " of " << bytes.size();
        // An image that came back anyway is destroyed, so the live count below only sees what the
        // read itself left.
        if (image != nullptr) RwImageDestroy(image);
        EXPECT_EQ(CountingMemory::Live(), live) << "cut at " << cut;
        // The error the failed read raised is taken, so it doesn't carry into the next cut.
        TakeError();
        // Stops at the first failing cut rather than reporting one failure for every shorter
        // length.
        if (HasFailure()) return;
    }
}

void ImageFileFixture::ExpectAllocationFailuresClean(const std::string& name, const std::vector<uint8_t>& bytes,
                                                     RwImage* (*reader)(const RwChar*)) {
    WriteBytes(name, bytes);
    ExpectCleanUnderAllocationFailures([&] {
        RwImage* image = reader(name.c_str());
        if (image != nullptr) RwImageDestroy(image);
        // The image is destroyed first either way; whether one was made is what the allocation
        // loop stops on.
        return image != nullptr;
    });
}

void ExpectCleanUnderAllocationFailures(const std::function<bool()>& attempt) {
    // This full run also warms the free lists, so the baseline taken next matches what any
    // successful attempt leaves.
    ASSERT_TRUE(attempt()) << "the attempt must succeed with all the memory it asks for";
    const long live = CountingMemory::Live();
    // nth = 1 fails the attempt's first allocation, nth = 2 its second, and so on, up to 2000.
    for (long nth = 1; nth <= 2000; ++nth) {
        CountingMemory::FailAllocation(nth);
        const bool made = attempt();
        // Failing is turned off (0) before the checks, so the checks and later code allocate
        // normally.
        CountingMemory::FailAllocation(0);
        TakeError();
        ASSERT_EQ(CountingMemory::Live(), live) << "allocation " << nth << " failed";
        // Once nth passes the number of allocations the attempt makes, none fails, the attempt
        // succeeds and the loop ends.
        if (made) return;
    }
    // Reached only when all 2000 attempts failed.
    ADD_FAILURE() << "never succeeded";
}

RwStream* OpenMemory(std::vector<uint8_t>& bytes, RwMemory* memory) {
    memory->start = bytes.data();
    // The size is narrowed to 32 bits, and the stream reads `bytes` in place, so the vector must
    // not grow or be freed while the stream is open.
    memory->length = static_cast<RwUInt32>(bytes.size());
    return RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, memory);
}

RwRGBA PixelAt(const RwImage* image, int x, int y) {
    // Rows are `stride` bytes apart, which need not equal the width times the pixel size.
    const RwUInt8* row = image->cpPixels + static_cast<size_t>(y) * image->stride;
    if (image->depth == 32) {
        return reinterpret_cast<const RwRGBA*>(row)[x];
    }
    // Any depth other than 32 is read as one index byte per pixel into the palette.
    return image->palette[row[x]];
}

RwImage* RasterLevel(RwRaster* raster, int level) {
    // The level is narrowed to a byte for the lock; a failed lock returns null before any image is
    // made.
    if (RwRasterLock(raster, static_cast<RwUInt8>(level), rwRASTERLOCKREAD) == nullptr) return nullptr;
    RwImage* image = RwImageCreateWithPixels(raster->width, raster->height, 32);
    if (image != nullptr) RwImageSetFromRaster(image, raster);
    // Unlocked whether or not the image was made.
    RwRasterUnlock(raster);
    return image;
}

bool SameColour(RwRGBA a, RwRGBA b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

namespace {

RwRGBA AsRGBA(const imagewriter::Rgba& c) { return RwRGBA{c.r, c.g, c.b, c.a}; }

std::string Show(RwRGBA c) {
    std::ostringstream s;
    s << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
    return s.str();
}

::testing::AssertionResult SameSize(const RwImage* image, const imagewriter::Picture& picture) {
    if (image == nullptr) return ::testing::AssertionFailure() << "no image";
    if (image->width != picture.width || image->height != picture.height) {
        return ::testing::AssertionFailure() << "size " << image->width << " x " << image->height << ", expected "
                                             << picture.width << " x " << picture.height;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult SameColours(const RwImage* image, const imagewriter::Picture& picture) {
    ::testing::AssertionResult size = SameSize(image, picture);
    if (!size) return size;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const RwRGBA want = AsRGBA(picture.At(x, y));
            const RwRGBA got = PixelAt(image, x, y);
            if (!SameColour(got, want)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << Show(got) << ", expected " << Show(want);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameIndices(const RwImage* image, const imagewriter::Picture& picture) {
    ::testing::AssertionResult size = SameSize(image, picture);
    if (!size) return size;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Reads one raw byte per pixel, so this suits only indexed images.
            int got = image->cpPixels[static_cast<size_t>(y) * image->stride + x];
            if (got != picture.IndexAt(x, y)) {
                return ::testing::AssertionFailure() << "index at (" << x << ", " << y << ") is " << got
                                                     << ", expected " << int(picture.IndexAt(x, y));
            }
        }
    }
    // Only as many entries as the picture's palette has are compared; any further image entries go
    // unchecked.
    for (size_t i = 0; i < picture.palette.size(); ++i) {
        if (!SameColour(image->palette[i], AsRGBA(picture.palette[i]))) {
            return ::testing::AssertionFailure() << "palette entry " << i << " is " << Show(image->palette[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
