/*
 * Wraps each keyframe clip of the reference's model in a CAnimationHierarchical and plays the
 * chosen one through the interpolator of the reference's bone hierarchy. StartAnimation loads the
 * clip into that interpolator and poses the bones. AddTime moves the interpolator forwards or
 * backwards and poses the bones again.
 */
#include "present/CAnimationHierarchicalManager.h"

#include "app/Log.h"
#include "engine/world/RpHAnim.h"
#include "present/CAnimationHierarchical.h"
#include "present/CModel.h"
#include "present/CModelReference.h"

CAnimationHierarchicalManager::CAnimationHierarchicalManager() {}
CAnimationHierarchicalManager::~CAnimationHierarchicalManager() {}

bool CAnimationHierarchicalManager::AttachAnimations(CModelReference* model) {
    Release();
    CModel* source = model != nullptr ? model->GetModel() : nullptr;
    if (source == nullptr) return false;
    m_pReference = model;
    m_pHierarchy = model->GetHierarchy();
    // Only the low 16 bits of the model's count are used: a count of 0x10002 builds two clips.
    const uint32_t count = source->GetNumAnimations() & 0xFFFF;
    m_ppAnimations = count > 0 ? new CAnimation*[count]() : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        CAnimationHierarchical* clip = new CAnimationHierarchical();
        // The clip is counted before Initialise, so a clip that fails is still deleted by Release.
        m_ppAnimations[m_uCount++] = clip;
        if (!clip->Initialise(source->GetAnimations()[i])) {
            return LogFailureText("FAILED: CAnimationSkinManager::AttachAnimations() - Could not initialise animation");
        }
    }
    return true;
}

bool CAnimationHierarchicalManager::StartAnimation() {
    CAnimationHierarchical* current = static_cast<CAnimationHierarchical*>(m_pCurrent);
    RtAnimAnimation* clip = current != nullptr ? current->GetClip() : nullptr;
    m_fTime = 0.0f;
    m_fLength = clip != nullptr ? clip->duration : 0.0f;
    // The length is set before these checks, so a clip on a hierarchy without an interpolator
    // still gives the manager its duration.
    if (clip == nullptr || m_pHierarchy == nullptr || m_pHierarchy->currentAnim == nullptr) return false;
    RtAnimInterpolatorSetAnimation(m_pHierarchy->currentAnim, clip);
    RpHAnimHierarchyAttach(m_pHierarchy);
    RpHAnimHierarchyUpdateMatrices(m_pHierarchy);
    return true;
}

void CAnimationHierarchicalManager::AddTime(float seconds) {
    if (m_pHierarchy == nullptr || m_pHierarchy->currentAnim == nullptr) return;
    RtAnimInterpolator* interpolator = m_pHierarchy->currentAnim;
    if (m_bReversed != 0) {
        RtAnimInterpolatorSubtractTime(interpolator, seconds);
    } else if (interpolator->pNextFrame != nullptr) {
        RtAnimInterpolatorAddTime(interpolator, seconds);
    } else {
        const float previous = interpolator->currentTime;
        CAnimationHierarchical* current = static_cast<CAnimationHierarchical*>(m_pCurrent);
        if (current != nullptr) RtAnimInterpolatorSetAnimation(interpolator, current->GetClip());
        RtAnimInterpolatorSetTime(interpolator, previous + seconds);
    }
    RpHAnimHierarchyUpdateMatrices(m_pHierarchy);
}
