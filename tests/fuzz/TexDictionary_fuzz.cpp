// Feeds arbitrary texture dictionary chunks to the dictionary reader, on a recording device that
// wants power-of-two sizes and accepts P8 with alpha palettes (so images are resampled and
// quantised). The first byte sets the texture module's mipmapping (bit 0) and automatic
// mipmapping (bit 1); bytes 1 and 2 are not read; the chunk with its header follows from byte 3.
#include <cstdint>

#include "engine/core/RwError.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexDictionaryStream.h"
#include "engine/core/RwTexture.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/support/D3d9Answers.h"

namespace {

bool Start() {
    test::D3d9Answers answers;
    answers.pow2 = true;
    answers.palettes = true;
    answers.alphaPalette = true;
    test::UseD3d9Answers(answers);
    return fuzz::StartEngine();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "TexDictionary_fuzz");
    if (size < 3 || size > (1u << 20)) {
        return 0;
    }
    RwTextureSetMipmapping((data[0] & 1) != 0);
    RwTextureSetAutoMipmapping((data[0] & 2) != 0);
    RwMemory memory = {const_cast<RwUInt8*>(data + 3), static_cast<RwUInt32>(size - 3)};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (stream == nullptr) {
        return 0;
    }
    RwTexDictionary* current = RwTexDictionaryGetCurrent();
    // At most a megabyte of chunks, 32-bit and resampled to powers of two, fills no 64 MiB block.
    const unsigned long refused = fuzz::RefusedBlocks();
    if (RwStreamFindChunk(stream, rwID_PITEXDICTIONARY, nullptr, nullptr)) {
        if (RwTexDictionary* dict = RwTexDictionaryStreamRead(stream)) {
            fuzz::NoteRead();
            RwTexDictionaryDestroy(dict);
        }
    }
    if (RwTexDictionaryGetCurrent() != current) __builtin_trap();
    if (fuzz::RefusedBlocks() != refused) __builtin_trap();
    RwStreamClose(stream, nullptr);
    RwTextureSetMipmapping(FALSE);
    RwTextureSetAutoMipmapping(FALSE);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
