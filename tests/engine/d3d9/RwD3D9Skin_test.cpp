// The skin pipeline on the recording device: the shader path's layout and constant uploads, the
// processor path's per-frame stream, and the native skin chunk.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>
#include <windows.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Processor.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9Skin.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/SkinBlendData.h"
#include "tests/support/StreamBytes.h"
#include "tools/clumpwriter/AnimatedModels.h"

namespace {

RpAtomic* SkinnedAtomic(RpClump* clump) {
    RpAtomic* found = nullptr;
    RpClumpForAllAtomics(
        clump,
        [](RpAtomic* a, void* data) {
            // Every skinned atomic overwrites the result, so the last one visited wins. The result
            // stays null when no atomic has a skin.
            if (RpSkinGeometryGetSkin(a->geometry) != nullptr) *static_cast<RpAtomic**>(data) = a;
            return a;
        },
        &found);
    return found;
}

// Depth-first: the frame itself is tried before its children, and children in sibling order. The
// result is null when no frame below carries a hierarchy.
RpHAnimHierarchy* FindHierarchy(RwFrame* frame) {
    if (RpHAnimHierarchy* here = RpHAnimFrameGetHierarchy(frame)) return here;
    for (RwFrame* child = frame->child; child != nullptr; child = child->next) {
        if (RpHAnimHierarchy* below = FindHierarchy(child)) return below;
    }
    return nullptr;
}

size_t Count(const char* method, const std::string& argsStart = "") {
    size_t n = 0;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        // Counts recorded calls whose name contains `method` and whose argument text begins with
        // `argsStart`. rfind at position 0 is a prefix test, and the empty default matches every
        // call.
        if (call.name.find(method) != std::string::npos && call.args.rfind(argsStart, 0) == 0) ++n;
    }
    return n;
}

class SkinPipeline : public test::AnimationFixture {
public:
    // processor: start on caps without pixel shaders (the processor path).
    void Start(bool processor) {
        // Only the pixel shader version changes; a version of 0.0 is what puts the skin on the
        // processor path.
        Start([processor](D3DCAPS9& caps) {
            if (processor) caps.PixelShaderVersion = D3DPS_VERSION(0, 0);
        });
    }
    // Starts on a recording adapter whose caps are changed first.
    void Start(const std::function<void(D3DCAPS9&)>& caps) {
        // Controls are reset before the adapter list is replaced, so faults, overrides and
        // recorded calls from an earlier row do not carry into this engine. A failed ASSERT here
        // returns from Start only, which is why looping callers check HasFatalFailure.
        plat::D3d9ResetTestControls();
        plat::D3d9TestAdapter adapter;
        adapter.caps = plat::D3d9DefaultCaps();
        caps(adapter.caps);
        plat::D3d9SetTestAdapters({adapter});
        ASSERT_TRUE(StartEngine());
        RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        m_world = RpWorldCreate(&box);
        // curWorld is pointed at the test world, and Stop clears it again before the world is
        // destroyed.
        RwEngineInstance->curWorld = m_world;
        m_ambient = Light(rpLIGHTAMBIENT);
        m_sun = Light(rpLIGHTDIRECTIONAL);
        // Written and read back, as the game loads it: the read computes the used bones and the
        // weights per vertex, and gives the skinned atomic the pipeline.
        RpClump* made = clumpwriter::MakeSkinnedClump();
        ASSERT_NE(made, nullptr);
        std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({made}, {});
        RpClumpDestroy(made);
        m_model = test::LoadModelFile(file);
        ASSERT_EQ(m_model.clumps.size(), 1u);
        m_clump = m_model.clumps[0];
        m_atomic = SkinnedAtomic(m_clump);
        ASSERT_NE(m_atomic, nullptr);
        // The light flag lets the ambient light and the sun reach the geometry. The tests that
        // check lighting and light descriptors rely on it.
        m_atomic->geometry->flags |= rpGEOMETRYLIGHT;
        RpHAnimHierarchy* h = FindHierarchy(RpClumpGetFrame(m_clump));
        ASSERT_NE(h, nullptr);
        // The hierarchy is attached and its matrices updated once here, so a first frame without
        // Pose still draws the rest pose.
        RpSkinAtomicSetHAnimHierarchy(m_atomic, h);
        RpHAnimHierarchyAttach(h);
        RpHAnimHierarchyUpdateMatrices(h);
        // The reload must have given the skinned atomic the skin plug-in's pipeline, or no test
        // below would exercise it.
        ASSERT_EQ(m_atomic->pipeline, RpSkinGetPipeline());
    }
    void SetUp() override {}  // each test starts on the caps it needs
    void TearDown() override {
        Stop();
        AnimationFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // Everything Start made, and the engine, gone.
    void Stop() {
        // The clump is taken out of the world before the model that owns it is destroyed.
        if (m_inWorld) RpWorldRemoveClump(m_world, m_clump);
        m_inWorld = false;
        m_model.Destroy();
        m_model = test::LoadedModel();
        // The ambient light and the sun join the extra lights, so one loop removes every light.
        // Null entries are skipped, which covers a Start that failed before making them and a
        // second Stop from TearDown after a test already stopped.
        m_lights.push_back(m_ambient);
        m_lights.push_back(m_sun);
        for (RpLight* light : m_lights) {
            if (light == nullptr) continue;
            RpWorldRemoveLight(m_world, light);
            RwFrame* frame = RpLightGetFrame(light);
            RpLightSetFrame(light, nullptr);
            RwFrameDestroy(frame);
            RpLightDestroy(light);
        }
        m_lights.clear();
        m_ambient = m_sun = nullptr;
        RwEngineInstance->curWorld = nullptr;
        if (m_world != nullptr) RpWorldDestroy(m_world);
        m_world = nullptr;
        ShutDown();
    }
    RpLight* Light(RwInt32 type) {
        RpLight* light = RpLightCreate(type);
        RpLightSetFrame(light, RwFrameCreate());
        const RwRGBAReal colour = {0.5f, 0.5f, 0.5f, 1.0f};
        RpLightSetColour(light, &colour);
        // Colour 0.5 with the atomic-lighting flag: the interpreted-shader test expects 0.5 times
        // the material's diffuse from the sun because of this colour.
        RpLightSetFlags(light, rpLIGHTLIGHTATOMICS);
        RpWorldAddLight(m_world, light);
        return light;
    }
    // The model walked `time` seconds in, its bones in local space; the walk is the caller's.
    RtAnimAnimation* Pose(RwReal time) {
        // The walk is returned even when no hierarchy is found, so the caller always owns and
        // destroys it. On a null hierarchy or walk nothing is posed.
        RpHAnimHierarchy* h = FindHierarchy(RpClumpGetFrame(m_clump));
        RtAnimAnimation* walk = clumpwriter::MakeAnimation(clumpwriter::SkinnedWalkKeys(), 2.0f);
        if (h == nullptr || walk == nullptr) return walk;
        // Local-space matrices plus modelling and LTM updates, set before Attach. The interpolator
        // is then moved `time` seconds into the 2-second walk and the matrices are rebuilt.
        RpHAnimHierarchySetFlags(h, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES | rpHANIMHIERARCHYUPDATELTMS |
                                        rpHANIMHIERARCHYLOCALSPACEMATRICES);
        RpHAnimHierarchyAttach(h);
        RtAnimInterpolatorSetAnimation(h->currentAnim, walk);
        RtAnimInterpolatorAddTime(h->currentAnim, time);
        RpHAnimHierarchyUpdateMatrices(h);
        return walk;
    }
    // The skin's palette composed here, by hand: skin-to-bone times the bone's matrix.
    std::vector<RwMatrix> Palette() const {
        const RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
        const RpHAnimHierarchy* h = FindHierarchy(RpClumpGetFrame(m_clump));
        std::vector<RwMatrix> palette;
        for (RwUInt32 b = 0; b < skin->numBones; ++b) {
            RwMatrix m;
            // Bone b's palette entry is its skin-to-bone matrix multiplied by pMatrixArray[b]. The
            // vector therefore has numBones entries in bone order, matching the indices the
            // reference blend reads.
            RwMatrixMultiply(&m, &skin->skinToBoneMatrices[b], &h->pMatrixArray[b]);
            palette.push_back(m);
        }
        return palette;
    }
    void Frame() {
        // renderFrame is advanced first, so each call is a new engine frame and not a second draw
        // within the same one.
        ++RwEngineInstance->renderFrame;
        RpAtomicRender(m_atomic);
    }
    RwD3D9InstanceHeader* Record() const {
        // The instance header lives in the geometry's resource entry. It is null before the first
        // draw and when nothing was instanced.
        RwResEntry* entry = m_atomic->geometry->repEntry;
        return entry != nullptr ? static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry)) : nullptr;
    }
    std::vector<D3DVERTEXELEMENT9> Elements() const {
        // The buffer holds MAXD3DDECLLENGTH elements plus the end marker. The returned vector
        // keeps the end marker (Stream 0xFF) as its last element.
        D3DVERTEXELEMENT9 e[MAXD3DDECLLENGTH + 1];
        const RwUInt32 n = RwD3D9GetVertexDeclarationElements(Record()->vertexDeclaration, e, MAXD3DDECLLENGTH + 1);
        return std::vector<D3DVERTEXELEMENT9>(e, e + n);
    }

    RpWorld* m_world = nullptr;
    RpLight* m_ambient = nullptr;
    RpLight* m_sun = nullptr;
    test::LoadedModel m_model;
    RpClump* m_clump = nullptr;
    RpAtomic* m_atomic = nullptr;
    std::vector<RpLight*> m_lights;  // more than the ambient and the sun
    bool m_inWorld = false;
};

