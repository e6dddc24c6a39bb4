// Immediate-mode 3D on the recording device: the vertex format a batch is converted to, which
// batches are expanded, indexed or drawn from user memory, and the index buffer's discards.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <string>
#include <vector>

#include "engine/core/RwIm3D.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9Im3D.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "tests/support/D3d9Trace.h"
#include "tests/support/EngineFixture.h"

namespace {

// Drives RwIm3D batches through the D3D9 immediate-mode 3D path on the recording device and checks
// the draw call each batch becomes, the stride and vertex bytes it streams, the render states it
// leaves, and the offset, size and flags of each index-buffer lock. SetUp starts the engine,
// resets the device so a scene is begun, fills 300 vertices whose x is their index and 70000
// indices cycling 0..3, and clears the call record. Draw runs one transform, one indexed render
// and the end of the batch, in that order.
const std::string kDiscard = std::to_string(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
// The lock flags are kept as the decimal text the recorded arguments use: a discard starts the
// buffer over, no-overwrite appends.
const std::string kAppend = std::to_string(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK);

// What the device holds of a render state, as text.
std::string LastState(D3DRENDERSTATETYPE state) {
    // The preset stays if the device writes nothing, so a state that was never read back cannot
    // pass for 0 or 1.
    DWORD value = 0xDEADu;
    RwD3D9GetCurrentD3DDevice()->GetRenderState(state, &value);
    return std::to_string(value);
}

// "offset, size, flags" of every index-buffer lock.
std::vector<std::string> IndexLocks() {
    std::vector<std::string> out;
    for (const std::string& args : test::CallArgs("IDirect3DIndexBuffer9::Lock")) {
        // Drops the first recorded argument and its comma and space, leaving offset, size and
        // flags.
        out.push_back(args.substr(args.find(',') + 2));
    }
    return out;
}

class Im3DDevice : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(StartEngine());
        ASSERT_TRUE(RwD3D9DeviceReset()) << "a scene to draw in";
        vertices_.resize(300);
        for (size_t i = 0; i < vertices_.size(); ++i) {
            // The colour's alpha byte is 0x80, yet the toolkit test expects vertex alpha off once
            // rwIM3D_ALLOPAQUE is set.
            vertices_[i] = {static_cast<RwReal>(i), 1, 2, 0, 0, 1, 0x80FF0000u, 0.25f, 0.75f};
        }
        indices_.resize(70000);
        // 70000 entries cover the 69999-index batch.
        for (size_t i = 0; i < indices_.size(); ++i) indices_[i] = static_cast<RwUInt16>(i % 4);
        plat::D3d9ClearCalls();
    }
    void TearDown() override {
        if (RwD3D9GetCurrentD3DDevice() != nullptr && RwD3D9SceneBegun()) {
            RwD3D9GetCurrentD3DDevice()->EndScene();
            RwD3D9SetSceneBegun(FALSE);
        }
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // One batch of numVertices, one draw of numIndices of the type.
    bool Draw(RwInt32 numVertices, RwInt32 type, RwInt32 numIndices, RwUInt32 flags) {
        // A failed transform returns before the render or End.
        if (RwIm3DTransform(vertices_.data(), numVertices, nullptr, flags) == nullptr) return false;
        const bool drawn = RwIm3DRenderIndexedPrimitive(type, indices_.data(), numIndices) != 0;
        // End closes the batch even when the render was refused, so the next Draw starts a new
        // one.
        RwIm3DEnd();
        return drawn;
    }
    std::vector<RwIm3DVertex> vertices_;
    std::vector<RwUInt16> indices_;
};

TEST_F(Im3DDevice, AToolkitFillIsExpandedIntoTexturedVertices) {
    for (RwUInt16 i = 0; i < 5; ++i) indices_[i] = i;
    // Five indices 0..4 over five vertices, with texture coordinates, opaque and unclipped.
    ASSERT_TRUE(Draw(5, rwPRIMTYPETRISTRIP, 5, rwIM3D_VERTEXUV | rwIM3D_ALLOPAQUE | rwIM3D_NOCLIPPING));
    // Expanded: a triangle strip (type 5) from ring vertex 0 with 5 - 2 = 3 triangles.
    EXPECT_EQ(test::LastCallArgs("DrawPrimitive"), "5, 0, 3");
    // 24 bytes per vertex: position, colour and texture coordinates, laid out as Textured below.
    EXPECT_EQ(test::LastCallArgs("SetStreamSource"), "0, ptr, 0, 24");
    EXPECT_EQ(LastState(D3DRS_ALPHABLENDENABLE), "0") << "vertex alpha off";
    EXPECT_EQ(LastState(D3DRS_CLIPPING), "0");
    EXPECT_EQ(LastState(D3DRS_LIGHTING), "0");
    struct Textured {
        RwReal x, y, z;
        RwUInt32 colour;
        RwReal u, v;
    };
    // Vertex 4 keeps x 4, the source colour and v 0.75.
    const std::vector<Textured> drawn = test::LastRingVertices<Textured>();
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[4].x, 4.0f);
    EXPECT_EQ(drawn[4].colour, 0x80FF0000u);
    EXPECT_EQ(drawn[4].v, 0.75f);
    EXPECT_TRUE(test::CallArgs("DrawIndexedPrimitive").empty());

