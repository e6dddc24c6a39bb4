/*
 * Stands in for the rendering engine's C entry points in tests. Most calls append their name, plus
 * any detail after a space, to a shared log, and succeed unless FailCall marked that name. The
 * record behind R() also holds the video modes with a current index, and the file systems that
 * were created, registered and made default. Reset swaps in a fresh record: one 1024x768x32 mode
 * at index 0 and no file systems. RtWinFSCreate hands out the address of an embedded engine
 * record, and FileSystemName and FileSystemRoot map that address back to its double.
 */
#include "tests/app/FrameworkEngineDoubles.h"

#include <cstring>
#include <memory>

// The engine's file-system record stays empty here; the double keeps name and root beside it.
struct FileSystemDouble {
    // Callers receive this member's address, and Double finds the owning double by comparing
    // against it.
    RtFileSystem fs{};
    std::string  name;
    std::string  root;
};

namespace standin {

namespace {

struct Record {
    std::vector<std::string>                   calls;
    std::vector<std::string>                   failing;
    std::vector<RwVideoMode>                   modes{{1024, 768, 32, 0, 0, 0}};
    RwInt32                                    currentMode = 0;
    // Each double is held by unique_ptr, so its address stays fixed as the vector grows. Pointers
    // already handed out therefore stay valid until Reset.
    std::vector<std::unique_ptr<FileSystemDouble>> fileSystems;  // created
    std::vector<RtFileSystem*>                 registered;
    RtFileSystem*                              defaultFs = nullptr;
};

Record& R() {
    static Record record;
    return record;
}

// Records the call; answers whether it should succeed.
bool Call(const std::string& name, const std::string& detail = std::string()) {
    // The call is logged even when it is set to fail. For example, Call("RtFSManagerOpen", "4")
    // logs "RtFSManagerOpen 4" and returns false if "RtFSManagerOpen" was passed to FailCall.
    R().calls.push_back(detail.empty() ? name : name + " " + detail);
    for (const std::string& f : R().failing) {
        if (f == name) return false;
    }
    return true;
}

}  // namespace

const std::vector<std::string>& Calls() { return R().calls; }
// Reset also destroys every created file system, so pointers returned by RtWinFSCreate earlier no
// longer refer to anything.
void Reset() { R() = Record{}; }
void FailCall(const char* name) { R().failing.push_back(name); }
void SetVideoModes(const std::vector<RwVideoMode>& modes, RwInt32 current) {
    R().modes = modes;
    R().currentMode = current;
}
static const FileSystemDouble* Double(RtFileSystem* fs) {
    for (const auto& d : R().fileSystems) {
        if (&d->fs == fs) return d.get();
    }
    return nullptr;
}
// Gives an empty string for a null pointer or for one this double did not create.
std::string FileSystemName(RtFileSystem* fs) { return Double(fs) != nullptr ? Double(fs)->name : std::string(); }
std::string FileSystemRoot(RtFileSystem* fs) { return Double(fs) != nullptr ? Double(fs)->root : std::string(); }

}  // namespace standin

using standin::Call;
using standin::R;

RwBool RwEngineInit(const RwMemoryFunctions* memFuncs, RwUInt32 initFlags, RwUInt32 resArenaSize) {
    // The memory functions are logged only as present or absent. A null pointer with zero flags
    // and arena logs "RwEngineInit 0 0 0".
    return Call("RwEngineInit", std::to_string(memFuncs != nullptr) + " " + std::to_string(initFlags) + " " +
                                    std::to_string(resArenaSize));
}
RwBool RwEngineOpen(RwEngineOpenParams* initParams) {
    // Missing params or display fail before Call, so nothing is logged for them.
    return initParams != nullptr && initParams->displayID != nullptr && Call("RwEngineOpen");
}
RwBool RwEngineStart(void) { return Call("RwEngineStart"); }
RwBool RwEngineStop(void) { return Call("RwEngineStop"); }
RwBool RwEngineClose(void) { return Call("RwEngineClose"); }
RwBool RwEngineTerm(void) { return Call("RwEngineTerm"); }

