// Feeds arbitrary texture dictionary chunks to the dictionary reader. The first byte picks how
// the driver stand-in answers for raster formats (as-is, another size from bytes 2 and 3, 8- or
// 4-bit palettes, refusal); the chunk with its header follows from byte 3.
#include <cstdint>

#include "engine/core/RwError.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexDictionaryStream.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9StandIn.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = fuzz::StartEngine();
    if (!started || size < 3 || size > (1u << 20)) {
        return 0;
    }
    RwD3D9StandInTextureSettings* settings = RwD3D9StandInGetTextureSettings();
    settings->policy = static_cast<RwD3D9StandInFormatPolicy>(data[0] % 5);
    settings->otherWidth = 1 + data[1] % 64;
    settings->otherHeight = 1 + data[2] % 64;
    settings->deviceMakesMipmaps = (data[0] & 0x80) != 0;
    RwMemory memory = {const_cast<RwUInt8*>(data + 3), static_cast<RwUInt32>(size - 3)};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (stream == nullptr) {
        return 0;
    }
    RwTexDictionary* current = RwTexDictionaryGetCurrent();
    if (RwStreamFindChunk(stream, rwID_PITEXDICTIONARY, nullptr, nullptr)) {
        if (RwTexDictionary* dict = RwTexDictionaryStreamRead(stream)) {
            RwTexDictionaryDestroy(dict);
        }
    }
    if (RwTexDictionaryGetCurrent() != current) __builtin_trap();
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
