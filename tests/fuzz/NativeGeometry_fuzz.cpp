// Feeds arbitrary bytes to the driver's native-data readers on the recording device: a geometry
// chunk (whose extension 0x510 carries instanced vertices and indices) read whole and, when it
// reads, drawn from what was read; anything else as the native struct of the one sector of a
// world. Whatever the bytes, a failed read leaves no record behind, nothing is drawn past a
// buffer, and a sector asks the device for no more index bytes than the input holds.
#include <cstdint>
#include <cstdlib>

#include <plat/D3d9Test.h>

#include "engine/core/RwError.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpWorld.h"
#include "tests/fuzz/FuzzEngine.h"

namespace {

bool Attach() { return RpWorldPluginAttach() != 0; }

RpWorld* s_world = nullptr;
RpMaterial* s_material = nullptr;

bool Start() {
    plat::D3d9TraceCalls(true);  // the sector check reads what the device was asked for
    if (!fuzz::StartEngineWith(Attach)) return false;
    RwBBox box = {{10.0f, 10.0f, 10.0f}, {-10.0f, -10.0f, -10.0f}};
    s_world = RpWorldCreate(&box);
    s_material = RpMaterialCreate();
    if (s_world == nullptr || s_material == nullptr) return false;
    // Two materials, so that stored material indices 0 and 1 resolve.
    RpMaterialListAppendMaterial(&s_world->matList, s_material);
    RpMaterialListAppendMaterial(&s_world->matList, s_material);
    return true;
}

void ReadGeometry(RwStream* stream) {
    RpGeometry* geometry = RpGeometryStreamRead(stream);
    if (geometry == nullptr) return;
    fuzz::NoteRead();
    if (RpAtomic* atomic = RpAtomicCreate()) {
        RpAtomicSetGeometry(atomic, geometry, 0);
        RpAtomicRender(atomic);
        RpAtomicDestroy(atomic);
    }
    RpGeometryDestroy(geometry);
}

// The index bytes asked of the device since the trace was last cleared.
unsigned long long IndexBytesAsked() {
    unsigned long long bytes = 0;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3DDevice9::CreateIndexBuffer") bytes += std::strtoull(call.args.c_str(), nullptr, 10);
    }
    return bytes;
}

void ReadSector(RwStream* stream, size_t size) {
    RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(s_world->rootSector);
    const bool read = RwD3D9NativeWorldSectorRead(stream, sector) != 0;
    if (!read && sector->repEntry != nullptr) __builtin_trap();  // a failed read keeps no record
    // A sector's indices are copied from the input: a buffer larger than the input was sized by
    // a stored count the bytes do not back.
    if (IndexBytesAsked() > size) __builtin_trap();
    if (read) fuzz::NoteRead();
    if (sector->repEntry != nullptr) RwResourcesFreeEntry(sector->repEntry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "NativeGeometry_fuzz");
    if (size > (1u << 20)) return 0;
    // The recording device's trace is read per input, and would otherwise grow with every one.
    plat::D3d9ClearCalls();
    RwMemory memory = {const_cast<RwUInt8*>(data), static_cast<RwUInt32>(size)};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (stream == nullptr) return 0;
    RwUInt32 type = 0, length = 0, version = 0, build = 0;
    if (RwStreamReadChunkHeader(stream, &type, &length, &version, &build)) {
        RwStreamClose(stream, nullptr);
        stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        if (stream == nullptr) return 0;
        if (type == rwID_GEOMETRY) {
            if (RwStreamFindChunk(stream, rwID_GEOMETRY, nullptr, nullptr)) ReadGeometry(stream);
        } else {
            ReadSector(stream, size);
        }
    }
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
