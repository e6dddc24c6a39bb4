// Feeds arbitrary files to the PNG reader through libpng: every error, the long jump included,
// must end in a null result with the libpng structures, the stream and the rows released.
#include <cstdint>

#include "engine/core/RtPNG.h"
#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(fuzz::StartEngineWithFiles(), "PngReader_fuzz");
    if (size > (1u << 20)) {
        return 0;
    }
    RwImage* image = RtPNGImageRead(fuzz::PutFile("input.png", data, size).c_str());
    if (image != nullptr) {
        fuzz::NoteRead();
        if (image->depth != 4 && image->depth != 8 && image->depth != 32) __builtin_trap();
        RwImageDestroy(image);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
