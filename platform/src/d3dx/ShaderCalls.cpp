// The two shader calls: argument checks, the front end, the token buffer, the log line.
#include <d3dx9.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "d3dx/Assembler.h"
#include "d3dx/Buffer.h"
#include "d3dx/hlsl/Compiler.h"
#include "kernel/Paths.h"
#include "shader/ShaderIr.h"

namespace plat {
namespace {

// One line per failure (shown when WOOLRUN_LOG is set); the same text goes to the caller's
// error buffer when it asked for one.
HRESULT Refuse(const char* where, const std::string& what, LPD3DXBUFFER* ppErrorMsgs, HRESULT code) {
    // The variable is read once, at the first failure, and kept for the life of the process, so
    // setting WOOLRUN_LOG after that changes nothing.
    static const bool enabled = std::getenv("WOOLRUN_LOG") != nullptr;
    if (enabled) std::fprintf(stderr, "[platform] %s - %s\n", where, what.c_str());
    // With a null ppErrorMsgs nothing is handed out; otherwise the buffer holds the text and its
    // closing NUL, so "no text" gives 8 bytes.
    D3dxSetErrorText(ppErrorMsgs, what);
    return code;
}

// An array whose first entry has a null Name counts as no macros, so a caller passing only the
// terminator is accepted.
bool HasMacros(const D3DXMACRO* defines) { return defines != nullptr && defines[0].Name != nullptr; }

}  // namespace

// The token stream of a program in a new buffer; the caller's *ppShader stays null on failure.
HRESULT D3dxReturnProgram(const char* where, const ShaderProgram& program, LPD3DXBUFFER* ppShader,
                          LPD3DXBUFFER* ppErrorMsgs) {
    std::vector<uint32_t> words;
    std::string why;
    // A program that cannot be written as tokens fails with E_FAIL, and the writer's reason
    // becomes the error text.
    if (!WriteShaderTokens(program, &words, &why)) return Refuse(where, why, ppErrorMsgs, E_FAIL);
    // The size is in bytes, four per token word: 40 words give a 160-byte buffer.
    ID3DXBuffer* buffer = D3dxCreateBuffer(words.data(), words.size() * sizeof(uint32_t));
    if (buffer == nullptr) return Refuse(where, "out of memory", ppErrorMsgs, E_OUTOFMEMORY);
    *ppShader = buffer;
    return D3D_OK;
}

}  // namespace plat

HRESULT WINAPI D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE /*pInclude: the text has no directives to call it for*/,
                                  DWORD /*Flags: nothing is optimised to skip*/, LPD3DXBUFFER* ppShader,
                                  LPD3DXBUFFER* ppErrorMsgs) {
    const char* where = "D3DXAssembleShader";
    // Cleared before any check so that every return leaves it null unless Refuse fills it.
    if (ppErrorMsgs != nullptr) *ppErrorMsgs = nullptr;
    // This is checked first because every later failure relies on *ppShader being writable to
    // leave it null.
    if (ppShader == nullptr) return plat::Refuse(where, "no shader out-pointer", ppErrorMsgs, D3DERR_INVALIDCALL);
    *ppShader = nullptr;
    // An empty length is refused here, before the assembler runs.
    if (pSrcData == nullptr || SrcDataLen == 0) {
        return plat::Refuse(where, "no text", ppErrorMsgs, D3DERR_INVALIDCALL);
    }
    // A non-empty macro list is refused rather than ignored.
    if (plat::HasMacros(pDefines)) {
        return plat::Refuse(where, "macro definitions are not supported", ppErrorMsgs, D3DERR_INVALIDCALL);
    }
    plat::ShaderProgram program;
    std::string why;
    // The assembler reads at most SrcDataLen characters, stopping early at a NUL, and leaves
    // program untouched on failure.
    if (!plat::AssembleShaderText(pSrcData, SrcDataLen, &program, &why)) {
        return plat::Refuse(where, why, ppErrorMsgs, E_FAIL);
    }
    return plat::D3dxReturnProgram(where, program, ppShader, ppErrorMsgs);
}

HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                          LPD3DXINCLUDE /*pInclude: the subset has no #include*/,
                                          LPCSTR pFunctionName, LPCSTR pProfile, DWORD /*Flags*/,
                                          LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs,
                                          LPD3DXCONSTANTTABLE* ppConstantTable) {
    const char* where = "D3DXCompileShaderFromFileA";
    if (ppErrorMsgs != nullptr) *ppErrorMsgs = nullptr;
    // Both out-pointers are cleared before any check, so each early return leaves them null.
    if (ppConstantTable != nullptr) *ppConstantTable = nullptr;
    if (ppShader == nullptr) return plat::Refuse(where, "no shader out-pointer", ppErrorMsgs, D3DERR_INVALIDCALL);
    *ppShader = nullptr;
    if (pSrcFile == nullptr || pFunctionName == nullptr || pProfile == nullptr) {
        return plat::Refuse(where, "no file, entry point or profile", ppErrorMsgs, D3DERR_INVALIDCALL);
    }
    if (plat::HasMacros(pDefines)) {
        return plat::Refuse(where, "macro definitions are not supported", ppErrorMsgs, D3DERR_INVALIDCALL);
    }
    // Asking for a constant table fails the whole call, even when the source would compile.
    if (ppConstantTable != nullptr) {
        return plat::Refuse(where, "constant tables are not served", ppErrorMsgs, D3DERR_INVALIDCALL);
    }
    // The name is kept as the caller gave it, not as the native path, so that error texts show it.
    const std::string file = pSrcFile;
    std::vector<unsigned char> bytes;
    // Reading is capped at kHlslMaxSource bytes, and each failure kind gets its own message.
    switch (plat::ReadRegularFile(plat::NativePath(pSrcFile), plat::kHlslMaxSource, bytes)) {
        case plat::FileRead::Read: break;
        case plat::FileRead::Missing: return plat::Refuse(where, file + ": cannot be opened", ppErrorMsgs, E_FAIL);
        case plat::FileRead::NotRegular: return plat::Refuse(where, file + ": not a regular file", ppErrorMsgs, E_FAIL);
        case plat::FileRead::TooLarge: return plat::Refuse(where, file + ": larger than 1 MiB", ppErrorMsgs, E_FAIL);
        case plat::FileRead::Unreadable: return plat::Refuse(where, file + ": cannot be read", ppErrorMsgs, E_FAIL);
    }
    const std::string source(bytes.begin(), bytes.end());
    plat::ShaderProgram program;
    std::string why;
    // The compiler gets an explicit length and no NUL is required, and its reason is prefixed with
    // the file name.
    if (!plat::CompileHlsl(source.data(), source.size(), pFunctionName, pProfile, &program, &why)) {
        return plat::Refuse(where, file + ": " + why, ppErrorMsgs, E_FAIL);
    }
    return plat::D3dxReturnProgram(where, program, ppShader, ppErrorMsgs);
}