TEST_F(SkinPipeline, AShaderSkinsOnTheCardFromOneManagedStream) {
    Start(false);
    const RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
    // Calls are cleared before the first frame, so the counts below cover the instancing and the
    // draw together.
    plat::D3d9ClearCalls();
    Frame();
    ASSERT_TRUE(skin->useVertexShader);
    RwD3D9InstanceHeader* header = Record();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->vertexStream[0].managed);
    EXPECT_EQ(header->vertexStream[1].vertexBuffer, nullptr);
    const std::vector<D3DVERTEXELEMENT9> elements = Elements();
    std::vector<int> usages;
    for (const D3DVERTEXELEMENT9& e : elements) {
        // Stream 0xFF marks the terminating element, which is skipped so only real elements are
        // checked.
        if (e.Stream != 0xFF) {
            EXPECT_EQ(e.Stream, 0);
            usages.push_back(e.Usage);
        }
    }
    // The expected order: position and normal, a colour only when pre-lit, one texture coordinate
    // per set, a blend weight only for vertices with more than one weight, and blend indices
    // always.
    std::vector<int> want = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL};
    if (m_atomic->geometry->flags & rpGEOMETRYPRELIT) want.push_back(D3DDECLUSAGE_COLOR);
    for (RwInt32 k = 0; k < m_atomic->geometry->numTexCoordSets; ++k) want.push_back(D3DDECLUSAGE_TEXCOORD);
    if (skin->maxNumWeightsForVertex > 1) want.push_back(D3DDECLUSAGE_BLENDWEIGHT);
    want.push_back(D3DDECLUSAGE_BLENDINDICES);
    EXPECT_EQ(usages, want);
    EXPECT_EQ(elements.back().Stream, 0xFF);
    // c0-c6 (transform, ambient, one directional light) in one call, then the bones at c7.
    EXPECT_EQ(Count("SetVertexShaderConstantF", "0, 7"), 1u);
    EXPECT_EQ(Count("SetVertexShaderConstantF", "7, " + std::to_string(3 * skin->numBones)), 1u)
        << [] {
               std::string all;
               for (const plat::D3d9Call& c : plat::D3d9Calls()) all += c.name + "(" + c.args + ")\n";
               return all;
           }();
    EXPECT_EQ(Count("CreateVertexShader"), 1u);
    EXPECT_GE(Count("DrawIndexedPrimitive"), 1u);

    plat::D3d9ClearCalls();
    Frame();
    // A second frame creates no shader and sets no declaration, because both the shader and the
    // declaration are reused.
    EXPECT_EQ(Count("CreateVertexShader"), 0u) << "the cache has it";
    EXPECT_EQ(Count("SetVertexDeclaration"), 0u) << "unchanged";
}

TEST_F(SkinPipeline, WithoutShadersTheProcessorBlendsIntoTheRingEachFrame) {
    Start(true);
    const RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
    Frame();
    ASSERT_FALSE(skin->useVertexShader);
    RwD3D9InstanceHeader* header = Record();
    ASSERT_NE(header, nullptr);
    // Stride 24 is two float triples. Stream 0 is the foreign ring the blend writes every frame;
    // stream 1 is managed and holds the rest.
    EXPECT_EQ(header->vertexStream[0].stride, 24u) << "position and normal";
    EXPECT_TRUE(header->vertexStream[0].foreign);
    EXPECT_TRUE(header->vertexStream[1].managed);
    EXPECT_TRUE(header->useOffsets);
    RwUInt32 normalize = 0;
    // Normalisation stays on for the processor path, whose blended normals reach the
    // fixed-function pipeline.
    RwD3D9GetRenderState(D3DRS_NORMALIZENORMALS, &normalize);
    EXPECT_EQ(normalize, 1u);
    plat::D3d9ClearCalls();
    Frame();
    EXPECT_GE(Count("IDirect3DVertexBuffer9::Lock"), 1u) << "the ring, every frame";
    // No call sets a shader whose handle is printed in hex, and no constants are sent: the
    // processor path draws without a vertex shader.
    EXPECT_EQ(Count("SetVertexShader", "0x"), 0u);
    EXPECT_EQ(Count("SetVertexShaderConstantF"), 0u);
}

