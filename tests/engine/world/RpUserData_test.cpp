/*
 * Tests the user-data plugin, which hangs named arrays of ints, reals or strings on frames,
 * geometries, materials, lights, cameras, world sectors and textures. Decorate puts seven arrays
 * on the holders that HoldersOf finds in the fixture clump. The tests stream that clump, read it
 * back and compare each holder's list, clone it, and cut its bytes at every length. Hand-built
 * chunks from Extension and Body feed malformed counts, lengths and formats to the reader. Each
 * such read must fail, leave the object without arrays and keep the live allocation count
 * unchanged.
 */
#include "engine/world/RpUserData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwTextureStream.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"
#include "tools/clumpwriter/UserDataWriter.h"

namespace {

using clumpwriter::AddIntUserData;
using clumpwriter::AddRealUserData;
using clumpwriter::AddStringUserData;
using clumpwriter::GeometryLayout;
using clumpwriter::SameUserData;
using test::CountingMemory;
using test::TakeError;

// Every free-list entry is an allocation of its own, so a leak shows in the live count.
class UserData : public test::WorldFixture {
protected:
    // Keeps the world fixture's plugins and then adds user data; a failed attach is reported as a
    // fatal failure.
    void AttachPlugins() override {
        WorldFixture::AttachPlugins();
        ASSERT_TRUE(RpUserDataPluginAttach());
    }
    RwUInt32 EngineFlags() const override { return rwENGINEINITNOFREELISTS; }
};

// The holders of the fixture clump that carry arrays.
struct Holders {
    RwFrame* frame = nullptr;
    RpGeometry* geometryA = nullptr;
    RpMaterial* material = nullptr;
    RpLight* light = nullptr;
    RwCamera* camera = nullptr;
};

// The clump's geometry with three triangles becomes geometryA, and its first material becomes the
// material. The point light and the camera are the last ones the iterators visit, and any holder
// not found stays null.
Holders HoldersOf(RpClump* clump) {
    Holders h;
    h.frame = RpClumpGetFrame(clump);
    // Each callback returns its argument so iteration carries on over every member.
    RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* data) {
        Holders* out = static_cast<Holders*>(data);
        if (atomic->geometry->numTriangles == 3) out->geometryA = atomic->geometry;
        return atomic;
    }, &h);
    if (h.geometryA != nullptr) h.material = h.geometryA->matList.materials[0];
    RpClumpForAllLights(clump, [](RpLight* light, void* data) {
        if (light->object.object.subType == rpLIGHTPOINT) static_cast<Holders*>(data)->light = light;
        return light;
    }, &h);
    RpClumpForAllCameras(clump, [](RwCamera* camera, void* data) {
        static_cast<Holders*>(data)->camera = camera;
        return camera;
    }, &h);
    return h;
}

// The arrays cover a large int, a negative real, a null and an empty string, a second material
// array with no name, and an empty real array. The && chain stops at the first failed add.
bool Decorate(const Holders& h) {
    return AddIntUserData(rpUSERDATAFRAME, h.frame, "ids", {1, -2, 0x7FFFFFFF}) &&
           AddRealUserData(rpUSERDATAGEOMETRY, h.geometryA, "weights", {0.5f, -1.25f}) &&
           AddStringUserData(rpUSERDATAMATERIAL, h.material, "tags", {"wool", nullptr, ""}) &&
           AddStringUserData(rpUSERDATAMATERIAL, h.material, nullptr, {"x"}) &&
           AddIntUserData(rpUSERDATALIGHT, h.light, "light", {7}) &&
           AddRealUserData(rpUSERDATACAMERA, h.camera, "empty", {}) &&
           AddIntUserData(rpUSERDATACAMERA, h.camera, "lens", {35});
}

// Each holder's list in one clump is compared with its counterpart in the other, so a dropped or
// altered array on any of the five shows.
void ExpectSameArrays(const Holders& a, const Holders& b) {
    EXPECT_TRUE(SameUserData(RpUserDataGetList(rpUSERDATAFRAME, a.frame), RpUserDataGetList(rpUSERDATAFRAME, b.frame)));
    EXPECT_TRUE(SameUserData(RpUserDataGetList(rpUSERDATAGEOMETRY, a.geometryA),
                             RpUserDataGetList(rpUSERDATAGEOMETRY, b.geometryA)));
    EXPECT_TRUE(SameUserData(RpUserDataGetList(rpUSERDATAMATERIAL, a.material),
                             RpUserDataGetList(rpUSERDATAMATERIAL, b.material)));
    EXPECT_TRUE(SameUserData(RpUserDataGetList(rpUSERDATALIGHT, a.light), RpUserDataGetList(rpUSERDATALIGHT, b.light)));
    EXPECT_TRUE(SameUserData(RpUserDataGetList(rpUSERDATACAMERA, a.camera), RpUserDataGetList(rpUSERDATACAMERA, b.camera)));
}

