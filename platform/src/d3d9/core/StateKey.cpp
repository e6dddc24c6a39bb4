/*
 * Turns the device's current state and a draw's vertex declaration into a StateKey. Each declared
 * element is mapped to an input location and gets its bit in the key. The location comes from the
 * bound vertex shader's declared inputs when one is bound, and from the fixed-function slots
 * otherwise. Lighting fields are filled only for untransformed fixed-function draws, and texture
 * stages are read up to the first disabled colour operation. Unread stage arguments are zeroed and
 * texture reads on untextured stages are rewritten to pass CURRENT, so states that draw alike give
 * byte-equal keys. An operation or argument that is not served makes BuildStateKey return false
 * through Refuse, which logs each refused key once.
 */
#include "d3d9/core/StateKey.h"

#include <unordered_set>

#include "d3d9/core/Core.h"

namespace plat::d3d9 {

// Position, blend weight, blend indices, normal and tangent take index 0 only; colour takes 0-1
// and texture coordinates 0-7. So TEXCOORD 3 gives kAttrTex0 + 3 = 9, while COLOR 2 gives -1.
int AttrOf(int usage, int index) {
    switch (usage) {
        case D3DDECLUSAGE_POSITION:
        case D3DDECLUSAGE_POSITIONT: return index == 0 ? kAttrPosition : -1;
        case D3DDECLUSAGE_BLENDWEIGHT: return index == 0 ? kAttrBlendWeight : -1;
        case D3DDECLUSAGE_BLENDINDICES: return index == 0 ? kAttrBlendIndices : -1;
        case D3DDECLUSAGE_NORMAL: return index == 0 ? kAttrNormal : -1;
        case D3DDECLUSAGE_COLOR: return index <= 1 ? kAttrColour0 + index : -1;
        case D3DDECLUSAGE_TEXCOORD: return index <= 7 ? kAttrTex0 + index : -1;
        case D3DDECLUSAGE_TANGENT: return index == 0 ? kAttrTangent : -1;
        default: return -1;
    }
}

// With no vertex shader the fixed-function slot is the location. With one bound, the first
// declared input matching both usage and index gives its register, and an element the shader does
// not declare is -1 and is left out of the key.
int InputLocation(const DeviceCore& dev, int usage, int index) {
    const ShaderCore* vs = dev.state.vertexShader;
    if (vs == nullptr) return AttrOf(usage, index);
    for (const ShaderInput& in : vs->program.inputs) {
        if (int(in.usage) == usage && in.usageIndex == index) return in.reg;
    }
    return -1;
}

namespace {

// Served operations are the contiguous range from DISABLE to SUBTRACT, less ADDSIGNED2X.
bool OpServed(DWORD op) { return op >= D3DTOP_DISABLE && op <= D3DTOP_SUBTRACT && op != D3DTOP_ADDSIGNED2X; }

// Served when the source selector is at most TFACTOR and no bit is set beyond the selector and the
// COMPLEMENT and ALPHAREPLICATE modifiers.
bool ArgServed(DWORD arg) {
    DWORD source = arg & D3DTA_SELECTMASK;
    return source <= D3DTA_TFACTOR && (arg & ~DWORD(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0;
}

// Which arguments an operation reads: 1, 2 or both.
int ArgsRead(DWORD op) {
    if (op == D3DTOP_SELECTARG1) return 1;
    if (op == D3DTOP_SELECTARG2) return 2;
    // Bit 0 stands for argument 1 and bit 1 for argument 2, so every other operation, DISABLE
    // included, yields 3.
    return 3;
}

// Only arguments the operation reads count: SELECTARG2 with TEXTURE in arg1 reads no texture.
bool ReadsTexture(DWORD op, uint8_t arg1, uint8_t arg2) {
    int read = ArgsRead(op);
    return ((read & 1) && (arg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE) || ((read & 2) && (arg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
}

// A stage that reads a texture it has not got hands on what came before it, colour and alpha
// each on their own: an untextured draw under the default stages keeps its vertex alpha.
void PassWithoutTexture(StageKey* st) {
    // Colour and alpha are tested apart, so a stage whose colour reads the texture while its alpha
    // selects DIFFUSE keeps that alpha and only its colour becomes SELECTARG1 of CURRENT.
    if (ReadsTexture(st->colourOp, st->colourArg1, st->colourArg2)) {
        st->colourOp = D3DTOP_SELECTARG1;
        st->colourArg1 = D3DTA_CURRENT;
        // Arg2 is zeroed because SELECTARG1 does not read it, matching the zeroing BuildStateKey
        // applies to unread arguments.
        st->colourArg2 = 0;
    }
    if (ReadsTexture(st->alphaOp, st->alphaArg1, st->alphaArg2)) {
        st->alphaOp = D3DTOP_SELECTARG1;
        st->alphaArg1 = D3DTA_CURRENT;
        st->alphaArg2 = 0;
    }
}

// The set lives for the whole process and holds every key ever refused; inserting a key already
// there logs nothing. Always returns false so callers can return its result directly.
bool Refuse(const StateKey& key, const char* what) {
    // One line per refused combination, however often it is drawn.
    static std::unordered_set<StateKey, StateKeyHash> logged;
    if (logged.insert(key).second) Log("IDirect3DDevice9::Draw", what);
    return false;
}

}  // namespace

// The key is zeroed with memset rather than value-initialised because operator== and StateKeyHash
// compare raw bytes, padding included.
bool BuildStateKey(const DeviceCore& dev, const DrawCall& draw, StateKey* out) {
    StateKey k;
    std::memset(&k, 0, sizeof(k));
    const DeviceState& s = dev.state;
    const DWORD* rs = s.states.render;
    for (const Element& e : *draw.inputs) {
        int a = InputLocation(dev, e.usage, e.usageIndex);
        if (a < 0) continue;
        // With a shader bound the bit is the shader's input register, not an Attr slot.
        k.inputMask |= uint16_t(1u << a);
        if (e.type == D3DDECLTYPE_SHORT2N || e.type == D3DDECLTYPE_SHORT4N) k.signedNormMask |= uint16_t(1u << a);
        // Coordinate widths are keyed for fixed function only. The table is indexed by declaration
        // type, and a type past its end counts as 4 components.
        if (s.vertexShader == nullptr && a >= kAttrTex0 && a < kAttrTex0 + 8) {
            static const uint8_t kComponents[] = {1, 2, 3, 4, 4, 4, 2, 4, 4, 2, 4, 2, 4};
            k.texSize[a - kAttrTex0] = e.type < sizeof(kComponents) ? kComponents[e.type] : 4;
        }
    }
    k.positionT = draw.positionT;
    k.shader = s.vertexShader != nullptr ? s.vertexShader->id : 0;
    // Lighting is keyed only for fixed function with untransformed positions; otherwise these
    // fields stay zero, so such draws share keys whatever the lighting state holds.
    if (k.shader == 0 && !k.positionT) {
        k.lighting = rs[D3DRS_LIGHTING] != 0;
        if (k.lighting) {
            int n = 0;
            // The first 8 enabled lights, in the container's iteration order, fill lightTypes.
            // Further lights are dropped, and unused entries stay 0, which ends the list.
            for (const auto& l : s.lights) {
                if (l.second.enabled && n < 8) k.lightTypes[n++] = uint8_t(l.second.light.Type);
            }
            k.colourVertex = rs[D3DRS_COLORVERTEX] != 0;
            // Each & 3 keeps the material source within 0-3.
            k.diffuseSource = uint8_t(rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3);
            k.ambientSource = uint8_t(rs[D3DRS_AMBIENTMATERIALSOURCE] & 3);
            k.specularSource = uint8_t(rs[D3DRS_SPECULARMATERIALSOURCE] & 3);
            k.emissiveSource = uint8_t(rs[D3DRS_EMISSIVEMATERIALSOURCE] & 3);
            k.normalise = rs[D3DRS_NORMALIZENORMALS] != 0;
            k.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
        }
    }
    k.specular = rs[D3DRS_SPECULARENABLE] != 0;
    // An alpha test that always passes is keyed as no test (0), sharing programs with alpha test
    // off; a function outside NEVER..ALWAYS is stored as ALWAYS.
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS) {
        k.alphaFunc = uint8_t(rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER && rs[D3DRS_ALPHAFUNC] <= D3DCMP_ALWAYS ? rs[D3DRS_ALPHAFUNC] : DWORD(D3DCMP_ALWAYS));
    }
    k.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    for (int i = 0; i < 8; ++i) {
        const DWORD* t = s.states.stage[i];
        DWORD colourOp = t[D3DTSS_COLOROP];
        // Stages from the first disabled colour operation on stay zero in the key.
        if (colourOp == D3DTOP_DISABLE) break;
        DWORD alphaOp = t[D3DTSS_ALPHAOP];
        StageKey& st = k.stage[i];
        st.colourOp = uint8_t(colourOp);
        st.alphaOp = uint8_t(alphaOp == D3DTOP_DISABLE ? DWORD(D3DTOP_SELECTARG2) : alphaOp);  // disabled alpha passes CURRENT on
        // A disabled alpha operation becomes SELECTARG2 of CURRENT; ArgsRead later zeroes arg1, so
        // only arg2 = CURRENT remains.
        if (alphaOp == D3DTOP_DISABLE) {
            st.alphaArg1 = D3DTA_CURRENT;
            st.alphaArg2 = D3DTA_CURRENT;
        } else {
            st.alphaArg1 = uint8_t(t[D3DTSS_ALPHAARG1]);
            st.alphaArg2 = uint8_t(t[D3DTSS_ALPHAARG2]);
        }
        st.colourArg1 = uint8_t(t[D3DTSS_COLORARG1]);
        st.colourArg2 = uint8_t(t[D3DTSS_COLORARG2]);
        // & 7 keeps the index within 0-7.
        st.texCoord = uint8_t(t[D3DTSS_TEXCOORDINDEX] & 7);
        // 0 when no texture is bound, 2 for a cube texture, 1 for any other.
        st.texture = s.textures[i] == nullptr ? 0 : s.textures[i]->cube ? 2 : 1;
        // Even on refusal, out receives the key built so far; that key is also what Refuse logs
        // once.
        if (!OpServed(colourOp) || !OpServed(st.alphaOp)) {
            *out = k;
            return Refuse(k, "a texture-stage operation not offered");
        }
        // Colour arguments are checked from the raw stage state, so bits lost in the uint8_t copy
        // still fail ArgServed. Alpha arguments use the stored values, so a disabled alpha
        // operation checks CURRENT.
        int colourArgs = ArgsRead(colourOp), alphaArgs = ArgsRead(st.alphaOp);
        if (((colourArgs & 1) && !ArgServed(t[D3DTSS_COLORARG1])) || ((colourArgs & 2) && !ArgServed(t[D3DTSS_COLORARG2])) ||
            ((alphaArgs & 1) && !ArgServed(st.alphaArg1)) || ((alphaArgs & 2) && !ArgServed(st.alphaArg2))) {
            *out = k;
            return Refuse(k, "a texture-stage argument not offered");
        }
        // Only what an operation reads belongs in the key.
        if (!(colourArgs & 1)) st.colourArg1 = 0;
        if (!(colourArgs & 2)) st.colourArg2 = 0;
        if (!(alphaArgs & 1)) st.alphaArg1 = 0;
        if (!(alphaArgs & 2)) st.alphaArg2 = 0;
        // Runs after unread arguments are zeroed, so only texture reads the operation really makes
        // are rewritten.
        if (st.texture == 0) PassWithoutTexture(&st);
    }
    *out = k;
    return true;
}

}  // namespace plat::d3d9
