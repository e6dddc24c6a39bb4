/*
 * Tests the standard particle system in four areas: emitter and particle classes built from
 * property masks, with their shared property tables; the seeded random draw; emitters that emit,
 * move, age and drop particles into a tank; and the streamed form of an emitter atomic. The
 * Emitters fixture builds recipes through the particlewriter tool, steps them with
 * RpPrtStdAtomicUpdate and reads tank slots back through locks. EmitterStreams builds one emitter
 * clump per test and writes its extension payload at a chosen version, with or without class
 * tables. It then reads the payload back, whole, truncated or patched, to check that each stored
 * value is validated and that no allocation or reference is left over.
 */
#include "engine/world/RpPrtStd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "tests/support/ParticleFixture.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/DrawTrace.h"
#include "tools/particlewriter/ParticleRecipe.h"

namespace {

using particlewriter::EmitterDescription;
using particlewriter::ParticleEmitter;
using particlewriter::ParticleReference;
using test::Corner;

class ParticleClasses : public test::ParticleFixture {};

TEST_F(ParticleClasses, MasksAreSharedAndTablesNamedByTheirStoredSizes) {
    RpPrtStdEmitterClass* a = RpPrtStdEmitterClassMake(0x33);
    // The same mask returns the same class object with its count raised to 2, rather than a second
    // class.
    RpPrtStdEmitterClass* b = RpPrtStdEmitterClassMake(0x33);
    RpPrtStdParticleClass* p = RpPrtStdParticleClassMake(0x65);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    // Table ids are derived from the stored property sizes, so equal properties always give equal
    // ids.
    EXPECT_EQ(a->propTab->id, 0x5A060u);
    EXPECT_EQ(p->propTab->id, 0x17050u);
    // Mask bit n selects property n. 0x33 has bits 0, 1, 4 and 5, so property 0 sits at offset 0,
    // property 1 after the emitter header, and property 3 is absent and reports -1. Likewise 0x65
    // lacks bit 1.
    EXPECT_EQ(RpPrtStdPropertyOffset(a->propTab, 0), 0);
    EXPECT_GE(RpPrtStdPropertyOffset(a->propTab, 1), static_cast<RwInt32>(sizeof(RpPrtStdEmitter)));
    EXPECT_EQ(RpPrtStdPropertyOffset(a->propTab, 3), -1);
    EXPECT_EQ(RpPrtStdPropertyOffset(p->propTab, 1), -1) << "the game's particles have no position";

    // The same properties in another order are the same table.
    const RwInt32 ids[] = {5, 2, 6, 0};
    const RwInt32 sizes[] = {32, 32, 12, 16};
    RpPrtStdPropertyTable* reordered = RpPrtStdPropTabCreate(4, ids, sizes);
    EXPECT_EQ(reordered, p->propTab);
    EXPECT_EQ(reordered->refCount, 2);
    RpPrtStdPropTabDestroy(reordered);
    // Property 0 is given size 20 where its table stores 16, so creation is refused with null.
    const RwInt32 badSizes[] = {32, 32, 12, 20};
    EXPECT_EQ(RpPrtStdPropTabCreate(4, ids, badSizes), nullptr);
    EXPECT_EQ(RpPrtStdEmitterClassMake(0x80), nullptr) << "no property has that bit";

    // Destroying a class still referenced only lowers its count.
    RpPrtStdEmitterClassDestroy(b);
    EXPECT_EQ(RpPrtStdEmitterClassGet(0x33), a);
    EXPECT_EQ(a->refCount, 1);
    // Once the last reference to each class is destroyed, a lookup by its mask finds nothing.
    RpPrtStdEmitterClassDestroy(a);
    RpPrtStdParticleClassDestroy(p);
    EXPECT_EQ(RpPrtStdEmitterClassGet(0x33), nullptr);
    EXPECT_EQ(RpPrtStdParticleClassGet(0x65), nullptr);
}

TEST_F(ParticleClasses, DrawsFollowTheSeededRecurrence) {
    RwUInt32 state = 1;
    // From state 1, the first two draws and the states they leave are fixed values, so any change
    // to the recurrence or its scaling makes this fail.
    EXPECT_NEAR(RpPrtStdRandom(&state), -0.485934f, 1e-6f);
    EXPECT_EQ(state, 0x41CCE7A0u);
    EXPECT_NEAR(RpPrtStdRandom(&state), -0.360723f, 1e-6f);
    EXPECT_EQ(state, 0x51D3D78Bu);
}

// The recipe of the game's effects; each test below varies it.
class Emitters : public test::ParticleFixture {
protected:
    // References are released first, then the bare emitters, then the source the references were
    // cloned from, and only then does the base tear-down run.
    void TearDown() override {
        for (ParticleReference& r : m_references) particlewriter::ReleaseReference(&r);
        for (ParticleEmitter& e : m_bare) particlewriter::ReleaseEmitter(&e);
        particlewriter::ReleaseEmitter(&m_source);
        test::ParticleFixture::TearDown();
    }
    void Make(const EmitterDescription& d = EmitterDescription(), bool textured = true) {
        // Builds the source emitter from a description, with the fixture's first texture unless an
        // untextured emitter is asked for.
        ASSERT_TRUE(particlewriter::MakeEmitter(d, textured ? m_parts.textures[0] : nullptr, &m_source));
    }
    ParticleReference& Reference() {
        m_references.emplace_back();
        // Clones the source at position (10, 0, 5), starts it emitting, and returns the new deque
        // entry.
        EXPECT_TRUE(particlewriter::MakeReference(m_source, {10.0f, 0.0f, 5.0f}, &m_references.back()));
        particlewriter::StartEmitting(&m_references.back());
        return m_references.back();
    }
    // Steps the emitter atomic by step (0.25 by default) and returns the tank's particle count
    // after the step.
    static RwInt32 Update(ParticleReference& r, RwReal step = 0.25f) {
        EXPECT_NE(RpPrtStdAtomicUpdate(r.atomic, &step), nullptr);
        return RpPrtStdEmitterGetPTank(r.emitter)->numPrt;
    }
    template <typename T>
    static const T& TankSlot(ParticleReference& r, RwUInt32 flag, RwInt32 slot) {
        RpPTankLockStruct lock;
        // Locks with no write flag and returns the slot at data + slot * stride.
        RpPTankAtomicLock(particlewriter::TankOf(r), &lock, flag, 0);
        return *reinterpret_cast<const T*>(lock.data + static_cast<size_t>(slot) * static_cast<size_t>(lock.stride));
    }