// The writer kit's model without its pre-lit colours (positions, normals, one UV set in 0..1,
// up to four weights): the exact declarations of both paths.
TEST_F(SkinPipeline, BothPathsLayTheModelOutExactly) {
    struct Row {
        bool processor;
        std::vector<D3DVERTEXELEMENT9> elements;
        RwUInt32 strides[2];
    };
    // Shader offsets run 0, 12, 24, 28 and 36: two float triples, one packed UV, eight bytes of
    // weights and four index bytes, for a stride of 40. The processor row splits 24 bytes of
    // blended data from an 8-byte float UV stream.
    const Row rows[] = {
        {false,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
          {0, 24, D3DDECLTYPE_USHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 28, D3DDECLTYPE_USHORT4N, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {0, 36, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0}},
         {40, 0}},
        {true,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
          {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}},
         {24, 8}},
    };
    // Elements are rendered as text up to the end marker, so a mismatch prints both declarations
    // whole.
    const auto text = [](const std::vector<D3DVERTEXELEMENT9>& elements) {
        std::string out;
        for (const D3DVERTEXELEMENT9& e : elements) {
            if (e.Stream == 0xFF) break;
            out += "{" + std::to_string(e.Stream) + "," + std::to_string(e.Offset) + "," + std::to_string(e.Type) + "," +
                   std::to_string(e.Method) + "," + std::to_string(e.Usage) + "," + std::to_string(e.UsageIndex) + "} ";
        }
        return out;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.processor ? "processor" : "shader");
        // Each row starts its own engine and stops it at the end of the loop. Fatal failures
        // inside Start only return from Start, hence the HasFatalFailure check.
        Start(row.processor);
        if (HasFatalFailure()) return;
        RpGeometry* geometry = m_atomic->geometry;
        // Pre-lit colours are dropped and the UVs wrapped before the first frame, because the
        // declaration is built when the atomic first draws.
        geometry->flags &= ~static_cast<RwUInt32>(rpGEOMETRYPRELIT);
        ASSERT_EQ(geometry->numTexCoordSets, 1);
        for (RwInt32 v = 0; v < geometry->numVertices; ++v) {  // the set brought into 0..1
            RwTexCoords& uv = geometry->texCoords[0][v];
            uv = {uv.u - std::floor(uv.u), uv.v - std::floor(uv.v)};
        }
        const RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
        ASSERT_EQ(skin->numBones, 6u);
        ASSERT_EQ(skin->numBoneIds, 6u) << "all used";
        Frame();
        ASSERT_EQ(static_cast<bool>(skin->useVertexShader), !row.processor);
        const RwD3D9InstanceHeader* header = Record();
        EXPECT_EQ(text(Elements()), text(row.elements));
        EXPECT_EQ(header->vertexStream[0].stride, row.strides[0]);
        EXPECT_EQ(header->vertexStream[1].stride, row.strides[1]);
        if (!row.processor) {
            RwUInt32 clipping = 0;
            RwD3D9GetRenderState(D3DRS_CLIPPING, &clipping);
            EXPECT_EQ(clipping, 1u);
            // Index bytes are register offsets: three times the bone.
            const RwD3D9VertexStream& stream = header->vertexStream[0];
            void* bytes = nullptr;
            ASSERT_EQ(stream.vertexBuffer->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
            for (RwInt32 v = 0; v < m_atomic->geometry->numVertices; ++v) {
                const RwUInt8* index = static_cast<const RwUInt8*>(bytes) + stream.offset + v * stream.stride + 36;
                // Each of the four index bytes of every vertex is checked.
                for (RwInt32 k = 0; k < 4; ++k) ASSERT_EQ(index[k], 3 * RpSkinBoneIndex(skin, v, k)) << v << " " << k;
            }
            stream.vertexBuffer->Unlock();
        }
        Stop();
    }
}

// One pipeline whatever the variants asked, of the skin plug-in, with the one node.
TEST_F(SkinPipeline, ThePipelineIsTheSkinPluginsOneNode) {
    Start(false);
    for (RwUInt32 variants : {1u, 3u, 7u}) {
        SCOPED_TRACE(variants);
        // Destroying reports 1 and leaves no pipeline until it is recreated. The same single-node
        // pipeline comes back whatever variant mask is passed.
        EXPECT_EQ(RpSkinPipelinesDestroy(), 1);
        EXPECT_EQ(RpSkinGetPipeline(), nullptr);
        ASSERT_EQ(RpSkinPipelineCreate(variants), 1);
        RwPipeline* pipeline = RpSkinGetPipeline();
        ASSERT_NE(pipeline, nullptr);
        // 81 bones at three registers take 243 of the 256 constants, leaving 13.
        EXPECT_EQ(RwD3D9SkinGetDeviceCaps()->constants, 256u);
        EXPECT_EQ(RwD3D9SkinGetDeviceCaps()->maxShaderBones, 81u);
        EXPECT_EQ(pipeline->pluginId, 0x116u);
        ASSERT_EQ(pipeline->numNodes, 1u);
        EXPECT_STREQ(pipeline->nodes[0].nodeDef->name, "nodeD3D9SkinAtomicAllInOne.csl");
        RpSkinAtomicSetPipeline(m_atomic, variants);
        EXPECT_EQ(m_atomic->pipeline, pipeline);
    }
}

TEST_F(SkinPipeline, NativeSkinChunkRoundTripsAndIsRefusedOutOfRange) {
    Start(false);
    RpGeometry* geometry = m_atomic->geometry;
    // The native chunk for the model is 20 bytes. Each read below opens its own RwMemory over the
    // same written bytes.
    std::vector<RwUInt8> written = test::WrittenBytes([&](RwStream* out) { RpSkinPlatformDataWrite(out, geometry); });
    ASSERT_EQ(written.size(), 20u);
    RwMemory memory = {written.data(), static_cast<RwUInt32>(written.size())};
    RpGeometry* target = RpGeometryCreate(0, 0, 0);
    RwMemory in = {memory.start, memory.length};
    RwStream* read = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &in);
    EXPECT_TRUE(RpSkinPlatformDataRead(read, target));
    RwStreamClose(read, nullptr);
    // Only the bone count is compared after the round trip.
    ASSERT_NE(RpSkinGeometryGetSkin(target), nullptr);
    EXPECT_EQ(RpSkinGeometryGetSkin(target)->numBones, RpSkinGeometryGetSkin(geometry)->numBones);
    RpGeometryDestroy(target);

    // An old chunk version is refused with the version error; another platform's data without one.
    for (RwUInt32 platform : {9u, 8u}) {
        std::vector<RwUInt8> copy(memory.start, memory.start + memory.length);
        if (platform == 9) {
            // Bytes 8 to 11 hold the chunk's library stamp. Re-encoding it with the older version
            // must make the read fail with E_RW_BADVERSION.
            const RwUInt32 stamp = RwChunkStampEncode(0x34000, 0);
            std::memcpy(copy.data() + 8, &stamp, 4);
        } else {
            // Bytes 12 to 15 hold the platform word. Replacing it with 8 must fail the read
            // without posting an error.
            std::memcpy(copy.data() + 12, &platform, 4);
        }
        RpGeometry* g = RpGeometryCreate(0, 0, 0);
        RwMemory m = {copy.data(), static_cast<RwUInt32>(copy.size())};
        RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &m);
        // Any pending error is taken first, so the check below sees only what this read posted.
        test::TakeError();
        EXPECT_FALSE(RpSkinPlatformDataRead(s, g)) << platform;
        EXPECT_EQ(test::TakeError().errorCode, platform == 9 ? E_RW_BADVERSION : E_RW_NOERROR) << platform;
        RwStreamClose(s, nullptr);
        RpGeometryDestroy(g);
    }

    // A skin read from the chunk holds its bone count alone: an atomic wearing one draws nothing
    // rather than reading weights it does not have.
    RpSkin* own = RpSkinGeometryGetSkin(geometry);
    // The geometry's own skin is detached and destroyed, so the read attaches a fresh skin built
    // from the chunk alone.
    RpSkinGeometrySetSkin(geometry, nullptr);
    RpSkinDestroy(own);
    RwMemory again = {memory.start, memory.length};
    RwStream* native = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &again);
    ASSERT_TRUE(RpSkinPlatformDataRead(native, geometry));
    RwStreamClose(native, nullptr);
    ASSERT_EQ(RpSkinGeometryGetSkin(geometry)->vertexBoneWeights, nullptr);
    plat::D3d9ClearCalls();
    // Two frames, so neither the first instancing nor a repeated draw issues a draw call for a
    // skin with no weights.
    Frame();
    Frame();
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 0u);
}

