// Immediate-mode 2D on the recording device: expanded and indexed draws, the own vertex buffer of
// a device without hardware transform and lighting, sub-raster offsets and refused draws.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <string>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9Im2D.h"
#include "tests/support/D3d9Trace.h"
#include "tests/support/EngineFixture.h"

namespace {

// Drives the engine's immediate-mode 2D calls against the recording D3D9 device and checks what
// reaches it: the draw calls and their arguments, the vertices copied into the dynamic ring, and
// the offset, size and flags of each buffer lock. Each test calls Start first, which brings the
// engine up, resets the device so a scene is begun, and clears the call record so only the test's
// own calls are seen. Vertex i of the fixture has x = i and y = 100 + i, so a drawn vertex shows
// which source vertex it came from. TearDown ends any begun scene before the engine shuts down.
const std::string kDiscard = std::to_string(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
// Both flag sets are kept as the decimal text the recorded lock arguments use: a discard starts
// the buffer over, no-overwrite appends after earlier data.
const std::string kAppend = std::to_string(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK);

// "offset, size, flags" of every lock of a buffer of that kind.
std::vector<std::string> Locks(const char* name) {
    std::vector<std::string> out;
    // Drops the first recorded argument and the comma and space after it, leaving offset, size and
    // flags, such as "0, 12, " followed by the flags.
    for (const std::string& args : test::CallArgs(name)) out.push_back(args.substr(args.find(',') + 2));
    return out;
}

class Im2D : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        // 20000 vertices cover the largest draw here, 9363 vertices.
        vertices_.resize(20000);
        for (size_t i = 0; i < vertices_.size(); ++i) {
            vertices_[i] = {static_cast<RwReal>(i), 100.0f + static_cast<RwReal>(i), 0.5f, 1.0f, 0xFF00FF00u, 0, 0};
        }
        // Indices cycle 0, 1, 2, 3, so each is in range for a 4-vertex draw until a test writes
        // its own.
        for (RwUInt16 i = 0; i < 16; ++i) indices_[i] = static_cast<RwUInt16>(i % 4);
    }
    void TearDown() override {
        // The device reset in Start begins a scene, so it is ended here, and only while a device
        // still exists, before the engine shuts down.
        if (RwD3D9GetCurrentD3DDevice() != nullptr && RwD3D9SceneBegun()) {
            RwD3D9GetCurrentD3DDevice()->EndScene();
            RwD3D9SetSceneBegun(FALSE);
        }
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // Without hardware transform, the single test adapter loses its transform-and-lighting and
    // pure-device caps before the engine starts; this is the case in which the own-buffer test
    // expects Im2D to keep its own vertex buffer.
    void Start(bool hardwareTnL = true) {
        if (!hardwareTnL) {
            plat::D3d9TestAdapter a;
            a.caps = plat::D3d9DefaultCaps();
            a.caps.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE);
            plat::D3d9SetTestAdapters({a});
        }
        ASSERT_TRUE(StartEngine());
        ASSERT_TRUE(RwD3D9DeviceReset()) << "a scene to draw in";
        // Clearing last keeps the start-up's own creates and locks out of the test's counts.
        plat::D3d9ClearCalls();
    }
    RwBool Indexed(RwInt32 type, RwInt32 numVertices, RwInt32 numIndices) {
        return RwD3D9Im2DRenderIndexedPrimitive(type, vertices_.data(), numVertices, indices_, numIndices);
    }
    std::vector<RwIm2DVertex> vertices_;
    RwUInt16 indices_[16] = {};
};