    // An emitter of those classes, released with the fixture.
    RpPrtStdEmitter* Bare(RwUInt32 emitterMask, RwUInt32 particleMask, RwInt32 perBatch) {
        m_bare.emplace_back();
        EXPECT_TRUE(particlewriter::MakeBareEmitter(emitterMask, particleMask, perBatch, &m_bare.back()));
        return m_bare.back().emitter;
    }

    static const RwV3d& Position(ParticleReference& r, RwInt32 slot) {
        return TankSlot<RwV3d>(r, rpPTANKDFLAGPOSITION, slot);
    }

    ParticleEmitter m_source;
    std::deque<ParticleReference> m_references;
    std::deque<ParticleEmitter> m_bare;  // references stay put as more are made
};

// Counts after each update: 4 emitted at once, 4 more on the third update, then steady at 8, since
// no particle dies within six updates.
TEST_F(Emitters, TheRecipeEmitsMovesAgesAndDrops) {
    Make();
    ParticleReference& r = Reference();
    // Three references in all: the fixture's own plus the two named in the message.
    EXPECT_EQ(m_parts.textures[0]->refCount, 3) << "the clone's reference and its tank material's";
    RpPTank* tank = RpPTankAtomicGetTank(particlewriter::TankOf(r));
    // The default recipe's tank flags, a 100-particle maximum and source blend 5.
    EXPECT_EQ(tank->dataFlags, 0x10080007u);
    EXPECT_EQ(tank->maxPCount, 100);
    EXPECT_EQ(tank->srcBlend, 5);
    const RwInt32 expected[] = {4, 4, 8, 8, 8, 8};
    for (RwInt32 update = 1; update <= 6; ++update) {
        SCOPED_TRACE(update);
        EXPECT_EQ(Update(r), expected[update - 1]);
        if (update == 2) {
            for (RwInt32 i = 0; i < 4; ++i) {
                // After two updates every particle of the first group keeps x 10 and z 5 from the
                // reference's position and has risen to y 1.875.
                EXPECT_EQ(Position(r, i).x, 10.0f);
                EXPECT_EQ(Position(r, i).y, 1.875f);
                EXPECT_EQ(Position(r, i).z, 5.0f);
                EXPECT_EQ(TankSlot<RwV2d>(r, rpPTANKDFLAGSIZE, i).x, 2.5f);
                const RwRGBA& c = TankSlot<RwRGBA>(r, rpPTANKDFLAGCOLOR, i);
                // The colour is packed as alpha, red, green, blue from high byte to low.
                EXPECT_EQ((c.alpha << 24 | c.red << 16 | c.green << 8 | c.blue), 0xCDCD0032);
            }
        }
        if (update == 4) {
            // By the fourth update the first group is at y 3.75, and both the atomic's bounding
            // radius and the morph target's bounding radius follow that height.
            EXPECT_EQ(Position(r, 0).y, 3.75f);
            EXPECT_EQ(r.atomic->boundingSphere.radius, 3.75f);
            EXPECT_EQ(r.atomic->geometry->morphTarget[0].boundingSphere.radius, 3.75f);
        }
        if (update == 5) {
            for (RwInt32 i = 0; i < 4; ++i) EXPECT_EQ(Position(r, i).y, 3.125f) << "the second group moved down";
            for (RwInt32 i = 4; i < 8; ++i) EXPECT_EQ(Position(r, i).y, 0.0f) << "new ones after it";
        }
    }
}

// The tank's properties follow the classes, the texture and the constant rotation.
TEST_F(Emitters, TankFlagsComeFromTheClasses) {
    struct Row {
        RwUInt32 emitterMask;
        RwUInt32 particleMask;
        bool textured;
        RwReal rotation;
        RwUInt32 flags;
    };
    const Row rows[] = {
        {0x33, 0x65, true, 0.0f, 0x10080007},   // position, colour, size, constant UVs
        {0x31, 0x61, true, 0.0f, 0x10080005},   // colour from the texture
        {0x33, 0x65, false, 0.0f, 0x10000007},  // no texture, no UVs
        {0x33, 0x6D, true, 0.0f, 0x10000087},   // per-particle UVs
        {0x33, 0x75, true, 0.0f, 0x10080027},   // per-particle rotation
        {0x33, 0x65, true, 0.5f, 0x100A0007},   // the constant rotation
        {0x33, 0x65, true, 1e-6f, 0x10080007},  // too small to count
        {0x73, 0xE5, true, 0.5f, 0x1008000A},   // a matrix keeps only itself and colour
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        // Each bare emitter allows 5 particles per batch, which becomes the tank's maximum.
        RpPrtStdEmitter* emitter = Bare(row.emitterMask, row.particleMask, 5);
        // Texture and constant rotation are set before CreateTank, which reads them when choosing
        // the tank's flags.
        RpPrtStdEmitterGetStandard(emitter)->texture = row.textured ? m_parts.textures[0] : nullptr;
        RpPrtStdEmitterGetStandard(emitter)->prtRotate = row.rotation;
        ASSERT_NE(RpPrtStdEmitterCreateTank(emitter), nullptr);
        RpAtomic* tank = RpPrtStdEmitterGetPTank(emitter)->pTank;
        EXPECT_EQ(RpPTankAtomicGetTank(tank)->dataFlags, row.flags);
        EXPECT_EQ(RpPTankAtomicGetTank(tank)->maxPCount, 5);
        EXPECT_EQ(tank->geometry->matList.materials[0]->texture, row.textured ? m_parts.textures[0] : nullptr);
        // Released per row, so the texture's count is back to 1 once the loop ends.
        particlewriter::ReleaseEmitter(&m_bare.back());
    }
    EXPECT_EQ(m_parts.textures[0]->refCount, 1);
}

// The fixture checks that no allocation is left when the engine stops.
TEST_F(Emitters, ReleasingGivesTheTextureBack) {
    Make();
    ParticleReference& r = Reference();
    EXPECT_EQ(m_parts.textures[0]->refCount, 3);
    // Five updates let particles emit and move first, so the release has live particles and a
    // filled tank to give back.
    for (int update = 0; update < 5; ++update) Update(r);
    particlewriter::ReleaseReference(&r);
    // Releasing the reference returns both of its texture references, leaving only the fixture's
    // own.
    EXPECT_EQ(m_parts.textures[0]->refCount, 1);
}

TEST_F(Emitters, RenderingDrawsCameraFacingQuads) {
    Make();
    ParticleReference& r = Reference();
    Update(r);
    Update(r);
    plat::D3d9ClearCalls();
    BeginCamera();
    RpAtomicRender(r.atomic);
    EndCamera();
    RpAtomic* tank = particlewriter::TankOf(r);
    EXPECT_EQ(test::DrawCalls(), 1u);
    // Particle 0 at (10, 1.875, 5) with size 2.5 spans plus or minus 1.25 in y and z. For example,
    // 1.875 - 1.25 = 0.625 and 5 - 1.25 = 3.75 give the first corner.
    const RwV3d corners[4] = {{10, 0.625f, 3.75f}, {10, 0.625f, 6.25f}, {10, 3.125f, 6.25f}, {10, 3.125f, 3.75f}};
    // The UVs follow the same corner order: (0, 1), (1, 1), (1, 0), (0, 0).
    const RwTexCoords uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (RwInt32 k = 0; k < 4; ++k) {
        EXPECT_EQ(Corner(tank, 0, k).x, corners[k].x);
        EXPECT_EQ(Corner(tank, 0, k).y, corners[k].y);
        EXPECT_EQ(Corner(tank, 0, k).z, corners[k].z);
        EXPECT_EQ(test::CornerColour(tank, 0, k), 0xCDCD0032u);
        EXPECT_EQ(test::CornerUV(tank, 0, k).u, uvs[k].u);
        EXPECT_EQ(test::CornerUV(tank, 0, k).v, uvs[k].v);
    }
    // Only 4 of the 100 quads are live. Quads 4 to 99 stay parked at y -666.
    for (RwInt32 quad = 4; quad < 100; ++quad) EXPECT_EQ(Corner(tank, quad, 2).y, -666.0f) << quad;
    EXPECT_EQ(tank->geometry->matList.materials[0]->texture, m_parts.textures[0]);
}

TEST_F(Emitters, DrawsComeFromTheEmittersOwnStateAndClonesRepeatEachOther) {
    EmitterDescription d;
    // Life gets a bias of 0.5, and the per-emission count gets a bias whose first draw truncates
    // to zero, so 4 are still emitted but the draws now matter.
    d.lifeBias = 0.5f;
    d.perEmissionBias = 1;  // -0.485934 truncates to 0
    Make(d);
    ParticleReference& a = Reference();
    ParticleReference& b = Reference();
    EXPECT_EQ(Update(a), 4);
    EXPECT_EQ(Update(b), 4);
    RpPrtStdParticleBatch* batch = a.emitter->activeBatch;
    const RpPrtStdParticleStandard* first =
        reinterpret_cast<const RpPrtStdParticleStandard*>(RpPrtStdParticleBatchRecords(batch));
    // The first record's end time comes from the emitter's seeded draw, so it is a fixed number.
    EXPECT_NEAR(first->endTime, 0.819639f, 1e-6f);
    // Two clones of one source draw the same sequence, so counts, seeds and positions match update
    // by update.
    for (int update = 0; update < 8; ++update) EXPECT_EQ(Update(a), Update(b));
    EXPECT_EQ(RpPrtStdEmitterGetStandard(a.emitter)->seed, RpPrtStdEmitterGetStandard(b.emitter)->seed);
    for (RwInt32 i = 0; i < RpPrtStdEmitterGetPTank(a.emitter)->numPrt; ++i) {
        EXPECT_EQ(Position(a, i).y, Position(b, i).y);
    }
}

TEST_F(Emitters, TextureColouredEffectsTakeTheConstantColour) {
    EmitterDescription d;
    d.useTextureColour = true;
    Make(d);
    ParticleReference& r = Reference();
    RpAtomic* tank = particlewriter::TankOf(r);
    // Texture colour gives the same flags as the colour-from-texture row of the table above. There
    // are no pre-lit colours, and the constant colour goes onto the material instead.
    EXPECT_EQ(RpPTankAtomicGetTank(tank)->dataFlags, 0x10080005u);
    EXPECT_EQ(tank->geometry->preLitLum, nullptr);
    const RwRGBA colour = tank->geometry->matList.materials[0]->color;
    EXPECT_EQ(colour.red, 255);
    EXPECT_EQ(colour.alpha, 128);
    EXPECT_EQ(Update(r), 4);
}

// Emission times: the first at once, then every gap (a gap of 0 emits every update).
TEST_F(Emitters, EmissionFollowsTheGap) {
    struct Row {
        RwReal gap;
        RwInt32 counts[5];
    };
    // At 0.25 per update: gap 0.5 emits at updates 1 and 3; gaps 0 and 0.25 emit every update
    // until deaths balance emission at 16; gap 1 holds at 4 across all five updates.
    const Row rows[] = {{0.5f, {4, 4, 8, 8, 8}}, {0.0f, {4, 8, 12, 16, 16}}, {0.25f, {4, 8, 12, 16, 16}},
                        {1.0f, {4, 4, 4, 4, 4}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gap);
        EmitterDescription d;
        d.gap = row.gap;
        Make(d);
        ParticleReference& r = Reference();
        for (RwInt32 update = 0; update < 5; ++update) EXPECT_EQ(Update(r), row.counts[update]) << update;
        particlewriter::ReleaseReference(&r);
        // Clearing the deque after the release keeps TearDown from releasing the same reference a
        // second time.
        m_references.clear();
        // The source is released per row, so the next Make builds a fresh one into m_source.
        particlewriter::ReleaseEmitter(&m_source);
    }
}

TEST_F(Emitters, AFullTankTakesOnlyWhatFits) {
    EmitterDescription d;
    d.perEmission = 40;
    d.gap = 0.0f;
    Make(d);
    ParticleReference& r = Reference();
    // Forty per update into a 100-particle tank: 40, then 80, then only the 20 that fit, none
    // while full. At the fifth update 40 die and 40 new ones replace them.
    const RwInt32 counts[] = {40, 80, 100, 100, 100};
    RwInt32 emitted = 0;
    const RwInt32 emittedEach[] = {40, 40, 20, 0, 40};
    for (RwInt32 update = 0; update < 5; ++update) {
        // before is the batch count prior to the update, and dying is the number expected to die.
        // At update 4 this gives 100 - (100 - 40) = 40 emitted.
        const RwInt32 before = r.emitter->activeBatch != nullptr ? r.emitter->activeBatch->numPrt : 0;
        const RwInt32 dying = update == 4 ? 40 : 0;
        EXPECT_EQ(Update(r), counts[update]) << update;
        emitted = r.emitter->activeBatch->numPrt - (before - dying);
        EXPECT_EQ(emitted, emittedEach[update]) << update;
    }
}

TEST_F(Emitters, ALifeOfZeroLastsOneUpdateWithoutInfinities) {
    EmitterDescription d;
    d.life = 0.0f;
    d.gap = 0.0f;
    Make(d);
    ParticleReference& r = Reference();
    // With life 0, each update holds exactly the 4 particles it just emitted, and the stored
    // inverse end time, the positions and the bounding radius must all stay finite.
    for (RwInt32 update = 0; update < 3; ++update) {
        EXPECT_EQ(Update(r), 4);
        const RpPrtStdParticleStandard* first = reinterpret_cast<const RpPrtStdParticleStandard*>(
            RpPrtStdParticleBatchRecords(r.emitter->activeBatch));
        EXPECT_TRUE(std::isfinite(first->invEndTime));
        for (RwInt32 i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(Position(r, i).y));
    }
    EXPECT_TRUE(std::isfinite(r.atomic->boundingSphere.radius));
}

TEST_F(Emitters, StoppingClearsTheTankAndStartingResumes) {
    Make();
    ParticleReference& r = Reference();
    Update(r);
    Update(r);
    particlewriter::StopEmitting(&r);
    // Stopping drops every batch, so the render below issues no draw and the next update counts 0.
    EXPECT_EQ(r.emitter->activeBatch, nullptr);
    plat::D3d9ClearCalls();
    BeginCamera();
    RpAtomicRender(r.atomic);
    EndCamera();
    EXPECT_EQ(test::DrawCalls(), 0u);
    EXPECT_EQ(Update(r), 0);
    particlewriter::StartEmitting(&r);
    EXPECT_EQ(Update(r), 0) << "the emission schedule ran on while stopped";
    // Emission returns on the following update, and the new particles start at height 0.
    EXPECT_EQ(Update(r), 4);
    EXPECT_EQ(Position(r, 0).y, 0.0f);
}

// ---- the faults ----

// A raised per-batch maximum must not let emission write past the tank made with the old one.
TEST_F(Emitters, ARaisedBatchMaximumNeverWritesPastTheTank) {
    EmitterDescription d;
    d.perEmission = 60;
    d.gap = 0.0f;
    Make(d);
    ParticleReference& r = Reference();
    // The class is swapped to 150 per batch while the tank keeps its maximum of 100, so no update
    // may report more than 100.
    RpPrtStdEmitterSetParticleClass(r.emitter, m_source.particleClass, 150);
    for (RwInt32 update = 0; update < 4; ++update) EXPECT_LE(Update(r), 100);
    EXPECT_EQ(RpPTankAtomicGetTank(particlewriter::TankOf(r))->actPCount, 100);
}

TEST_F(Emitters, ATankNeedsItsProperty) {
    RpPrtStdEmitter* emitter = Bare(0x13, 0x65, 10);  // no tank property
    RpAtomic* atomic = emitter->atomic;
    // One particle per emission and a life of 1. With no tank the update must still build a batch
    // holding that one particle.
    RpPrtStdEmitterGetStandard(emitter)->emtPrtEmit = 1;
    RpPrtStdEmitterGetStandard(emitter)->prtLife = 1.0f;
    EXPECT_EQ(RpPrtStdEmitterCreateTank(emitter), nullptr);
    RwReal step = 0.25f;
    EXPECT_NE(RpPrtStdAtomicUpdate(atomic, &step), nullptr) << "particles run without a tank";
    ASSERT_NE(emitter->activeBatch, nullptr);
    EXPECT_EQ(emitter->activeBatch->numPrt, 1);
}

// Classes with only what they declare: nothing is read or written outside them.
TEST_F(Emitters, MinimalClassesTouchOnlyTheirProperties) {
    // Pairs of emitter and particle masks, each exercised by emission, texturing and rendering.
    const RwUInt32 masks[][2] = {{0x21, 0x01}, {0x7F, 0xFF}, {0x25, 0x0A}, {0x29, 0x12}};
    for (const auto& mask : masks) {
        // Folds both masks into one trace value.
        SCOPED_TRACE(mask[0] * 0x1000 + mask[1]);
        RpPrtStdEmitter* emitter = Bare(mask[0], mask[1], 8);
        RpAtomic* atomic = emitter->atomic;
        RpPrtStdEmitterStandard* s = RpPrtStdEmitterGetStandard(emitter);
        // Three per emission, life 1 and the fixture's second texture, so that update and render
        // run through each class pair.
        s->emtPrtEmit = 3;
        s->prtLife = 1.0f;
        s->texture = m_parts.textures[1];
        RwReal step = 0.25f;
        for (int update = 0; update < 6; ++update) ASSERT_NE(RpPrtStdAtomicUpdate(atomic, &step), nullptr);
        BeginCamera();
        RpAtomicRender(atomic);
        EndCamera();
        // Released per row, so each pair starts from nothing.
        particlewriter::ReleaseEmitter(&m_bare.back());
    }
}

TEST_F(Emitters, AClonesTankIsItsOwn) {
    Make();
    ParticleReference& r = Reference();
    Update(r);
    RpAtomic* copy = RpAtomicClone(r.atomic);
    ASSERT_NE(copy, nullptr);
    const RpPrtStdEmitterPTank* tank = RpPrtStdEmitterGetPTank(RpPrtStdAtomicGetEmitter(copy));
    // The clone gets an emitter with no tank and no particles yet, but keeps the source's blend
    // setting.
    EXPECT_EQ(tank->pTank, nullptr);
    EXPECT_EQ(tank->numPrt, 0);
    EXPECT_EQ(tank->srcBlend, RpPrtStdEmitterGetPTank(r.emitter)->srcBlend);
    RpPrtStdEmitterStandard* s = RpPrtStdEmitterGetStandard(RpPrtStdAtomicGetEmitter(copy));
    RwTextureDestroy(s->texture);
    s->texture = nullptr;
    RpAtomicDestroy(copy);
}

TEST_F(Emitters, ADestroyedBatchLeavesItsEmitter) {
    EmitterDescription d;
    // Four per batch. Three batches are created and then the middle and the head are destroyed, so
    // the active list must be relinked each time.
    d.perBatch = 4;
    d.gap = 0.0f;
    Make(d);
    RpPrtStdEmitter* e = m_source.emitter;
    RpPrtStdParticleBatch* first = RpPrtStdEmitterNewParticleBatch(e);
    RpPrtStdParticleBatch* second = RpPrtStdEmitterNewParticleBatch(e);
    RpPrtStdParticleBatch* third = RpPrtStdEmitterNewParticleBatch(e);
    ASSERT_NE(third, nullptr);
    RpPrtStdParticleBatchDestroy(second);
    EXPECT_EQ(e->activeBatch, first);
    EXPECT_EQ(first->next, third);
    RpPrtStdParticleBatchDestroy(first);
    EXPECT_EQ(e->activeBatch, third);
    RwReal step = 0.25f;
    // An update over the remaining single batch must still succeed.
    EXPECT_NE(RpPrtStdAtomicUpdate(m_source.atomic, &step), nullptr);
}

}  // namespace

