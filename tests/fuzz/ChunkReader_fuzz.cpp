// Feeds arbitrary bytes to the chunk readers: chunk search, string chunks (into a small
// buffer and into a new one) and extension chunks with a plug-in that reads its sub-chunk.
#include <plat/Test.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwStream.h"
#include "tests/fuzz/FuzzEngine.h"

namespace {

struct Blob {
    RwUInt32 length;
    RwUInt8 bytes[32];
};

RwStream* ReadBlob(RwStream* stream, RwInt32 length, void* object, RwInt32 offset, RwInt32) {
    Blob* blob = reinterpret_cast<Blob*>(static_cast<RwUInt8*>(object) + offset);
    if (length < 0 || length > static_cast<RwInt32>(sizeof(blob->bytes))) {
        return nullptr;
    }
    blob->length = static_cast<RwUInt32>(length);
    return RwStreamRead(stream, blob->bytes, blob->length) == blob->length ? stream : nullptr;
}

// Reads one string chunk of its own: a reader nested inside a sub-chunk.
RwStream* ReadName(RwStream* stream, RwInt32, void* object, RwInt32 offset, RwInt32 size) {
    RwChar* name = reinterpret_cast<RwChar*>(static_cast<RwUInt8*>(object) + offset);
    return RwStringStreamRead(name, stream, static_cast<RwUInt32>(size)) != nullptr ? stream : nullptr;
}

RwPluginRegistry g_registry = RWPLUGINREGISTRY_INITIALISER(8);

bool StartEngine() {
    if (!RwEngineInit(nullptr, 0, 0)) {
        return false;
    }
    RwPluginRegistryRegister(&g_registry, sizeof(Blob), 0x10, nullptr, nullptr, nullptr);
    RwPluginRegistrySetStreamCallbacks(&g_registry, 0x10, ReadBlob, nullptr, nullptr);
    RwPluginRegistryRegister(&g_registry, 12, 0x11, nullptr, nullptr, nullptr);
    RwPluginRegistrySetStreamCallbacks(&g_registry, 0x11, ReadName, nullptr, nullptr);
    // The recording device over a headless window, kept for the process's life.
    static HWND window = plat::OpenHeadlessWindow(1024, 768);
    RwEngineOpenParams params = {&window};
    return RwEngineOpen(&params) && RwEngineStart();
}

RwStream* Over(const uint8_t* data, size_t size, RwMemory* memory) {
    memory->start = const_cast<RwUInt8*>(data);
    memory->length = static_cast<RwUInt32>(size);
    return RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(StartEngine(), "ChunkReader_fuzz");
    if (size > (1u << 20)) {
        return 0;
    }
    RwMemory memory;
    RwError error;

    std::vector<RwUInt8> object(static_cast<size_t>(g_registry.sizeOfStruct), 0);
    RwStream* stream = Over(data, size, &memory);
    RwPluginRegistryReadExtensions(&g_registry, stream, object.data());
    RwStreamClose(stream, nullptr);

    stream = Over(data, size, &memory);
    RwPluginRegistrySkipExtensions(stream);
    RwStreamClose(stream, nullptr);

    stream = Over(data, size, &memory);
    RwChar small[8];
    RwStringStreamRead(small, stream, sizeof(small));
    if (RwChar* text = RwStringStreamRead(nullptr, stream, 0)) {
        fuzz::NoteRead();
        if (std::strlen(text) > size) {
            __builtin_trap();  // a string cannot be longer than its input
        }
        RwFree(text);
    }
    RwStreamClose(stream, nullptr);

    stream = Over(data, size, &memory);
    RwUInt32 length = 0;
    while (RwStreamFindChunk(stream, 1, &length, nullptr) && RwStreamSkip(stream, length)) {
    }
    RwStreamClose(stream, nullptr);

    RwErrorGet(&error);
    return 0;
}