// One vertex of the shader path's stream, as the device reads it.
struct StreamVertex {
    // Fields not present in the stream keep these defaults. The weights default to one full weight
    // on the first index.
    RwV3d position = {0, 0, 0};
    RwV3d normal = {0, 0, 0};
    RwReal colour[4] = {0, 0, 0, 0};  // pre-lit, when the stream has it
    RwMatrixWeights weights = {1, 0, 0, 0};
    RwUInt32 indices = 0;  // bone bytes
};

// Decodes only stream 0 elements, by usage, from one vertex's bytes. Any other usage is ignored.
StreamVertex DecodeVertex(const std::vector<D3DVERTEXELEMENT9>& elements, const RwUInt8* bytes) {
    StreamVertex v;
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Stream != 0) continue;
        const RwUInt8* at = bytes + e.Offset;
        RwUInt16 u16[4] = {};
        switch (e.Usage) {
            case D3DDECLUSAGE_POSITION: std::memcpy(&v.position, at, sizeof(RwV3d)); break;
            case D3DDECLUSAGE_NORMAL: std::memcpy(&v.normal, at, sizeof(RwV3d)); break;
            case D3DDECLUSAGE_COLOR: {
                EXPECT_EQ(e.Type, D3DDECLTYPE_D3DCOLOR);
                D3DCOLOR c;
                std::memcpy(&c, at, 4);
                // D3DCOLOR is ARGB in a 32-bit word: k = 0, 1, 2 take shifts 16, 8 and 0 for red,
                // green and blue, and k = 3 takes 24 for alpha. The result is RGBA in 0..1.
                for (int k = 0; k < 4; ++k) v.colour[k] = ((c >> (k == 3 ? 24 : 16 - 8 * k)) & 0xFF) / 255.0f;
                break;
            }
            case D3DDECLUSAGE_BLENDWEIGHT:
                // USHORT4N copies 8 bytes and USHORT2N 4, leaving the last two weights at zero.
                // Each value is scaled by 1/65535.
                std::memcpy(u16, at, e.Type == D3DDECLTYPE_USHORT4N ? 8 : 4);
                EXPECT_TRUE(e.Type == D3DDECLTYPE_USHORT4N || e.Type == D3DDECLTYPE_USHORT2N) << int(e.Type);
                v.weights = {u16[0] / 65535.0f, u16[1] / 65535.0f, u16[2] / 65535.0f, u16[3] / 65535.0f};
                break;
            case D3DDECLUSAGE_BLENDINDICES: {
                EXPECT_EQ(e.Type, D3DDECLTYPE_UBYTE4);
                RwUInt8 b[4];
                std::memcpy(b, at, 4);
                // The stream holds register offsets: three registers a bone.
                for (int k = 0; k < 4; ++k) v.indices |= RwUInt32(b[k] / 3) << (8 * k);
                break;
            }
            default: break;
        }
    }
    return v;
}

// (x, y, z, w) x m, row vectors.
void Transform(RwReal out[4], const RwReal in[4], const D3DMATRIX& m) {
    // Each output column is the dot product of the row vector with that column of m, as Direct3D
    // transforms are applied.
    for (int c = 0; c < 4; ++c) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
}

