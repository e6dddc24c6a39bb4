// Stand-ins for the engine until its modules arrive: empty objects that succeed, each call
// recorded (app/standin/StandInLog.h). The file functions are real, over the kernel's files.
#include "app/standin/EngineStandIns.h"

#include "app/standin/StandInLog.h"

#include <cstring>

struct RwFrame {
    RwV3d position;
};
struct RwCamera {
    int32_t unused;
};
struct RwRaster {
    RwRGBA foreground;
    RwRGBA background;
};
struct RpWorld {
    RwBBox box;
    int32_t lightCount;
};
struct RpLight {
    int32_t    type;
    uint32_t   flags;
    RwRGBAReal colour;
    RwFrame*   frame;
    RpWorld*   world;
};

RwCamera* RwCameraCreate(void) { return StandInCall("RwCameraCreate") ? new RwCamera{0} : nullptr; }
int32_t RwCameraDestroy(RwCamera* camera) {
    StandInCall("RwCameraDestroy");
    delete camera;
    return 1;
}

RwFrame* RwFrameCreate(void) { return StandInCall("RwFrameCreate") ? new RwFrame{{0.0f, 0.0f, 0.0f}} : nullptr; }
int32_t RwFrameDestroy(RwFrame* frame) {
    StandInCall("RwFrameDestroy");
    delete frame;
    return 1;
}
RwFrame* RwFrameTranslate(RwFrame* frame, const RwV3d* vector, RwOpCombineType combine) {
    StandInCall("RwFrameTranslate");
    if (combine == rwCOMBINEREPLACE) {
        frame->position = *vector;
    } else {
        frame->position.x += vector->x;
        frame->position.y += vector->y;
        frame->position.z += vector->z;
    }
    return frame;
}

RpWorld* RpWorldCreate(RwBBox* boundingBox) {
    return StandInCall("RpWorldCreate") ? new RpWorld{*boundingBox, 0} : nullptr;
}
int32_t RpWorldDestroy(RpWorld* world) {
    StandInCall("RpWorldDestroy");
    delete world;
    return 1;
}
RpWorld* RpWorldAddLight(RpWorld* world, RpLight* light) {
    StandInCall("RpWorldAddLight");
    light->world = world;
    world->lightCount += 1;
    return world;
}
RpWorld* RpWorldRemoveLight(RpWorld* world, RpLight* light) {
    StandInCall("RpWorldRemoveLight");
    if (light->world == world) {
        light->world = nullptr;
        world->lightCount -= 1;
    }
    return world;
}
RpWorld* RpWorldRender(RpWorld* world) {
    StandInCall("RpWorldRender");
    return world;
}
RwCamera* RpWorldForAllClumpsInCameraFrustum(RwCamera* camera, void* data) {
    (void)data;
    StandInCall("RpWorldForAllClumpsInCameraFrustum");
    return camera;
}

RpLight* RpLightCreate(int32_t type) {
    if (!StandInCall("RpLightCreate")) {
        return nullptr;
    }
    return new RpLight{type, 0, {1.0f, 1.0f, 1.0f, 1.0f}, nullptr, nullptr};
}
int32_t RpLightDestroy(RpLight* light) {
    StandInCall("RpLightDestroy");
    delete light;
    return 1;
}
RpLight* RpLightSetFlags(RpLight* light, uint32_t flags) {
    light->flags = flags;
    return light;
}
RpLight* RpLightSetColor(RpLight* light, const RwRGBAReal* colour) {
    light->colour = *colour;
    return light;
}
RpLight* RpLightSetFrame(RpLight* light, RwFrame* frame) {
    light->frame = frame;
    return light;
}
RwFrame* RpLightGetFrame(const RpLight* light) { return light->frame; }

RtCharset* RtCharsetCreate(const RwRGBA* foreground, const RwRGBA* background) {
    return StandInCall("RtCharsetCreate") ? new RwRaster{*foreground, *background} : nullptr;
}
int32_t RtCharsetDestroy(RtCharset* charset) {
    StandInCall("RtCharsetDestroy");
    delete charset;
    return 1;
}

RwCamera* Rt2dDeviceBindCamera(RwCamera* camera) {
    StandInCall("Rt2dDeviceBindCamera");
    return camera;
}
int32_t Rt2dMatrixStackPush(void) { return StandInCall("Rt2dMatrixStackPush") ? 1 : 0; }
int32_t Rt2dMatrixStackPop(void) { return StandInCall("Rt2dMatrixStackPop") ? 1 : 0; }