TEST_F(UserData, TheFixtureClumpCarriesItsArraysThroughItsStream) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    const Holders original = HoldersOf(clump);
    ASSERT_TRUE(Decorate(original));
    std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::List);
    ASSERT_FALSE(bytes.empty());
    RpClump* read = ReadClump(bytes);
    ASSERT_NE(read, nullptr);
    const Holders copy = HoldersOf(read);
    ExpectSameArrays(original, copy);
    // Element 1 of the material's first array was written as nullptr.
    const RpUserDataArray& tags = RpUserDataGetList(rpUSERDATAMATERIAL, copy.material)->arrays[0];
    EXPECT_EQ(static_cast<RwChar**>(tags.data)[1], nullptr);  // a null string stays null
    // The second material array was added with a null name and reads back without one.
    EXPECT_EQ(RpUserDataGetList(rpUSERDATAMATERIAL, copy.material)->arrays[1].name, nullptr);
    EXPECT_EQ(clumpwriter::ClumpBytes(read, GeometryLayout::List), bytes);  // the same bytes again
    RpClumpDestroy(read);
    RpClumpDestroy(clump);
}

TEST_F(UserData, ObjectsWithoutArraysWriteNoSubChunk) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    const std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::Embedded);
    // ChunkOffset yields the buffer size when the id is absent, so this shows that an undecorated
    // clump writes no user-data sub-chunk.
    EXPECT_EQ(test::ChunkOffset(bytes, rwID_USERDATAPLUGIN), bytes.size());
    RpClumpDestroy(clump);
}

TEST_F(UserData, ACloneDuplicatesTheFrameArrays) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    ASSERT_TRUE(Decorate(HoldersOf(clump)));
    RpClump* clone = RpClumpClone(clump);
    ASSERT_NE(clone, nullptr);
    const RpUserDataList* from = RpUserDataGetList(rpUSERDATAFRAME, RpClumpGetFrame(clump));
    const RpUserDataList* to = RpUserDataGetList(rpUSERDATAFRAME, RpClumpGetFrame(clone));
    // The contents are equal, but the array table and the name strings are separate allocations,
    // so the clone owns deep copies.
    EXPECT_TRUE(SameUserData(from, to));
    EXPECT_NE(from->arrays, to->arrays);
    EXPECT_NE(from->arrays[0].name, to->arrays[0].name);
    RpClumpDestroy(clump);  // the clone's own copies outlive the source's
    EXPECT_EQ(std::string(RpUserDataGetList(rpUSERDATAFRAME, RpClumpGetFrame(clone))->arrays[0].name), "ids");
    RpClumpDestroy(clone);
}

TEST_F(UserData, ACutAtAnyByteFailsAndFreesEverything) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    ASSERT_TRUE(Decorate(HoldersOf(clump)));
    const std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::Embedded);
    RpClumpDestroy(clump);
    const long before = CountingMemory::Live();
    // Every prefix from past the outer 12-byte header to one byte short must fail. A wrongly
    // successful read is destroyed so the leak check still holds, and TakeError clears the pending
    // error before the next cut.
    for (size_t cut = 12; cut < bytes.size(); ++cut) {
        std::vector<RwUInt8> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        RpClump* read = ReadClump(part);
        EXPECT_EQ(read, nullptr) << "cut at " << cut;
        if (read != nullptr) RpClumpDestroy(read);
        TakeError();
        ASSERT_EQ(CountingMemory::Live(), before) << "cut at " << cut;
    }
}

TEST_F(UserData, AnUnknownFormatFailsTheObjectsRead) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    ASSERT_TRUE(Decorate(HoldersOf(clump)));
    std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::List);
    RpClumpDestroy(clump);
    const size_t frameArrays = test::ChunkOffset(bytes, rwID_USERDATAPLUGIN);
    ASSERT_LT(frameArrays, bytes.size());
    // "ids" with its terminator takes 4 bytes, so the format word sits 12 + 4 + 4 + 4 = 24 bytes
    // into the frame's sub-chunk.
    const size_t format = frameArrays + 12 + 4 + 4 + 4;  // after N, L and "ids"
    ASSERT_EQ(test::WordAt(bytes, format), static_cast<RwUInt32>(rpINTUSERDATA));
    // Format 4 is refused, as in the hostile cases, and the whole clump read must fail without
    // leaking.
    test::PutWord(bytes, format, 4);
    const long before = CountingMemory::Live();
    EXPECT_EQ(ReadClump(bytes), nullptr);
    EXPECT_EQ(CountingMemory::Live(), before);
}

