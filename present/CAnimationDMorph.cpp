/*
 * Copies a model's list of delta-morph clips and plays them on the atomics of every clump of one
 * model reference. Initialise must run first: it releases any earlier list, records the reference
 * and copies the model's clip pointers. PlayAnimation then binds clip j to atomic j in each clump
 * and returns the play length, and UpdateAnimation moves every atomic on by dt. Release frees only
 * the pointer array and forgets the reference.
 */
#include "present/CAnimationDMorph.h"

#include "app/Log.h"
#include "present/CAtomic.h"
#include "present/CClump.h"
#include "present/CModel.h"
#include "present/CModelReference.h"

void CAnimationDMorph::Release() {
    delete[] m_ppAnimations;
    m_ppAnimations = nullptr;
    m_uCount = 0;
    m_pOwner = nullptr;
}

// A null reference or a reference without a model leaves the object released and returns false; a
// model with no clips still succeeds, with a count of 0.
bool CAnimationDMorph::Initialise(CModelReference* reference) {
    Release();
    CModel* model = reference != nullptr ? reference->GetModel() : nullptr;
    if (model == nullptr) return false;
    m_pOwner = reference;
    // The model's count is cut to 16 bits, so at most 65535 clip pointers are copied.
    m_uCount = static_cast<uint16_t>(model->GetNumDMorphs());
    if (m_uCount > 0) {
        m_ppAnimations = new RpDMorphAnimation*[m_uCount];
        for (uint16_t i = 0; i < m_uCount; ++i) m_ppAnimations[i] = model->GetDMorphs()[i];
    }
    return true;
}

float CAnimationDMorph::PlayAnimation() {
    if (m_pOwner == nullptr) return -1.0f;
    for (uint32_t c = 0; c < m_pOwner->GetNumClumps(); ++c) {
        const CClump* clump = m_pOwner->GetClump(c);
        for (uint32_t j = 0; j < clump->GetNumAtomics(); ++j) {
            // An atomic whose index is at or past the clip count gets no clip, and that ends the
            // whole call with -1.
            RpDMorphAnimation* clip = j < m_uCount ? m_ppAnimations[j] : nullptr;
            if (clip == nullptr || RpDMorphAtomicInitAnimation(clump->GetAtomic(j)->GetRwAtomic(), clip) == nullptr) {
                LogFailureText("FAILED: CAnimationDMorph::PlayAnimation() - Could not set dmorph animation on atomic");
                return -1.0f;
            }
        }
    }
    // The length is the sum of the frame durations of target 0 of the first clip; durations 0.5,
    // 0.5 and 1 give 2.
    float length = 0.0f;
    if (m_uCount > 0) {
        const RwUInt32 frames = RpDMorphAnimationGetNumFrames(m_ppAnimations[0], 0);
        for (RwUInt32 f = 0; f < frames; ++f) length += RpDMorphAnimationFrameGetDuration(m_ppAnimations[0], 0, f);
    }
    return length;
}

void CAnimationDMorph::UpdateAnimation(float dt) {
    if (m_pOwner == nullptr) return;
    for (uint32_t c = 0; c < m_pOwner->GetNumClumps(); ++c) {
        const CClump* clump = m_pOwner->GetClump(c);
        for (uint32_t j = 0; j < clump->GetNumAtomics(); ++j) {
            // A failure is logged for that atomic, and the loop goes on to advance the rest.
            if (RpDMorphAtomicAddTime(clump->GetAtomic(j)->GetRwAtomic(), dt) == nullptr) {
                LogFailure("CAnimationDMorph::UpdateAnimation()", "FAILED: Could not set dmorph animation on atomic.");
            }
        }
    }
}
