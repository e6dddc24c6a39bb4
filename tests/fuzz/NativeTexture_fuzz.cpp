// Feeds arbitrary native texture chunks (header first) to the driver's native texture reader, on
// a recording device that accepts P8, DXT1-5, cube textures and automatic mip levels. A texture
// read is written again and its size checked against the bytes written.
#include <cstdint>

#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9NativeTexture.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/support/D3d9Answers.h"

namespace {

bool Start() {
    test::D3d9Answers answers;
    answers.palettes = true;
    answers.alphaPalette = true;
    answers.dxt = true;
    test::UseD3d9Answers(answers);
    return fuzz::StartEngine();
}

// The written texture goes to a stream that only counts its bytes: a memory stream grows by each
// level's size and copies all it holds every time, which for a cube of many levels under the
// sanitizer's allocator takes longer than the fuzzer's time limit, and checks nothing more.
RwBool CountBytes(void* data, const void*, RwUInt32 length) {
    *static_cast<RwUInt32*>(data) += length;
    return TRUE;
}
RwBool CloseCount(void*) { return TRUE; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "NativeTexture_fuzz");
    if (size > (1u << 20)) {
        return 0;
    }
    RwMemory memory = {const_cast<RwUInt8*>(data), static_cast<RwUInt32>(size)};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (stream == nullptr) {
        return 0;
    }
    RwTexture* texture = nullptr;
    if (RwD3D9NativeTextureRead(stream, &texture, 0)) {
        if (texture == nullptr) __builtin_trap();
        fuzz::NoteRead();
        RwUInt32 expected = 0;
        RwD3D9NativeTextureGetSize(&expected, texture, 0);
        RwUInt32 count = 0;
        RwStreamCustom counter = {CloseCount, nullptr, CountBytes, nullptr, &count};
        RwStream* out = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMWRITE, &counter);
        if (out != nullptr) {
            const bool written = RwD3D9NativeTextureWrite(out, texture, 0) != 0;
            RwStreamClose(out, nullptr);
            if (written && count != expected) __builtin_trap();
        }
        RwTextureDestroy(texture);
    } else if (texture != nullptr) {
        __builtin_trap();
    }
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
