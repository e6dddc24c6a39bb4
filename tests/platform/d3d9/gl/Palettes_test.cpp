// P8 textures on GL: drawn through the palette current at draw time, filtered after the lookup.
#include <cstring>
#include <functional>
#include <vector>

#include "tests/platform/d3d9/gl/GlFixture.h"

namespace {

using d3d9test::TVertex;

constexpr UINT kSide = 16;
constexpr UINT kLevels = 3;  // 16, 8 and 4 texels a side: minified draws blend two of them

// Each palette's entries differ in every channel, alpha included.
std::vector<PALETTEENTRY> MakePalette(int seed) {
    std::vector<PALETTEENTRY> p(256);
    for (int i = 0; i < 256; ++i) {
        p[size_t(i)] = {BYTE(i * 37 + seed * 11), BYTE(255 - i * 13 - seed), BYTE((i ^ (seed * 29)) * 7), BYTE(255 - ((i * 5 + seed) & 127))};
    }
    return p;
}

uint32_t ArgbOf(const PALETTEENTRY& e) {
    return uint32_t(e.peFlags) << 24 | uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
}

class D3d9PalettesGl : public d3d9test::D3d9Gl {
protected:
    void SetUp() override {
        OpenGl(64, 64);
        ASSERT_EQ(dev_->CreateTexture(kSide, kSide, kLevels, 0, D3DFMT_P8, D3DPOOL_MANAGED, &indexed_, nullptr), D3D_OK);
        WriteIndices(0);
    }
    void TearDown() override {
        if (indexed_ != nullptr) indexed_->Release();
        DeviceTest::TearDown();
    }

    // A different pattern on every level, so each level's lookup shows.
    void WriteIndices(int shift) {
        for (UINT level = 0; level < kLevels; ++level) {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(indexed_->LockRect(level, &locked, nullptr, 0), D3D_OK);
            const UINT side = kSide >> level;
            for (UINT y = 0; y < side; ++y) {
                BYTE* row = static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch);
                for (UINT x = 0; x < side; ++x) row[x] = BYTE((x * 3 + y * 5 + level * 40 + UINT(shift)) & 63);
            }
            ASSERT_EQ(indexed_->UnlockRect(level), D3D_OK);
        }
    }

    // In place of the fixture's texture, one that generates its levels, its top level's indices
    // from `index` (x, y); null after a failure.
    IDirect3DTexture9* Generated(const std::function<BYTE(UINT, UINT)>& index) {
        indexed_->Release();
        indexed_ = nullptr;
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(kSide, kSide, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_P8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        if (t == nullptr || t->LockRect(0, &locked, nullptr, 0) != D3D_OK) {
            ADD_FAILURE() << "no generated P8 texture to write";
            if (t != nullptr) t->Release();
            return nullptr;
        }
        for (UINT y = 0; y < kSide; ++y) {
            for (UINT x = 0; x < kSide; ++x) static_cast<BYTE*>(locked.pBits)[y * UINT(locked.Pitch) + x] = index(x, y);
        }
        t->UnlockRect(0);
        return t;
    }

    // An A8R8G8B8 texture holding the indexed texture's levels expanded through `palette`.
    IDirect3DTexture9* Expanded(const std::vector<PALETTEENTRY>& palette) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(kSide, kSide, kLevels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        for (UINT level = 0; t != nullptr && level < kLevels; ++level) {
            D3DLOCKED_RECT from, to;
            EXPECT_EQ(indexed_->LockRect(level, &from, nullptr, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(t->LockRect(level, &to, nullptr, 0), D3D_OK);
            const UINT side = kSide >> level;
            for (UINT y = 0; y < side; ++y) {
                const BYTE* in = static_cast<const BYTE*>(from.pBits) + y * UINT(from.Pitch);
                uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(to.pBits) + y * UINT(to.Pitch));
                for (UINT x = 0; x < side; ++x) out[x] = ArgbOf(palette[in[x]]);
            }
            t->UnlockRect(level);
            indexed_->UnlockRect(level);
        }
        return t;
    }

    // The texture magnified, minified between levels and at its size, bilinear with linear mips.
    testsupport::ArgbPicture Draw(IDirect3DBaseTexture9* texture) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        TextureStates(texture);
        for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER}) {
            dev_->SetSamplerState(0, s, D3DTEXF_LINEAR);
        }
        dev_->SetFVF(d3d9test::kTVertexFvf);
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        const float quads[][4] = {{0, 0, 40, 40}, {41, 0, 46, 5}, {41, 8, 52, 19}, {44, 40, 60, 56}};
        for (const auto& r : quads) {
            TVertex q[4];
            d3d9test::ScreenQuad(q, r[0] - 0.5f, r[1] - 0.5f, r[2] - 0.5f, r[3] - 0.5f, 0xFFFFFFFFu);
            EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TVertex)), D3D_OK);
        }
        EXPECT_EQ(dev_->EndScene(), D3D_OK);
        dev_->SetTexture(0, nullptr);
        return Read();
    }

    // The indexed texture drawn through the current palette against the same draw from its
    // expansion through `palette`: pixel for pixel, alpha included.
    void ExpectDrawnAs(const std::vector<PALETTEENTRY>& palette) {
        testsupport::ArgbPicture indexed = Draw(indexed_);
        IDirect3DTexture9* expanded = Expanded(palette);
        ASSERT_NE(expanded, nullptr);
        testsupport::ArgbPicture plain = Draw(expanded);
        expanded->Release();
        ASSERT_EQ(indexed.pixels.size(), plain.pixels.size());
        size_t differ = 0, lit = 0;
        for (size_t i = 0; i < plain.pixels.size(); ++i) {
            differ += indexed.pixels[i] != plain.pixels[i];
            lit += plain.pixels[i] != 0xFF000000u;
        }
        EXPECT_EQ(differ, 0u) << "of " << plain.pixels.size();
        EXPECT_GT(lit, 1000u) << "the quads drew";
    }

    IDirect3DTexture9* indexed_ = nullptr;
};

