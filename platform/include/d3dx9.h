// The D3DX 9 utility calls the driver and the game use: row-vector matrix and vector products,
// the vertex-shader assembler and the compiler for our own HLSL subset. Only the names they
// use are declared.
#pragma once

#include <windows.h>

#include <d3d9.h>

// Skips the optimiser; our assembler never reorders, so it changes nothing but is accepted.
#define D3DXSHADER_SKIPOPTIMIZATION (1 << 2)

// Rows for row vectors: v' = v x M, the translation in the fourth row. It is the device's
// D3DMATRIX, so it goes to SetTransform as it is.
struct D3DXMATRIX : public D3DMATRIX {};
typedef D3DXMATRIX* LPD3DXMATRIX;

struct D3DXVECTOR3 {
    FLOAT x, y, z;
};
struct D3DXVECTOR4 {
    FLOAT x, y, z, w;
};

// A block of bytes the library hands out (a shader's tokens, an error text). It starts with
// one reference; the last Release frees it.
struct ID3DXBuffer {
    virtual ULONG  AddRef() = 0;
    virtual ULONG  Release() = 0;
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD  GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;  // only Release ends a buffer
};
typedef ID3DXBuffer* LPD3DXBUFFER;

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};
// Neither include handlers nor constant tables are served: the types exist so that calls
// passing null compile; a non-null one is refused.
struct ID3DXInclude;
typedef ID3DXInclude* LPD3DXINCLUDE;
struct ID3DXConstantTable;
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

// Each product returns its out pointer; out may alias an operand.
D3DXMATRIX*  WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);
D3DXMATRIX*  WINAPI D3DXMatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);
D3DXMATRIX*  WINAPI D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM);
// (x, y, z, 0) x M: directions ignore the translation.
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// (x, y, z, 1) x M, divided by its w.
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// (x, y, z, 1) x M, all four components.
D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);

// Assembles vs_1_1, vs_2_0 or vs_2_x text (read up to SrcDataLen characters or a NUL) into the
// token stream CreateVertexShader takes. On failure *ppShader is null and, when asked for,
// *ppErrorMsgs holds the text of the log line (line number and construct).
HRESULT WINAPI D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                                  LPD3DXBUFFER* ppErrorMsgs);
// Compiles one entry point of an HLSL file (our subset) for a vertex profile. The path follows
// the platform's rules ('\' separators, case ignored).
HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude,
                                          LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags,
                                          LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs,
                                          LPD3DXCONSTANTTABLE* ppConstantTable);
