// The driver's world library on the recording device: the fixture clump instanced, lit and drawn
// frame after frame and through a device reset; the default pipelines; the stream plans;
// the render callback's states; native data written and read back, and refused when spoilt.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/d3d9/RwD3D9Lights.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"
#include "tests/support/D3d9Reference.h"
#include "tests/support/DrawTrace.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

using clumpwriter::GeometryLayout;
using test::CountingMemory;

// The calls of the last frame's render, taken before its end of update (where the built-in logo
// is drawn); the whole trace when no frame has been rendered since the trace was cleared.
std::vector<plat::D3d9Call> s_render;
// Returns the calls of the last render when a frame has captured them. Frame empties s_render
// before it begins, so it falls back to the whole trace if the camera fails to begin or no frame
// has run. Tests that render outside Frame still see the previous frame's capture until the next
// Frame call.
const std::vector<plat::D3d9Call>& Rendered() { return s_render.empty() ? plat::D3d9Calls() : s_render; }
// Counts calls whose name is exactly `name` or ends in "::" plus `name`. For example, "SetLight"
// matches "IDirect3DDevice9::SetLight" but not "IDirect3DDevice9::SetLightX". A full name such as
// "IDirect3DVertexBuffer9::Lock" matches only itself.
size_t CountName(const char* name) {
    size_t n = 0;
    const std::string suffix = std::string("::") + name;
    for (const plat::D3d9Call& call : Rendered()) {
        // The length test keeps the suffix compare in range and stops a bare "::name" from
        // counting.
        if (call.name == name || (call.name.size() > suffix.size() &&
                                  call.name.compare(call.name.size() - suffix.size(), suffix.size(), suffix) == 0)) {
            ++n;
        }
    }
    return n;
}

// Argument strings of every call with exactly this name, in trace order; there is no suffix
// matching here.
std::vector<std::string> ArgsOf(const char* name) {
    std::vector<std::string> args;
    for (const plat::D3d9Call& call : Rendered()) {
        if (call.name == name) args.push_back(call.args);
    }
    return args;
}
// Counts calls of that name whose argument string equals `args` character for character, so `args`
// must be built in the trace's own form, usually with Join.
size_t CountOf(const char* name, const std::string& args) {
    const std::vector<std::string> all = ArgsOf(name);
    return static_cast<size_t>(std::count(all.begin(), all.end(), args));
}
// Decimal words joined by ", ", which is the form these tests compare recorded arguments against;
// for example, Join({4, 0, 96}) gives "4, 0, 96".
std::string Join(std::initializer_list<RwUInt32> words) {
    std::string text;
    for (RwUInt32 w : words) text += (text.empty() ? "" : ", ") + std::to_string(w);
    return text;
}

// The value a render state had on the device when the draw with these arguments was made (the
// start value when the trace never set it before).
RwUInt32 StateAtDraw(const std::string& draw, RwUInt32 state, RwUInt32 start) {
    RwUInt32 value = start;
    // The trailing ", " keeps state 7 from matching a SetRenderState of state 70, because "7, " is
    // not a prefix of "70, 1".
    const std::string prefix = std::to_string(state) + ", ";
    for (const plat::D3d9Call& call : Rendered()) {
        if (call.name == "IDirect3DDevice9::SetRenderState" && call.args.rfind(prefix, 0) == 0) {
            // A later set overrides an earlier one, so the value held is the last one set before
            // the draw.
            value = static_cast<RwUInt32>(std::stoul(call.args.substr(prefix.size())));
        }
        // Only the first draw with these exact arguments is looked at; a later identical draw
        // never changes the answer.
        if (call.name == "IDirect3DDevice9::DrawIndexedPrimitive" && call.args == draw) return value;
    }
    // Returned only when no draw with these arguments is in the trace, so it cannot pass for a
    // real state value in the tests' expectations.
    return 0xDEADu;
}

// The instance header is the data block of the resource entry. A null entry gives null, so tests
// can assert on records that were never made.
RwD3D9InstanceHeader* HeaderOf(RwResEntry* entry) {
    return entry != nullptr ? static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry)) : nullptr;
}