// The posed model drawn by the generated shader on the recording device's interpreter: from the
// constants and vertex bytes the device was given, each vertex's oPos is the world-view-projection
// (the camera's fixed-function transforms) of the plain processor blend of its position, and its
// oD0 the ambient and directional lighting of its blended normal, normalised.
TEST_F(SkinPipeline, TheInterpretedShaderPosesAndLightsAsTheProcessorBlend) {
    Start(false);
    const RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
    // The model is posed 0.7 s into the walk before anything else moves, and the walk is destroyed
    // at the end.
    RtAnimAnimation* walk = Pose(0.7f);
    ASSERT_NE(walk, nullptr);

    // The model turned and moved, the sun slanting, a camera looking at the model.
    const RwV3d yAxis = {0, 1, 0};
    const RwV3d xAxis = {1, 0, 0};
    RwFrame* modelFrame = RpClumpGetFrame(m_clump);
    // The rotation and translation are post-concatenated onto the clump frame's matrix, then the
    // frame is updated so its LTM carries both.
    RwMatrixRotate(RwFrameGetMatrix(modelFrame), &yAxis, 35.0f, rwCOMBINEPOSTCONCAT);
    const RwV3d shift = {0.3f, -0.2f, 0.5f};
    RwMatrixTranslate(RwFrameGetMatrix(modelFrame), &shift, rwCOMBINEPOSTCONCAT);
    RwFrameUpdateObjects(modelFrame);
    // Ambient 0.1 and the Light colour 0.5 give the 0.1 and 0.5 factors used in the lighting check
    // below.
    const RwRGBAReal dim = {0.1f, 0.1f, 0.1f, 1.0f};
    RpLightSetColour(m_ambient, &dim);
    RwFrame* sunFrame = RpLightGetFrame(m_sun);
    // The sun is pitched -40 degrees about X, replacing its matrix, and then turned 150 degrees
    // about Y. It shines at a slant from behind and to one side.
    RwMatrixRotate(RwFrameGetMatrix(sunFrame), &xAxis, -40.0f, rwCOMBINEREPLACE);
    RwMatrixRotate(RwFrameGetMatrix(sunFrame), &yAxis, 150.0f, rwCOMBINEPOSTCONCAT);
    RwFrameUpdateObjects(sunFrame);
    RwCamera* camera = RwCameraCreate();
    RwFrame* cameraFrame = RwFrameCreate();
    RwRaster* raster = RwRasterCreate(128, 128, 0, rwRASTERTYPECAMERA);
    RwCameraSetFrame(camera, cameraFrame);
    RwCameraSetRaster(camera, raster);
    const RwV3d eye = {0, 1.0f, 6.0f};
    RwMatrixRotate(RwFrameGetMatrix(cameraFrame), &yAxis, 180.0f, rwCOMBINEREPLACE);
    RwMatrixTranslate(RwFrameGetMatrix(cameraFrame), &eye, rwCOMBINEPOSTCONCAT);
    RwFrameUpdateObjects(cameraFrame);
    RpWorldAddCamera(m_world, camera);

    std::vector<float> outputs;
    D3DMATRIX view = {}, projection = {};
    // The camera update must be open for the frame to draw with its transforms. Vertex outputs are
    // recorded around that single frame only.
    ASSERT_NE(RwCameraBeginUpdate(camera), nullptr);
    plat::D3d9RecordVertexOutputs(true);
    Frame();
    outputs = plat::D3d9RecordedVertexOutputs();
    plat::D3d9RecordVertexOutputs(false);
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    // View and projection are read back before the update closes, giving the transforms the
    // interpreter used.
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    RwCameraEndUpdate(camera);
    ASSERT_TRUE(skin->useVertexShader);

    // What each draw read: the meshes' indices into the one stream.
    const RwD3D9InstanceHeader* header = Record();
    const std::vector<D3DVERTEXELEMENT9> elements = Elements();
    const RwD3D9VertexStream& stream = header->vertexStream[0];
    void* vertexBytes = nullptr;
    void* indexBytes = nullptr;
    ASSERT_EQ(stream.vertexBuffer->Lock(0, 0, &vertexBytes, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(header->indexBuffer->Lock(0, 0, &indexBytes, D3DLOCK_READONLY), D3D_OK);
    test::SkinBlendData data;
    std::vector<StreamVertex> read;
    const RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(const_cast<RwD3D9InstanceHeader*>(header));
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        const RwD3D9InstanceMesh& mesh = meshes[m];
        // A strip of n primitives reads n + 2 indices and a list reads 3n. Vertices are collected
        // in the order the draws read them, which is the order of the recorded outputs.
        const RwUInt32 count = header->primType == D3DPT_TRIANGLESTRIP ? mesh.numPrimitives + 2 : 3 * mesh.numPrimitives;
        for (RwUInt32 k = 0; k < count; ++k) {
            RwUInt16 index;
            std::memcpy(&index, static_cast<const RwUInt8*>(indexBytes) + 2 * (mesh.startIndex + k), 2);
            // Indices are 16-bit and relative to the mesh's base index. The stream offset is added
            // only when the header uses offsets.
            const size_t vertex = size_t(mesh.baseIndex) + index;
            const StreamVertex v = DecodeVertex(
                elements, static_cast<const RwUInt8*>(vertexBytes) + (header->useOffsets ? stream.offset : 0) +
                              vertex * stream.stride);
            data.positions.push_back(v.position);
            data.normals.push_back(v.normal);
            data.weights.push_back(v.weights);
            data.indices.push_back(v.indices);
            read.push_back(v);
        }
    }
    header->indexBuffer->Unlock();
    stream.vertexBuffer->Unlock();
    // One block of kD3d9CapturedFloats per vertex read. The first four floats are oPos and the
    // next four oD0.
    ASSERT_EQ(outputs.size(), data.positions.size() * plat::kD3d9CapturedFloats);
    ASSERT_GT(data.positions.size(), 0u);

    data.palette = Palette();
    std::vector<RwV3d> blended, blendedNormals;
    // Four weights are blended, matching the four decoded per vertex; unused weights decode as
    // zero.
    test::ReferenceBlend(data, 4, &blended, &blendedNormals);

    const RwMatrix* world = RwFrameGetLTM(modelFrame);
    const RwV3d* sun = &RwFrameGetLTM(sunFrame)->at;
    const RpMaterial* material = meshes[0].material;
    const RwReal ambient = 0.1f * (material != nullptr ? material->surfaceProps.ambient : 1.0f);
    const RwReal diffuse = 0.5f * (material != nullptr ? material->surfaceProps.diffuse : 1.0f);
    const bool prelit = (m_atomic->geometry->flags & rpGEOMETRYPRELIT) != 0;
    RwReal largest = 0;
    size_t sunlit = 0;
    for (size_t v = 0; v < blended.size(); ++v) {
        SCOPED_TRACE(testing::Message() << "vertex " << v);
        const RwV3d& p = blended[v];
        largest = std::fmax(largest, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
        RwV3d placed;
        RwV3dTransformPoint(&placed, &p, world);
        const RwReal in[4] = {placed.x, placed.y, placed.z, 1.0f};
        RwReal seen[4], clip[4];
        Transform(seen, in, view);
        Transform(clip, seen, projection);
        const float* out = &outputs[v * plat::kD3d9CapturedFloats];
        // The tolerance is 1e-4, scaled up by the size of the clip coordinate when that exceeds 1.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], clip[k], 1e-4f * std::fmax(1.0f, std::fabs(clip[k]))) << k;

        RwV3d n;
        RwV3dTransformVector(&n, &blendedNormals[v], world);
        RwV3dNormalize(&n, &n);
        // The light shines along its frame's at vector, so facing surfaces have a negative dot
        // product. The sign is flipped and clamped at zero.
        const RwReal lambert = std::fmax(0.0f, -RwV3dDotProduct(sun, &n));
        sunlit += lambert > 0.1f ? 1 : 0;
        // Pre-lit colours are added to the lighting, the sum clamped to 1; the alpha is theirs,
        // else 1.
        const RwReal* c = read[v].colour;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out[4 + k], std::fmin(1.0f, c[k] + ambient + diffuse * lambert), 1e-4f) << "oD0 " << k;
        }
        EXPECT_NEAR(out[7], prelit ? c[3] : 1.0f, 1e-6f);
        // Checking stops at the first failing vertex to keep the output short.
        if (HasFailure()) break;
    }
    // Both guards keep a degenerate pass out: the posed positions must reach beyond 1 and more
    // than a third of the vertices must be sunlit.
    EXPECT_GT(largest, 1.0f) << "posed positions of some size";
    EXPECT_GT(sunlit, blended.size() / 3) << "the sun reaches the model";

    RpWorldRemoveCamera(m_world, camera);
    RwCameraSetRaster(camera, nullptr);
    RwCameraSetFrame(camera, nullptr);
    RwCameraDestroy(camera);
    RwFrameDestroy(cameraFrame);
    RwRasterDestroy(raster);
    RtAnimAnimationDestroy(walk);
}

// "register, count" of each constant upload from c7 up, in order.
std::vector<std::string> UploadsFromC7() {
    std::vector<std::string> out;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name.find("SetVertexShaderConstantF") == std::string::npos) continue;
        unsigned at = 0, count = 0;
        // Arguments are parsed as "register, count" and only uploads starting at c7 or above are
        // kept. The per-frame c0-c6 block is thereby dropped.
        if (std::sscanf(call.args.c_str(), "%u, %u", &at, &count) == 2 && at >= 7) {
            out.push_back(std::to_string(at) + ", " + std::to_string(count));
        }
    }
    return out;
}

// A split of every mesh into one run of all six bones, the shader slot of bone b remap[b].
void GiveSplit(RpSkin* skin, RwUInt32 meshes, RwUInt32 limit, const std::vector<RwUInt8>& remap) {
    RpSkinSplitData& split = skin->skinSplitData;
    // One allocation holds numBones remap bytes, then two RLE-count bytes per mesh, then the two
    // bytes of the single run. That is 6 + 2M + 2 bytes for six bones.
    RwUInt8* block = static_cast<RwUInt8*>(RwMalloc(skin->numBones + 2 * meshes + 2, 0));
    ASSERT_NE(block, nullptr);
    split.boneLimit = limit;
    split.numMeshes = meshes;
    split.numRLE = 1;
    split.matrixRemapIndices = block;
    split.meshRLECount = block + skin->numBones;
    split.meshRLE = split.meshRLECount + 2 * meshes;
    for (RwUInt32 b = 0; b < skin->numBones; ++b) block[b] = remap[b];
    for (RwUInt32 m = 0; m < meshes; ++m) {
        // Every mesh points at run 0 and has one run. The run starts at bone 0 and covers all
        // numBones bones.
        split.meshRLECount[2 * m] = 0;
        split.meshRLECount[2 * m + 1] = 1;
    }
    split.meshRLE[0] = 0;
    split.meshRLE[1] = static_cast<RwUInt8>(skin->numBones);
}