    // Without texture coordinates the 16-byte format, vertex alpha and clipping on.
    ASSERT_TRUE(Draw(5, rwPRIMTYPETRISTRIP, 5, 0));
    EXPECT_EQ(test::LastCallArgs("SetStreamSource"), "0, ptr, 0, 16");
    // 16 bytes holds position and colour only, so 5 vertices make 80 bytes.
    EXPECT_EQ(test::LastRingBytes().size(), 5u * 16u);
    EXPECT_EQ(LastState(D3DRS_ALPHABLENDENABLE), "1");
    EXPECT_EQ(LastState(D3DRS_CLIPPING), "1");
}

TEST_F(Im3DDevice, WhichBatchesAreExpandedIndexedOrDrawnFromUserMemory) {
    struct Row {
        const char* why;
        RwInt32 numVertices, numIndices, type;
        const char* method;  // the draw that reaches the device
        const char* args;
    };
    // Six indices over six vertices are expanded; more indices than vertices, nine over nine, or a
    // 254-vertex strip are drawn indexed; 69999 indices are drawn from user memory as 23333 =
    // 69999 / 3 triangles over 4 vertices from index 0.
    const Row rows[] = {
        {"6 over 6: expanded", 6, 6, rwPRIMTYPETRILIST, "DrawPrimitive", nullptr},
        {"6 over 4: more indices than vertices", 4, 6, rwPRIMTYPETRILIST, "DrawIndexedPrimitive", nullptr},
        {"9 over 9: too many to expand", 9, 9, rwPRIMTYPETRILIST, "DrawIndexedPrimitive", nullptr},
        {"a 254-vertex stroke", 254, 254, rwPRIMTYPETRISTRIP, "DrawIndexedPrimitive", nullptr},
        {"70,000 indices: from user memory", 4, 69999, rwPRIMTYPETRILIST, "DrawIndexedPrimitiveUP",
         "4, 0, 4, 23333, 36"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Clearing per row leaves only this batch's draws, of which exactly one of the four kinds
        // must reach the device.
        plat::D3d9ClearCalls();
        ASSERT_TRUE(Draw(row.numVertices, row.type, row.numIndices, rwIM3D_VERTEXUV));
        const std::vector<std::string> draws =
            test::CallsAmong({"DrawPrimitive", "DrawIndexedPrimitive", "DrawIndexedPrimitiveUP", "DrawPrimitiveUP"});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0], row.method);
        if (row.args != nullptr) {
            EXPECT_EQ(test::LastCallArgs(row.method), row.args);
        }
    }
}