// Locks the whole index buffer read-only (offset 0 and size 0) and copies numIndex 16-bit indices
// from the mesh's startIndex. It returns an empty vector if the lock fails, and unlocks only after
// a successful lock.
std::vector<RwUInt16> IndicesOf(const RwD3D9InstanceHeader* header, const RwD3D9InstanceMesh& mesh) {
    void* data = nullptr;
    std::vector<RwUInt16> out;
    if (FAILED(header->indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || data == nullptr) return out;
    const RwUInt16* all = static_cast<const RwUInt16*>(data);
    out.assign(all + mesh.startIndex, all + mesh.startIndex + mesh.numIndex);
    header->indexBuffer->Unlock();
    return out;
}

// Reads just this stream's range, totalNumVertex × stride bytes from its offset; for example, 10
// vertices of stride 24 give the 240 bytes that the round-trip test checks.
std::vector<RwUInt8> VerticesOf(const RwD3D9InstanceHeader* header, int stream) {
    const RwD3D9VertexStream& s = header->vertexStream[stream];
    const RwUInt32 size = header->totalNumVertex * s.stride;
    void* data = nullptr;
    std::vector<RwUInt8> out;
    // A failed lock yields an empty vector, which then differs from any expected bytes instead of
    // crashing the test.
    if (FAILED(s.vertexBuffer->Lock(s.offset, size, &data, D3DLOCK_READONLY)) || data == nullptr) return out;
    out.assign(static_cast<RwUInt8*>(data), static_cast<RwUInt8*>(data) + size);
    s.vertexBuffer->Unlock();
    return out;
}

// A world holding one camera, fifty units back along -z with a 1024×768 raster and far plane 500;
// clumps handed to Add are removed from the world and destroyed at teardown.
class DriverWorld : public test::WorldFixture {
protected:
    void SetUp() override {
        // Test controls are reset here and again at teardown, so the losses, create failures and
        // record options a test injects are not seen by the next test.
        plat::D3d9ResetTestControls();
        WorldFixture::SetUp();
        RwBuiltInLogoDestroy();  // frames here hold only what the world draws
        m_parts.pipeline = nullptr;  // every atomic on the default pipeline
        // The world's box spans -3000 to 3000 on every axis around the origin.
        RwBBox box = {{3000.0f, 3000.0f, 3000.0f}, {-3000.0f, -3000.0f, -3000.0f}};
        m_world = RpWorldCreate(&box);
        ASSERT_NE(m_world, nullptr);
        m_camera = RwCameraCreate();
        m_cameraFrame = RwFrameCreate();
        m_raster = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
        RwCameraSetFrame(m_camera, m_cameraFrame);
        RwCameraSetRaster(m_camera, m_raster);
        RwCameraSetFarClipPlane(m_camera, 500.0f);
        // The camera sits at z = -50, so the clipping case that places a clump at z = -49.5 lies
        // half a unit in front of it.
        const RwV3d back = {0.0f, 0.0f, -50.0f};
        RwFrameTranslate(m_cameraFrame, &back, rwCOMBINEREPLACE);
        RpWorldAddCamera(m_world, m_camera);
    }
    // Clumps leave the world before they are destroyed, and the camera is taken out of the world
    // and stripped of its raster and frame before they are destroyed. The world goes last, then
    // the base fixture.
    void TearDown() override {
        for (RpClump* clump : m_clumps) {
            // A test may already have taken its clump out of the world, so removal happens only
            // while it is still in one.
            if (RpClumpGetWorld(clump) != nullptr) RpWorldRemoveClump(m_world, clump);
            RpClumpDestroy(clump);
        }
        RpWorldRemoveCamera(m_world, m_camera);
        RwCameraSetRaster(m_camera, nullptr);
        RwCameraSetFrame(m_camera, nullptr);
        RwCameraDestroy(m_camera);
        RwFrameDestroy(m_cameraFrame);
        RwRasterDestroy(m_raster);
        RpWorldDestroy(m_world);
        WorldFixture::TearDown();
        plat::D3d9ResetTestControls();
    }

    // Takes ownership for teardown and adds the clump to the world; a null clump passes straight
    // through so the caller's ASSERT_NE reports the failed build.
    RpClump* Add(RpClump* clump) {
        if (clump == nullptr) return nullptr;
        m_clumps.push_back(clump);
        RpWorldAddClump(m_world, clump);
        return clump;
    }
    // The fixture clump as the stream gives it back.
    RpClump* ReadFixture() {
        // The built clump is written in the List layout and destroyed at once, so every check sees
        // only what the stream carried back.
        RpClump* made = MakeFixture();
        if (made == nullptr) return nullptr;
        std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(made, GeometryLayout::List);
        RpClumpDestroy(made);
        return Add(ReadClump(bytes));
    }
    // One frame; between the camera begin (where a lost device is reset) and the render.
    bool Frame(const std::function<void()>& beforeRender = nullptr, const std::function<void()>& afterRender = nullptr) {
        s_render.clear();
        if (RwCameraBeginUpdate(m_camera) == nullptr) return false;
        if (beforeRender) beforeRender();
        RpWorldRender(m_world);
        s_render = plat::D3d9Calls();
        if (afterRender) afterRender();
        RwCameraEndUpdate(m_camera);
        return RwCameraShowRaster(m_camera, nullptr, 0) != nullptr;
    }
    // Collects the atomics in the order the clump's iteration visits them; the callback returns
    // its atomic so iteration goes on.
    static std::vector<RpAtomic*> Atomics(RpClump* clump) {
        std::vector<RpAtomic*> atomics;
        RpClumpForAllAtomics(clump, [](RpAtomic* a, void* data) {
            static_cast<std::vector<RpAtomic*>*>(data)->push_back(a);
            return a;
        }, &atomics);
        return atomics;
    }

    // Four vertices, two triangles, both UV sets, normals and colours (12 + 12 + 4 + 8 + 8 bytes
    // a vertex) in the world's one sector; the arrays are the world's to free.
    bool FillSector(RpWorldSector* sector) {
        // RwMalloc is used because the world frees these arrays itself.
        auto array = [](size_t bytes) { return RwMalloc(bytes, 0); };
        sector->vertices = static_cast<RwV3d*>(array(4 * sizeof(RwV3d)));
        sector->normals = static_cast<RwV3d*>(array(4 * sizeof(RwV3d)));
        sector->preLitLum = static_cast<RwRGBA*>(array(4 * sizeof(RwRGBA)));
        sector->polygons = static_cast<RpPolygon*>(array(2 * sizeof(RpPolygon)));
        for (RwTexCoords** set : {&sector->texCoords[0], &sector->texCoords[1]}) {
            *set = static_cast<RwTexCoords*>(array(4 * sizeof(RwTexCoords)));
        }
        const RwV3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int v = 0; v < 4; ++v) {
            sector->vertices[v] = corners[v];
            sector->normals[v] = {0, 0, -1};
            sector->preLitLum[v] = {10, 20, 30, 255};
            sector->texCoords[0][v] = {0.5f, 0.5f};
            sector->texCoords[1][v] = {0.5f, 0.5f};
        }
        sector->polygons[0] = {{0, 1, 2}, 0};
        sector->polygons[1] = {{0, 2, 3}, 0};
        sector->numVertices = 4;
        sector->numPolygons = 2;
        // The local handle is released once the world's material list holds the material, so the
        // list's reference is the one that keeps it alive.
        RpMaterial* material = RpMaterialCreate();
        RpMaterialListAppendMaterial(&m_world->matList, material);
        RpMaterialDestroy(material);
        // The flags are replaced, not added to, and rpGEOMETRYLIGHT is absent, so the sector is
        // drawn unlit with two UV sets; that gives the 44-byte stride the sector tests expect.
        m_world->flags = rpGEOMETRYNORMALS | rpGEOMETRYPRELIT | rpGEOMETRYTEXTURED2;
        RpMeshHeaderDestroy(sector->mesh);  // the empty one it was made with
        // A null mesh makes RpWorldSectorsBuildMeshes build fresh meshes from the two polygons.
        sector->mesh = nullptr;
        return RpWorldSectorsBuildMeshes(m_world) != nullptr;
    }

    RpWorld* m_world = nullptr;
    RwCamera* m_camera = nullptr;
    RwFrame* m_cameraFrame = nullptr;
    RwRaster* m_raster = nullptr;
    std::vector<RpClump*> m_clumps;
};

// Checks that attaching the driver registered each plugin block (a negative offset means it was
// not registered) and both default pipelines, each carrying the driver's tag and its all-in-one
// node.
TEST_F(DriverWorld, AttachRegistersTheBlocksAndTheDefaultPipelines) {
    EXPECT_GE(RpLightGetPluginOffset(rwID_D3D9LIGHTEXTENSION), 0);
    EXPECT_GE(RpGeometryGetPluginOffset(rwID_D3D9EXTRAFLAGS), 0);
    EXPECT_GE(RwEngineGetPluginOffset(rwID_D3D9WORLDMODULE), 0);
    EXPECT_GE(RwEngineGetPluginOffset(rwID_D3D9EXTRAFLAGS), 0);
    RwPipeline* atomic = RwD3D9GetDefaultAtomicPipeline();
    RwPipeline* sector = RwD3D9GetDefaultWorldSectorPipeline();
    ASSERT_NE(atomic, nullptr);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(atomic->pluginId, rwD3D9PIPELINETAG);
    EXPECT_EQ(sector->pluginId, rwD3D9PIPELINETAG);
    EXPECT_EQ(atomic->numNodes, 1u);
    EXPECT_NE(RwPipelineFindNamedNode(atomic, "nodeD3D9AtomicAllInOne.csl", nullptr, nullptr), nullptr);
    EXPECT_NE(RwPipelineFindNamedNode(sector, "nodeD3D9WorldSectorAllInOne.csl", nullptr, nullptr), nullptr);
    // Another default, then none: the driver's own again.
    RwD3D9DefaultAtomicPipelineSet(sector);
    EXPECT_EQ(RwD3D9GetDefaultAtomicPipeline(), sector);
    // A null default hands back the driver's own atomic pipeline, the one fetched first.
    RwD3D9DefaultAtomicPipelineSet(nullptr);
    EXPECT_EQ(RwD3D9GetDefaultAtomicPipeline(), atomic);
}

