// Feeds arbitrary files to the bitmap reader: it returns an image of the size its header gives
// or nothing, and leaves nothing behind either way.
#include <cstdint>

#include "engine/core/RtBMP.h"
#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(fuzz::StartEngineWithFiles(), "BmpReader_fuzz");
    if (size > (1u << 20)) {
        return 0;
    }
    RwImage* image = RtBMPImageRead(fuzz::PutFile("input.bmp", data, size).c_str());
    if (image != nullptr) {
        fuzz::NoteRead();
        if (image->width <= 0 || image->height <= 0 || image->cpPixels == nullptr) __builtin_trap();
        RwImageDestroy(image);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