int32_t RpWorldPluginAttach(void) { return StandInCall("RpWorldPluginAttach") ? 1 : 0; }
int32_t RpSkinPluginAttach(void) { return StandInCall("RpSkinPluginAttach") ? 1 : 0; }
int32_t RtAnimPluginAttach(void) { return StandInCall("RtAnimPluginAttach") ? 1 : 0; }
int32_t RpHAnimPluginAttach(void) { return StandInCall("RpHAnimPluginAttach") ? 1 : 0; }
int32_t RpDMorphPluginAttach(void) { return StandInCall("RpDMorphPluginAttach") ? 1 : 0; }
int32_t RpPTankPluginAttach(void) { return StandInCall("RpPTankPluginAttach") ? 1 : 0; }
int32_t RpPrtStdPluginAttach(void) { return StandInCall("RpPrtStdPluginAttach") ? 1 : 0; }
int32_t RpRandomPluginAttach(void) { return StandInCall("RpRandomPluginAttach") ? 1 : 0; }
int32_t RpCollisionPluginAttach(void) { return StandInCall("RpCollisionPluginAttach") ? 1 : 0; }
int32_t RpUserDataPluginAttach(void) { return StandInCall("RpUserDataPluginAttach") ? 1 : 0; }

void* RwD3D9GetCaps(void) {
    // What the device reports: vertex shaders with 256 constants, every declaration type.
    static D3DCAPS9 caps = {0xFFFFFFFFu, 256};
    return &caps;
}

// --- files, over the kernel's file calls
struct RtFile {
    HANDLE   handle;
    uint64_t size;
    uint64_t position;
    bool     failed;  // a failed read or write: later reads answer 0 until closed
};

RtFile* RtFSFileOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    const bool read = std::strchr(mode, 'r') != nullptr || std::strchr(mode, '+') != nullptr;
    const bool write = std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr ||
                       (std::strchr(mode, 'r') != nullptr && std::strchr(mode, '+') != nullptr);
    const bool append = std::strchr(mode, 'a') != nullptr;
    DWORD access = (read ? GENERIC_READ : 0u) | (write ? GENERIC_WRITE : 0u);
    DWORD share = FILE_SHARE_READ | (write ? FILE_SHARE_WRITE : 0u);
    DWORD creation = !write ? OPEN_EXISTING : (append || std::strchr(mode, 'r') != nullptr ? OPEN_ALWAYS : CREATE_ALWAYS);
    HANDLE handle = CreateFileA(path, access, share, nullptr, creation,
                                write ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    LARGE_INTEGER size = {0};
    if (!GetFileSizeEx(handle, &size)) {
        size.QuadPart = 0;
    }
    RtFile* file = new RtFile{handle, static_cast<uint64_t>(size.QuadPart), 0, false};
    if (append) {
        LARGE_INTEGER zero = {0}, end = {0};
        SetFilePointerEx(handle, zero, &end, FILE_END);
        file->position = static_cast<uint64_t>(end.QuadPart);
    }
    return file;
}

int32_t RtFSFileClose(RtFile* file) {
    if (file != nullptr) {
        CloseHandle(file->handle);
        delete file;
    }
    return 0;
}

uint32_t RtFSFileRead(void* buffer, uint32_t size, uint32_t count, RtFile* file) {
    if (file == nullptr || size == 0 || file->failed) {
        return 0;
    }
    DWORD done = 0;
    if (!ReadFile(file->handle, buffer, size * count, &done, nullptr)) {
        file->failed = true;
    }
    file->position += done;
    return done / size;
}

uint32_t RtFSFileWrite(const void* buffer, uint32_t size, uint32_t count, RtFile* file) {
    if (file == nullptr || size == 0) {
        return 0;
    }
    DWORD done = 0;
    if (!WriteFile(file->handle, buffer, size * count, &done, nullptr)) {
        file->failed = true;
    }
    file->position += done;
    if (file->position > file->size) {
        file->size = file->position;
    }
    return done / size;
}

int32_t RtFSFileSeek(RtFile* file, int32_t offset, int32_t whence) {
    static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (file == nullptr || whence < 0 || whence > 2) {
        return -1;
    }
    LARGE_INTEGER distance = {offset}, position = {0};
    if (!SetFilePointerEx(file->handle, distance, &position, kMethods[whence])) {
        return -1;
    }
    file->position = static_cast<uint64_t>(position.QuadPart);
    return 0;
}

char* RtFSFileGets(char* buffer, int32_t size, RtFile* file) {
    if (buffer == nullptr || size < 2) {
        return nullptr;
    }
    uint32_t got = RtFSFileRead(buffer, 1, static_cast<uint32_t>(size - 1), file);
    if (got == 0) {
        return nullptr;
    }
    for (uint32_t i = 0; i < got; ++i) {
        if (buffer[i] == '\r' && i + 1 < got && buffer[i + 1] == '\n') {
            std::memmove(buffer + i, buffer + i + 1, got - i - 1);
            got -= 1;
        }
        if (buffer[i] == '\n') {
            buffer[i + 1] = '\0';
            const int32_t beyond = static_cast<int32_t>(got - i - 1);
            if (beyond > 0) {
                RtFSFileSeek(file, -beyond, 1);
            }
            return buffer;
        }
    }
    buffer[got] = '\0';
    return buffer;
}

int32_t RtFSFileEof(RtFile* file) { return file == nullptr || file->position >= file->size ? 1 : 0; }

uint32_t RtFSFileTell(RtFile* file) { return file == nullptr ? 0 : static_cast<uint32_t>(file->position); }

int32_t RtFSFileExists(const char* path) {
    return path != nullptr && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}