// The fixture clump is read back from its stream, drawn once to instance it, drawn twice more, and
// then drawn through a lost device; each stage checks buffers, records, lights and draws.
TEST_F(DriverWorld, TheFixtureClumpIsInstancedLitAndRedrawnFromItsRecords) {
    RpClump* clump = ReadFixture();
    ASSERT_NE(clump, nullptr);
    std::vector<RpAtomic*> a;  // the atomics of geometry A
    RpAtomic* b = nullptr;
    for (RpAtomic* atomic : Atomics(clump)) {
        // The two atomics of geometry A are told apart by its two morph targets; the remaining
        // atomic is B.
        if (atomic->geometry->numMorphTargets == 2) {
            a.push_back(atomic);
        } else {
            b = atomic;
        }
    }
    ASSERT_EQ(a.size(), 2u);
    ASSERT_NE(b, nullptr);
    RpGeometry* geometryA = a[0]->geometry;
    // The trace is cleared so the counts below cover only this first, instancing frame.
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Frame());

    // A: one record per atomic, one shared declaration, a dynamic and a managed stream.
    const D3DVERTEXELEMENT9 wantA[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                       {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                       {1, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                       {1, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                       D3DDECL_END()};
    // A's records hang on each atomic rather than on the shared geometry, one per atomic, while
    // sharing a single declaration.
    EXPECT_EQ(geometryA->repEntry, nullptr);
    RwD3D9InstanceHeader* recordA[2] = {HeaderOf(a[0]->repEntry), HeaderOf(a[1]->repEntry)};
    ASSERT_NE(recordA[0], nullptr);
    ASSERT_NE(recordA[1], nullptr);
    EXPECT_EQ(recordA[0]->vertexDeclaration, recordA[1]->vertexDeclaration);
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    // Six entries: the five elements listed in wantA and the end marker.
    ASSERT_EQ(RwD3D9GetVertexDeclarationElements(recordA[0]->vertexDeclaration, elements, MAXD3DDECLLENGTH + 1), 6u);
    EXPECT_EQ(std::memcmp(elements, wantA, sizeof(wantA)), 0);
    // 96 bytes is four vertices of the 24-byte position-and-normal stream; one such dynamic buffer
    // is made per A atomic, so two.
    const std::string dynamic96 = Join({96, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT});
    EXPECT_EQ(CountOf("IDirect3DDevice9::CreateVertexBuffer", dynamic96), 2u);
    // Only one managed buffer of that size is created, and both A atomics and B place their
    // stride-20 data in it.
    EXPECT_EQ(CountOf("IDirect3DDevice9::CreateVertexBuffer", Join({131080, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED})), 1u);
    for (RwD3D9InstanceHeader* record : recordA) {
        // Stride 24 is FLOAT3 position plus FLOAT3 normal. Stride 20 is a 4-byte colour plus two
        // 8-byte UV sets.
        EXPECT_EQ(record->vertexStream[0].stride, 24u);
        EXPECT_EQ(record->vertexStream[0].managed, 0u);
        EXPECT_EQ(record->vertexStream[1].stride, 20u);
        EXPECT_EQ(record->vertexStream[1].managed, 1u);
        EXPECT_EQ(record->useOffsets, TRUE);
    }
    EXPECT_EQ(RwD3D9GeometryGetExtraFlags(geometryA), 0x06u);
    EXPECT_TRUE(RwD3D9GeometryIsRegisteredForReinstance(geometryA));

    // B: one stream of position and UVs in the same stride-20 buffer, no offsets.
    RwD3D9InstanceHeader* recordB = HeaderOf(b->geometry->repEntry);
    ASSERT_NE(recordB, nullptr);
    // B's position (12 bytes) plus one UV set (8 bytes) also make stride 20, so it is placed in
    // the same managed buffer as A's second stream.
    EXPECT_EQ(recordB->vertexStream[0].vertexBuffer, recordA[0]->vertexStream[1].vertexBuffer);
    EXPECT_EQ(recordB->vertexStream[0].stride, 20u);
    EXPECT_EQ(recordB->vertexStream[1].vertexBuffer, nullptr);
    EXPECT_EQ(recordB->useOffsets, FALSE);
    // B is unlit and not pre-lit: flat opaque black, then dither and shade mode put back.
    EXPECT_EQ(CountOf("IDirect3DDevice9::SetRenderState", Join({D3DRS_TEXTUREFACTOR, 0xFF000000u})), 1u);
    EXPECT_EQ(CountOf("IDirect3DDevice9::SetRenderState", Join({D3DRS_SHADEMODE, D3DSHADE_FLAT})), 1u);
    EXPECT_EQ(CountOf("IDirect3DDevice9::SetTextureStageState", Join({0, D3DTSS_COLORARG2, D3DTA_TFACTOR})), 1u);
    // After the render the cache holds Gouraud shading again, so the flat mode was set only around
    // B's draw.
    RwUInt32 shade = 0;
    RwD3D9GetRenderState(D3DRS_SHADEMODE, &shade);
    EXPECT_EQ(shade, static_cast<RwUInt32>(D3DSHADE_GOURAUD));

    // Five draws: two meshes per A atomic and B's triangle.
    std::vector<std::string> want;
    for (RwD3D9InstanceHeader* record : recordA) {
        RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(record);
        ASSERT_EQ(record->numMeshes, 2u);
        // Mesh 0 is a quad of two triangles sharing the edge 0–2; mesh 1 is one triangle with its
        // winding reversed.
        EXPECT_EQ(IndicesOf(record, meshes[0]), (std::vector<RwUInt16>{0, 1, 2, 2, 3, 0}));
        EXPECT_EQ(IndicesOf(record, meshes[1]), (std::vector<RwUInt16>{0, 2, 1}));
        // DrawIndexedPrimitive arguments are type, base vertex, minimum index, vertex count, start
        // index and primitive count: mesh 0 draws 4 vertices as 2 triangles, and mesh 1 draws from
        // base vertex 1 with 3 vertices as 1 triangle.
        want.push_back(Join({D3DPT_TRIANGLELIST, 0, 0, 4, meshes[0].startIndex, 2}));
        want.push_back(Join({D3DPT_TRIANGLELIST, 1, 0, 3, meshes[1].startIndex, 1}));
    }
    // B's base vertex is its byte offset in the shared buffer divided by stride 20; for example,
    // an offset of 200 gives base vertex 10.
    const std::string drawB = Join({D3DPT_TRIANGLELIST, recordB->vertexStream[0].offset / 20, 0, 3, 0, 1});
    want.push_back(drawB);
    std::vector<std::string> draws = ArgsOf("IDirect3DDevice9::DrawIndexedPrimitive");
    // Both lists are sorted, so only the set of draws is compared and not their order.
    std::sort(draws.begin(), draws.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(draws, want);

    // The clump's point and spot lights, both on for A; lighting off for B.
    EXPECT_EQ(CountName("SetLight"), 2u);
    D3DLIGHT9 light;
    bool point = false, spot = false;
    for (RwUInt32 i = 0; i < 2; ++i) {
        ASSERT_TRUE(RwD3D9GetLight(i, &light));
        EXPECT_TRUE(RwD3D9GetLightEnable(i));
        if (light.Type == D3DLIGHT_POINT) {
            point = true;
            EXPECT_EQ(light.Diffuse.r, 0.5f);
            EXPECT_EQ(light.Diffuse.g, 0.25f);
            EXPECT_EQ(light.Diffuse.b, 1.0f);
            EXPECT_EQ(light.Diffuse.a, 1.0f);
            EXPECT_EQ(light.Range, 10.0f);
            // Both attenuations equal 5 divided by the range squared: 5/100 = 0.05 here, and 5/400
            // = 0.0125 for the spot light.
            EXPECT_FLOAT_EQ(light.Attenuation2, 0.05f);
        } else {
            spot = true;
            EXPECT_EQ(light.Type, D3DLIGHT_SPOT);
            EXPECT_EQ(light.Position.y, 2.0f);
            EXPECT_EQ(light.Direction.z, 1.0f);
            EXPECT_EQ(light.Range, 20.0f);
            EXPECT_FLOAT_EQ(light.Attenuation2, 0.0125f);
            EXPECT_FLOAT_EQ(light.Phi, 2.0943952f);
            EXPECT_FLOAT_EQ(light.Theta, 2.0943952f);
            EXPECT_EQ(light.Falloff, 1.0f);
        }
    }
    EXPECT_TRUE(point && spot);
    // Lighting starts at 0 in the trace, and only A's four draws find it switched on.
    for (const std::string& draw : want) {
        const bool drawOfB = draw == drawB;
        EXPECT_EQ(StateAtDraw(draw, D3DRS_LIGHTING, 0), drawOfB ? 0u : 1u) << draw;
    }

    // Frame 2: the lights stand; each A atomic's dynamic stream is written once more (its
    // interpolator was still marked), discarding.
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Frame());
    // Lights already on the device are not set or enabled again on the second frame.
    EXPECT_EQ(CountName("SetLight") + CountName("LightEnable"), 0u);
    // Offset 0 and 96 bytes is the whole dynamic buffer of each A atomic, locked with discard;
    // that gives two locks and no others.
    EXPECT_EQ(ArgsOf("IDirect3DVertexBuffer9::Lock"),
              (std::vector<std::string>(2, "ptr, 0, 96, " + std::to_string(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))));
    EXPECT_EQ(test::DrawCalls(), 5u);
    // Frame 3: drawn from the records alone.
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Frame());
    // Full names match exactly, so any buffer made or locked on this frame would show up here.
    EXPECT_EQ(CountName("CreateVertexBuffer") + CountName("CreateIndexBuffer") +
                  CountName("IDirect3DVertexBuffer9::Lock") + CountName("IDirect3DIndexBuffer9::Lock"),
              0u);
    EXPECT_EQ(test::DrawCalls(), 5u);

    // A lost device: the ring comes back, A's dynamic streams are new, and A is written whole.
    IDirect3DVertexBuffer9* shared = recordB->vertexStream[0].vertexBuffer;
    const RwUInt32 offsetB = recordB->vertexStream[0].offset;
    plat::D3d9ClearCalls();
    plat::D3d9InjectLost(0);
    // beforeRender runs after the camera begin has reset the device but before the render, the
    // only point at which A's full relock mark and B's clean state can both be seen.
    ASSERT_TRUE(Frame([&] {
        EXPECT_EQ(geometryA->lockedSinceLastInst, rpGEOMETRYLOCKALL);
        EXPECT_EQ(b->geometry->lockedSinceLastInst, 0u) << "B is not on the restore list";
    }));
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 1u);
    RwD3D9VertexBufferStats stats;
    RwD3D9VertexBufferGetStats(20, &stats);
    // After the reset, every slot of the stride-20 ring is back at full ring size.
    for (RwUInt32 size : stats.slotSize) EXPECT_EQ(size, static_cast<RwUInt32>(rwD3D9RINGBUFFERSIZE));
    EXPECT_EQ(CountOf("IDirect3DDevice9::CreateVertexBuffer", dynamic96), 2u);
    EXPECT_EQ(CountOf("IDirect3DVertexBuffer9::Lock", "ptr, 0, 96, " + std::to_string(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)),
              2u);
    for (RwD3D9InstanceHeader* record : recordA) {
        EXPECT_NE(record->vertexStream[0].vertexBuffer, nullptr);
        // The leading "0" of the joined text is swapped for "ptr" to match the trace's form. 80
        // bytes is four vertices of stride 20, so each A atomic's managed range is rewritten
        // exactly once.
        EXPECT_EQ(CountOf("IDirect3DVertexBuffer9::Lock",
                          Join({0, record->vertexStream[1].offset, 80, D3DLOCK_NOSYSLOCK}).replace(0, 1, "ptr")),
                  1u);
    }
    EXPECT_EQ(recordB->vertexStream[0].vertexBuffer, shared);
    // 60 bytes would be B's three vertices of stride 20; there is no such lock, because B's data
    // sits in a managed range.
    EXPECT_EQ(CountOf("IDirect3DVertexBuffer9::Lock", Join({0, offsetB, 60, D3DLOCK_NOSYSLOCK}).replace(0, 1, "ptr")),
              0u)
        << "B's managed range survives untouched";
    // Rewriting A clears its relock mark, and all five draws still happen on this frame.
    EXPECT_EQ(geometryA->lockedSinceLastInst, 0u);
    EXPECT_EQ(test::DrawCalls(), 5u);
}

