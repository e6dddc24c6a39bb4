// Instancing's shared routines: strip conversion, triangle order, the vertex writers for every
// declaration type, the texture-coordinate type choice; and the instancing failures that must not
// pass for success (no index buffer, a strip longer than its object).
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>
#include <vector>

#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMesh.h"
#include "tests/support/WorldFixture.h"

namespace {

using Bytes = std::vector<RwUInt8>;

// Checks the D3D9 instancing helpers with hand-built inputs against exact expected bytes:
// strip-to-list conversion into bounded room, triangle sorting and index ranges, the
// per-declaration-type writers of vectors, texture coordinates, weights and colours, and the
// choice of a texture-coordinate type from the coordinates' bounds and the device's caps. The byte
// helpers at the top turn floats, shorts and words into their in-memory images for comparison. The
// Instancing fixture then instances atomics with injected failures and hand-made strip headers,
// and checks that a failure returns nothing and leaves no block behind.
template <typename T>
Bytes Of(std::initializer_list<T> values) {
    Bytes out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}
// F, S, U and W give the byte images of floats, signed shorts, unsigned shorts and one 32-bit
// word.
Bytes F(std::initializer_list<float> v) { return Of<float>(v); }
Bytes S(std::initializer_list<RwInt16> v) { return Of<RwInt16>(v); }
Bytes U(std::initializer_list<RwUInt16> v) { return Of<RwUInt16>(v); }
Bytes W(RwUInt32 v) { return Of<RwUInt32>({v}); }

TEST(StripToList, WindowsBecomeTrianglesWithinTheirRoom) {
    struct Case {
        const char* why;
        std::vector<RwUInt16> strip;
        RwUInt32 base;
        RwUInt32 capacity;
        RwInt32 written;
        std::vector<RwUInt16> list;
    };
    // Windows of {0,1,2,2,3} are (0,1,2), (1,2,2) and (2,2,3), and only the first has three
    // different indices; in {0,1,2,3} the second window (1,2,3) is written as 3, 2, 1; {0,1,2,3,4}
    // makes 3 triangles, 9 indices, more than the room of 6, so the result is -1.
    const Case cases[] = {
        {"degenerate windows skipped", {0, 1, 2, 2, 3}, 0, 9, 3, {0, 1, 2}},
        {"odd windows reversed", {0, 1, 2, 3}, 0, 6, 6, {0, 1, 2, 3, 2, 1}},
        {"base subtracted", {10, 11, 12}, 10, 3, 3, {0, 1, 2}},
        {"shorter than a triangle", {4, 5}, 0, 3, 0, {}},
        {"more triangles than room", {0, 1, 2, 3, 4}, 0, 6, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RwUInt16> out(c.capacity + 3, 0xBEEF);  // a sentinel past the room
        // The result is the number of indices written, or -1 when the triangles do not fit; the
        // list is compared only when it is not -1.
        EXPECT_EQ(RwD3D9StripToList(out.data(), c.strip.data(), static_cast<RwUInt32>(c.strip.size()), c.base, c.capacity),
                  c.written);
        if (c.written >= 0) {
            EXPECT_EQ(std::vector<RwUInt16>(out.begin(), out.begin() + c.written), c.list);
        }
        EXPECT_EQ(out[c.capacity], 0xBEEF) << "nothing written past the room";
    }
}

TEST(Triangles, SortByTheirAscendingIndicesAndKeepTheirOwnOrder) {
    // Triangles (5,1,3), (1,3,4) and (2,0,1) compare by their indices taken in ascending order,
    // (1,3,5), (1,3,4) and (0,1,2), so they come out reversed, each keeping its own vertex order.
    RwUInt16 indices[] = {5, 1, 3, 1, 3, 4, 2, 0, 1};
    RwD3D9SortTriangles(indices, 9);
    const RwUInt16 sorted[] = {2, 0, 1, 1, 3, 4, 5, 1, 3};
    EXPECT_EQ(std::memcmp(indices, sorted, sizeof(sorted)), 0);
    RwUInt32 count = 1, minimum = 1;
    // With no indices, count and minimum both become 0, overwriting the presets of 1.
    RwD3D9IndexRangeGet(indices, 0, &count, &minimum);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(minimum, 0u);
    // Indices 0..5 give minimum 0 and count 6, the span 5 - 0 + 1.
    RwD3D9IndexRangeGet(indices, 9, &count, &minimum);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(minimum, 0u);
}

// Each row: the type, what a vector and what a texture coordinate become.
TEST(VertexWriters, EveryTypeWritesItsLayout) {
    struct Row {
        RwUInt32 type;
        RwV3d vector;
        Bytes vectorBytes;
        Bytes uvBytes;  // of (0.25, 0.75)
    };
    // D3DCOLOR bytes are blue, green, red, alpha in memory: z 1.0 gives blue 255, y 0.25 gives
    // green 63.75, rounded to 64, and x 0.5 gives red 127.5, rounded to 128; for the coordinates,
    // u 0.25 fills the red byte with 64 and v 0.75 the green with 191.
    const Row rows[] = {
        {D3DDECLTYPE_FLOAT1, {0.5f, 0.25f, 1.0f}, F({0.5f}), F({0.25f})},
        {D3DDECLTYPE_FLOAT2, {0.5f, 0.25f, 1.0f}, F({0.5f, 0.25f}), F({0.25f, 0.75f})},
        {D3DDECLTYPE_FLOAT3, {0.5f, 0.25f, 1.0f}, F({0.5f, 0.25f, 1.0f}), F({0.25f, 0.75f, 0.0f})},
        {D3DDECLTYPE_FLOAT4, {0.5f, 0.25f, 1.0f}, F({0.5f, 0.25f, 1.0f, 1.0f}), F({0.25f, 0.75f, 0.0f, 1.0f})},
        {D3DDECLTYPE_D3DCOLOR, {0.5f, 0.25f, 1.0f}, {255, 64, 128, 255}, {0, 191, 64, 255}},
        {D3DDECLTYPE_UBYTE4, {3.0f, 7.0f, 200.0f}, {3, 7, 200, 1}, {0, 1, 0, 1}},
        {D3DDECLTYPE_SHORT2, {3.0f, -7.0f, 200.0f}, S({3, -7}), S({0, 1})},
        {D3DDECLTYPE_SHORT4, {3.0f, -7.0f, 200.0f}, S({3, -7, 200, 1}), S({0, 1, 0, 1})},
        {D3DDECLTYPE_UBYTE4N, {0.5f, 0.25f, 1.0f}, {128, 64, 255, 255}, {64, 191, 0, 255}},
        {D3DDECLTYPE_SHORT2N, {0.5f, -0.25f, 1.0f}, S({16384, -8192}), S({8192, 24575})},
        {D3DDECLTYPE_SHORT4N, {0.5f, -0.25f, 1.0f}, S({16384, -8192, 32767, 32767}), S({8192, 24575, 0, 32767})},
        {D3DDECLTYPE_USHORT2N, {0.5f, 0.25f, 1.0f}, U({32768, 16384}), U({16384, 49151})},
        {D3DDECLTYPE_USHORT4N, {0.5f, 0.25f, 1.0f}, U({32768, 16384, 65535, 65535}), U({16384, 49151, 0, 65535})},
        {D3DDECLTYPE_UDEC3, {3.0f, 7.0f, 200.0f}, W(3u | 7u << 10 | 200u << 20), W(0u | 1u << 10)},
        {D3DDECLTYPE_DEC3N, {0.5f, -0.25f, 1.0f}, W(256u | (static_cast<RwUInt32>(-128) & 0x3FF) << 10 | 511u << 20),
         W(128u | 383u << 10)},
    };
    // Normalised types round to nearest: SHORT2N writes 0.5 x 32767 = 16383.5 as 16384, and DEC3N
    // writes 0.75 x 511 = 383.25 as 383; wider types fill z with 0 and w with 1, or with the
    // type's maximum when normalised.
    const RwTexCoords uv = {0.25f, 0.75f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const RwUInt32 size = RwD3D9GetDeclTypeSize(row.type);
        ASSERT_EQ(size, row.vectorBytes.size());
        // Two vertices at a stride one byte past the type: the second lands where it should.
        const RwV3d vectors[2] = {row.vector, row.vector};
        // Two vertices at a stride of size + 1: the second starts at byte size + 1, and the byte
        // at size is a gap.
        Bytes out(2 * (size + 1), 0xEE);
        // Both writers return the size of one element of the type.
        EXPECT_EQ(RwD3D9VertexElementsWrite(row.type, out.data(), vectors, 2, size + 1), size);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + size), row.vectorBytes);
        EXPECT_EQ(Bytes(out.begin() + size + 1, out.end() - 1), row.vectorBytes);
        EXPECT_EQ(out[size], 0xEE) << "the gap is left alone";
        Bytes tex(size, 0xEE);
        EXPECT_EQ(RwD3D9VertexTexCoordsWrite(row.type, tex.data(), &uv, 1, size), size);
        EXPECT_EQ(tex, row.uvBytes);
    }
    Bytes untouched(8, 0xEE);
    // FLOAT16_4 still reports its 8-byte size.
    EXPECT_EQ(RwD3D9VertexElementsWrite(D3DDECLTYPE_FLOAT16_4, untouched.data(), &rows[0].vector, 1, 8), 8u);
    EXPECT_EQ(untouched, Bytes(8, 0xEE)) << "16-bit floats are not written";
}

