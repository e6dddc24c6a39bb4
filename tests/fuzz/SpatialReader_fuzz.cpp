// Feeds arbitrary bytes to the matrix, frame-list and camera readers, each starting inside its
// chunk as its caller would; whatever they make is destroyed again, and no frame may be left
// queued.
#include <cstdint>

#include "engine/core/RwCamera.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwStream.h"
#include "tests/fuzz/FuzzEngine.h"

namespace {

RwStream* Over(const uint8_t* data, size_t size, RwMemory* memory) {
    memory->start = const_cast<RwUInt8*>(data);
    memory->length = static_cast<RwUInt32>(size);
    return RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, memory);
}

void ReadFrameList(RwStream* stream) {
    RwFrameList list;
    if (RwFrameListStreamRead(stream, &list) == nullptr) {
        return;
    }
    for (RwInt32 i = 0; i < list.numFrames; ++i) {
        if (RwFrameGetParent(list.frames[i]) != nullptr) {
            continue;
        }
        // A root must be one of the frames read, and everything below it too.
        RwFrameDestroyHierarchy(list.frames[i]);
    }
    RwFrameListDeinit(&list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(fuzz::StartEngine(), "SpatialReader_fuzz");
    if (size > (1u << 20)) {
        return 0;
    }
    RwMemory memory;
    RwError error;

    RwStream* stream = Over(data, size, &memory);
    if (RwMatrix* matrix = RwMatrixStreamRead(stream, nullptr)) {
        fuzz::NoteRead();
        RwMatrixDestroy(matrix);
    }
    RwMatrix fixed;
    RwMatrixStreamRead(stream, &fixed);
    RwStreamClose(stream, nullptr);

    stream = Over(data, size, &memory);
    ReadFrameList(stream);
    RwStreamClose(stream, nullptr);

    stream = Over(data, size, &memory);
    if (RwCamera* camera = RwCameraStreamRead(stream)) {
        RwCameraDestroy(camera);
    }
    RwStreamClose(stream, nullptr);

    if (RwEngineInstance->dirtyFrameList.next != &RwEngineInstance->dirtyFrameList) {
        __builtin_trap();  // a frame that was freed, or never freed, is still queued
    }
    RwErrorGet(&error);
    return 0;
}