// The root sector is a leaf (type -1). It is drawn first empty, when no record is made, and then
// after filling, when it becomes one managed 44-byte stream and one draw.
TEST_F(DriverWorld, SectorPlansAndEmptySectors) {
    RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(m_world->rootSector);
    ASSERT_EQ(sector->type, -1);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(test::DrawCalls(), 0u) << "an empty sector is skipped";
    EXPECT_EQ(sector->repEntry, nullptr);

    ASSERT_TRUE(FillSector(sector));
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Frame());
    RwD3D9InstanceHeader* record = HeaderOf(sector->repEntry);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vertexStream[0].stride, 44u);
    EXPECT_EQ(record->vertexStream[0].managed, 1u);
    EXPECT_EQ(record->useOffsets, FALSE);
    EXPECT_EQ(test::DrawCalls(), 1u);
    RwUInt32 normalise = 9, lighting = 9;
    RwD3D9GetRenderState(D3DRS_NORMALIZENORMALS, &normalise);
    RwD3D9GetRenderState(D3DRS_LIGHTING, &lighting);
    // The render leaves normalisation and lighting off, because the filled world does not carry
    // rpGEOMETRYLIGHT.
    EXPECT_EQ(normalise, 0u);
    EXPECT_EQ(lighting, 0u) << "the world is not lit";
}