// One engine a row, on its caps, with its skin and lights changed before the first frame: the
// layout, the bone and fog uploads, the shader's version and the descriptor that fits the
// registers, or the processor.
TEST_F(SkinPipeline, TheShaderPathFollowsTheCapsTheSkinAndTheRegisters) {
    using Caps = std::function<void(D3DCAPS9&)>;
    using Prepare = std::function<void(SkinPipeline*, RpSkin*)>;
    struct Row {
        const char* why;
        Caps caps;
        Prepare prepare;
        bool shader;
        // Processor rows expect -1 for both types, because their declaration has no weight or
        // index element.
        int weightType;  // -1: no element
        int indexType;
        std::vector<std::string> uploads;      // from c7; empty: not checked
        RwUInt32 level;                        // the shader level the caps give
        std::vector<RwUInt32> lightParts;      // the light bits of the descriptors made; empty: not checked
        const char* log;                       // null: none
    };
    const Caps defaults = [](D3DCAPS9&) {};
    const Prepare nothing = [](SkinPipeline*, RpSkin*) {};
    const DWORD packed = D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N;
    const auto withDeclTypes = [](DWORD cleared) { return [cleared](D3DCAPS9& c) { c.DeclTypes &= ~cleared; }; };
    // Fewer constants; an adapter with vertex fog (and W fog) for the rows that fog.
    const auto constants = [](DWORD count, bool wFog = false) {
        return [count, wFog](D3DCAPS9& c) {
            c.MaxVertexShaderConst = count;
            c.RasterCaps |= D3DPRASTERCAPS_FOGVERTEX | (wFog ? D3DPRASTERCAPS_WFOG : 0);
        };
    };
    // Exponential fog (engine states 14 and 16) and lights beside the model's directional one.
    const auto lightsAndFog = [](RwUInt32 directional, RwUInt32 point, RwUInt32 spot) {
        return [=](SkinPipeline* t, RpSkin*) {
            // States 14 and 16 are set to 1 and 2. The descriptors they lead to are checked
            // through the fog rows.
            RwRenderStateSet(14, reinterpret_cast<void*>(1));
            RwRenderStateSet(16, reinterpret_cast<void*>(2));
            // The loop starts at 1 because the sun already counts as one directional light. Point
            // and spot lights get radius 50 and a place near the model.
            for (RwUInt32 i = 1; i < directional; ++i) t->m_lights.push_back(t->Light(rpLIGHTDIRECTIONAL));
            for (RwUInt32 i = 0; i < point + spot; ++i) {
                RpLight* light = t->Light(i < point ? rpLIGHTPOINT : rpLIGHTSPOT);
                RpLightSetRadius(light, 50.0f);
                const RwV3d at = {0.5f, 1.0f, 2.0f};
                RwFrameTranslate(RpLightGetFrame(light), &at, rwCOMBINEREPLACE);
                t->m_lights.push_back(light);
            }
            // The clump is added to the world and the dirty frames synced, so the new lights are
            // in place for the first frame.
            RpWorldAddClump(t->m_world, t->m_clump);
            t->m_inWorld = true;
            RwFrameSyncDirtyList();
        };
    };
    const std::vector<RwUInt8> reversed = {5, 4, 3, 2, 1, 0};
    const Row rows[] = {
        {"six bones, all used, in one upload", defaults, nothing, true, D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4,
         {"7, 18"}, 20, {}, nullptr},
        {"two weights", defaults, [](SkinPipeline*, RpSkin* skin) { skin->maxNumWeightsForVertex = 2; }, true,
         D3DDECLTYPE_USHORT2N, D3DDECLTYPE_SHORT2, {}, 0, {}, nullptr},
        {"no unsigned shorts", withDeclTypes(packed), nothing, true, D3DDECLTYPE_SHORT4N, D3DDECLTYPE_UBYTE4, {}, 0, {},
         nullptr},
        {"nor signed", withDeclTypes(packed | D3DDTCAPS_SHORT4N | D3DDTCAPS_SHORT2N), nothing, true,
         D3DDECLTYPE_UBYTE4N, D3DDECLTYPE_UBYTE4, {}, 0, {}, nullptr},
        {"no packed weights", withDeclTypes(packed | D3DDTCAPS_SHORT4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_UBYTE4N), nothing,
         true, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_UBYTE4, {}, 0, {}, nullptr},
        {"no UBYTE4", withDeclTypes(D3DDTCAPS_UBYTE4), nothing, true, D3DDECLTYPE_USHORT4N, D3DDECLTYPE_SHORT4, {}, 0,
         {}, nullptr},
        {"level 10: version 1.1, no packed normalised types", [](D3DCAPS9& c) { c.VertexShaderVersion = D3DVS_VERSION(1, 1); },
         nothing, true, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_UBYTE4, {"7, 18"}, 10, {}, nullptr},
        {"level 25: flow control", [](D3DCAPS9& c) { c.VS20Caps.DynamicFlowControlDepth = 1; }, nothing, true,
         D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {"7, 18"}, 25, {}, nullptr},
        {"level 25: version 3", [](D3DCAPS9& c) { c.VertexShaderVersion = D3DVS_VERSION(3, 0); }, nothing, true,
         D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {"7, 18"}, 25, {}, nullptr},
        {"used bones 0-2, 4 and 5: one upload a run", defaults,
         [](SkinPipeline*, RpSkin* skin) {
             const RwUInt8 used[] = {0, 1, 2, 4, 5};
             // With bone 3 unused the uploads come in two runs: bones 0-2 at c7 (9 registers) and
             // bones 4-5 at 7 + 3 * 4 = 19 (6 registers).
             skin->numBoneIds = 5;
             std::memcpy(skin->boneIds, used, sizeof(used));
         },
         true, D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {"7, 9", "19, 6"}, 0, {}, nullptr},
        {"split: each bone of a mesh's runs to its slot", defaults,
         [&](SkinPipeline* t, RpSkin* skin) { GiveSplit(skin, t->m_atomic->geometry->mesh->numMeshes, 6, reversed); },
         true, D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {"split"}, 0, {}, nullptr},
        {"split: a slot at the limit sends the skin to the processor", defaults,
         [&](SkinPipeline* t, RpSkin* skin) {
             // Slot 6 equals the limit of 6, so it is out of range. The row expects the processor
             // path and the log line.
             GiveSplit(skin, t->m_atomic->geometry->mesh->numMeshes, 6, {0, 1, 2, 3, 4, 6});
         },
         false, -1, -1, {}, 0, {}, "split bone slots past the limit"},
        {"fewer constants than the bones need", constants(29), nothing, false, -1, -1, {}, 0, {}, nullptr},
        {"256 constants hold 81 shader bones", defaults,
         [&](SkinPipeline* t, RpSkin* skin) {
             GiveSplit(skin, t->m_atomic->geometry->mesh->numMeshes, 81, {0, 1, 2, 3, 4, 5});
         },
         true, D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {}, 0, {}, nullptr},
        {"but not 82", defaults,
         [&](SkinPipeline* t, RpSkin* skin) {
             GiveSplit(skin, t->m_atomic->geometry->mesh->numMeshes, 82, {0, 1, 2, 3, 4, 5});
         },
         false, -1, -1, {}, 0, {}, nullptr},
        {"fog without W fog takes a register below the bones", constants(256), lightsAndFog(1, 0, 0), true,
         D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {"7, 1", "8, 18"}, 0, {0x001}, nullptr},
        {"W fog takes none", constants(256, true), lightsAndFog(1, 0, 0), true, D3DDECLTYPE_USHORT4N,
         D3DDECLTYPE_UBYTE4, {"7, 18"}, 0, {0x001}, nullptr},
        // 13 registers above six bones, as 256 leaves above 81.
        {"D1 P1 S1 and fog need 16: the spot goes, 11", constants(31), lightsAndFog(1, 1, 1), true,
         D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {}, 0, {0x011, 0x111}, nullptr},
        {"D1 P3 and fog need 15 of 12: points go one at a time, 11", constants(30), lightsAndFog(1, 3, 0), true,
         D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {}, 0, {0x011, 0x031}, nullptr},
        {"D4 and fog need 14: a directional light goes, 12", constants(31), lightsAndFog(4, 0, 0), true,
         D3DDECLTYPE_USHORT4N, D3DDECLTYPE_UBYTE4, {}, 0, {0x003, 0x004}, nullptr},
        {"D3 and fog need 12: nothing goes", constants(31), lightsAndFog(3, 0, 0), true, D3DDECLTYPE_USHORT4N,
         D3DDECLTYPE_UBYTE4, {}, 0, {0x003}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Start(row.caps);
        if (HasFatalFailure()) return;
        RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
        // Skin and light changes land after Start but before the first frame, when the path and
        // layout are chosen.
        row.prepare(this, skin);
        plat::D3d9ClearCalls();
        testing::internal::CaptureStderr();
        Frame();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(static_cast<bool>(skin->useVertexShader), row.shader);
        EXPECT_GE(Count("DrawIndexedPrimitive"), 1u);
        if (row.log != nullptr) {
            EXPECT_NE(log.find(row.log), std::string::npos) << log;
        } else {
            // Rows without an expected log must not print FAILED.
            EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
        }

        int weightType = -1, indexType = -1;
        for (const D3DVERTEXELEMENT9& e : Elements()) {
            if (e.Usage == D3DDECLUSAGE_BLENDWEIGHT && e.Stream != 0xFF) weightType = e.Type;
            if (e.Usage == D3DDECLUSAGE_BLENDINDICES && e.Stream != 0xFF) indexType = e.Type;
        }
        EXPECT_EQ(weightType, row.weightType);
        EXPECT_EQ(indexType, row.indexType);

        std::vector<std::string> want = row.uploads;
        // "split" expands to three registers at 7 + 3 * slot for each bone of each mesh. With the
        // reversed remap, bone 0 goes to slot 5 and register 22.
        if (want == std::vector<std::string>{"split"}) {
            want.clear();
            for (RwUInt32 m = 0; m < m_atomic->geometry->mesh->numMeshes; ++m) {
                for (RwUInt32 b = 0; b < 6; ++b) want.push_back(std::to_string(7 + 3 * reversed[b]) + ", 3");
            }
        }
        if (!want.empty()) {
            EXPECT_EQ(UploadsFromC7(), want);
        }

        RwInt32 count = 0;
        const RwD3D9VertexShaderCacheEntry* entries = RwD3D9VertexShaderCacheEntries(&count);
        std::vector<RwUInt32> lightParts;
        for (RwInt32 i = 0; i < count; ++i) {
            // The low 12 bits of a descriptor hold its light parts. The shader rows must leave at
            // least one cache entry and the processor rows none.
            lightParts.push_back(entries[i].descriptor & 0xFFF);
        }
        EXPECT_EQ(count > 0, row.shader);
        if (!row.lightParts.empty()) {
            EXPECT_EQ(lightParts, row.lightParts);
        }
        if (row.level != 0) {
            EXPECT_EQ(RwD3D9VertexShaderGetLevel(), row.level);
        }

        // The next frame draws again, by the same path.
        plat::D3d9ClearCalls();
        // The second frame draws again without making a new shader.
        Frame();
        EXPECT_GE(Count("DrawIndexedPrimitive"), 1u);
        EXPECT_EQ(Count("CreateVertexShader"), 0u);
        Stop();
    }
}

// Faults that leave an atomic nothing to draw with skip it for the frame, with a log line,
// and it draws again the next.
TEST_F(SkinPipeline, AFrameWithoutAShaderOrVertexMemorySkipsTheAtomic) {
    struct Row {
        const char* why;
        bool processor;
        std::function<void()> fault;  // after a first good frame
        const char* log;
        bool shaderAfter;
    };
    const Row rows[] = {
        {"the shader is not made: the skin blends on the processor from the next frame", false,
         [] {
             // The cache is emptied and the next shader creation fails. The frame after the fault
             // has no shader and must fall back.
             RwD3D9VertexShaderCacheEmpty();
             plat::D3d9InjectCreateFailure(plat::D3d9Kind::VertexShader, 1, D3DERR_OUTOFVIDEOMEMORY);
         },
         "no vertex shader", false},
        {"the ring cannot be locked", true,
         [] {
             // The ring is released and its next creation fails, so the faulted frame has no
             // vertex memory to blend into.
             RwD3D9DynamicVertexBufferRelease();
             plat::D3d9InjectCreateFailure(plat::D3d9Kind::VertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
         },
         "no vertex memory", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Start(row.processor);
        if (HasFatalFailure()) return;
        const RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
        Frame();
        // The fault comes after one good frame, so the failure hits an already instanced atomic.
        row.fault();
        plat::D3d9ClearCalls();
        testing::internal::CaptureStderr();
        Frame();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count("DrawIndexedPrimitive"), 0u);
        EXPECT_NE(log.find(row.log), std::string::npos) << log;
        EXPECT_EQ(static_cast<bool>(skin->useVertexShader), row.shaderAfter);
        plat::D3d9ClearCalls();
        Frame();
        EXPECT_GE(Count("DrawIndexedPrimitive"), 1u);
        // The frame after the fault draws from the ring in both rows. The shader row has moved to
        // the processor by then.
        EXPECT_GE(Count("IDirect3DVertexBuffer9::Lock"), 1u) << "blended into the ring";
        Stop();
    }
}

// The split block's stream form: 12 bytes without meshes, 12 + B + 2 (M + R) with them, read
// back as written.
TEST_F(SkinPipeline, SplitDataMeasuresWritesAndReadsBack) {
    Start(false);
    RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
    EXPECT_EQ(RpSkinSplitDataStreamSize(skin), 12);
    EXPECT_EQ(test::WrittenBytes([&](RwStream* out) { RpSkinSplitDataStreamWrite(out, skin); }).size(), 12u);
    const RwUInt32 meshes = 3;
    // Three meshes and six bones give 12 + 6 + 2 * (3 + 1) = 26 bytes.
    GiveSplit(skin, meshes, 6, {5, 4, 3, 2, 1, 0});
    const RwInt32 size = 12 + 6 + 2 * (3 + 1);
    EXPECT_EQ(RpSkinSplitDataStreamSize(skin), size);
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* out) { RpSkinSplitDataStreamWrite(out, skin); });
    ASSERT_EQ(bytes.size(), static_cast<size_t>(size));
    // The block bytes after the 12-byte head are copied before the free, since the free releases
    // the skin's own block.
    const std::vector<RwUInt8> block(skin->skinSplitData.matrixRemapIndices,
                                     skin->skinSplitData.matrixRemapIndices + size - 12);
    RpSkinPlatformDataFree(skin);
    EXPECT_EQ(skin->skinSplitData.numMeshes, 0u);
    RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    // The read is given the full written size and must restore the limit, counts and block
    // exactly.
    EXPECT_NE(RpSkinSplitDataStreamRead(in, skin, bytes.size()), nullptr);
    RwStreamClose(in, nullptr);
    EXPECT_EQ(skin->skinSplitData.boneLimit, 6u);
    EXPECT_EQ(skin->skinSplitData.numMeshes, meshes);
    EXPECT_EQ(skin->skinSplitData.numRLE, 1u);
    ASSERT_NE(skin->skinSplitData.matrixRemapIndices, nullptr);
    EXPECT_EQ(std::vector<RwUInt8>(skin->skinSplitData.matrixRemapIndices,
                                   skin->skinSplitData.matrixRemapIndices + size - 12),
              block);
}

