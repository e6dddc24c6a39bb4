// The engine calls the shell makes, with the engine's own names and signatures, served by thin
// stand-ins until the engine library provides them. They succeed, offer one sub-system and one
// windowed 1024 x 768 x 32 video mode, and record each call so tests can check the order.
// Replace this header's includers' include with the engine's headers when the engine lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef int32_t  RwBool;
typedef int32_t  RwInt32;
typedef uint32_t RwUInt32;
typedef char     RwChar;

struct RwMemoryFunctions {
    void* (*rwmalloc)(size_t size, RwUInt32 hint);
    void  (*rwfree)(void* mem);
    void* (*rwrealloc)(void* mem, size_t newSize, RwUInt32 hint);
    void* (*rwcalloc)(size_t numObj, size_t sizeObj, RwUInt32 hint);
};

struct RwEngineOpenParams {
    void* displayID;  // points at the window handle
};

struct RwSubSystemInfo {
    RwChar name[80];
};

enum RwVideoModeFlag { rwVIDEOMODEEXCLUSIVE = 0x1 };  // full screen

struct RwVideoMode {
    RwInt32  width;
    RwInt32  height;
    RwInt32  depth;
    RwUInt32 flags;
    RwInt32  refRate;
    RwInt32  format;
};

struct RwImage;
struct RwTexDictionary;
struct RtFileSystem;

typedef RwImage* (*RwImageCallBackRead)(const RwChar* imageName);
typedef RwImage* (*RwImageCallBackWrite)(RwImage* image, const RwChar* imageName);
typedef RwTexDictionary* (*RwTexDictionaryCallBack)(RwTexDictionary* dict, void* data);

RwBool RwEngineInit(const RwMemoryFunctions* memFuncs, RwUInt32 initFlags, RwUInt32 resArenaSize);
RwBool RwEngineOpen(RwEngineOpenParams* initParams);
RwBool RwEngineStart(void);
RwBool RwEngineStop(void);
RwBool RwEngineClose(void);
RwBool RwEngineTerm(void);

RwInt32          RwEngineGetNumSubSystems(void);
RwSubSystemInfo* RwEngineGetSubSystemInfo(RwSubSystemInfo* subSystemInfo, RwInt32 subSystemIndex);
RwInt32          RwEngineGetCurrentSubSystem(void);
RwBool           RwEngineSetSubSystem(RwInt32 subSystemIndex);
RwInt32          RwEngineGetNumVideoModes(void);
RwVideoMode*     RwEngineGetVideoModeInfo(RwVideoMode* modeinfo, RwInt32 modeIndex);
RwInt32          RwEngineGetCurrentVideoMode(void);
RwBool           RwEngineSetVideoMode(RwInt32 modeIndex);

RwBool   RwImageRegisterImageFormat(const RwChar* imageFormatExtension, RwImageCallBackRead imageRead,
                                    RwImageCallBackWrite imageWrite);
RwImage* RtBMPImageRead(const RwChar* imageName);
RwImage* RtPNGImageRead(const RwChar* imageName);

RwBool RtCharsetOpen(void);
void   RtCharsetClose(void);

const RwTexDictionaryCallBack* RwTexDictionaryForAll(RwTexDictionaryCallBack fpCallBack, void* pData);
RwBool                         RwTexDictionaryDestroy(RwTexDictionary* dict);

RwBool        RtFSManagerOpen(RwInt32 maxNbFS);
void          RtFSManagerClose(void);
RwBool        RtFSManagerRegister(RtFileSystem* fs);
RtFileSystem* RtFSManagerFindFileSystem(const RwChar* fsName);
void          RtFSManagerSetDefaultFileSystem(RtFileSystem* fs);
RtFileSystem* RtFSManagerGetDefaultFileSystem(void);
RtFileSystem* RtWinFSCreate(RwUInt32 nbOpenFiles, const RwChar* rootPath, const RwChar* fsName);

// --- for tests: the calls made so far ("RwEngineInit", "RtWinFSCreate unc ROOT", ...), a call
// that should fail, the video modes offered, and a fresh start.
namespace standin {
const std::vector<std::string>& Calls();
void Reset();
void FailCall(const char* name);  // the next and every later call of that name answers 0
void SetVideoModes(const std::vector<RwVideoMode>& modes, RwInt32 current);
std::string FileSystemName(RtFileSystem* fs);  // "" for null
std::string FileSystemRoot(RtFileSystem* fs);
}  // namespace standin