// The element of that usage in a record's declaration; Stream 0xFF when there is none.
D3DVERTEXELEMENT9 ElementOf(const RwD3D9InstanceHeader* header, BYTE usage) {
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    const RwUInt32 count = RwD3D9GetVertexDeclarationElements(header->vertexDeclaration, elements, MAXD3DDECLLENGTH + 1);
    // The walk stops at the end marker, whose Stream is 0xFF. The D3DDECL_END returned when no
    // element matches carries the same 0xFF, which callers treat as none.
    for (RwUInt32 i = 0; i < count && elements[i].Stream != 0xFF; ++i) {
        if (elements[i].Usage == usage) return elements[i];
    }
    return D3DDECL_END();
}

// Three-component elements of every vertex, as the device reads FLOAT3 and DEC3N.
std::vector<RwV3d> VectorsOf(const RwD3D9InstanceHeader* header, const D3DVERTEXELEMENT9& element) {
    const std::vector<RwUInt8> bytes = VerticesOf(header, element.Stream);
    const RwUInt32 stride = header->vertexStream[element.Stream].stride;
    std::vector<RwV3d> out;
    // The walk steps by the stream's stride from the element's offset. It stops after
    // totalNumVertex vectors or when fewer than four bytes remain.
    for (size_t at = element.Offset; at + 4 <= bytes.size() && out.size() < header->totalNumVertex; at += stride) {
        if (element.Type == D3DDECLTYPE_FLOAT3) {
            RwV3d v;
            std::memcpy(&v, &bytes[at], sizeof(v));
            out.push_back(v);
        } else {  // DEC3N: three signed 10-bit fields, low first
            RwUInt32 word;
            std::memcpy(&word, &bytes[at], 4);
            RwReal c[3];
            // Shifting left by 22 - 10i puts field i in the top ten bits, and the signed shift
            // right by 22 sign-extends it. A field of 511 then reads 1.0 and a field of 0 reads 0.
            for (int i = 0; i < 3; ++i) c[i] = static_cast<RwReal>(static_cast<RwInt32>(word << (22 - 10 * i)) >> 22) / 511.0f;
            out.push_back({c[0], c[1], c[2]});
        }
    }
    return out;
}

// Gives a two-triangle grid quad hand-picked UVs and the tangent flag, and checks that each
// instanced tangent is the normalised sum of the tangents of the triangles that use that vertex.
TEST_F(DriverWorld, TangentsFollowTheTextureOfAHandWorkedQuad) {
    RpClump* clump = Add(clumpwriter::MakeGridClump(1, 2));
    ASSERT_NE(clump, nullptr);
    RpGeometry* geometry = Atomics(clump)[0]->geometry;
    // Corners (0,0), (1,0), (0,1), (1,1) in triangles (0, 1, 3) and (0, 3, 2); u runs along x, v
    // along y but twice as fast at the far corner: triangle (0, 1, 3) has the tangent (1, 0, 0),
    // triangle (0, 3, 2) has (1, -1, 0), and the corners they share take the sum (2, -1, 0).
    const RwTexCoords uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 2}};
    for (int v = 0; v < 4; ++v) geometry->texCoords[0][v] = uv[v];
    RwD3D9GeometrySetExtraFlags(geometry, rwD3D9EXTRATANGENTS);
    ASSERT_TRUE(Frame());
    const RwD3D9InstanceHeader* record = HeaderOf(geometry->repEntry);
    ASSERT_NE(record, nullptr);
    const D3DVERTEXELEMENT9 tangent = ElementOf(record, D3DDECLUSAGE_TANGENT);
    ASSERT_NE(tangent.Stream, 0xFF);
    EXPECT_EQ(tangent.Type, D3DDECLTYPE_FLOAT3) << "the recording device offers no packed type";
    const std::vector<RwV3d> tangents = VectorsOf(record, tangent);
    ASSERT_EQ(tangents.size(), 4u);
    // Normalising gives: corners 0 and 3 take (2, -1, 0)/√5 = (a, -b, 0), corner 1 is used only by
    // the first triangle and keeps (1, 0, 0), and corner 2 is used only by the second and takes
    // (1, -1, 0)/√2 = (h, -h, 0).
    const RwReal a = 2.0f / std::sqrt(5.0f), b = 1.0f / std::sqrt(5.0f), h = std::sqrt(0.5f);
    const RwV3d want[4] = {{a, -b, 0}, {1, 0, 0}, {h, -h, 0}, {a, -b, 0}};
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(tangents[v].x, want[v].x, 1e-5f);
        EXPECT_NEAR(tangents[v].y, want[v].y, 1e-5f);
        EXPECT_NEAR(tangents[v].z, want[v].z, 1e-5f);
    }
}

TEST_F(DriverWorld, PackedSectorNormalsLightAsTheFloatOnesDo) {
    RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(m_world->rootSector);
    ASSERT_TRUE(FillSector(sector));
    // Each normal is unit length; for example, 0.48² + 0.6² + 0.64² = 1.
    const RwV3d normals[4] = {{0, 0, -1}, {0.6f, 0, -0.8f}, {-0.48f, 0.6f, -0.64f}, {0, 1, 0}};
    std::copy(normals, normals + 4, sector->normals);
    // The record is freed first so the next frame re-instances under the current caps. The
    // element's type is checked, and an empty list is returned when the frame, the record or the
    // type fails.
    auto normalsDrawn = [&](BYTE type) {
        if (sector->repEntry != nullptr) RwResourcesFreeEntry(sector->repEntry);
        std::vector<RwV3d> none;
        if (!Frame() || HeaderOf(sector->repEntry) == nullptr) return none;
        const D3DVERTEXELEMENT9 element = ElementOf(HeaderOf(sector->repEntry), D3DDECLUSAGE_NORMAL);
        EXPECT_EQ(element.Type, type);
        return element.Type == type ? VectorsOf(HeaderOf(sector->repEntry), element) : none;
    };
    const std::vector<RwV3d> floats = normalsDrawn(D3DDECLTYPE_FLOAT3);
    // A device that reads DEC3N (the game takes the capability away at start).
    plat::D3d9RecordOptions options;
    options.dec3n = true;
    // The record options and the cap bit are set before the re-instancing, and the cap bit is
    // cleared again right after, so later cases see float normals.
    plat::D3d9SetRecordOptions(options);
    RwD3D9GetCaps()->DeclTypes |= D3DDTCAPS_DEC3N;
    const std::vector<RwV3d> packed = normalsDrawn(D3DDECLTYPE_DEC3N);
    RwD3D9GetCaps()->DeclTypes &= ~static_cast<DWORD>(D3DDTCAPS_DEC3N);
    ASSERT_EQ(floats.size(), 4u);
    ASSERT_EQ(packed.size(), 4u);
    // The record left is the packed one: 44 bytes less the 12-byte float normal plus the 4-byte
    // packed normal gives 36.
    EXPECT_EQ(HeaderOf(sector->repEntry)->vertexStream[0].stride, 36u) << "4-byte normals";
    // Lit by a white light from several sides, a packed normal is at most one step of its signed
    // bytes (1/128 of the light) and one of DEC3N's from the float one.
    testsupport::RefLighting lighting;
    lighting.world = testsupport::RefIdentity();
    lighting.view = testsupport::RefIdentity();
    lighting.material.Diffuse = {1, 1, 1, 1};
    lighting.colourVertex = false;
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    const D3DVECTOR directions[] = {{0, 0, 1}, {-0.6f, 0, 0.8f}, {0, -1, 0}, {0.48f, -0.6f, 0.64f}};
    // The allowance is one 1/128 step plus half a step of DEC3N's 1/511 scale.
    const double step = 1.0 / 128 + 0.5 / 511;
    for (const D3DVECTOR& direction : directions) {
        light.Direction = direction;
        lighting.lights = {light};
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(testing::Message() << "vertex " << v << ", light " << direction.x << " " << direction.y << " "
                                            << direction.z);
            testsupport::RefVertex fromFloats, fromPacked;
            fromFloats.normal = {floats[v].x, floats[v].y, floats[v].z};
            fromPacked.normal = {packed[v].x, packed[v].y, packed[v].z};
            // With a white light and white material only the red channel is compared, since all
            // channels carry the same result.
            EXPECT_NEAR(testsupport::RefLight(lighting, fromPacked).r, testsupport::RefLight(lighting, fromFloats).r, step);
        }
    }
}

