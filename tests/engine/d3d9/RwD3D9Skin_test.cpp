// The skin pipeline on the recording device: the shader path's layout and constant uploads, the
// processor path's per-frame stream, and the native skin chunk.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <string>
#include <vector>

#include "engine/core/RwError.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9Skin.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/StreamBytes.h"
#include "tools/clumpwriter/AnimatedModels.h"

namespace {

RpAtomic* SkinnedAtomic(RpClump* clump) {
    RpAtomic* found = nullptr;
    RpClumpForAllAtomics(
        clump,
        [](RpAtomic* a, void* data) {
            if (RpSkinGeometryGetSkin(a->geometry) != nullptr) *static_cast<RpAtomic**>(data) = a;
            return a;
        },
        &found);
    return found;
}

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
        if (call.name.find(method) != std::string::npos && call.args.rfind(argsStart, 0) == 0) ++n;
    }
    return n;
}

class SkinPipeline : public test::AnimationFixture {
protected:
    // limitCaps: start on caps without pixel shaders (the processor path).
    void Start(bool processor) {
        plat::D3d9ResetTestControls();
        if (processor) {
            D3DCAPS9 caps = plat::D3d9DefaultCaps();
            caps.PixelShaderVersion = D3DPS_VERSION(0, 0);
            ASSERT_TRUE(plat::D3d9LimitCaps(caps));
        }
        ASSERT_TRUE(StartEngine());
        RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        m_world = RpWorldCreate(&box);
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
        m_atomic->geometry->flags |= rpGEOMETRYLIGHT;
        RpHAnimHierarchy* h = FindHierarchy(RpClumpGetFrame(m_clump));
        ASSERT_NE(h, nullptr);
        RpSkinAtomicSetHAnimHierarchy(m_atomic, h);
        RpHAnimHierarchyAttach(h);
        RpHAnimHierarchyUpdateMatrices(h);
        ASSERT_EQ(m_atomic->pipeline, RpSkinGetPipeline());
    }
    void SetUp() override {}  // each test starts on the caps it needs
    void TearDown() override {
        m_model.Destroy();
        for (RpLight* light : {m_ambient, m_sun}) {
            if (light == nullptr) continue;
            RpWorldRemoveLight(m_world, light);
            RwFrame* frame = RpLightGetFrame(light);
            RpLightSetFrame(light, nullptr);
            RwFrameDestroy(frame);
            RpLightDestroy(light);
        }
        RwEngineInstance->curWorld = nullptr;
        if (m_world != nullptr) RpWorldDestroy(m_world);
        AnimationFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    RpLight* Light(RwInt32 type) {
        RpLight* light = RpLightCreate(type);
        RpLightSetFrame(light, RwFrameCreate());
        const RwRGBAReal colour = {0.5f, 0.5f, 0.5f, 1.0f};
        RpLightSetColour(light, &colour);
        RpLightSetFlags(light, rpLIGHTLIGHTATOMICS);
        RpWorldAddLight(m_world, light);
        return light;
    }
    void Frame() {
        ++RwEngineInstance->renderFrame;
        RpAtomicRender(m_atomic);
    }
    RwD3D9InstanceHeader* Record() const {
        RwResEntry* entry = m_atomic->geometry->repEntry;
        return entry != nullptr ? static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry)) : nullptr;
    }
    std::vector<D3DVERTEXELEMENT9> Elements() const {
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
};

TEST_F(SkinPipeline, AShaderSkinsOnTheCardFromOneManagedStream) {
    Start(false);
    const RpSkin* skin = RpSkinGeometryGetSkin(m_atomic->geometry);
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
        if (e.Stream != 0xFF) {
            EXPECT_EQ(e.Stream, 0);
            usages.push_back(e.Usage);
        }
    }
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
    EXPECT_EQ(header->vertexStream[0].stride, 24u) << "position and normal";
    EXPECT_TRUE(header->vertexStream[0].foreign);
    EXPECT_TRUE(header->vertexStream[1].managed);
    EXPECT_TRUE(header->useOffsets);
    RwUInt32 normalize = 0;
    RwD3D9GetRenderState(D3DRS_NORMALIZENORMALS, &normalize);
    EXPECT_EQ(normalize, 1u);
    plat::D3d9ClearCalls();
    Frame();
    EXPECT_GE(Count("IDirect3DVertexBuffer9::Lock"), 1u) << "the ring, every frame";
    EXPECT_EQ(Count("SetVertexShader", "0x"), 0u);
    EXPECT_EQ(Count("SetVertexShaderConstantF"), 0u);
}

TEST_F(SkinPipeline, NativeSkinChunkRoundTripsAndIsRefusedOutOfRange) {
    Start(false);
    RpGeometry* geometry = m_atomic->geometry;
    std::vector<RwUInt8> written = test::WrittenBytes([&](RwStream* out) { RpSkinPlatformDataWrite(out, geometry); });
    ASSERT_EQ(written.size(), 20u);
    RwMemory memory = {written.data(), static_cast<RwUInt32>(written.size())};
    RpGeometry* target = RpGeometryCreate(0, 0, 0);
    RwMemory in = {memory.start, memory.length};
    RwStream* read = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &in);
    EXPECT_TRUE(RpSkinPlatformDataRead(read, target));
    RwStreamClose(read, nullptr);
    ASSERT_NE(RpSkinGeometryGetSkin(target), nullptr);
    EXPECT_EQ(RpSkinGeometryGetSkin(target)->numBones, RpSkinGeometryGetSkin(geometry)->numBones);
    RpGeometryDestroy(target);

    // An old chunk version is refused with the version error; another platform's data without one.
    for (RwUInt32 platform : {9u, 8u}) {
        std::vector<RwUInt8> copy(memory.start, memory.start + memory.length);
        if (platform == 9) {
            const RwUInt32 stamp = RwChunkStampEncode(0x34000, 0);
            std::memcpy(copy.data() + 8, &stamp, 4);
        } else {
            std::memcpy(copy.data() + 12, &platform, 4);
        }
        RpGeometry* g = RpGeometryCreate(0, 0, 0);
        RwMemory m = {copy.data(), static_cast<RwUInt32>(copy.size())};
        RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &m);
        test::TakeError();
        EXPECT_FALSE(RpSkinPlatformDataRead(s, g)) << platform;
        EXPECT_EQ(test::TakeError().errorCode, platform == 9 ? E_RW_BADVERSION : E_RW_NOERROR) << platform;
        RwStreamClose(s, nullptr);
        RpGeometryDestroy(g);
    }
}

}  // namespace
