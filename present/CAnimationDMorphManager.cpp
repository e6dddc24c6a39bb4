/*
 * Plays delta-morph animation through one CAnimationDMorph item whatever clip is chosen, taking
 * the length from the item and handing it the applied time.
 */
#include "present/CAnimationDMorphManager.h"

#include "app/Log.h"
#include "present/CAnimationDMorph.h"

CAnimationDMorphManager::CAnimationDMorphManager() {}
CAnimationDMorphManager::~CAnimationDMorphManager() {}

bool CAnimationDMorphManager::AttachAnimations(CModelReference* model) {
    Release();
    m_pReference = model;
    CAnimationDMorph* item = new CAnimationDMorph();
    m_ppAnimations = new CAnimation*[1]{item};
    m_uCount = 1;
    // The item is already counted, so a failed item is still deleted by Release.
    if (!item->Initialise(model)) {
        return LogFailureText("FAILED: CAnimationDMorphManager::AttachAnimations() - Could not initialise a dmorph animation");
    }
    return true;
}

bool CAnimationDMorphManager::StartAnimation() {
    m_fTime = 0.0f;
    const float length = static_cast<CAnimationDMorph*>(m_pCurrent)->PlayAnimation();
    // A negative result means no start: the length stays 0 and false is returned.
    m_fLength = length > 0.0f ? length : 0.0f;
    return length >= 0.0f;
}

void CAnimationDMorphManager::AddTime(float seconds) {
    if (m_pCurrent != nullptr) static_cast<CAnimationDMorph*>(m_pCurrent)->UpdateAnimation(seconds);
}