// The processor path's blend, with SSE and with the scalar twins, is the plain reference blend
// of the skin's vertices: what the ring holds when the atomic draws.
TEST_F(SkinPipeline, TheProcessorBlendsAsThePlainReferenceWithOrWithoutSse) {
    for (int sse : {1, 0}) {
        SCOPED_TRACE(sse ? "SSE" : "scalar twins");
        // Both overrides are set before Start, so the engine reads them when it starts. They are
        // put back to -1 after the loop.
        plat::SetProcessorFeatureOverride(PF_XMMI_INSTRUCTIONS_AVAILABLE, sse);
        plat::SetProcessorFeatureOverride(PF_XMMI64_INSTRUCTIONS_AVAILABLE, sse);
        Start(true);
        if (HasFatalFailure()) break;
        ASSERT_EQ(RwD3D9CpuHasSSE(), sse == 1);
        RtAnimAnimation* walk = Pose(0.7f);
        ASSERT_NE(walk, nullptr);
        Frame();
        const RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
        const RpGeometry* geometry = m_atomic->geometry;
        const void* ring = nullptr;
        RwUInt32 bytes = 0;
        RwD3D9DynamicVertexBufferLastLock(&ring, &bytes);
        // The last ring lock must cover 24 bytes (position and normal) for every vertex.
        ASSERT_EQ(bytes, 24u * geometry->numVertices);

        test::SkinBlendData data;
        data.palette = Palette();
        data.positions.assign(geometry->morphTarget[0].verts, geometry->morphTarget[0].verts + geometry->numVertices);
        data.normals.assign(geometry->morphTarget[0].normals, geometry->morphTarget[0].normals + geometry->numVertices);
        data.weights.assign(skin->vertexBoneWeights, skin->vertexBoneWeights + geometry->numVertices);
        data.indices.assign(skin->vertexBoneIndices, skin->vertexBoneIndices + geometry->numVertices);
        std::vector<RwV3d> positions, normals;
        // The reference blends the skin's own rest data with the hand-built palette, using the
        // skin's weight count.
        test::ReferenceBlend(data, static_cast<int>(skin->maxNumWeightsForVertex), &positions, &normals);
        for (RwInt32 v = 0; v < geometry->numVertices; ++v) {
            RwV3d got[2];
            // The ring holds blended position and normal per vertex, 24 bytes apart.
            std::memcpy(got, static_cast<const RwUInt8*>(ring) + 24 * v, sizeof(got));
            const RwV3d* want[2] = {&positions[v], &normals[v]};
            for (int k = 0; k < 2; ++k) {
                EXPECT_NEAR(got[k].x, want[k]->x, 1e-4f) << v << (k ? " normal" : " position");
                EXPECT_NEAR(got[k].y, want[k]->y, 1e-4f) << v;
                EXPECT_NEAR(got[k].z, want[k]->z, 1e-4f) << v;
            }
            if (HasFailure()) break;
        }
        RtAnimAnimationDestroy(walk);
        Stop();
    }
    plat::SetProcessorFeatureOverride(PF_XMMI_INSTRUCTIONS_AVAILABLE, -1);
    plat::SetProcessorFeatureOverride(PF_XMMI64_INSTRUCTIONS_AVAILABLE, -1);
}

