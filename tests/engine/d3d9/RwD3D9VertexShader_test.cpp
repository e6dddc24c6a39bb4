// The vertex-shader cache and the driver's shader state, on the recording device.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <algorithm>
#include <cstring>

#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9VertexShader.h"
#include "tests/support/EngineFixture.h"

namespace {

class VertexShaders : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
    }
    void TearDown() override {
        RwD3D9VertexShaderCacheEmpty();
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // Starts on the default caps, or on caps reporting this shader version and depth.
    bool Start(DWORD version = 0xFFFF, INT flowDepth = 0) {
        if (version != 0xFFFF) {
            D3DCAPS9 caps = plat::D3d9DefaultCaps();
            caps.VertexShaderVersion = D3DVS_VERSION(version >> 8, version & 0xFF);
            caps.VS20Caps.DynamicFlowControlDepth = flowDepth;
            if (!plat::D3d9LimitCaps(caps)) return false;
        }
        if (!StartEngine()) return false;
        RwD3D9VertexShaderStateInit();
        return true;
    }
    void SetFrame(RwUInt16 frame) { RwEngineInstance->renderFrame = frame; }
};

TEST_F(VertexShaders, CountsRegistersBelowTheBones) {
    ASSERT_TRUE(Start());
    struct Case {
        RwD3D9VertexShaderDescriptor descriptor;
        RwUInt32 count;
    };
    const Case cases[] = {
        {0, 5},
        {0x50, 17},                        // five point lights: 10 + 2 group registers
        {0x3 | 0x200, 5 + 6 + 8 + 1},      // three directional, two spots in one group
        {0x00800000 | 0x01000000, 7},      // material colour and linear fog
        {0x00010000 | (11u << 26), 5 + 1 + 6},
    };
    for (const Case& c : cases) EXPECT_EQ(RwD3D9VertexShaderCountRegisters(c.descriptor), c.count) << std::hex << c.descriptor;
}

TEST_F(VertexShaders, StateInitReadsTheShaderVersion) {
    struct Case {
        DWORD version;
        INT flowDepth;
        RwUInt32 level;
    };
    const Case cases[] = {{0x0200, 0, 20}, {0x0200, 1, 25}, {0x0101, 0, 10}, {0x0000, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " depth " << c.flowDepth);
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(Start(c.version, c.flowDepth));
        EXPECT_EQ(RwD3D9VertexShaderGetLevel(), c.level);
        if (c.level == 10) {
            EXPECT_EQ(RwD3D9GetCaps()->DeclTypes & 0x3Eu, 0u) << "packed types cleared";
        }
        if (c.level != 0) {
            EXPECT_EQ(RwD3D9VertexShaderGetRegisterLimit(), 256u);
        }
        RwD3D9VertexShaderRecord record;
        IDirect3DVertexShader9* shader = RwD3D9VertexShaderCacheFind(0x10, &record);
        EXPECT_EQ(shader != nullptr, c.level != 0);
        ShutDown();
    }
}

TEST_F(VertexShaders, FindsFromTheCacheAndGeneratesOncePerDescriptor) {
    ASSERT_TRUE(Start());
    plat::D3d9ClearCalls();
    RwD3D9VertexShaderRecord first;
    RwD3D9VertexShaderRecord again;
    const RwD3D9VertexShaderDescriptor skinned = 0x1 | 0x1000 | 0x00640000;
    IDirect3DVertexShader9* shader = RwD3D9VertexShaderCacheFind(skinned, &first);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(RwD3D9VertexShaderCacheFind(0x20, &again) != nullptr, true);
    EXPECT_EQ(RwD3D9VertexShaderGetForDescriptor(nullptr, skinned, &again), shader);
    EXPECT_EQ(again.bones, 7);
    EXPECT_EQ(plat::D3d9CallCount("CreateVertexShader"), 2u);

    // A descriptor that makes no program is cached as null, not tried again.
    const RwD3D9VertexShaderDescriptor none = 0x000A0000;  // five weights
    EXPECT_EQ(RwD3D9VertexShaderCacheFind(none, &again), nullptr);
    EXPECT_EQ(RwD3D9VertexShaderCacheFind(none, &again), nullptr);
    RwInt32 count = 0;
    RwD3D9VertexShaderCacheEntries(&count);
    EXPECT_EQ(count, 3);
}

