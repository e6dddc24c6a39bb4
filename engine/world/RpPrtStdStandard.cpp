// The standard emitter and particle behaviour: emission with seeded randomness, the per-step
// update of particles (age, force, interpolated size, colour, texture coordinates, rotation),
// writing the survivors into the emitter's tank, and the emitter's stream, clone and tank.
#include <cmath>
#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/core/RwTextureStream.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"

namespace {

// Drives the standard particle emitter through callback tables. Emit draws new particles from the
// emitter's standard property with a seeded generator. UpdateParticles ages each batch, moves
// survivors by force and velocity, interpolates size, colour, texture coordinates and angle, and
// compacts the batch in place. Both write each particle into the emitter's tank when one is
// locked. LayoutOf is rebuilt in every callback, so each step is skipped for a property the
// emitter or particle class lacks. BeginUpdate advances the clock and stores the frame matrix that
// Emit and UpdateParticles read, and EndUpdate schedules the next emission; streaming, cloning and
// tank creation walk the same property set.
constexpr RwReal kTwoPi = 6.2831855f;
constexpr RwReal kPi = 3.14159265f;

// Where an emitter's and its particles' properties sit (null or -1 when the class lacks them).
struct Layout {
    RpPrtStdEmitterStandard* standard;
    RpPrtStdEmitterPrtColor* colour;
    RpPrtStdEmitterPrtTexCoords* uv;
    RpPrtStdEmitterPrt2DRotate* rotate;
    RpPrtStdEmitterPrtSize* size;
    RpPrtStdEmitterPTank* tank;
    RpPrtStdEmitterPrtMatrix* matrix;
    // Byte offsets of particle properties within one particle record, taken from the particle
    // class's property table; Prop turns a negative offset into a null pointer.
    RwInt32 pStandard, pVelocity, pPosition, pColour, pUV, pMatrix, pSize, pRotate;
    // Size of one particle record in a batch; 0 when the emitter has no particle class.
    size_t stride;
};

// Every property is looked up again on each call rather than cached; with no particle class a null
// table goes to RpPrtStdPropertyOffset and the stride stays 0.
Layout LayoutOf(const RpPrtStdEmitter* e) {
    Layout l;
    l.standard =
        static_cast<RpPrtStdEmitterStandard*>(RpPrtStdEmitterGetProperty(e, rpPRTSTDPROPERTYCODEEMITTERSTANDARD));
    l.colour =
        static_cast<RpPrtStdEmitterPrtColor*>(RpPrtStdEmitterGetProperty(e, rpPRTSTDPROPERTYCODEEMITTERPRTCOLOR));
    l.uv = static_cast<RpPrtStdEmitterPrtTexCoords*>(
        RpPrtStdEmitterGetProperty(e, rpPRTSTDPROPERTYCODEEMITTERPRTTEXCOORDS));
    l.rotate =
        static_cast<RpPrtStdEmitterPrt2DRotate*>(RpPrtStdEmitterGetProperty(e, rpPRTSTDPROPERTYCODEEMITTERPRT2DROTATE));
    l.size = static_cast<RpPrtStdEmitterPrtSize*>(RpPrtStdEmitterGetProperty(e, rpPRTSTDPROPERTYCODEEMITTERPRTSIZE));
    l.tank = static_cast<RpPrtStdEmitterPTank*>(RpPrtStdEmitterGetProperty(e, rpPRTSTDPROPERTYCODEEMITTERPTANK));
    l.matrix =
        static_cast<RpPrtStdEmitterPrtMatrix*>(RpPrtStdEmitterGetProperty(e, rpPRTSTDPROPERTYCODEEMITTERPRTMATRIX));
    const RpPrtStdPropertyTable* p = e->prtClass != nullptr ? e->prtClass->propTab : nullptr;
    l.pStandard = RpPrtStdPropertyOffset(p, rpPRTSTDPROPERTYCODEPARTICLESTANDARD);
    l.pVelocity = RpPrtStdPropertyOffset(p, rpPRTSTDPROPERTYCODEPARTICLEVELOCITY);
    l.pPosition = RpPrtStdPropertyOffset(p, rpPRTSTDPROPERTYCODEPARTICLEPOSITION);
    l.pColour = RpPrtStdPropertyOffset(p, rpPRTSTDPROPERTYCODEPARTICLECOLOR);
    l.pUV = RpPrtStdPropertyOffset(p, rpPRTSTDPROPERTYCODEPARTICLETEXCOORDS);
    l.pMatrix = RpPrtStdPropertyOffset(p, rpPRTSTDPROPERTYCODEPARTICLEMATRIX);
    l.pSize = RpPrtStdPropertyOffset(p, rpPRTSTDPROPERTYCODEPARTICLESIZE);
    l.pRotate = RpPrtStdPropertyOffset(p, rpPRTSTDPROPERTYCODEPARTICLE2DROTATE);
    l.stride = e->prtClass != nullptr ? static_cast<size_t>(e->prtClass->objSize) : 0;
    return l;
}

template <typename T>
T* Prop(RwUInt8* record, RwInt32 offset) {
    // Callers test the returned pointer rather than the offset, so a missing property simply skips
    // its work.
    return offset < 0 ? nullptr : reinterpret_cast<T*>(record + offset);
}

// The emitter's tank while it is locked for this update, or null.
RpPTank* LockedTank(const Layout& l) {
    return l.tank != nullptr && l.tank->pTank != nullptr ? RpPTankAtomicGetTank(l.tank->pTank) : nullptr;
}

template <typename T>
void Put(RpPrtStdEmitterPTank* tank, RwInt32 property, const T& value) {
    // Writes at the tank's current output position for that property, and only when the tank has
    // an array for it. The position moves only in AdvanceTank, so every Put for one particle must
    // come before that call.
    if (tank->dataOutPtrs[property] != nullptr) std::memcpy(tank->dataOutPtrs[property], &value, sizeof(T));
}

void AdvanceTank(RpPrtStdEmitterPTank* tank) {
    // Steps every present output array by its own stride, so all arrays point at the next
    // particle's slot together, and counts the particle.
    for (RwInt32 i = 0; i < rpPTANKPROPERTIES; ++i) {
        if (tank->dataOutPtrs[i] != nullptr) tank->dataOutPtrs[i] += tank->dataStride[i];
    }
    ++tank->numPrt;
}

// Clamps to 0..255 and truncates, e.g. 127.9 gives 127, -3 gives 0 and 300 gives 255.
RwUInt8 ColourByte(RwReal value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    return value >= 255.0f ? 255 : static_cast<RwUInt8>(value);
}

RwRGBA Bytes(const RwRGBAReal4& c) {
    return {ColourByte(c.red), ColourByte(c.green), ColourByte(c.blue), ColourByte(c.alpha)};
}

// A zero vector is returned unchanged instead of being divided by zero.
RwV3d Normalised(RwV3d v) {
    const RwReal length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    return v;
}

// Right-handed cross product; Emit uses it twice to build an orthogonal orientation.
RwV3d Cross(const RwV3d& a, const RwV3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// RpPrtStdRandom gives a value from -1 up to about 1, so the result lies within bias of base on
// either side; e.g. base 2, bias 0.5 and a draw of -0.4 give 1.8. Each call advances the seed
// exactly once.
RwReal Biased(RwUInt32* seed, RwReal base, RwReal bias) { return base + RpPrtStdRandom(seed) * bias; }
// Draws x, y and z in that order, one seed step each; the other overloads do the same in their
// field order.
RwV3d Biased(RwUInt32* seed, const RwV3d& base, const RwV3d& bias) {
    const RwReal x = Biased(seed, base.x, bias.x);
    const RwReal y = Biased(seed, base.y, bias.y);
    const RwReal z = Biased(seed, base.z, bias.z);
    return {x, y, z};
}
RwV2d Biased(RwUInt32* seed, const RwV2d& base, const RwV2d& bias) {
    const RwReal x = Biased(seed, base.x, bias.x);
    const RwReal y = Biased(seed, base.y, bias.y);
    return {x, y};
}
RwTexCoords Biased(RwUInt32* seed, const RwTexCoords& base, const RwTexCoords& bias) {
    const RwReal u = Biased(seed, base.u, bias.u);
    const RwReal v = Biased(seed, base.v, bias.v);
    return {u, v};
}
RwRGBAReal4 Biased(RwUInt32* seed, const RwRGBAReal4& base, const RwRGBAReal4& bias) {
    const RwReal r = Biased(seed, base.red, bias.red);
    const RwReal g = Biased(seed, base.green, bias.green);
    const RwReal b = Biased(seed, base.blue, bias.blue);
    const RwReal a = Biased(seed, base.alpha, bias.alpha);
    return {r, g, b, a};
}

// Squared distance, compared directly with emitter->boundingSphere, so the value this file stores
// there is a squared distance.
RwReal Distance2(const RwV3d& a, const RwV3d& b) {
    const RwReal x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The emitter's world position from the frame matrix that BeginUpdate stored, or the world origin
// when there is none.
RwV3d Origin(const RpPrtStdEmitterStandard* standard) {
    return standard != nullptr && standard->ltm != nullptr ? standard->ltm->pos : RwV3d{0.0f, 0.0f, 0.0f};
}

// ---- emission ----

RpPrtStdEmitter* Emit(RpAtomic*, RpPrtStdEmitter* emitter, void*) {
    const Layout l = LayoutOf(emitter);
    RpPrtStdEmitterStandard* s = l.standard;
    // Nothing is emitted before emtEmitTime, which EndUpdate sets; without a standard property or
    // particle class the emitter is returned unchanged.
    if (s == nullptr || emitter->prtClass == nullptr || s->emtEmitTime > s->currTime) return emitter;
    RwUInt32* seed = &s->seed;
    // In double: stored counts and biases may be anything, and a batch bounds the result anyway.
    const double drawn = static_cast<double>(s->emtPrtEmit) +
                         std::trunc(static_cast<double>(RpPrtStdRandom(seed)) * static_cast<double>(s->emtPrtEmitBias));
    RwInt32 n = 0;
    // The count is emtPrtEmit plus a truncated random share of emtPrtEmitBias, e.g. 10 +
    // trunc(-0.7 * 4) = 10 - 2 = 8. Below 1 nothing is emitted; above maxPrtPerBatch it is capped
    // there.
    if (drawn >= 1.0) n = drawn > emitter->maxPrtPerBatch ? emitter->maxPrtPerBatch : static_cast<RwInt32>(drawn);
    RpPTank* tank = LockedTank(l);
    // The cut uses the tank's own maximum: a raised per-batch maximum must not write past it.
    if (tank != nullptr && n > tank->maxPCount - l.tank->numPrt) n = tank->maxPCount - l.tank->numPrt;
    // A full tank cuts the count to zero, and returning here happens before any per-particle seed
    // draw and before a batch is created.
    if (n < 1) return emitter;
    // New particles go into the last batch in the chain; a new batch is made when there is none or
    // when n would not fit in the last one.
    RpPrtStdParticleBatch* batch = emitter->activeBatch;
    while (batch != nullptr && batch->next != nullptr) batch = batch->next;
    if (batch == nullptr || batch->numPrt + n > batch->maxPrt) {
        batch = RpPrtStdEmitterNewParticleBatch(emitter);
        // Returning null reports the failed batch allocation to the caller.
        if (batch == nullptr) return nullptr;
        // A fresh batch smaller than n caps the count, so the loop never writes past the batch's
        // records.
        if (n > batch->maxPrt) n = batch->maxPrt;
    }
    const RwMatrix* ltm = s->ltm;
    const RwV3d origin = Origin(s);
    RwUInt8* records = RpPrtStdParticleBatchRecords(batch);
    // Per particle the draws run in a fixed order (life, direction, speed, position, sizes,
    // colours, angles, texture coordinates, then tank orientation), and each optional property
    // draws only when present, so the same seed and the same properties repeat the same particles.
    for (RwInt32 k = 0; k < n; ++k) {
        RwUInt8* record = records + static_cast<size_t>(batch->numPrt + k) * l.stride;
        RpPrtStdParticleStandard* ps = Prop<RpPrtStdParticleStandard>(record, l.pStandard);
        // The life is drawn for every particle even when the record has no standard property, so
        // it always takes one seed step.
        const RwReal life = Biased(seed, s->prtLife, s->prtLifeBias);
        if (ps != nullptr) {
            ps->flag = 0;
            ps->currTime = 0.0f;
            ps->endTime = life;
            ps->invEndTime = life > 0.0f ? 1.0f / life : 0.0f;  // a life of 0 or below dies at the next update
        }
        if (RwV3d* velocity = Prop<RwV3d>(record, l.pVelocity)) {
            // The direction is normalised before the frame matrix turns it into world space, so in
            // the emitter's local space speed alone sets the velocity's length; a zero direction
            // gives zero velocity.
            RwV3d direction = Normalised(Biased(seed, s->prtInitDir, s->prtInitDirBias));
            if (ltm != nullptr) RwV3dTransformVector(&direction, &direction, ltm);
            const RwReal speed = Biased(seed, s->prtInitVel, s->prtInitVelBias);
            *velocity = {direction.x * speed, direction.y * speed, direction.z * speed};
        }
        // Position is emtPos plus up to emtSize either way per axis, moved into world space by the
        // frame matrix when one is set.
        RwV3d position = Biased(seed, s->emtPos, s->emtSize);
        if (ltm != nullptr) RwV3dTransformPoint(&position, &position, ltm);
        if (RwV3d* p = Prop<RwV3d>(record, l.pPosition)) *p = position;
        if (RwMatrix* m = Prop<RwMatrix>(record, l.pMatrix)) {
            RwMatrixSetIdentity(m);
            m->pos = position;
        }
        // Without a size property every particle keeps prtSize from start to end, giving a zero
        // deltaSize.
        RwV2d startSize = s->prtSize;
        RwV2d endSize = s->prtSize;
        if (l.size != nullptr) {
            startSize = Biased(seed, l.size->prtStartSize, l.size->prtStartSizeBias);
            endSize = Biased(seed, l.size->prtEndSize, l.size->prtEndSizeBias);
        }
        if (RpPrtStdParticleSize* ps2 = Prop<RpPrtStdParticleSize>(record, l.pSize)) {
            ps2->startSize = startSize;
            ps2->deltaSize = {endSize.x - startSize.x, endSize.y - startSize.y};
            ps2->currSize = startSize;
            ps2->invDeltaSize = {0.0f, 0.0f};
        }
        // The byte colour becomes a float colour on the same 0..255 scale, which Bytes converts
        // back when writing the tank.
        RwRGBAReal4 startColour = {static_cast<RwReal>(s->prtColor.red), static_cast<RwReal>(s->prtColor.green),
                                   static_cast<RwReal>(s->prtColor.blue), static_cast<RwReal>(s->prtColor.alpha)};
        RwRGBAReal4 endColour = startColour;
        if (l.colour != nullptr) {
            startColour = Biased(seed, l.colour->prtStartCol, l.colour->prtStartColBias);
            endColour = Biased(seed, l.colour->prtEndCol, l.colour->prtEndColBias);
        }
        if (RpPrtStdParticleColor* pc = Prop<RpPrtStdParticleColor>(record, l.pColour)) {
            pc->startCol = startColour;
            pc->deltaCol = {endColour.red - startColour.red, endColour.green - startColour.green,
                            endColour.blue - startColour.blue, endColour.alpha - startColour.alpha};
        }
        RwReal startAngle = 0.0f;
        RwReal deltaAngle = 0.0f;
        if (l.rotate != nullptr) {
            startAngle = Biased(seed, l.rotate->prtStart2DRotate, l.rotate->prtStart2DRotateBias);
            // Only the start angle is wrapped, and only by a single turn, e.g. 4.0 becomes 4.0 -
            // 6.283 = -2.283; the end angle is not wrapped, so the delta is measured from the
            // wrapped start.
            if (startAngle > kPi) startAngle -= kTwoPi;
            else if (startAngle < -kPi) startAngle += kTwoPi;
            deltaAngle = Biased(seed, l.rotate->prtEnd2DRotate, l.rotate->prtEnd2DRotateBias) - startAngle;
        }
        if (RpPrtStdParticle2DRotate* pr = Prop<RpPrtStdParticle2DRotate>(record, l.pRotate)) {
            pr->start2DRotate = startAngle;
            pr->delta2DRotate = deltaAngle;
        }
        RwTexCoords uv[4] = {s->prtUV[0], s->prtUV[1], s->prtUV[0], s->prtUV[1]};  // start 0, 1; end 0, 1
        if (l.uv != nullptr) {
            // The draws run start 0, end 0, start 1, end 1, which differs from the array order.
            uv[0] = Biased(seed, l.uv->prtStartUV0, l.uv->prtStartUV0Bias);
            uv[2] = Biased(seed, l.uv->prtEndUV0, l.uv->prtEndUV0Bias);
            uv[1] = Biased(seed, l.uv->prtStartUV1, l.uv->prtStartUV1Bias);
            uv[3] = Biased(seed, l.uv->prtEndUV1, l.uv->prtEndUV1Bias);
        }
        if (RpPrtStdParticleTexCoords* pt = Prop<RpPrtStdParticleTexCoords>(record, l.pUV)) {
            pt->startUV0 = uv[0];
            pt->startUV1 = uv[1];
            pt->deltaUV0 = {uv[2].u - uv[0].u, uv[2].v - uv[0].v};
            pt->deltaUV1 = {uv[3].u - uv[1].u, uv[3].v - uv[1].v};
        }
        // With a locked tank each new particle is written straight into its next slots with its
        // starting values; the order of the Put calls does not matter, only that AdvanceTank
        // follows them.
        if (tank != nullptr) {
            RpPrtStdEmitterPTank* t = l.tank;
            Put(t, rpPTANKPOSITION, position);
            // The orientation is drawn only when the tank has a matrix array, so the tank's layout
            // also changes the sequence of seed draws.
            if (t->dataOutPtrs[rpPTANKMATRIX] != nullptr) {
                RwMatrix m;
                RwMatrixSetIdentity(&m);
                if (l.matrix != nullptr) {
                    // at and up are drawn, right is made perpendicular to both, and up is rebuilt
                    // from at and right so the three axes are orthogonal; right and up are scaled
                    // by the start width and height, while at keeps unit length.
                    const RwV3d at = Normalised(Biased(seed, l.matrix->prtDir, l.matrix->prtDirBias));
                    RwV3d up = Normalised(Biased(seed, l.matrix->prtUp, l.matrix->prtUpBias));
                    RwV3d right = Normalised(Cross(up, at));
                    up = Cross(at, right);
                    m.right = {right.x * startSize.x, right.y * startSize.x, right.z * startSize.x};
                    m.up = {up.x * startSize.y, up.y * startSize.y, up.z * startSize.y};
                    m.at = at;
                    m.flags = 0;
                }
                // pos is set whether or not an orientation was drawn, so without a matrix property
                // the tank gets an identity matrix at the particle's position.
                m.pos = position;
                Put(t, rpPTANKMATRIX, m);
            }
            Put(t, rpPTANKSIZE, startSize);
            Put(t, rpPTANKCOLOR, Bytes(startColour));
            // Both texture-coordinate pairs go out together as four floats: u0, v0, u1, v1.
            const RwReal pair[4] = {uv[0].u, uv[0].v, uv[1].u, uv[1].v};
            Put(t, rpPTANKVTX2TEXCOORDS, pair);
            Put(t, rpPTANK2DROTATE, startAngle);
            AdvanceTank(t);
        }
        // This file only ever raises the bounding value, to the largest squared distance of any
        // particle from the emitter's world position.
        const RwReal d2 = Distance2(position, origin);
        if (d2 > emitter->boundingSphere) emitter->boundingSphere = d2;
    }
    // The batch count is raised once after the loop, so during the loop records are addressed from
    // the old count.
    batch->numPrt += n;
    return emitter;
}

// ---- update ----

RpPrtStdParticleBatch* UpdateParticles(RpPrtStdEmitter* emitter, RpPrtStdParticleBatch* batch, void* data) {
    // data must point to an RwReal step length.
    const RwReal dt = *static_cast<const RwReal*>(data);
    const Layout l = LayoutOf(emitter);
    const RwV3d force = l.standard != nullptr ? l.standard->force : RwV3d{0.0f, 0.0f, 0.0f};
    const RwV3d origin = Origin(l.standard);
    RpPTank* tank = LockedTank(l);
    RpPrtStdEmitterPTank* t = l.tank;
    RwUInt8* records = RpPrtStdParticleBatchRecords(batch);
    RwInt32 kept = 0;
    // Survivors are compacted to the front of the batch in their original order: kept counts them,
    // and each live record is moved down to index kept. readSlot advances once for every record,
    // dead or alive, before any skip.
    for (RwInt32 i = 0; i < batch->numPrt; ++i) {
        RwUInt8* record = records + static_cast<size_t>(i) * l.stride;
        // Particles without a position property keep theirs in their tank slot.
        const RwInt32 slot = tank != nullptr ? t->readSlot++ : -1;
        RpPrtStdParticleStandard* ps = Prop<RpPrtStdParticleStandard>(record, l.pStandard);
        // A record with no standard property, or already at or past its end time, is dropped
        // without touching the tank; the not-less-than test also drops NaN times.
        if (ps == nullptr || !(ps->currTime < ps->endTime)) continue;
        ps->currTime += dt;
        // A particle whose time passes its end on this step dies now and is never drawn at its end
        // state; e.g. currTime 0.9, endTime 1.0 and dt 0.2 give 1.1, so it is dropped.
        if (!(ps->currTime < ps->endTime)) continue;
        // u is the life fraction used by every interpolation below; invEndTime is 0 for a
        // non-positive life, and the cap keeps u at 1 at most.
        RwReal u = ps->currTime * ps->invEndTime;
        if (u > 1.0f) u = 1.0f;
        RwV3d* velocity = Prop<RwV3d>(record, l.pVelocity);
        if (velocity != nullptr) {
            // Velocity is updated before position (semi-implicit Euler), so this step's force
            // already moves the particle in this step.
            velocity->x += dt * force.x;
            velocity->y += dt * force.y;
            velocity->z += dt * force.z;
        }
        RwV3d position = {0.0f, 0.0f, 0.0f};
        RwV3d* own = Prop<RwV3d>(record, l.pPosition);
        RwMatrix* matrix = Prop<RwMatrix>(record, l.pMatrix);
        // Position comes from the record's position property, else from its matrix, else from the
        // tank's input copy at this record's slot; with none of these it starts from the origin.
        if (own != nullptr) {
            position = *own;
        } else if (matrix != nullptr) {
            position = matrix->pos;
        } else if (tank != nullptr && slot < tank->maxPCount) {
            if (t->dataInPtrs[rpPTANKPOSITION] != nullptr) {
                std::memcpy(&position,
                            t->dataInPtrs[rpPTANKPOSITION] + static_cast<size_t>(slot) * t->dataStride[rpPTANKPOSITION],
                            sizeof(position));
            }
        }
        if (velocity != nullptr) {
            position.x += dt * velocity->x;
            position.y += dt * velocity->y;
            position.z += dt * velocity->z;
        }
        // The moved position is stored back in whichever record property exists, so the next step
        // starts from it; a position kept only in the tank depends on the tank write below.
        if (own != nullptr) *own = position;
        if (matrix != nullptr) matrix->pos = position;
        RwV2d size = {0.0f, 0.0f};
        // Size is interpolated and kept in currSize; without a size property size stays 0, and the
        // tank write below is skipped too because it tests the same offset.
        if (RpPrtStdParticleSize* psz = Prop<RpPrtStdParticleSize>(record, l.pSize)) {
            psz->currSize = {psz->startSize.x + u * psz->deltaSize.x, psz->startSize.y + u * psz->deltaSize.y};
            size = psz->currSize;
        }
        RwRGBA colour = {0, 0, 0, 0};
        const RpPrtStdParticleColor* pc = Prop<RpPrtStdParticleColor>(record, l.pColour);
        if (pc != nullptr) {
            colour = Bytes({pc->startCol.red + u * pc->deltaCol.red, pc->startCol.green + u * pc->deltaCol.green,
                            pc->startCol.blue + u * pc->deltaCol.blue, pc->startCol.alpha + u * pc->deltaCol.alpha});
        }
        RwReal pair[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const RpPrtStdParticleTexCoords* puv = Prop<RpPrtStdParticleTexCoords>(record, l.pUV);
        if (puv != nullptr) {
            pair[0] = puv->startUV0.u + u * puv->deltaUV0.u;
            pair[1] = puv->startUV0.v + u * puv->deltaUV0.v;
            pair[2] = puv->startUV1.u + u * puv->deltaUV1.u;
            pair[3] = puv->startUV1.v + u * puv->deltaUV1.v;
        }
        RwReal angle = 0.0f;
        const RpPrtStdParticle2DRotate* pr = Prop<RpPrtStdParticle2DRotate>(record, l.pRotate);
        if (pr != nullptr) angle = pr->start2DRotate + u * pr->delta2DRotate;
        // Once its own fields are updated the record moves down to index kept, closing gaps left
        // by dead records; e.g. with records 0 and 1 dead, record 2 moves to 0.
        if (kept != i) std::memmove(records + static_cast<size_t>(kept) * l.stride, record, l.stride);
        // Once the tank's output count reaches its maximum, later survivors stay in the batch but
        // are not written to the tank.
        if (tank != nullptr && t->numPrt < tank->maxPCount) {
            Put(t, rpPTANKPOSITION, position);
            if (t->dataOutPtrs[rpPTANKMATRIX] != nullptr) {
                RwMatrix m;
                // The orientation comes from the record's matrix, else from the tank's input slot
                // when the slot is in range, else identity; only pos is replaced.
                if (matrix != nullptr) {
                    m = *matrix;
                } else if (slot < 0 || slot >= tank->maxPCount) {
                    RwMatrixSetIdentity(&m);
                } else {
                    std::memcpy(&m,
                                t->dataInPtrs[rpPTANKMATRIX] + static_cast<size_t>(slot) * t->dataStride[rpPTANKMATRIX],
                                sizeof(m));
                }
                m.pos = position;
                Put(t, rpPTANKMATRIX, m);
            }
            // Each array is written only when the particle class carries the matching data, so the
            // constant values that RpPrtStdEmitterCreateTank set stay in effect otherwise.
            if (pc != nullptr) Put(t, rpPTANKCOLOR, colour);
            if (l.pSize >= 0) Put(t, rpPTANKSIZE, size);
            if (pr != nullptr) Put(t, rpPTANK2DROTATE, angle);
            if (puv != nullptr) Put(t, rpPTANKVTX2TEXCOORDS, pair);
            AdvanceTank(t);
        }
        const RwReal d2 = Distance2(position, origin);
        if (d2 > emitter->boundingSphere) emitter->boundingSphere = d2;
        ++kept;
    }
    // Records past kept are left as they were and are ignored once numPrt is lowered.
    batch->numPrt = kept;
    return batch;
}

// Stores the atomic frame's world matrix in the standard property, or clears it when there is no
// frame, and advances the emitter clock by the RwReal that data points to. A tank that uses a
// constant rotation has that angle wrapped by one turn, e.g. 3.5 becomes 3.5 - 6.283 = -2.783.
RpPrtStdEmitter* BeginUpdate(RpAtomic* atomic, RpPrtStdEmitter* emitter, void* data) {
    const Layout l = LayoutOf(emitter);
    if (l.standard == nullptr) return emitter;
    RwFrame* frame = atomic != nullptr ? RpAtomicGetFrame(atomic) : nullptr;
    l.standard->ltm = frame != nullptr ? RwFrameGetLTM(frame) : nullptr;
    l.standard->currTime += *static_cast<const RwReal*>(data);
    RpPTank* tank = LockedTank(l);
    if (tank != nullptr && (l.tank->updateFlags & rpPTANKDFLAGCNS2DROTATE) != 0) {
        if (tank->cRotate > kPi) tank->cRotate -= kTwoPi;
        else if (tank->cRotate <= -kPi) tank->cRotate += kTwoPi;
        tank->instFlags |= rpPTANKDFLAGCNS2DROTATE;
    }
    return emitter;
}

// Once the clock has reached emtEmitTime, records it as the previous emission and schedules the
// next one emtEmitGap later, plus or minus up to emtEmitGapBias; e.g. time 5, gap 2, bias 0.5 and
// a draw of 0.2 give 7.1. A drawn gap of zero or below lets the next update emit again.
RpPrtStdEmitter* EndUpdate(RpAtomic*, RpPrtStdEmitter* emitter, void*) {
    RpPrtStdEmitterStandard* s = LayoutOf(emitter).standard;
    if (s != nullptr && s->currTime >= s->emtEmitTime) {
        s->emtPrevEmitTime = s->currTime;
        s->emtEmitTime = s->currTime + Biased(&s->seed, s->emtEmitGap, s->emtEmitGapBias);
    }
    return emitter;
}

// Draws the tank atomic only when its count of written particles is at least 1.
RpPrtStdEmitter* Render(RpAtomic*, RpPrtStdEmitter* emitter, void*) {
    const RpPrtStdEmitterPTank* tank = RpPrtStdEmitterGetPTank(emitter);
    if (tank != nullptr && tank->pTank != nullptr && tank->numPrt >= 1) RpAtomicRender(tank->pTank);
    return emitter;
}

// ---- life ----

RpPrtStdEmitter* Create(RpAtomic*, RpPrtStdEmitter* emitter, void*) {
    // Sets the emitter's flag bits and gives the standard property its defaults: seed 1, unit
    // size, colour 255 in all four channels, and texture coordinates from (0, 0) to (1, 1).
    emitter->flag |= 0x7F;
    if (RpPrtStdEmitterStandard* s = RpPrtStdEmitterGetStandard(emitter)) {
        s->seed = 1;
        s->prtSize = {1.0f, 1.0f};
        s->prtColor = {255, 255, 255, 255};
        s->prtUV[0] = {0.0f, 0.0f};
        s->prtUV[1] = {1.0f, 1.0f};
    }
    return emitter;
}

RpPrtStdEmitter* Destroy(RpAtomic*, RpPrtStdEmitter* emitter, void*) {
    RpPrtStdEmitterStandard* s = RpPrtStdEmitterGetStandard(emitter);
    // Only a texture read with the emitter is the emitter's own reference.
    if (s != nullptr && s->texture != nullptr && (emitter->flag & rpPRTSTDEMITTERFLAGSTREAMREAD) != 0) {
        RwTextureDestroy(s->texture);
    }
    // The pointer is cleared whether or not a reference was released.
    if (s != nullptr) s->texture = nullptr;
    return emitter;
}

// Copies every property but the header; the tank keeps only its settings, never the source's
// tank, arrays or count, which both emitters would otherwise free.
RpPrtStdEmitter* Clone(RpAtomic*, RpPrtStdEmitter* clone, void* data) {
    // The source's property table gives the offsets for both emitters, so the clone must have the
    // same property layout.
    const RpPrtStdEmitter* source = static_cast<const RpPrtStdEmitter*>(data);
    const RpPrtStdPropertyTable* table = source->emtClass->propTab;
    for (RwInt32 i = 0; i < table->numProp; ++i) {
        const RwInt32 id = table->propID[i];
        if (id == rpPRTSTDPROPERTYCODEEMITTER) continue;
        const size_t offset = static_cast<size_t>(table->propOffset[i]);
        RwUInt8* to = reinterpret_cast<RwUInt8*>(clone) + offset;
        const RwUInt8* from = reinterpret_cast<const RwUInt8*>(source) + offset;
        if (id == rpPRTSTDPROPERTYCODEEMITTERPTANK) {
            RpPrtStdEmitterPTank* t = reinterpret_cast<RpPrtStdEmitterPTank*>(to);
            const RpPrtStdEmitterPTank* f = reinterpret_cast<const RpPrtStdEmitterPTank*>(from);
            t->dataFlags = f->dataFlags;
            t->platFlags = f->platFlags;
            t->updateFlags = f->updateFlags;
            t->srcBlend = f->srcBlend;
            t->dstBlend = f->dstBlend;
            t->vtxAlphaBlend = f->vtxAlphaBlend;
            continue;
        }
        // A property's size is the gap to the next offset, or 0 when that offset is not larger.
        const size_t size = static_cast<size_t>(table->propOffset[i + 1] > table->propOffset[i]
                                                    ? table->propOffset[i + 1] - table->propOffset[i]
                                                    : 0);
        std::memcpy(to, from, size);
        if (id == rpPRTSTDPROPERTYCODEEMITTERSTANDARD) {
            RpPrtStdEmitterStandard* s = reinterpret_cast<RpPrtStdEmitterStandard*>(to);
            // The copied texture pointer gains a reference for the clone; ltm is cleared because
            // the copied matrix belongs to the source's frame.
            if (s->texture != nullptr) RwTextureAddRef(s->texture);
            s->ltm = nullptr;
        }
    }
    return clone;
}

// ---- stream ----

struct StreamCursor {
    // One cursor serves sizing, reading and writing: a null stream only adds to size, and ok
    // latches false at the first failure so every later call does nothing.
    RpPrtStdStreamData* data;
    bool reading;
    bool ok = true;

    // A read is refused when fewer than bytes remain in bytesLeft, which keeps reads inside the
    // region the caller allowed; e.g. bytesLeft 10 and a 12-byte request set ok false without
    // reading.
    void Words(void* words, RwUInt32 bytes) {
        if (!ok) return;
        if (data->stream == nullptr) {
            data->size += static_cast<RwInt32>(bytes);
        } else if (reading) {
            ok = data->bytesLeft >= static_cast<RwInt32>(bytes) &&
                 RwStreamReadInt32(data->stream, static_cast<RwInt32*>(words), bytes) != nullptr;
            if (ok) data->bytesLeft -= static_cast<RwInt32>(bytes);
        } else {
            ok = RwStreamWriteInt32(data->stream, static_cast<RwInt32*>(words), bytes) != nullptr;
        }
    }
};

// The properties in stream order; reading and writing walk the same list.
bool StreamProperties(RpPrtStdEmitter* emitter, StreamCursor& io) {
    const Layout l = LayoutOf(emitter);
    RpPrtStdEmitterStandard* s = l.standard;
    if (s != nullptr) {
        // Some byte counts span more than the named field, so the fields that follow it in memory
        // are part of the format and their order must not change.
        io.Words(&s->seed, 4);
        io.Words(&s->maxPrt, 4);
        io.Words(&s->force, 12);
        io.Words(&s->emtPos, 12);
        io.Words(&s->emtSize, 12);
        io.Words(&s->emtEmitGap, 8);
        io.Words(&s->emtPrtEmit, 8);
        io.Words(&s->prtInitVel, 16);
        io.Words(&s->prtInitDir, 12);
        io.Words(&s->prtInitDirBias, 12);
        io.Words(&s->prtSize, 8);
        // The colour travels as one word with red in the top byte and alpha in the lowest, e.g.
        // (255, 128, 0, 64) packs to 0xFF800040; after a read the unpacked bytes replace prtColor,
        // and otherwise they rebuild the same colour.
        RwUInt32 colour = static_cast<RwUInt32>(s->prtColor.red) << 24 |
                          static_cast<RwUInt32>(s->prtColor.green) << 16 |
                          static_cast<RwUInt32>(s->prtColor.blue) << 8 | s->prtColor.alpha;
        io.Words(&colour, 4);
        s->prtColor = {static_cast<RwUInt8>(colour >> 24), static_cast<RwUInt8>(colour >> 16),
                       static_cast<RwUInt8>(colour >> 8), static_cast<RwUInt8>(colour)};
        io.Words(s->prtUV, 32);
        // On a read the pointer is cleared first and the flag read from the stream decides whether
        // a texture chunk follows; when writing or sizing the flag reflects the current texture.
        RwInt32 textured = s->texture != nullptr ? 1 : 0;
        if (io.reading) s->texture = nullptr;
        io.Words(&textured, 4);
        if (io.ok && textured > 0) {
            RpPrtStdStreamData* d = io.data;
            if (d->stream == nullptr) {
                d->size += static_cast<RwInt32>(rwCHUNKHEADERSIZE + RwTextureStreamGetSize(s->texture));
            } else if (io.reading) {
                RwChunkHeaderInfo info;
                // A texture chunk is accepted only if its header fits, its type is a texture and
                // its stated length fits in what remains; the read must then consume exactly that
                // length, and bytesLeft drops by what was really consumed.
                io.ok = d->bytesLeft >= static_cast<RwInt32>(rwCHUNKHEADERSIZE) &&
                        RwStreamReadChunkHeaderInfo(d->stream, &info) != nullptr && info.type == rwID_TEXTURE &&
                        static_cast<RwInt64>(info.length) <= d->bytesLeft - static_cast<RwInt64>(rwCHUNKHEADERSIZE);
                if (io.ok) {
                    const RwUInt32 before = d->stream->position;
                    s->texture = RwTextureStreamRead(d->stream);
                    io.ok = s->texture != nullptr && d->stream->position - before == info.length;
                    d->bytesLeft -= static_cast<RwInt32>(rwCHUNKHEADERSIZE + (d->stream->position - before));
                }
            } else {
                io.ok = RwTextureStreamWrite(s->texture, d->stream) != nullptr;
            }
        }
        // The rotation word exists only from version 3 on, so a read of older data leaves
        // prtRotate as it was.
        if (io.data->version >= 3) io.Words(&s->prtRotate, 4);
    }
    // Optional properties are streamed whole, as raw words, in this fixed order after the standard
    // block.
    if (l.colour != nullptr) io.Words(l.colour, sizeof(*l.colour));
    if (l.uv != nullptr) io.Words(l.uv, sizeof(*l.uv));
    if (l.rotate != nullptr) io.Words(l.rotate, sizeof(*l.rotate));
    if (l.size != nullptr) io.Words(l.size, sizeof(*l.size));
    if (l.matrix != nullptr) io.Words(l.matrix, sizeof(*l.matrix));
    if (l.tank != nullptr) {
        io.Words(&l.tank->dataFlags, 8);
        io.Words(&l.tank->srcBlend, 8);
        // vtxAlphaBlend passes through an RwInt32, so the stream always holds a 4-byte word
        // whatever the field's own type.
        RwInt32 alpha = l.tank->vtxAlphaBlend;
        io.Words(&alpha, 4);
        l.tank->vtxAlphaBlend = alpha;
    }
    return io.ok;
}

// Reads against the stream and bytesLeft in data; any failure returns null.
RpPrtStdEmitter* StreamRead(RpAtomic*, RpPrtStdEmitter* emitter, void* data) {
    StreamCursor io{static_cast<RpPrtStdStreamData*>(data), true};
    return StreamProperties(emitter, io) ? emitter : nullptr;
}
RpPrtStdEmitter* StreamWrite(RpAtomic*, RpPrtStdEmitter* emitter, void* data) {
    StreamCursor io{static_cast<RpPrtStdStreamData*>(data), false};
    return StreamProperties(emitter, io) ? emitter : nullptr;
}
// Sizes into a separate record with a null stream, so the caller's stream is untouched, then adds
// the total to the caller's size; this callback never reports failure.
RpPrtStdEmitter* StreamSize(RpAtomic*, RpPrtStdEmitter* emitter, void* data) {
    RpPrtStdStreamData* d = static_cast<RpPrtStdStreamData*>(data);
    RpPrtStdStreamData sizing = {nullptr, d->version, 0, 0};
    StreamCursor io{&sizing, false};
    StreamProperties(emitter, io);
    d->size += sizing.size;
    return emitter;
}

}  // namespace

// The callback order is fixed by the table type; the emitter table's fifth entry and all particle
// entries after the update are left null.
const RpPrtStdEmitterCallBackArray rpPrtStdEmitterStandardCallBacks = {
    Emit, BeginUpdate, EndUpdate, Render, nullptr, Create, Destroy, StreamRead, StreamWrite, StreamSize, Clone,
};
const RpPrtStdParticleCallBackArray rpPrtStdParticleStandardCallBacks = {
    UpdateParticles, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Advances the 32-bit state by one linear congruential step that wraps modulo 2^32, then maps the
// new state linearly onto -1 up to about 1; e.g. a state of 2^31 gives 0. The same seed always
// yields the same sequence.
RwReal RpPrtStdRandom(RwUInt32* state) {
    *state = *state * 0x0BB38435u + 0x3619636Bu;
    return static_cast<RwReal>(2.0 * static_cast<double>(*state) / 4294967296.0 - 1.0);
}

// Builds the emitter's tank atomic once, using per-particle arrays for what the particle class
// carries and constant tank values for the rest; a call made while a tank already exists returns
// at once. Without a tank property or particle class it sets a bad-parameter error and returns
// null.
RpPrtStdEmitter* RpPrtStdEmitterCreateTank(RpPrtStdEmitter* emitter) {
    const Layout l = LayoutOf(emitter);
    RpPrtStdEmitterPTank* property = l.tank;
    if (property == nullptr || emitter->prtClass == nullptr) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    if (property->pTank != nullptr) return emitter;
    const RpPrtStdEmitterStandard* s = l.standard;
    RwTexture* texture = s != nullptr ? s->texture : nullptr;
    // Particles with a matrix get a matrix array in place of positions, and size and rotation
    // arrays are used only with positions; e.g. a class with position, colour and size but no
    // matrix gets POSITION | COLOR | SIZE.
    RwUInt32 flags = l.pMatrix >= 0 ? rpPTANKDFLAGMATRIX : rpPTANKDFLAGPOSITION;
    const bool position = (flags & rpPTANKDFLAGPOSITION) != 0;
    if (l.pColour >= 0) flags |= rpPTANKDFLAGCOLOR;
    if (texture != nullptr) flags |= l.pUV >= 0 ? rpPTANKDFLAGVTX2TEXCOORDS : rpPTANKDFLAGCNSVTX2TEXCOORDS;
    if (l.pSize >= 0 && position) flags |= rpPTANKDFLAGSIZE;
    if (position) {
        if (l.pRotate >= 0) {
            flags |= rpPTANKDFLAG2DROTATE;
        } else if (s != nullptr && (s->prtRotate < -1e-5f || s->prtRotate > 1e-5f)) {
            flags |= rpPTANKDFLAGCNS2DROTATE;
        }
    }
    // The tank holds maxPrtPerBatch particles. If no frame can be made the atomic is destroyed
    // again and pTank stays null, so a later call starts over.
    RpAtomic* atomic = RpPTankAtomicCreate(emitter->maxPrtPerBatch, flags, property->platFlags);
    if (atomic == nullptr) return nullptr;
    RwFrame* frame = RwFrameCreate();
    if (frame == nullptr) {
        RpAtomicDestroy(atomic);
        return nullptr;
    }
    RpAtomicSetFrame(atomic, frame);
    RpPTank* tank = RpPTankAtomicGetTank(atomic);
    RpMaterial* material = atomic->geometry->matList.materials[0];
    tank->cCenter = {0.0f, 0.0f};
    tank->instFlags |= rpPTANKDFLAGUSECENTER;
    // Without a colour array the standard colour is used as a constant, and it is also set on the
    // material.
    if ((flags & rpPTANKDFLAGCOLOR) == 0 && s != nullptr) {
        tank->cColor = s->prtColor;
        material->color = s->prtColor;
        tank->instFlags |= rpPTANKDFLAGCNSCOLOR;
    }
    if ((flags & rpPTANKDFLAGCNSVTX2TEXCOORDS) != 0) {
        // This flag is set only when the texture came from the standard property, so s is present
        // here.
        tank->cUV[0] = s->prtUV[0];
        tank->cUV[1] = s->prtUV[1];
        tank->instFlags |= rpPTANKDFLAGCNSVTX2TEXCOORDS;
    }
    if ((flags & rpPTANKDFLAGSIZE) == 0 && s != nullptr) {
        tank->cSize = s->prtSize;
        tank->instFlags |= rpPTANKDFLAGCNSSIZE;
    }
    if ((flags & rpPTANKDFLAGCNS2DROTATE) != 0) {
        tank->cRotate = s->prtRotate;
        // updateFlags tells BeginUpdate to keep wrapping cRotate on every update.
        property->updateFlags |= rpPTANKDFLAGCNS2DROTATE;
    }
    RpMaterialSetTexture(material, texture);
    property->pTank = atomic;
    // The property mirrors the tank's real data flags and capacity, and its output count starts at
    // 0.
    property->dataFlags = tank->dataFlags;
    property->maxPrt = tank->maxPCount;
    property->numPrt = 0;
    tank->srcBlend = static_cast<RwInt32>(property->srcBlend);
    tank->dstBlend = static_cast<RwInt32>(property->dstBlend);
    tank->vertexAlphaBlend = property->vtxAlphaBlend;
    tank->instFlags |= 0x10000000u;
    return emitter;
}