// A geometry with no vertices, or no meshes, is passed over: drawn nothing, no failure.
TEST_F(SkinPipeline, NoVerticesOrNoMeshesDrawNothing) {
    Start(false);
    RpGeometry* geometry = m_atomic->geometry;
    const RwInt32 vertices = geometry->numVertices;
    const RwUInt32 meshes = geometry->mesh->numMeshes;
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row == 0 ? "no vertices" : "no meshes");
        // Only one count is zeroed per row, and both are restored afterwards. The final frame
        // proves the atomic still draws once they are back.
        if (row == 0) geometry->numVertices = 0;
        else geometry->mesh->numMeshes = 0;
        plat::D3d9ClearCalls();
        // RpAtomicRender is called directly here, so the row runs without advancing renderFrame.
        EXPECT_EQ(RpAtomicRender(m_atomic), m_atomic);
        EXPECT_EQ(Count("DrawIndexedPrimitive"), 0u);
        EXPECT_EQ(Record(), nullptr) << "nothing instanced";
        geometry->numVertices = vertices;
        geometry->mesh->numMeshes = meshes;
    }
    plat::D3d9ClearCalls();
    Frame();
    EXPECT_GE(Count("DrawIndexedPrimitive"), 1u);
}

// With 13 registers above the bones, four directional lights and fog do not fit: the first mesh
// cuts a light, and the second starts from the cut descriptor instead of cutting again.
TEST_F(SkinPipeline, ADescriptorCutForOneMeshStaysCutForTheNext) {
    // 31 constants leave 13 registers above six bones. Four directional lights and exponential fog
    // exceed that.
    Start(std::function<void(D3DCAPS9&)>([](D3DCAPS9& c) {
        c.MaxVertexShaderConst = 31;
        c.RasterCaps |= D3DPRASTERCAPS_FOGVERTEX;
    }));
    RwRenderStateSet(14, reinterpret_cast<void*>(1));  // fog on, exponential
    RwRenderStateSet(16, reinterpret_cast<void*>(2));
    // Three more directional lights join the sun, making four.
    for (int i = 0; i < 3; ++i) m_lights.push_back(Light(rpLIGHTDIRECTIONAL));
    // Every other triangle to a second material like the first: two meshes.
    RpGeometry* geometry = m_atomic->geometry;
    ASSERT_GT(geometry->numTriangles, 1);
    ASSERT_NE(geometry->triangles, nullptr);
    const RpMaterial* first = geometry->matList.materials[0];
    RpMaterial* second = RpMaterialCreate();
    second->color = first->color;
    second->surfaceProps = first->surfaceProps;
    ASSERT_NE(RpGeometryLock(geometry, rpGEOMETRYLOCKPOLYGONS), nullptr);
    // Odd triangles take the second material, even ones keep the first. After unlock the geometry
    // has two meshes.
    for (RwInt32 t = 1; t < geometry->numTriangles; t += 2) {
        RpGeometryTriangleSetMaterial(geometry, &geometry->triangles[t], second);
    }
    RpMaterialDestroy(second);  // the geometry holds it
    ASSERT_NE(RpGeometryUnlock(geometry), nullptr);
    ASSERT_EQ(geometry->mesh->numMeshes, 2u);

    plat::D3d9ClearCalls();
    Frame();
    ASSERT_TRUE(RpSkinGeometryGetSkin(geometry)->useVertexShader);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 2u);
    EXPECT_EQ(Count("CreateVertexShader"), 2u) << "the full descriptor and the cut one";
    // Uploads starting at c4, right after the four transform registers, count the light block.
    // Only one is expected, for the cut descriptor.
    EXPECT_EQ(Count("SetVertexShaderConstantF", "4, "), 1u) << "the light block sent again once, for the cut";
    RwInt32 count = 0;
    const RwD3D9VertexShaderCacheEntry* entries = RwD3D9VertexShaderCacheEntries(&count);
    ASSERT_EQ(count, 2);
    // The full descriptor shows four directional lights (0x004) and the cut one three (0x003). The
    // cache holds exactly these two.
    EXPECT_EQ(entries[0].descriptor & 0xFFF, 0x003u);
    EXPECT_EQ(entries[1].descriptor & 0xFFF, 0x004u);
}

}  // namespace