// A lit grid atomic is drawn at unit scale, at scale 2, and placed half a unit in front of the
// camera; each time the normalise and clipping states the render leaves are checked.
TEST_F(DriverWorld, ScaledFramesRenormaliseNormalsAndClippingFollowsTheFrustum) {
    RpClump* clump = Add(clumpwriter::MakeGridClump(1, 3));
    ASSERT_NE(clump, nullptr);
    RpAtomic* atomic = Atomics(clump)[0];
    // Setting the lighting flag and adding an ambient light make the atomic lit, so normalisation
    // matters for it.
    atomic->geometry->flags |= rpGEOMETRYLIGHT;
    RpLight* ambient = RpLightCreate(rpLIGHTAMBIENT);
    RpWorldAddLight(m_world, ambient);
    struct Case {
        const char* why;
        RwReal scale;
        RwV3d place;
        RwUInt32 normalise;
        RwUInt32 clipping;
    };
    const Case cases[] = {
        {"unit axes inside the frustum", 1.0f, {0, 0, 0}, 0, 0},
        {"scaled by 2", 2.0f, {0, 0, 0}, 1, 0},
        {"across the frustum's edge", 1.0f, {0, 0, -49.5f}, 0, 1},
    };
    RwFrame* frame = RpAtomicGetFrame(atomic);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RwV3d s = {c.scale, c.scale, c.scale};
        RwMatrix* matrix = RwFrameGetMatrix(frame);
        // The scale replaces the matrix and the translation is post-concatenated, so the placement
        // is not scaled.
        RwMatrixScale(matrix, &s, rwCOMBINEREPLACE);
        RwMatrixTranslate(matrix, &c.place, rwCOMBINEPOSTCONCAT);
        // The frame's objects are updated so that the render uses the new matrix.
        RwFrameUpdateObjects(frame);
        RwUInt32 normalise = 9, clipping = 9;
        // The states are read in afterRender, after the world render but before the end of update.
        ASSERT_TRUE(Frame(nullptr, [&] {
            RwD3D9GetRenderState(D3DRS_NORMALIZENORMALS, &normalise);
            RwD3D9GetRenderState(D3DRS_CLIPPING, &clipping);
        }));
        EXPECT_EQ(normalise, c.normalise);
        EXPECT_EQ(clipping, c.clipping);
    }
    RpWorldRemoveLight(m_world, ambient);
    RpLightDestroy(ambient);
}

TEST_F(DriverWorld, FlatBlackMeshesTakeTheirAlphaFromAlphaTextures) {
    RpClump* clump = Add(clumpwriter::MakeGridClump(1, 2));
    ASSERT_NE(clump, nullptr);
    RpGeometry* geometry = Atomics(clump)[0]->geometry;
    // Marking the raster as having alpha makes the flat-black path take alpha from the texture
    // through stage 0's alpha modulate, while colour still comes from the black texture factor.
    RwD3D9RasterExtGet(m_parts.textures[0]->raster)->alpha = 1;
    RpMaterialSetTexture(geometry->matList.materials[0], m_parts.textures[0]);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(CountOf("IDirect3DDevice9::SetTextureStageState", Join({0, D3DTSS_ALPHAOP, D3DTOP_MODULATE})), 1u);
    EXPECT_EQ(CountOf("IDirect3DDevice9::SetRenderState", Join({D3DRS_TEXTUREFACTOR, 0xFF000000u})), 1u);
    EXPECT_EQ(test::DrawCalls(), 1u);
}

// An unlit, pre-lit, textured mesh whose material colour is not white gets a second stage that
// modulates by the texture factor; after the draw, stage 1 is disabled again.
TEST_F(DriverWorld, AColourFactorOnATextureTakesASecondStageThatIsPutAwayAfter) {
    RpClump* clump = Add(clumpwriter::MakeGridClump(1, 2));
    ASSERT_NE(clump, nullptr);
    RpGeometry* geometry = Atomics(clump)[0]->geometry;
    // Unlit but pre-lit, textured, modulated by a colour that is not white: configuration 3.
    geometry->flags |= rpGEOMETRYPRELIT | rpGEOMETRYMODULATEMATERIALCOLOR;
    geometry->preLitLum = static_cast<RwRGBA*>(RwMalloc(sizeof(RwRGBA) * 4, 0));
    for (int v = 0; v < 4; ++v) geometry->preLitLum[v] = {255, 255, 255, 255};
    RpMaterial* material = geometry->matList.materials[0];
    RpMaterialSetTexture(material, m_parts.textures[0]);
    material->color = {200, 100, 50, 255};
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(CountOf("IDirect3DDevice9::SetTextureStageState", Join({0, D3DTSS_COLOROP, D3DTOP_MODULATE})), 1u);
    EXPECT_EQ(CountOf("IDirect3DDevice9::SetTextureStageState", Join({1, D3DTSS_COLOROP, D3DTOP_MODULATE})), 1u);
    EXPECT_EQ(CountOf("IDirect3DDevice9::SetTextureStageState", Join({1, D3DTSS_COLORARG2, D3DTA_TFACTOR})), 1u);
    // 0xFFC86432 is the material colour {200, 100, 50, 255} packed as ARGB: A = 0xFF, R = 0xC8, G
    // = 0x64, B = 0x32. The draw's base vertex is the stream's byte offset divided by its stride.
    EXPECT_EQ(StateAtDraw(Join({D3DPT_TRIANGLELIST, HeaderOf(geometry->repEntry)->vertexStream[0].offset /
                                                        HeaderOf(geometry->repEntry)->vertexStream[0].stride,
                                0, 4, 0, 2}),
                          D3DRS_TEXTUREFACTOR, 0),
              0xFFC86432u);
    RwUInt32 stage1 = 0;
    RwD3D9GetTextureStageState(1, D3DTSS_COLOROP, &stage1);
    EXPECT_EQ(stage1, static_cast<RwUInt32>(D3DTOP_DISABLE)) << "the second stage is put away after the draw";
    RwFree(geometry->preLitLum);  // made here, not by the geometry
    geometry->preLitLum = nullptr;
}