namespace {

class EmitterStreams : public test::ParticleFixture {
protected:
    // Builds the emitter clump and takes its first atomic's emitter. It sets distinctive values
    // (seed 7, rotation 0.5, one UV pair, blend 5) so that a round trip shows whether each one was
    // stored.
    void SetUp() override {
        test::ParticleFixture::SetUp();
        m_clump = particlewriter::MakeEmitterClump(EmitterDescription(), m_parts.textures[0], &m_classes);
        ASSERT_NE(m_clump, nullptr);
        m_atomic = RpAtomicFromClumpLink(m_clump->atomicList.next);
        m_emitter = RpPrtStdAtomicGetEmitter(m_atomic);
        RpPrtStdEmitterStandard* s = RpPrtStdEmitterGetStandard(m_emitter);
        s->seed = 7;
        s->prtRotate = 0.5f;
        s->prtUV[3] = {0.25f, 0.75f};
        RpPrtStdEmitterGetPTank(m_emitter)->srcBlend = 5;
    }
    void TearDown() override {
        // SetUp's assert may leave the clump null, so it is destroyed only if it was made.
        if (m_clump != nullptr) RpClumpDestroy(m_clump);
        particlewriter::ReleaseEmitter(&m_classes);
        test::ParticleFixture::TearDown();
    }
    std::vector<RwUInt8> Payload(RwUInt32 version, bool classes) {
        // Returns just the emitter's extension payload, written at the given version and with or
        // without class tables.
        return test::WrittenBytes([&](RwStream* stream) {
            RpPrtStdAtomicStreamWriteAs(stream, m_atomic, version, classes ? TRUE : FALSE);
        });
    }
    // The payload as an atomic's extension chunk, read into a fresh atomic.
    static bool ReadPayload(const std::vector<RwUInt8>& payload, size_t length) {
        std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* stream) {
            const RwUInt32 n = static_cast<RwUInt32>(length);
            // Both chunk headers declare the given length, so a truncated payload still arrives
            // inside consistent headers.
            RwStreamWriteChunkHeader(stream, rwID_EXTENSION, n + rwCHUNKHEADERSIZE, rwLIBRARYVERSION, rwLIBRARYBUILD);
            RwStreamWriteChunkHeader(stream, rwID_PRTSTDPLUGIN, n, rwLIBRARYVERSION, rwLIBRARYBUILD);
            if (n > 0) RwStreamWrite(stream, payload.data(), n);
        });
        RpAtomic* atomic = RpAtomicCreate();
        RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        // The read succeeds only if the plugin accepted the payload. On success the atomic must
        // carry an emitter, and on failure it must carry none.
        const bool ok = RwPluginRegistryReadExtensions(&atomicTKList, stream, atomic) != 0;
        RwStreamClose(stream, nullptr);
        EXPECT_EQ(ok, RpPrtStdAtomicGetEmitter(atomic) != nullptr);
        RpAtomicDestroy(atomic);
        return ok;
    }
    void ExpectSameStandard(const RpPrtStdEmitter* read, bool rotation) {
        const RpPrtStdEmitterStandard* a = RpPrtStdEmitterGetStandard(m_emitter);
        const RpPrtStdEmitterStandard* b = RpPrtStdEmitterGetStandard(read);
        EXPECT_EQ(b->seed, 7u);
        EXPECT_EQ(b->maxPrt, a->maxPrt);
        // Byte ranges from force up to emtPrevEmitTime and from emtPrtEmit up to prtRotate must
        // match exactly. Rotation is expected only when the version stores it.
        EXPECT_EQ(std::memcmp(&a->force, &b->force, offsetof(RpPrtStdEmitterStandard, emtPrevEmitTime) -
                                                        offsetof(RpPrtStdEmitterStandard, force)),
                  0);
        EXPECT_EQ(std::memcmp(&a->emtPrtEmit, &b->emtPrtEmit, offsetof(RpPrtStdEmitterStandard, prtRotate) -
                                                                  offsetof(RpPrtStdEmitterStandard, emtPrtEmit)),
                  0);
        EXPECT_EQ(b->prtRotate, rotation ? 0.5f : 0.0f);
        EXPECT_EQ(std::memcmp(a->prtUV, b->prtUV, sizeof(a->prtUV)), 0);
        EXPECT_EQ(b->texture, a->texture);
        EXPECT_EQ(std::memcmp(RpPrtStdEmitterGetProperty(m_emitter, 2), RpPrtStdEmitterGetProperty(read, 2),
                              sizeof(RpPrtStdEmitterPrtColor)), 0);
        EXPECT_EQ(std::memcmp(RpPrtStdEmitterGetProperty(m_emitter, 5), RpPrtStdEmitterGetProperty(read, 5),
                              sizeof(RpPrtStdEmitterPrtSize)), 0);
        EXPECT_EQ(RpPrtStdEmitterGetPTank(read)->srcBlend, 5u);
        // The blend comes back as written, and platFlags reads as all ones.
        EXPECT_EQ(RpPrtStdEmitterGetPTank(read)->platFlags, 0xFFFFFFFFu);
    }

    RpClump* m_clump = nullptr;
    RpAtomic* m_atomic = nullptr;
    RpPrtStdEmitter* m_emitter = nullptr;
    ParticleEmitter m_classes;
};