TEST_F(Im3DDevice, IndicesAppendUntilTheBufferIsFullThenDiscard) {
    // 39999 indices are 79998 bytes, appended at 0 into the fresh buffer.
    ASSERT_TRUE(Draw(4, rwPRIMTYPETRILIST, 39999, 0));
    // A second 39999 do not fit after the first, so the buffer is discarded and locked again from
    // 0.
    ASSERT_TRUE(Draw(4, rwPRIMTYPETRILIST, 39999, 0));
    // Twelve indices, 24 bytes, append at 79998.
    ASSERT_TRUE(Draw(4, rwPRIMTYPETRILIST, 12, 0));
    const std::vector<std::string> locks = {"0, 79998, " + kAppend, "0, 79998, " + kDiscard,
                                            "79998, 24, " + kAppend};
    EXPECT_EQ(IndexLocks(), locks);
    const std::vector<std::string> draws = test::CallArgs("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 3u);
    // The third draw takes 4 vertices from start index 39999 = 79998 / 2, with 12 / 3 = 4
    // triangles.
    EXPECT_EQ(draws[2].substr(draws[2].find(", 4, ")), ", 4, 39999, 4") << "started where the last ended";
}

TEST_F(Im3DDevice, WithoutTheIndexBufferBatchesDrawFromUserMemory) {
    // Releasing first lets the creation below meet the injected index-buffer failure.
    RwD3D9Im3DReleaseResources();
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::IndexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(RwD3D9Im3DCreateResources());
    plat::D3d9ClearCalls();
    // With no index buffer, a batch of 12 indices over 4 vertices, otherwise drawn indexed, comes
    // out as one DrawIndexedPrimitiveUP.
    ASSERT_TRUE(Draw(4, rwPRIMTYPETRILIST, 12, rwIM3D_VERTEXUV));
    EXPECT_EQ(test::CallArgs("DrawIndexedPrimitiveUP").size(), 1u);
    EXPECT_TRUE(test::CallArgs("DrawIndexedPrimitive").empty());
    // Created again with no failure pending, the index buffer is back for the rest of the test.
    ASSERT_TRUE(RwD3D9Im3DCreateResources());

    // A ring lock the device refuses (the slot is still locked) falls back the same way.
    IDirect3DVertexBuffer9* held = nullptr;
    void* data = nullptr;
    RwUInt32 base = 0;
    // The ring slot stays locked until the unlock at the end, so the batch below cannot lock it.
    ASSERT_TRUE(RwD3D9DynamicVertexBufferLock(16, 1, &held, &data, &base));
    plat::D3d9ClearCalls();
    // Six over six would be expanded into the ring; with the ring refused it is drawn from user
    // memory, and no DrawPrimitive is made.
    ASSERT_TRUE(Draw(6, rwPRIMTYPETRILIST, 6, 0));
    EXPECT_EQ(test::CallArgs("DrawIndexedPrimitiveUP").size(), 1u);
    EXPECT_TRUE(test::CallArgs("DrawPrimitive").empty());
    RwD3D9DynamicVertexBufferUnlock(held);
}

TEST_F(Im3DDevice, AResetMakesTheIndexBufferAgain) {
    // The scene the fixture began is ended first, so the reset runs outside a scene.
    RwD3D9GetCurrentD3DDevice()->EndScene();
    RwD3D9SetSceneBegun(FALSE);
    // With the device injected as lost, RwD3D9DeviceReset has to go through Reset.
    plat::D3d9InjectLost(0);
    ASSERT_TRUE(RwD3D9DeviceReset());
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 1u) << "the default-pool index buffer was released first";
    plat::D3d9ClearCalls();
    // The remade buffer takes its first indices at offset 0: 12 indices, 24 bytes.
    ASSERT_TRUE(Draw(4, rwPRIMTYPETRILIST, 12, 0));
    EXPECT_EQ(test::CallArgs("DrawIndexedPrimitive").size(), 1u);
    const std::vector<std::string> locks = {"0, 24, " + kAppend};
    EXPECT_EQ(IndexLocks(), locks) << "the offset restarts at 0";
}

}  // namespace