TEST_F(Im2D, SmallIndexedDrawsAreExpandedLargerOnesIndexed) {
    Start();
    EXPECT_FALSE(RwD3D9Im2DHasOwnBuffer()) << "hardware transform and lighting: the ring";
    indices_[0] = 3;
    indices_[1] = 1;
    indices_[2] = 2;
    // Three indices over four vertices are expanded: vertices 3, 1, 2 are copied in index order
    // into the ring and drawn as one triangle-list primitive (type 4) from vertex 0, with no
    // indexed draw.
    ASSERT_TRUE(Indexed(3, 4, 3));
    EXPECT_EQ(test::LastCallArgs("DrawPrimitive"), "4, 0, 1") << "3 over 4: expanded";
    const std::vector<RwIm2DVertex> drawn = test::LastRingVertices<RwIm2DVertex>();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].x, 3.0f);
    EXPECT_EQ(drawn[1].x, 1.0f);
    EXPECT_EQ(drawn[2].y, 102.0f);
    EXPECT_TRUE(test::CallArgs("DrawIndexedPrimitive").empty());

    indices_[0] = 0;
    // Six indices over four vertices are drawn indexed: base vertex 3 follows the three expanded
    // vertices in the ring, the 4 vertices start at index 0, and 6 indices from start 0 make 2
    // triangles.
    ASSERT_TRUE(Indexed(3, 4, 6));
    EXPECT_EQ(test::LastCallArgs("DrawIndexedPrimitive"), "4, 3, 0, 4, 0, 2") << "6 over 4 after 3 vertices";
    // Twelve more: base 7 = 3 + 4, start index 6 after the first 6 indices, and 12 / 3 = 4
    // triangles.
    ASSERT_TRUE(Indexed(3, 4, 12));
    EXPECT_EQ(test::LastCallArgs("DrawIndexedPrimitive"), "4, 7, 0, 4, 6, 4") << "indices appended after 6";
    // Index locks are in bytes, two per index: 6 indices at 0 take 12, then 12 indices at 12 take
    // 24, both appending; the expanded draw locked no index buffer.
    const std::vector<std::string> indexLocks = {"0, 12, " + kAppend, "12, 24, " + kAppend};
    EXPECT_EQ(Locks("IDirect3DIndexBuffer9::Lock"), indexLocks);
}

TEST_F(Im2D, RefusedDrawsDrawNothing) {
    Start();
    struct Row {
        const char* why;
        RwInt32 type, numVertices, numIndices;
        RwUInt16 badIndex;  // written to index 1 when not 0
    };
    const Row rows[] = {
        {"more indices than the index buffer holds", 3, 4, 10001, 0},
        {"an index past the vertices, expanded", 3, 4, 3, 4},
        {"an index past the vertices, indexed", 3, 4, 12, 9},
    };
    // The 10001-index row needs more entries than the fixture's 16, so it reads from this
    // zero-filled array.
    std::vector<RwUInt16> many(10001, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        plat::D3d9ClearCalls();
        RwUInt16* indices = row.numIndices > 16 ? many.data() : indices_;
        // The entry at index 1 is put back after each row, so later rows see the cycling indices.
        const RwUInt16 kept = indices[1];
        if (row.badIndex != 0) indices[1] = row.badIndex;
        EXPECT_FALSE(RwD3D9Im2DRenderIndexedPrimitive(row.type, vertices_.data(), row.numVertices, indices,
                                                     row.numIndices));
        indices[1] = kept;
        // A refused draw returns FALSE and reaches the device as no draw call at all.
        EXPECT_EQ(test::CallsAmong({"DrawPrimitive", "DrawIndexedPrimitive"}).size(), 0u);
    }
    // Index 4 is one past the last of 4 vertices, for a line as for a triangle with index -1.
    EXPECT_FALSE(RwD3D9Im2DRenderLine(vertices_.data(), 4, 0, 4));
    EXPECT_FALSE(RwD3D9Im2DRenderTriangle(vertices_.data(), 4, -1, 1, 2));

    // A type outside 1..5 reaches the device as a draw of no primitives.
    plat::D3d9ClearCalls();
    RwD3D9Im2DRenderPrimitive(7, vertices_.data(), 4);
    const std::string args = test::LastCallArgs("DrawPrimitive");
    // The last argument of DrawPrimitive is the primitive count.
    EXPECT_EQ(args.substr(args.rfind(' ') + 1), "0");
}

TEST_F(Im2D, LinesAndTrianglesDrawTheNamedVertices) {
    Start();
    // The line's vertices 7 and 2 are copied into the ring and drawn as one line-list primitive
    // (type 2) from vertex 0.
    ASSERT_TRUE(RwD3D9Im2DRenderLine(vertices_.data(), 8, 7, 2));
    EXPECT_EQ(test::LastCallArgs("DrawPrimitive"), "2, 0, 1");
    std::vector<RwIm2DVertex> drawn = test::LastRingVertices<RwIm2DVertex>();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].x, 7.0f);
    EXPECT_EQ(drawn[1].x, 2.0f);
    ASSERT_TRUE(RwD3D9Im2DRenderTriangle(vertices_.data(), 8, 5, 6, 1));
    // The triangle starts at ring vertex 2, after the line's two, and its third vertex is source
    // vertex 1, whose y is 101.
    EXPECT_EQ(test::LastCallArgs("DrawPrimitive"), "4, 2, 1");
    drawn = test::LastRingVertices<RwIm2DVertex>();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2].y, 101.0f);
}