TEST_F(EmitterStreams, AKitWrittenClumpReadsBackWordForWord) {
    std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(m_clump, clumpwriter::GeometryLayout::List);
    ASSERT_FALSE(bytes.empty());
    RpClump* read = ReadClump(bytes);
    ASSERT_NE(read, nullptr);
    RpAtomic* atomic = RpAtomicFromClumpLink(read->atomicList.next);
    const RpPrtStdEmitter* emitter = RpPrtStdAtomicGetEmitter(atomic);
    ASSERT_NE(emitter, nullptr);
    // A read emitter carries the stream-read flag on top of the flags it was written with.
    EXPECT_EQ(emitter->flag, m_emitter->flag | rpPRTSTDEMITTERFLAGSTREAMREAD);
    EXPECT_EQ(emitter->emtClass, m_classes.emitterClass);
    EXPECT_EQ(emitter->prtClass, m_classes.particleClass);
    // Reading resolves the stored classes to the existing ones, so each class count rises to 3.
    EXPECT_EQ(m_classes.emitterClass->refCount, 3);
    EXPECT_EQ(m_classes.particleClass->refCount, 3);
    EXPECT_EQ(emitter->maxPrtPerBatch, 100);
    EXPECT_EQ(m_parts.textures[0]->refCount, 2);
    EXPECT_EQ(atomic->renderCallBack, RpPrtStdAtomicRender);
    ExpectSameStandard(emitter, true);
    const std::vector<RwUInt8> again = test::WrittenBytes([&](RwStream* stream) {
        RpPrtStdAtomicStreamWriteAs(stream, atomic, 3, TRUE);
    });
    // Writing the read emitter at version 3 reproduces the original bytes exactly, and the size
    // query agrees with their length.
    EXPECT_EQ(again, Payload(3, true)) << "the emitter writes again as it was read";
    EXPECT_EQ(RpPrtStdAtomicStreamGetSizeAs(atomic, 3, TRUE), static_cast<RwInt32>(Payload(3, true).size()));
    RpClumpDestroy(read);
    // Destroying the read clump gives back its texture reference and its class references.
    EXPECT_EQ(m_parts.textures[0]->refCount, 1);
    EXPECT_EQ(m_classes.emitterClass->refCount, 2);
}