TEST(VertexWriters, NormalisedWeightsAddUpToTheirMaximum) {
    const RwReal weights[4] = {0.5f, 0.25f, 0.25f, 0.0f};
    Bytes b(4);
    // The first weight takes what is left of 255 after the others are rounded: 0.25 x 255 = 63.75
    // gives 64 twice, and 255 - 64 - 64 = 127.
    RwD3D9VertexWeightsWrite(D3DDECLTYPE_UBYTE4N, b.data(), weights, 1, 4);
    EXPECT_EQ(b, (Bytes{127, 64, 64, 0}));
    // In memory the colour word reads blue, green, red, alpha, so the first weight's 127 is the
    // third byte.
    RwD3D9VertexWeightsWrite(D3DDECLTYPE_D3DCOLOR, b.data(), weights, 1, 4);
    EXPECT_EQ(b, (Bytes{64, 64, 127, 0})) << "red, green, blue, alpha of the colour word";
    Bytes s(4);
    RwD3D9VertexWeightsWrite(D3DDECLTYPE_SHORT2N, s.data(), weights, 1, 4);
    // The two shorts hold the weights as a pair adding up to 32767: 16384 + 16383.
    EXPECT_EQ(s, S({16384, 16383}));
    const RwReal whole[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    RwD3D9VertexWeightsWrite(D3DDECLTYPE_UBYTE4N, b.data(), whole, 1, 4);
    // A single full weight takes all of 255.
    EXPECT_EQ(b, (Bytes{255, 0, 0, 0}));
    Bytes d(4);
    RwD3D9VertexWeightsWrite(D3DDECLTYPE_DEC3N, d.data(), weights, 1, 4);
    // Each of the two scaled weights is 0.25 x 511 = 127.75, rounded to 128.
    EXPECT_EQ(d, W(255u | 128u << 10 | 128u << 20));  // 511 - 128 - 128, then the two scaled
}

TEST(VertexWriters, ColoursPackAndReportAlpha) {
    const RwRGBA colours[2] = {{1, 2, 3, 255}, {4, 5, 6, 254}};
    RwUInt32 words[2];
    // One opaque colour packs as alpha, red, green, blue into the word, 0xFF010203, and returns
    // FALSE; with the second colour's alpha of 254 the call returns TRUE.
    EXPECT_FALSE(RwD3D9VertexColoursWrite(words, colours, 1, 4));
    EXPECT_EQ(words[0], 0xFF010203u);
    EXPECT_TRUE(RwD3D9VertexColoursWrite(words, colours, 2, 4));
}

class Instancing : public test::WorldFixture {
protected:
    void SetUp() override {
        // The controls are reset before the world is set up, so no failure injected by an earlier
        // test meets its device.
        plat::D3d9ResetTestControls();
        WorldFixture::SetUp();
    }
    void TearDown() override {
        WorldFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // Accept is the instancing callback: it reports 4 vertices and succeeds, so each outcome here
    // rests on the index buffer and the strip.
    static RwBool Accept(void*, RwD3D9InstanceHeader* header, RwBool) {
        header->totalNumVertex = 4;
        return TRUE;
    }
};

TEST_F(Instancing, TexCoordTypeFollowsTheBoundsAndTheCaps) {
    // The caps are the engine's own, reached through a pointer, so DeclTypes is put back at the
    // end.
    D3DCAPS9& caps = *RwD3D9GetCaps();
    const DWORD kept = caps.DeclTypes;
    const RwTexCoords inside[2] = {{0.0f, 0.0f}, {1.0f, 0.5f}};
    const RwTexCoords negative[2] = {{-0.5f, 0.0f}, {1.0f, 0.5f}};
    const RwTexCoords beyond[2] = {{0.0f, 0.0f}, {1.5f, 0.5f}};
    struct Case {
        DWORD caps;
        const RwTexCoords* uv;
        RwUInt32 type;
    };
    // Coordinates within 0..1 take USHORT2N or DEC3N when the caps offer one of them, else
    // D3DCOLOR; a negative one takes SHORT2N or DEC3N, else FLOAT2; one past 1 takes FLOAT2 even
    // with every cap set.
    const Case cases[] = {
        {D3DDTCAPS_USHORT2N, inside, D3DDECLTYPE_USHORT2N}, {D3DDTCAPS_DEC3N, inside, D3DDECLTYPE_DEC3N},
        {0, inside, D3DDECLTYPE_D3DCOLOR},                   {D3DDTCAPS_SHORT2N, negative, D3DDECLTYPE_SHORT2N},
        {D3DDTCAPS_DEC3N, negative, D3DDECLTYPE_DEC3N},      {0, negative, D3DDECLTYPE_FLOAT2},
        {0xFFFFFFFFu, beyond, D3DDECLTYPE_FLOAT2},
    };
    for (const Case& c : cases) {
        caps.DeclTypes = c.caps;
        EXPECT_EQ(RwD3D9ChooseTexCoordsDeclType(c.uv, 2), c.type) << c.caps;
    }
    caps.DeclTypes = kept;
}

TEST_F(Instancing, AMissingIndexBufferFailsAndFreesTheBlock) {
    RpGeometry* geometry = clumpwriter::MakeGridGeometry(2);
    ASSERT_NE(geometry, nullptr);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, geometry, 0);
    RwResEntry* slot = nullptr;
    // The first index-buffer creation fails with out of video memory.
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::IndexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    // Arena usage is read before the call; matching it afterwards shows the failed instance left
    // no block behind.
    const RwUInt32 arena = RwResourcesGetArenaUsage();
    EXPECT_EQ(RwD3D9MeshHeaderInstance(atomic, geometry, rwD3D9INSTANCEATOMIC, &slot, geometry->mesh, Accept, FALSE),
              nullptr);
    // On failure the slot is left null.
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(RwResourcesGetArenaUsage(), arena);
    // The retry creates its index buffer and succeeds.
    RwResEntry* entry =
        RwD3D9MeshHeaderInstance(atomic, geometry, rwD3D9INSTANCEATOMIC, &slot, geometry->mesh, Accept, FALSE);
    ASSERT_NE(entry, nullptr) << "the next try succeeds";
    const RwD3D9InstanceHeader* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    // The grid of 2 holds 2 triangles, so 6 indices in one mesh.
    EXPECT_EQ(header->totalNumIndex, 6u);
    EXPECT_EQ(RwD3D9InstanceHeaderGetMeshes(const_cast<RwD3D9InstanceHeader*>(header))[0].numPrimitives, 2u);
    // The entry is freed before the atomic and geometry it was made for.
    RwResourcesFreeEntry(entry);
    RpAtomicDestroy(atomic);
    RpGeometryDestroy(geometry);
}

TEST_F(Instancing, AStripLongerThanItsObjectFails) {
    RpGeometry* geometry = clumpwriter::MakeGridGeometry(3);  // 8 triangles
    ASSERT_NE(geometry, nullptr);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, geometry, 0);
    // A strip header whose windows hold more triangles than the geometry claims.
    std::vector<RwUInt8> block(sizeof(RpMeshHeader) + sizeof(RpMesh) + 2 * 40);
    RpMeshHeader* header = reinterpret_cast<RpMeshHeader*>(block.data());
    header->flags = rpMESHHEADERTRISTRIP;
    header->numMeshes = 1;
    header->serialNum = 7;
    RpMesh* mesh = RpMeshHeaderGetMeshes(header);
    RwUInt16* indices = reinterpret_cast<RwUInt16*>(mesh + 1);
    // 40 indices cycling 0..8 make 38 windows of three different indices, far more triangles than
    // the 8 the geometry holds, so the instance fails and the slot stays null.
    for (RwUInt16 i = 0; i < 40; ++i) indices[i] = static_cast<RwUInt16>(i % 9);
    mesh->indices = indices;
    mesh->numIndices = 40;
    mesh->material = geometry->matList.materials[0];
    header->totalIndicesInMesh = 40;
    RwResEntry* slot = nullptr;
    EXPECT_EQ(RwD3D9MeshHeaderInstance(atomic, geometry, rwD3D9INSTANCEATOMIC, &slot, header, Accept, FALSE), nullptr);
    EXPECT_EQ(slot, nullptr);
    // Joins of repeated indices make a strip longer than 3 x 8 with only two triangles: it
    // converts to a list in the room of the geometry's triangles.
    for (RwUInt16 i = 0; i < 30; ++i) indices[i] = i < 4 ? i : 3;
    mesh->numIndices = 30;
    // Windows (0,1,2) and (1,2,3) are the only non-degenerate ones, so the 30 strip indices become
    // 6 list indices.
    RwResEntry* entry = RwD3D9MeshHeaderInstance(atomic, geometry, rwD3D9INSTANCEATOMIC, &slot, header, Accept, FALSE);
    ASSERT_NE(entry, nullptr);
    const RwD3D9InstanceHeader* made = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    EXPECT_EQ(made->primType, static_cast<RwUInt32>(D3DPT_TRIANGLELIST));
    // The index total is the room of 3 x 8 = 24, while the mesh itself holds the 6 converted
    // indices.
    EXPECT_EQ(made->totalNumIndex, 24u);
    EXPECT_EQ(RwD3D9InstanceHeaderGetMeshes(const_cast<RwD3D9InstanceHeader*>(made))[0].numIndex, 6u);
    RwResourcesFreeEntry(entry);
    RpAtomicDestroy(atomic);
    RpGeometryDestroy(geometry);
}

}  // namespace
