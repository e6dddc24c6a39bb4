// Vertex input: declarations checked element by element, FVF codes turned into the same lists.
#include <map>

#include "d3d9/core/Core.h"

namespace plat::d3d9 {

// Byte size of each element type this layer reads. Any other type, including UDEC3 and the FLOAT16
// pairs, gives 0, which ReadDeclaration takes as no such type.
UINT DeclTypeSize(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_UBYTE4N:
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_SHORT2N:
        case D3DDECLTYPE_USHORT2N:
        case D3DDECLTYPE_DEC3N: return 4;
        case D3DDECLTYPE_SHORT4:
        case D3DDECLTYPE_SHORT4N:
        case D3DDECLTYPE_USHORT4N: return 8;
        default: return 0;
    }
}

// Checks the caller's elements one by one. Only when every entry passes and the end marker is
// found does it fill out with the raw list (end marker included), the parsed inputs and whether
// any input is pre-transformed. On any failure it logs why, returns false and leaves out
// untouched.
bool ReadDeclaration(const D3DVERTEXELEMENT9* elements, bool dec3n, DeclarationCore* out) {
    const char* where = "IDirect3DDevice9::CreateVertexDeclaration";
    std::vector<D3DVERTEXELEMENT9> given;
    std::vector<Element> inputs;
    bool ended = false;
    // Reads at most MAXD3DDECLLENGTH elements plus one slot for the end marker, so the caller's
    // array must end within that count.
    for (int i = 0; i < MAXD3DDECLLENGTH + 1; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        given.push_back(e);
        // The end entry was pushed into given before the break, so the stored list keeps it.
        if (e.Stream == 0xFF) {
            ended = true;
            break;
        }
        if (e.Stream >= 16) return Log(where, "stream number above 15"), false;
        // DEC3N passes only when the back end serves it (the dec3n flag); UDEC3 and both FLOAT16
        // types never pass.
        if (e.Type == D3DDECLTYPE_UDEC3 || (e.Type == D3DDECLTYPE_DEC3N && !dec3n) || e.Type == D3DDECLTYPE_FLOAT16_2 ||
            e.Type == D3DDECLTYPE_FLOAT16_4) {
            return Log(where, "element type not offered (UDEC3, DEC3N, FLOAT16)"), false;
        }
        UINT size = DeclTypeSize(e.Type);
        if (size == 0) return Log(where, "no such element type"), false;
        if (e.Method != D3DDECLMETHOD_DEFAULT) return Log(where, "tessellation methods are not served"), false;
        if (e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > 15) return Log(where, "no such usage"), false;
        // Each element is checked against every earlier one. A repeated usage and index pair is
        // refused. On the same stream the half-open byte spans must not meet: a FLOAT3 at 0 spans
        // 0-12, so a FLOAT2 at 8 overlaps (8 < 12 and 0 < 16) while one at 12 does not.
        for (const Element& o : inputs) {
            if (o.usage == e.Usage && o.usageIndex == e.UsageIndex) return Log(where, "a usage twice"), false;
            if (o.stream == e.Stream && e.Offset < o.offset + DeclTypeSize(o.type) && o.offset < e.Offset + size) {
                return Log(where, "elements overlap"), false;
            }
        }
        inputs.push_back(Element{BYTE(e.Stream), e.Offset, e.Type, e.Usage, e.UsageIndex});
    }
    if (!ended) return Log(where, "no end within 64 elements"), false;
    out->elements = std::move(given);
    out->inputs = std::move(inputs);
    out->positionT = false;
    // Set when any element, not only the first, has the POSITIONT usage.
    for (const Element& e : out->inputs) out->positionT |= e.usage == D3DDECLUSAGE_POSITIONT;
    return true;
}

// Turns an FVF code into stream-0 elements packed back to back in this order: position, blend
// weights, blend indices, normal, point size, diffuse, specular, texture sets. Returns false on
// unknown bits, an unknown position code, more than 4 weights or more than 8 sets; out may then
// hold a partial list.
bool ElementsFromFvf(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* out) {
    out->clear();
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE index) {
        out->push_back(D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = WORD(offset + DeclTypeSize(type));
    };
    // The top 16 bits are accepted whole because they hold the 2-bit size code of each texture
    // set.
    DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                  D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
    if (fvf & ~known) return false;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    switch (position) {
        case 0: break;
        case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
        case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
        case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
        case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5: {
            add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
            // The skinned position codes step by 2 above XYZRHW, so XYZB1 gives 1 beta and XYZB5
            // gives 5.
            int betas = int(position - D3DFVF_XYZRHW) / 2;
            bool indices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
            // With a LASTBETA flag the last beta holds the blend indices instead of a weight.
            // XYZB5 with LASTBETA_UBYTE4 gives 4 weights (FLOAT4) and a UBYTE4; XYZB5 alone asks
            // for 5 weights and is refused.
            int weights = indices ? betas - 1 : betas;
            if (weights > 4) return false;
            // FLOAT1 to FLOAT4 are consecutive type values, so adding weights - 1 picks the type
            // with that many floats.
            if (weights > 0) add(BYTE(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
            if (indices) {
                add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                    D3DDECLUSAGE_BLENDINDICES, 0);
            }
            break;
        }
        default: return false;
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (texCount > 8) return false;
    for (UINT i = 0; i < texCount; ++i) {
        static const BYTE kSizes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
        // Set i's code sits at bit 16 + 2i; codes 0, 1, 2 and 3 mean 2, 3, 4 and 1 floats. TEX2
        // with set 1 coded 1 gives a FLOAT2 for set 0 and a FLOAT3 for set 1.
        add(kSizes[(fvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, BYTE(i));
    }
    return true;
}

// Caches the parsed inputs per FVF code. Map entries do not move when others are added, so the
// returned reference stays valid and a code always yields the same address, which lets Draw
// compare input lists by pointer. A code that fails conversion caches an empty list.
const std::vector<Element>& FvfElements(DWORD fvf) {
    static std::map<DWORD, std::vector<Element>> cache;
    auto it = cache.find(fvf);
    if (it != cache.end()) return it->second;
    std::vector<D3DVERTEXELEMENT9> elements;
    std::vector<Element> inputs;
    if (ElementsFromFvf(fvf, &elements)) {
        for (const D3DVERTEXELEMENT9& e : elements) {
            inputs.push_back(Element{BYTE(e.Stream), e.Offset, e.Type, e.Usage, e.UsageIndex});
        }
    }
    return cache.emplace(fvf, std::move(inputs)).first->second;
}

}  // namespace plat::d3d9