// Version 2 stores the standard emitter 4 bytes shorter; with or without classes the same table.
TEST_F(EmitterStreams, OlderAndClasslessStreamsReadToTheSameTables) {
    for (RwUInt32 version : {2u, 3u}) {
        for (bool classes : {false, true}) {
            SCOPED_TRACE(version * 10 + (classes ? 1 : 0));
            std::vector<RwUInt8> bytes;
            {
                // The scoped format sets the version and class choice the clump writer uses, for
                // this block only.
                particlewriter::ScopedEmitterStreamFormat format(version, classes);
                bytes = clumpwriter::ClumpBytes(m_clump, clumpwriter::GeometryLayout::Embedded);
            }
            const std::vector<RwUInt8> payload = Payload(version, classes);
            // The first word holds the version in byte 3, the top byte; the emitter count sits in
            // the bytes below it.
            EXPECT_EQ(payload[3], version);
            if (classes) {
                RwInt32 stored[5];
                // The emitter table's sizes: after the count word, the emitter's five words, the
                // particle table chunk and the emitter table's header, id, count and five ids.
                std::memcpy(stored, payload.data() + 4 + 20 + 12 + 8 + 8 * 4 + 12 + 8 + 4 * 5, sizeof(stored));
                // The second stored size is 168 at version 2 and 172 at version 3, the 4 bytes
                // noted above.
                EXPECT_EQ(stored[1], version < 3 ? 168 : 172);
            }
            RpClump* read = ReadClump(bytes);
            ASSERT_NE(read, nullptr);
            const RpPrtStdEmitter* emitter = RpPrtStdAtomicGetEmitter(RpAtomicFromClumpLink(read->atomicList.next));
            ASSERT_NE(emitter, nullptr);
            EXPECT_EQ(emitter->emtClass->propTab, m_classes.emitterClass->propTab);
            EXPECT_EQ(emitter->prtClass->propTab, m_classes.particleClass->propTab);
            ExpectSameStandard(emitter, version >= 3);
            RpClumpDestroy(read);
        }
    }
    // The size query reflects the same 4-byte difference between the versions.
    EXPECT_EQ(RpPrtStdAtomicStreamGetSizeAs(m_atomic, 2, FALSE), RpPrtStdAtomicStreamGetSizeAs(m_atomic, 3, FALSE) - 4);
}