TEST_F(D3d9PalettesGl, DrawsThroughThePaletteCurrentAtDrawTime) {
    std::vector<PALETTEENTRY> first = MakePalette(1), second = MakePalette(2), changed = MakePalette(3);
    ASSERT_EQ(dev_->SetPaletteEntries(1, first.data()), D3D_OK);
    ASSERT_EQ(dev_->SetPaletteEntries(2, second.data()), D3D_OK);
    struct Step {
        const char*                       why;
        std::function<void()>             change;
        const std::vector<PALETTEENTRY>*  want;
    };
    const Step steps[] = {
        {"the first palette", [&] { ASSERT_EQ(dev_->SetCurrentTexturePalette(1), D3D_OK); }, &first},
        {"the second palette", [&] { ASSERT_EQ(dev_->SetCurrentTexturePalette(2), D3D_OK); }, &second},
        {"back to the first", [&] { ASSERT_EQ(dev_->SetCurrentTexturePalette(1), D3D_OK); }, &first},
        {"the current palette's entries changed", [&] { ASSERT_EQ(dev_->SetPaletteEntries(1, changed.data()), D3D_OK); },
         &changed},
        {"the other palette's entries changed", [&] { ASSERT_EQ(dev_->SetPaletteEntries(2, first.data()), D3D_OK); },
         &changed},
        {"new indices", [&] { WriteIndices(17); }, &changed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        step.change();
        ExpectDrawnAs(*step.want);
    }
}

// Generated levels are made from the expanded colours, never from the indices.
TEST_F(D3d9PalettesGl, GeneratedLevelsComeFromTheExpandedColours) {
    IDirect3DTexture9* generated = Generated([](UINT x, UINT y) { return BYTE((x + y) & 1); });
    ASSERT_NE(generated, nullptr);
    // Indices 0 and 1 average to index 0 or 1; their colours, black and white, to grey.
    std::vector<PALETTEENTRY> palette(256, PALETTEENTRY{0, 0, 0, 255});
    palette[1] = {255, 255, 255, 255};
    ASSERT_EQ(dev_->SetPaletteEntries(0, palette.data()), D3D_OK);
    ASSERT_EQ(dev_->SetCurrentTexturePalette(0), D3D_OK);
    testsupport::ArgbPicture p = Draw(generated);
    generated->Release();
    const uint32_t corner = p.At(43, 2);  // 5 x 5 from 16 x 16: between the 4 and 2 texel levels
    const uint32_t grey = (corner >> 8) & 0xFF;
    EXPECT_GT(grey, 100u) << std::hex << corner;
    EXPECT_LT(grey, 155u) << std::hex << corner;
}

// A sampler that starts at a smaller level (D3DSAMP_MAXMIPLEVEL) does not move where generated
// levels come from: after a palette change they are made again from the top level's new colours.
TEST_F(D3d9PalettesGl, GeneratedLevelsFollowAPaletteChangeWhicheverLevelIsSampled) {
    IDirect3DTexture9* generated = Generated([](UINT, UINT) { return BYTE(1); });
    ASSERT_NE(generated, nullptr);
    std::vector<PALETTEENTRY> red(256, PALETTEENTRY{0, 0, 0, 255});
    std::vector<PALETTEENTRY> blue = red;
    red[1] = {255, 0, 0, 255};
    blue[1] = {0, 0, 255, 255};
    ASSERT_EQ(dev_->SetPaletteEntries(0, red.data()), D3D_OK);
    ASSERT_EQ(dev_->SetPaletteEntries(1, blue.data()), D3D_OK);
    const struct {
        UINT     palette;
        uint32_t want;
    } steps[] = {{0, 0xFFFF0000u}, {1, 0xFF0000FFu}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.palette);
        ASSERT_EQ(dev_->SetCurrentTexturePalette(step.palette), D3D_OK);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        TextureStates(generated);
        dev_->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 1);  // level 1 (8 x 8) is the most detailed
        dev_->SetFVF(d3d9test::kTVertexFvf);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        TVertex q[4];
        d3d9test::ScreenQuad(q, -0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFFu);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TVertex)), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        EXPECT_EQ(Read().At(8, 8), step.want) << std::hex << Read().At(8, 8);
    }
    dev_->SetTexture(0, nullptr);
    generated->Release();
}

}  // namespace