// For each of the vertex buffer, the index buffer and the declaration, one injected create failure
// makes a direct render fail without keeping a record or drawing. The next frame then instances
// and draws as usual.
TEST_F(DriverWorld, AFailedBufferFailsTheRenderAndTheNextFrameTriesAgain) {
    RpClump* clump = Add(clumpwriter::MakeGridClump(1, 3));
    ASSERT_NE(clump, nullptr);
    RpAtomic* atomic = Atomics(clump)[0];
    const struct {
        const char* why;
        plat::D3d9Kind kind;
    } cases[] = {{"no vertex buffer", plat::D3d9Kind::VertexBuffer}, {"no index buffer", plat::D3d9Kind::IndexBuffer},
                 {"no declaration", plat::D3d9Kind::Declaration}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The record from the previous case is freed so each case must instance again and meet its
        // injected failure.
        if (atomic->geometry->repEntry != nullptr) RwResourcesFreeEntry(atomic->geometry->repEntry);
        plat::D3d9InjectCreateFailure(c.kind, 1, D3DERR_OUTOFVIDEOMEMORY);
        plat::D3d9ClearCalls();
        EXPECT_EQ(RpAtomicRender(atomic), nullptr);
        EXPECT_EQ(atomic->geometry->repEntry, nullptr) << "nothing half-made is kept";
        EXPECT_EQ(test::DrawCalls(), 0u);
        ASSERT_TRUE(Frame());
        EXPECT_NE(atomic->geometry->repEntry, nullptr);
        EXPECT_EQ(test::DrawCalls(), 1u);
    }
}

// ---- native data ----

class NativeData : public DriverWorld {
protected:
    // A geometry of 10 vertices with normals (one stream of stride 24), two materials, built
    // persistently by a native-instance render and flagged native.
    RpGeometry* MakeNative() {
        // The geometry has ten vertices and eight triangles (t, t+1, t+2), so the highest index is
        // 9. The first four triangles use material 0 and the rest material 1, which gives two
        // meshes.
        RpGeometry* g = RpGeometryCreate(10, 8, rpGEOMETRYNORMALS);
        RpMaterial* m[2] = {RpMaterialCreate(), RpMaterialCreate()};
        m[1]->color = {1, 2, 3, 4};
        for (RpMaterial* material : m) {
            RpMaterialListAppendMaterial(&g->matList, material);
            RpMaterialDestroy(material);
        }
        for (RwInt32 v = 0; v < 10; ++v) {
            g->morphTarget[0].verts[v] = {static_cast<RwReal>(v), static_cast<RwReal>(v % 3), 1.0f};
            g->morphTarget[0].normals[v] = {0.0f, 0.0f, -1.0f};
        }
        for (RwUInt16 t = 0; t < 8; ++t) {
            RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], t, static_cast<RwUInt16>(t + 1),
                                               static_cast<RwUInt16>(t + 2));
            g->triangles[t].matIndex = t < 4 ? 0 : 1;
        }
        RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
        // Unlocking builds the meshes, and the native-instance render then makes the record; null
        // is returned if either step fails.
        if (RpGeometryUnlock(g) == nullptr || !clumpwriter::MakeGeometryNative(g)) return nullptr;
        return g;
    }
    static std::vector<RwUInt8> Bytes(const RpGeometry* g) {
        return test::WrittenBytes([g](RwStream* s) { clumpwriter::WriteGeometry(s, g); });
    }
    static RpGeometry* Read(std::vector<RwUInt8>& bytes) {
        return test::ReadChunk<RpGeometry>(bytes, rwID_GEOMETRY, RpGeometryStreamRead);
    }
    // The offset of the native struct's payload (after its chunk header).
    static size_t Payload(const std::vector<RwUInt8>& bytes) {
        const size_t native = test::ChunkOffset(bytes, rwID_NATIVEDATAPLUGIN);
        return native + 12 + 12;
    }
};

// Writes a native geometry, checks the chunk sizes, reads it back, compares vertices, indices,
// materials and base indices, and draws the read copy.
TEST_F(NativeData, OneStreamRoundTrips) {
    RpGeometry* g = MakeNative();
    ASSERT_NE(g, nullptr);
    RwD3D9InstanceHeader* record = HeaderOf(g->repEntry);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(test::DrawCalls(), 0u) << "a native-instance render draws nothing";
    ASSERT_EQ(record->vertexStream[0].stride, 24u);
    std::vector<RwUInt8> bytes = Bytes(g);
    const size_t native = test::ChunkOffset(bytes, rwID_NATIVEDATAPLUGIN);
    ASSERT_LT(native, bytes.size());
    EXPECT_EQ(static_cast<RwUInt32>(RwD3D9NativeGeometryGetSize(g)), test::WordAt(bytes, native + 4));
    // The native chunk holds exactly the struct chunk: its size is the struct's 12-byte header
    // plus the struct's own size.
    EXPECT_EQ(test::WordAt(bytes, native + 4), 12 + test::WordAt(bytes, native + 12 + 4));
    RpGeometry* read = Read(bytes);
    ASSERT_NE(read, nullptr);
    RwD3D9InstanceHeader* back = HeaderOf(read->repEntry);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->numMeshes, record->numMeshes);
    EXPECT_EQ(back->totalNumIndex, record->totalNumIndex);
    EXPECT_EQ(back->totalNumVertex, 10u);
    EXPECT_EQ(VerticesOf(back, 0), VerticesOf(record, 0));
    EXPECT_EQ(VerticesOf(back, 0).size(), 240u);
    for (RwUInt32 m = 0; m < back->numMeshes; ++m) {
        const RwD3D9InstanceMesh& was = RwD3D9InstanceHeaderGetMeshes(record)[m];
        const RwD3D9InstanceMesh& is = RwD3D9InstanceHeaderGetMeshes(back)[m];
        EXPECT_EQ(IndicesOf(back, is), IndicesOf(record, was));
        EXPECT_EQ(RpMaterialListFindMaterialIndex(&read->matList, is.material),
                  RpMaterialListFindMaterialIndex(&g->matList, was.material));
        // baseIndex is the stream's vertex offset plus the mesh's lowest vertex; for example, a
        // byte offset of 480 at stride 24 with minVert 2 gives 22.
        EXPECT_EQ(is.baseIndex, back->vertexStream[0].offset / 24 + is.minVert);
    }
    // It draws straight from what was read.
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, read, 0);
    plat::D3d9ClearCalls();
    // The atomic is not in the world, so only the explicit render inside the frame draws it, once
    // per mesh.
    ASSERT_TRUE(Frame([atomic] { RpAtomicRender(atomic); }));
    EXPECT_EQ(test::DrawCalls(), back->numMeshes);
    RpAtomicDestroy(atomic);
    RpGeometryDestroy(read);
    RpGeometryDestroy(g);
}