TEST_F(EmitterStreams, EveryTruncationFailsAndFreesWhatItMade) {
    const std::vector<RwUInt8> payload = Payload(3, true);
    // The full payload reads successfully, so every shorter length from 0 to size - 1 is expected
    // to fail.
    ASSERT_TRUE(ReadPayload(payload, payload.size()));
    const long live = test::CountingMemory::Live();
    for (size_t length = 0; length < payload.size(); ++length) {
        EXPECT_FALSE(ReadPayload(payload, length)) << length;
        // After each failed read the live count, the emitter class count and the texture count
        // must all be unchanged.
        EXPECT_EQ(test::CountingMemory::Live(), live) << length;
        EXPECT_EQ(m_classes.emitterClass->refCount, 2) << length;
        EXPECT_EQ(m_parts.textures[0]->refCount, 1) << length;
    }
}

TEST_F(EmitterStreams, StoredCountsIdsAndMaximaAreChecked) {
    struct Patch {
        const char* what;
        size_t at;
        RwUInt32 value;
    };
    // Each patch overwrites one word of a valid version-3 payload with classes, at an offset
    // counted from the same layout as the previous test.
    const Patch patches[] = {
        {"emitter count", 0, 3u << 24 | 0xFFFFFFu},
        {"maximum 0", 16, 0},
        {"maximum overflowing", 16, 0x7FFFFFFF},
        {"table count", 40, 1000},
        {"unknown property", 44 + 4, 9},
        {"header size", 44 + 16, 20},
        {"emitter class not the stream's", 4, 0x31},
        {"particle class not a mask", 12, 0x165},
        {"class table id", 4 + 20 + 12 + 8 + 8 * 4 + 12 + 8 + 8 * 5 + 12 + 4, 0x1234},
    };
    const std::vector<RwUInt8> payload = Payload(3, true);
    const long live = test::CountingMemory::Live();
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.what);
        std::vector<RwUInt8> bad = payload;
        std::memcpy(bad.data() + patch.at, &patch.value, 4);
        EXPECT_FALSE(ReadPayload(bad, bad.size()));
        EXPECT_EQ(test::CountingMemory::Live(), live);
        // A rejected read must not leave a class for mask 0x31 registered.
        EXPECT_EQ(RpPrtStdEmitterClassGet(0x31), nullptr);
    }
    std::vector<RwUInt8> classless = Payload(3, false);
    const RwUInt32 unknown = 0x35;
    // Without class tables the stored emitter class id is looked up among the classes that exist,
    // and 0x35 matches none of them.
    std::memcpy(classless.data() + 4, &unknown, 4);
    EXPECT_FALSE(ReadPayload(classless, classless.size())) << "a class id must name a live class";
}

}  // namespace