// A user-data sub-chunk of the given body inside an extension chunk.
std::vector<RwUInt8> Extension(const std::vector<RwUInt8>& body) {
    // Writes the outer extension header sized to the body plus the inner 12-byte header, then the
    // user-data header sized to the body alone.
    return test::WrittenBytes([&](RwStream* stream) {
        RwStreamWriteChunkHeader(stream, rwID_EXTENSION, static_cast<RwUInt32>(body.size()) + 12, rwLIBRARYVERSION,
                                 rwLIBRARYBUILD);
        RwStreamWriteChunkHeader(stream, rwID_USERDATAPLUGIN, static_cast<RwUInt32>(body.size()), rwLIBRARYVERSION,
                                 rwLIBRARYBUILD);
        RwStreamWrite(stream, body.data(), static_cast<RwUInt32>(body.size()));
    });
}

// Little-endian words and raw text, in order.
struct Body {
    std::vector<RwUInt8> bytes;
    // Bytes go low first through shifts, whatever the host's byte order, and negative values keep
    // their two's-complement bits.
    Body& W(RwInt32 word) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<RwUInt8>(static_cast<RwUInt32>(word) >> (8 * i)));
        return *this;
    }
    // Text is appended without a terminator; callers add the zero byte themselves, as ab0 does.
    Body& T(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

TEST_F(UserData, HostileCountsAndTextsFailBeforeTheyAllocate) {
    struct Case {
        const char* why;
        Body body;
    };
    const std::string ab0("ab\0", 3);
    // Each array is stored as a name length, name bytes including the terminator, a format, an
    // element count, then the elements. String elements each carry their own length and bytes.
    // "second array cut short" reads a complete one-element first array holding 9, then stops
    // after the second array's name length and format.
    const Case cases[] = {
        {"negative array count", Body().W(-1)},
        {"array count past the chunk", Body().W(0x10000000)},
        {"negative name length", Body().W(1).W(-5).W(1).W(0)},
        {"name past the chunk", Body().W(1).W(1000).W(1).W(0)},
        {"name without its terminator", Body().W(1).W(2).T("ab").W(1).W(0)},
        {"format 4", Body().W(1).W(0).W(4).W(0)},
        {"format 0", Body().W(1).W(3).T(ab0).W(0).W(0)},
        {"negative element count", Body().W(1).W(0).W(1).W(-1)},
        {"elements past the chunk", Body().W(1).W(0).W(2).W(1000).W(0)},
        {"strings past the chunk", Body().W(1).W(0).W(3).W(0x40000000)},
        {"negative string length", Body().W(1).W(0).W(3).W(1).W(-2)},
        {"string past the chunk", Body().W(1).W(0).W(3).W(1).W(100).T("abc")},
        {"string without its terminator", Body().W(1).W(0).W(3).W(2).W(1).T(std::string("\0", 1)).W(2).T("ab")},
        {"second array cut short", Body().W(2).W(0).W(1).W(1).W(9).W(0).W(1)},
    };
    RwFrame* frame = RwFrameCreate();
    ASSERT_NE(frame, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case is read into the same frame, so the check below also shows that no failed
        // read leaves arrays behind.
        std::vector<RwUInt8> bytes = Extension(c.body.bytes);
        RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        // Taken after the stream opens, so only the read's own allocations count.
        const long before = CountingMemory::Live();
        const long allocations = CountingMemory::Allocations();
        EXPECT_FALSE(RwPluginRegistryReadExtensions(&frameTKList, stream, frame));
        EXPECT_EQ(CountingMemory::Live(), before);
        // Only the count and length cases bound allocations: a value such as 0x40000000 strings
        // must be checked against the chunk before anything that size is made.
        if (std::string(c.why).find("past the chunk") != std::string::npos ||
            std::string(c.why).find("negative") != std::string::npos) {
            EXPECT_LE(CountingMemory::Allocations() - allocations, 2);  // at most the tables, never the bytes
        }
        // A failed read leaves the frame's list empty rather than partly filled.
        EXPECT_EQ(RpUserDataGetList(rpUSERDATAFRAME, frame)->numArrays, 0);
        RwStreamClose(stream, nullptr);
        // Clears the error each failure posts, so the next case starts clean.
        TakeError();
    }
    RwFrameDestroy(frame);
}

// Headers may promise more than the stream holds: a name that long is refused unmade.
TEST_F(UserData, LengthsBeyondTheStreamAllocateNothing) {
    // The name length claims 0x08000000 bytes, but only "name" follows.
    std::vector<RwUInt8> bytes = Extension(Body().W(1).W(0x08000000).T("name").bytes);
    // Offsets 4 and 16 are the size words of the extension header and of the user-data header 12
    // bytes later. Enlarging both means the chunk sizes no longer catch the name, so only the
    // stream's end can refuse it.
    test::PutWord(bytes, 4, 0x10000000 + 12);  // the extension chunk
    test::PutWord(bytes, 16, 0x10000000);      // the sub-chunk
    RwFrame* frame = RwFrameCreate();
    RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    const long allocations = CountingMemory::Allocations();
    EXPECT_FALSE(RwPluginRegistryReadExtensions(&frameTKList, stream, frame));
    EXPECT_LE(CountingMemory::Allocations() - allocations, 1);  // the array table only
    RwStreamClose(stream, nullptr);
    RwFrameDestroy(frame);
    TakeError();
}

TEST_F(UserData, ASectorsArraysRoundTripInItsExtensionChunk) {
    // RwBBox lists sup before inf, so this box is a 20-unit cube around the origin.
    RwBBox box = {{10.0f, 10.0f, 10.0f}, {-10.0f, -10.0f, -10.0f}};
    RpWorld* world = RpWorldCreate(&box);
    RpWorld* other = RpWorldCreate(&box);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(other, nullptr);
    // The arrays sit on the root sector of world. The chunk written from it is read into the root
    // sector of other, and the two lists must match.
    RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(world->rootSector);
    RpWorldSector* target = reinterpret_cast<RpWorldSector*>(other->rootSector);
    ASSERT_TRUE(AddStringUserData(rpUSERDATAWORLDSECTOR, sector, "zone", {"meadow", "pond"}));
    ASSERT_TRUE(AddRealUserData(rpUSERDATAWORLDSECTOR, sector, "height", {3.5f}));
    std::vector<RwUInt8> bytes =
        test::WrittenBytes([&](RwStream* stream) { RwPluginRegistryWriteExtensions(&sectorTKList, stream, sector); });
    RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    EXPECT_TRUE(RwPluginRegistryReadExtensions(&sectorTKList, stream, target));
    RwStreamClose(stream, nullptr);
    EXPECT_TRUE(SameUserData(RpUserDataGetList(rpUSERDATAWORLDSECTOR, sector),
                             RpUserDataGetList(rpUSERDATAWORLDSECTOR, target)));
    RpWorldDestroy(world);
    RpWorldDestroy(other);
}

// Reads make textures by name, so a chunk naming an unknown texture creates it.
RwTexture* MakeByName(const RwChar* name, const RwChar*) {
    // The mask name is ignored; each call makes an empty texture carrying the requested name.
    RwTexture* texture = RwTextureCreate(nullptr);
    if (texture != nullptr) RwTextureSetName(texture, name);
    return texture;
}

TEST_F(UserData, ATextureChunkReadsItsArraysOnlyWhenItCreatesTheTexture) {
    // With this callback, a name the dictionary lacks still yields a texture, so the read of
    // fleece succeeds.
    RwTextureSetReadCallBack(MakeByName);
    RwTexture* fresh = RwTextureCreate(nullptr);
    RwTextureSetName(fresh, "fleece");
    RwTexture* known = RwTextureCreate(nullptr);
    RwTextureSetName(known, "grass");  // the dictionary's texture of that name is loaded
    ASSERT_TRUE(AddIntUserData(rpUSERDATATEXTURE, fresh, "frames", {4, 8}));
    ASSERT_TRUE(AddIntUserData(rpUSERDATATEXTURE, known, "frames", {4, 8}));
    auto chunk = [](RwTexture* texture) {
        return test::WrittenBytes([&](RwStream* stream) { RwTextureStreamWrite(texture, stream); });
    };
    std::vector<RwUInt8> freshBytes = chunk(fresh);
    std::vector<RwUInt8> knownBytes = chunk(known);
    // fleece is unknown, so its read creates a texture that takes the chunk's arrays. grass
    // resolves to the fixture's first texture, whose arrays are left untouched.
    RwTexture* created = test::ReadChunk<RwTexture>(freshBytes, rwID_TEXTURE, RwTextureStreamRead);
    RwTexture* loaded = test::ReadChunk<RwTexture>(knownBytes, rwID_TEXTURE, RwTextureStreamRead);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(loaded, m_parts.textures[0]);
    EXPECT_TRUE(SameUserData(RpUserDataGetList(rpUSERDATATEXTURE, created), RpUserDataGetList(rpUSERDATATEXTURE, fresh)));
    // The loaded texture gets no arrays from the chunk, even though known carried one.
    EXPECT_EQ(RpUserDataGetList(rpUSERDATATEXTURE, loaded)->numArrays, 0);
    RwTextureDestroy(created);
    RwTextureDestroy(loaded);  // the reference the read took
    RwTextureDestroy(fresh);
    RwTextureDestroy(known);
    // Restores the default read callback so later tests do not make textures by name.
    RwTextureSetReadCallBack(nullptr);
}

}  // namespace