TEST_F(VertexShaders, AFullCacheDropsTheLeastRecentlyUsedAndStaysSorted) {
    ASSERT_TRUE(Start());
    // 256 descriptors (texture sets, fog, prelit, material colour and normal of an unlit
    // shader), each used at its own frame but for two that share the oldest frame.
    std::vector<RwD3D9VertexShaderDescriptor> made;
    for (RwUInt32 i = 0; i < 256; ++i) {
        const RwD3D9VertexShaderDescriptor d = (i & 7) << 12 | ((i >> 3) & 3) << 24 | ((i >> 5) & 1) * rwD3D9VSDESC_PRELIT |
                                               ((i >> 6) & 1) * rwD3D9VSDESC_MATERIALCOLOR |
                                               ((i >> 7) & 1) * rwD3D9VSDESC_NORMAL;
        SetFrame(static_cast<RwUInt16>(i < 2 ? 5 : 10 + i));
        RwD3D9VertexShaderCacheFind(d, nullptr);
        made.push_back(d);
    }
    RwInt32 count = 0;
    const RwD3D9VertexShaderCacheEntry* entries = RwD3D9VertexShaderCacheEntries(&count);
    ASSERT_EQ(count, 256);
    const size_t live = plat::D3d9LiveObjects();
    for (RwInt32 i = 0; i < count; ++i) ASSERT_NE(entries[i].shader, nullptr);

    SetFrame(1000);
    const RwD3D9VertexShaderDescriptor fresh = rwD3D9VSDESC_NORMAL | 0x1;
    RwD3D9VertexShaderCacheFind(fresh, nullptr);
    entries = RwD3D9VertexShaderCacheEntries(&count);
    EXPECT_EQ(count, 256);
    EXPECT_TRUE(std::is_sorted(entries, entries + count,
                               [](const auto& a, const auto& b) { return a.descriptor < b.descriptor; }));
    const auto holds = [&](RwD3D9VertexShaderDescriptor d) {
        return std::any_of(entries, entries + count, [d](const auto& e) { return e.descriptor == d; });
    };
    // Of the two at frame 5, the first in descriptor order goes.
    const RwD3D9VertexShaderDescriptor tieFirst = std::min(made[0], made[1]);
    const RwD3D9VertexShaderDescriptor tieSecond = std::max(made[0], made[1]);
    EXPECT_FALSE(holds(tieFirst));
    EXPECT_TRUE(holds(tieSecond));
    EXPECT_TRUE(holds(fresh));
    EXPECT_EQ(plat::D3d9LiveObjects(), live) << "the dropped shader was released";

    RwD3D9VertexShaderCacheEmpty();
    RwD3D9VertexShaderCacheEntries(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(plat::D3d9LiveObjects(), live - 256);
}

TEST_F(VertexShaders, MaterialColourGoesToItsRegisterScaled) {
    ASSERT_TRUE(Start());
    RwD3D9VertexShaderRecord record;
    std::memset(&record, 0xFF, sizeof(record));
    const RwUInt8 colour[4] = {255, 0, 51, 255};
    plat::D3d9ClearCalls();
    RwD3D9VertexShaderSetMaterialColour(colour, &record);
    EXPECT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 0u) << "no register, no call";
    record.materialColor = 9;
    RwD3D9VertexShaderSetMaterialColour(colour, &record);
    ASSERT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 1u);
    EXPECT_EQ(plat::D3d9Calls().back().args.substr(0, 2), "9,");
}

}  // namespace