RwInt32 RwEngineGetNumSubSystems(void) { return Call("RwEngineGetNumSubSystems") ? 1 : 0; }
RwSubSystemInfo* RwEngineGetSubSystemInfo(RwSubSystemInfo* info, RwInt32 index) {
    if (!Call("RwEngineGetSubSystemInfo") || info == nullptr || index != 0) return nullptr;
    std::strcpy(info->name, "Only rendering sub system");
    return info;
}
RwInt32 RwEngineGetCurrentSubSystem(void) { return Call("RwEngineGetCurrentSubSystem") ? 0 : -1; }
// The request is logged first, then fails for any index but 0, the only subsystem reported.
RwBool  RwEngineSetSubSystem(RwInt32 index) { return Call("RwEngineSetSubSystem", std::to_string(index)) && index == 0; }
RwInt32 RwEngineGetNumVideoModes(void) {
    return Call("RwEngineGetNumVideoModes") ? static_cast<RwInt32>(R().modes.size()) : -1;
}
RwVideoMode* RwEngineGetVideoModeInfo(RwVideoMode* info, RwInt32 index) {
    // A failing call, a null buffer or an index outside the configured modes all return null.
    if (!Call("RwEngineGetVideoModeInfo") || info == nullptr || index < 0 || index >= static_cast<RwInt32>(R().modes.size())) {
        return nullptr;
    }
    *info = R().modes[index];
    return info;
}
RwInt32 RwEngineGetCurrentVideoMode(void) { return Call("RwEngineGetCurrentVideoMode") ? R().currentMode : -1; }
RwBool  RwEngineSetVideoMode(RwInt32 index) {
    // An out-of-range index returns 0 and leaves currentMode unchanged.
    if (!Call("RwEngineSetVideoMode", std::to_string(index)) || index < 0 || index >= static_cast<RwInt32>(R().modes.size())) {
        return 0;
    }
    R().currentMode = index;
    return 1;
}

RwBool RwImageRegisterImageFormat(const RwChar* ext, RwImageCallBackRead, RwImageCallBackWrite) {
    return Call("RwImageRegisterImageFormat", ext != nullptr ? ext : "");
}
RwImage* RtBMPImageRead(const RwChar*) { return nullptr; }
RwImage* RtPNGImageRead(const RwChar*) { return nullptr; }

RwBool RtCharsetOpen(void) { return Call("RtCharsetOpen"); }
void   RtCharsetClose(void) { Call("RtCharsetClose"); }

const RwTexDictionaryCallBack* RwTexDictionaryForAll(RwTexDictionaryCallBack, void*) {
    Call("RwTexDictionaryForAll");
    static const RwTexDictionaryCallBack done = nullptr;
    // The returned pointer is non-null, so the caller sees success, although the callback is never
    // run.
    return &done;  // no dictionaries exist here
}
RwBool RwTexDictionaryDestroy(RwTexDictionary*) { return Call("RwTexDictionaryDestroy"); }

RwBool RtFSManagerOpen(RwInt32 maxNbFS) { return Call("RtFSManagerOpen", std::to_string(maxNbFS)); }
void RtFSManagerClose(void) {
    Call("RtFSManagerClose");
    // Only registrations and the default are cleared. The created doubles stay owned by the record
    // until Reset.
    R().registered.clear();
    R().defaultFs = nullptr;
}
RwBool RtFSManagerRegister(RtFileSystem* fs) {
    // Names decide duplicates: registering a second file system with an already registered name
    // returns 0.
    if (!Call("RtFSManagerRegister", standin::FileSystemName(fs)) || fs == nullptr) return 0;
    for (RtFileSystem* other : R().registered) {
        if (standin::FileSystemName(other) == standin::FileSystemName(fs)) return 0;
    }
    R().registered.push_back(fs);
    return 1;
}
RtFileSystem* RtFSManagerFindFileSystem(const RwChar* name) {
    for (RtFileSystem* fs : R().registered) {
        if (name != nullptr && standin::FileSystemName(fs) == name) return fs;
    }
    return nullptr;
}
void RtFSManagerSetDefaultFileSystem(RtFileSystem* fs) {
    Call("RtFSManagerSetDefaultFileSystem", standin::FileSystemName(fs));
    R().defaultFs = fs;
}
RtFileSystem* RtFSManagerGetDefaultFileSystem(void) { return R().defaultFs; }
RtFileSystem* RtWinFSCreate(RwUInt32 nbOpenFiles, const RwChar* rootPath, const RwChar* fsName) {
    std::string name = fsName != nullptr ? fsName : "";
    std::string root = rootPath != nullptr ? rootPath : "";
    // Only registered names are checked, so two created but unregistered file systems may share a
    // name.
    if (!Call("RtWinFSCreate", name + " " + std::to_string(nbOpenFiles) + " " + root) ||
        RtFSManagerFindFileSystem(fsName) != nullptr) {
        return nullptr;
    }
    auto made = std::make_unique<FileSystemDouble>();
    made->name = name;
    made->root = root;
    R().fileSystems.push_back(std::move(made));
    return &R().fileSystems.back()->fs;
}