TEST_F(Im2D, TheOwnBufferRestartsWhenFullAndLeavesLargerDrawsToTheRing) {
    Start(false);
    ASSERT_TRUE(RwD3D9Im2DHasOwnBuffer()) << "software transform and plenty of texture memory";
    // Each vertex takes 28 bytes: 400 of them lock 11200 bytes of the own buffer at 0, appending.
    ASSERT_TRUE(RwD3D9Im2DRenderPrimitive(3, vertices_.data(), 400));
    // 400 + 9000 vertices do not fit together, so the 9000 are locked at 0 with a discard, 9000 x
    // 28 = 252000 bytes, and drawn as 3000 triangles from vertex 0.
    ASSERT_TRUE(RwD3D9Im2DRenderPrimitive(3, vertices_.data(), 9000));
    EXPECT_EQ(test::LastCallArgs("DrawPrimitive"), "4, 0, 3000");
    // 9363 vertices, 262164 bytes, go to the ring, which creates one dynamic write-only slot
    // (usage 520) of exactly that size and locks it with a discard.
    ASSERT_TRUE(RwD3D9Im2DRenderPrimitive(3, vertices_.data(), 9363));
    const std::vector<std::string> locks = {"0, 11200, " + kAppend, "0, 252000, " + kDiscard,
                                            "0, 262164, " + kDiscard};
    EXPECT_EQ(Locks("IDirect3DVertexBuffer9::Lock"), locks);
    const std::vector<std::string> creates = {"262164, 520, 0, 2"};
    EXPECT_EQ(test::CallArgs("CreateVertexBuffer"), creates) << "the ring's slot, never past the own buffer";
    EXPECT_EQ(test::LastRingVertices<RwIm2DVertex>().size(), 9363u);
}

TEST_F(Im2D, ASubRasterShiftsEveryVertex) {
    Start();
    RwRaster* top = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
    RwRaster* sub = RwRasterCreate(0, 0, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    RwCamera* camera = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    ASSERT_TRUE(top != nullptr && sub != nullptr && camera != nullptr && frame != nullptr);
    RwCameraSetFrame(camera, frame);
    // The sub-raster sits at x 64, y 32 of its parent, so source vertex i at (i, 100 + i) is
    // expected at (64 + i, 132 + i).
    const RwRect rect = {64, 32, 256, 256};
    ASSERT_NE(RwRasterSubRaster(sub, top, &rect), nullptr);
    RwCameraSetRaster(camera, sub);
    ASSERT_NE(RwCameraBeginUpdate(camera), nullptr);
    // The shift applies while the camera's update on the sub-raster is open.
    ASSERT_TRUE(RwD3D9Im2DRenderPrimitive(5, vertices_.data(), 4));
    const std::vector<RwIm2DVertex> drawn = test::LastRingVertices<RwIm2DVertex>();
    ASSERT_EQ(drawn.size(), 4u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].x, 64.0f + static_cast<RwReal>(i));
        EXPECT_EQ(drawn[i].y, 132.0f + static_cast<RwReal>(i));
    }
    // Cleanup runs in reverse: the update ends and the camera lets go of its raster and frame
    // before they are destroyed, and the sub-raster goes before its parent.
    RwCameraEndUpdate(camera);
    RwCameraSetRaster(camera, nullptr);
    RwCameraSetFrame(camera, nullptr);
    RwCameraDestroy(camera);
    RwFrameDestroy(frame);
    RwRasterDestroy(sub);
    RwRasterDestroy(top);
}

TEST_F(Im2D, WithoutAnIndexBufferOpenFailsAndIndexedDrawsAreRefused) {
    Start();
    // Closing first lets the next Open create the index buffer again, here against an injected
    // out-of-video-memory failure.
    RwD3D9Im2DClose();
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::IndexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(RwD3D9Im2DOpen());
    // With Open failed, the indexed draw of 12 indices is refused, and so is the expanded one of
    // 3.
    EXPECT_FALSE(Indexed(3, 4, 12));
    EXPECT_FALSE(Indexed(3, 4, 3)) << "nothing is left open to draw with";
    // This Open meets no failure, so indexed draws work again.
    EXPECT_TRUE(RwD3D9Im2DOpen());
    EXPECT_TRUE(Indexed(3, 4, 12));
}

}  // namespace