TEST_F(NativeData, ASectorRoundTripsThroughItsStruct) {
    RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(m_world->rootSector);
    ASSERT_TRUE(FillSector(sector));
    // The native-instance flag makes this frame build the record without drawing. The flag is then
    // swapped for the native flag so the write treats the sector as native.
    m_world->flags |= rpGEOMETRYNATIVEINSTANCE;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(test::DrawCalls(), 0u);
    m_world->flags = (m_world->flags & ~rpGEOMETRYNATIVEINSTANCE) | rpGEOMETRYNATIVE;
    RwD3D9InstanceHeader* made = HeaderOf(sector->repEntry);
    ASSERT_NE(made, nullptr);
    // The vertices are copied before the record is freed, to compare with what the read rebuilds.
    const std::vector<RwUInt8> vertices = VerticesOf(made, 0);
    std::vector<RwUInt8> bytes = test::WrittenBytes([sector](RwStream* s) { RwD3D9NativeWorldSectorWrite(s, sector); });
    // The written size must equal the size the driver reports for the sector.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(RwD3D9NativeWorldSectorGetSize(sector)));
    RwResourcesFreeEntry(sector->repEntry);
    RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    ASSERT_TRUE(RwD3D9NativeWorldSectorRead(stream, sector));
    RwStreamClose(stream, nullptr);
    RwD3D9InstanceHeader* back = HeaderOf(sector->repEntry);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->vertexStream[0].stride, 44u);
    EXPECT_EQ(VerticesOf(back, 0), vertices);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(test::DrawCalls(), 1u) << "drawn from what was read";
}

// A sector's native struct of one mesh of three vertices (one stream of stride 12) whose chunk
// says it holds 1 GiB, and whose record promises `indices` indices or `vertices` vertices; six
// bytes of the indices, or the stream's record and six bytes of its vertices, follow.
std::vector<RwUInt8> PromisingSectorStruct(RwUInt32 indices, RwUInt32 vertices) {
    std::vector<RwUInt32> words = {
        rwID_STRUCT, 0x40000000u, RwChunkStampEncode(rwLIBRARYVERSION, rwLIBRARYBUILD),
        rwD3D9PLATFORMID, 64 + 36,
        0, 1, 0, D3DPT_TRIANGLELIST,                    // serial, meshes, index buffer, primitive
        1, 0, 12, 0, 0, 0, 0, 0,                         // the two stream records
        0, 0, indices, vertices,                         // offsets, declaration, the totals
        indices != 0 ? 3u : 0u, 0, 0, 0, 0, 0, 3, 0, 1,  // the mesh
        1, 0xFF, D3DDECLTYPE_UNUSED};                    // one element: the end
    if (indices == 0) words.insert(words.end(), {1, 0, 12, 0});  // stream 0's record again
    words.insert(words.end(), {0, 0});                            // six bytes: the last word cut
    // The byte vector is two bytes shorter than the words, so the final zero word is cut to give
    // the six trailing bytes.
    std::vector<RwUInt8> bytes(words.size() * 4 - 2);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// A chunk may claim more than its stream holds: the counts it seems to cover ask the device for
// nothing, where a 138-byte file once made a 128 MiB index buffer (or a 192 MiB vertex buffer).
TEST_F(NativeData, ASectorsStoredCountsAreBoundByTheBytesThere) {
    RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(m_world->rootSector);
    const struct {
        const char* why;
        RwUInt32 indices, vertices;
    } cases[] = {
        {"64 Mi indices", 0x4000000u, 3},
        {"16 Mi vertices", 0, 0x1000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RwUInt8> bytes = PromisingSectorStruct(c.indices, c.vertices);
        RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        ASSERT_NE(stream, nullptr);
        plat::D3d9ClearCalls();
        // The read fails before any device buffer is created and leaves the sector without a
        // record.
        EXPECT_FALSE(RwD3D9NativeWorldSectorRead(stream, sector));
        RwStreamClose(stream, nullptr);
        EXPECT_EQ(sector->repEntry, nullptr);
        EXPECT_EQ(plat::D3d9CallCount("CreateIndexBuffer"), 0u);
        EXPECT_EQ(plat::D3d9CallCount("CreateVertexBuffer"), 0u);
        // Any error the refused read posted is taken, so the next case starts with none.
        test::TakeError();
    }
}

// Each case overwrites one word of good native bytes. The read must fail and leave the live memory
// count and the live device object count where they were.
TEST_F(NativeData, SpoiltDataIsRefusedAndLeavesNothing) {
    RpGeometry* g = MakeNative();
    ASSERT_NE(g, nullptr);
    const std::vector<RwUInt8> good = Bytes(g);
    RpGeometryDestroy(g);
    const size_t p = Payload(good);
    // The block starts after the platform word and the block size word; its meshes count is its
    // second word, and the element count follows the 64-byte header and 36 bytes per mesh.
    const size_t block = p + 8;
    const RwUInt32 meshes = test::WordAt(good, block + 4);
    const size_t elementCount = block + 64 + 36 * meshes;
    struct Case {
        const char* why;
        size_t at;
        RwUInt32 word;
    };
    // The version stamp is the third word of the struct's 12-byte header.
    const size_t structHeader = p - 12;
    const Case cases[] = {
        {"another platform", p, 8},
        {"a version too new", structHeader + 8, RwChunkStampEncode(0x37003, 45)},
        {"a version too old", structHeader + 8, RwChunkStampEncode(0x34000, 45)},
        {"a block size past the chunk", p + 4, 0x7FFFFFF0u},
        {"a block size between meshes", p + 4, 64 + 36 * meshes + 4},
        {"more indices than the chunk", block + 56, 0x40000000u},
        {"a mesh past the vertices", block + 64 + 4, 9},
        {"a mesh past the indices", block + 64 + 28, 1000},
        {"a material index past the list", block + 64 + 8, 2},
        {"no elements", elementCount, 0},
        {"too many elements", elementCount, 66},
        {"an element past its stride", elementCount + 4 + 8 + 2, 20 | D3DDECLTYPE_FLOAT3 << 16},
        {"an element list without its end", elementCount + 4 + 8 * 2, 0},
        {"an index past its mesh's vertices", elementCount + 4 + 8 * 3, 0x00FF00FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RwUInt8> bytes = good;
        if (c.at + 4 <= bytes.size()) test::PutWord(bytes, c.at, c.word);
        // The counts are taken just before the read, so anything a refused read fails to free
        // shows up as a difference.
        const long before = CountingMemory::Live();
        const size_t objects = plat::D3d9LiveObjects();
        EXPECT_EQ(Read(bytes), nullptr);
        EXPECT_EQ(CountingMemory::Live(), before);
        EXPECT_EQ(plat::D3d9LiveObjects(), objects);
        test::TakeError();
    }
    // Cut short anywhere inside the vertex data.
    std::vector<RwUInt8> cut = good;
    cut.resize(cut.size() - 100);
    EXPECT_EQ(Read(cut), nullptr);
    test::TakeError();
    RwError error = {};
    std::vector<RwUInt8> old = good;
    // The struct's version word is set to an old stamp; besides the failed read, the error taken
    // must be the bad-version code.
    test::PutWord(old, p - 4, RwChunkStampEncode(0x30000, 1));
    EXPECT_EQ(Read(old), nullptr);
    error = test::TakeError();
    EXPECT_EQ(error.errorCode, static_cast<RwInt32>(E_RW_BADVERSION));
}

}  // namespace
