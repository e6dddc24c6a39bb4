/*
 * Holds the clip list and play state the hierarchical and delta-morph managers share. Play picks a
 * clip and sets its speed, Advance turns elapsed time into clip time through the subclass's
 * AddTime, and HandleEnd stops a once-play at its length.
 */
#include "present/CAnimationManager.h"

#include "present/CAnimation.h"

#include <cmath>

CAnimationManager::CAnimationManager()
    : m_fTime(0.0f), m_pHierarchy(nullptr), m_pReference(nullptr), m_uMode(kNeverPlayed), m_ppAnimations(nullptr),
      m_uCount(0), m_pCurrent(nullptr), m_iCurrent(-1), m_fSpeed(0.0f), m_fLength(0.0f), m_bFinished(0),
      m_bReversed(0), m_bEndReached(0), m_fPending(0.0f) {}

CAnimationManager::~CAnimationManager() { CAnimationManager::Release(); }

void CAnimationManager::Release() {
    for (uint32_t i = 0; i < m_uCount; ++i) delete m_ppAnimations[i];
    delete[] m_ppAnimations;
    m_ppAnimations = nullptr;
    m_uCount = 0;
    m_pCurrent = nullptr;
    m_pHierarchy = nullptr;
    m_pReference = nullptr;
    m_iCurrent = -1;
    m_uMode = kNeverPlayed;
    m_fSpeed = m_fLength = m_fTime = m_fPending = 0.0f;
    m_bFinished = m_bReversed = m_bEndReached = 0;
}

bool CAnimationManager::Play(int32_t clip, float seconds, uint32_t mode) {
    // Clip 0 while nothing is current also matches here, since m_iCurrent is -1.
    if (IsCurrent(clip)) return true;  // a running clip goes on at its speed
    if (clip < 1 || static_cast<uint32_t>(clip) > m_uCount) {
        // Entry clip - 1 does not exist: nothing can play.
        Stop();
        return false;
    }
    m_bFinished = m_bReversed = m_bEndReached = 0;
    m_iCurrent = clip - 1;
    m_uMode = mode;
    m_pCurrent = m_ppAnimations[m_iCurrent];
    m_fPending = 0.0f;
    const bool started = StartAnimation();
    const bool usable = std::isfinite(seconds) && seconds > 0.0f;
    // This is set after StartAnimation, which supplies the length: a 2 s clip asked to last 4 s
    // runs at speed 0.5.
    m_fSpeed = usable ? m_fLength / seconds : 1.0f;
    return started;
}

bool CAnimationManager::PlayOnce(int32_t clip, float seconds) { return Play(clip, seconds, kOnce); }
bool CAnimationManager::PlayOnceDefault(int32_t clip) { return PlayOnce(clip, 3.0f); }
bool CAnimationManager::PlayLooped(int32_t clip, float seconds) { return Play(clip, seconds, kLooped); }
bool CAnimationManager::PlayLoopedDefault(int32_t clip) { return PlayLooped(clip, 1.0f); }

void CAnimationManager::Stop() {
    m_uMode = kStopped;
    m_fTime = 0.0f;
    m_fLength = 0.0f;
    m_pCurrent = nullptr;
    m_iCurrent = -1;
}

bool CAnimationManager::IsPlaying() const { return m_uMode != kStopped; }

bool CAnimationManager::IsCurrent(int32_t clip) const { return m_iCurrent == clip - 1; }

bool CAnimationManager::HasPlayedPast(float fraction) const {
    // Example: time 1.9 of length 2.0 gives 0.95, which is not past 0.95.
    return m_fLength <= 0.0f || m_fTime / m_fLength > fraction;
}

void CAnimationManager::Advance(float dt, uint32_t apply) {
    if (m_uMode == kNeverPlayed || m_uMode == kStopped) return;
    const float step = m_fSpeed * dt;
    if (apply != 0) {
        // Pending time reaches the clip only with a positive step: two unapplied steps of 0.1
        // followed by an applied 0.1 hand AddTime 0.3.
        if (step > 0.0f) {
            AddTime(step + m_fPending);
            m_fPending = 0.0f;
        }
    } else {
        m_fPending += step;
    }
    // The play time counts each step once, whether it reached the clip now or waits for later.
    m_fTime += step;
    // Looped plays never end here; their time keeps growing past the length.
    if (m_uMode == kOnce) HandleEnd();
}

void CAnimationManager::UpdateAnimation(float dt) { Advance(dt, 1); }

void CAnimationManager::HandleEnd() {
    // A clip of length 0 ends at the first advance of a once-play.
    if (m_fTime < m_fLength) return;
    const uint32_t was = m_bEndReached;
    if (m_bReversed != 0) {
        m_bEndReached = 1;
        if (was == 0) return;
    }
    // Finished stays set after Stop, which keeps the flags, until a new Play clears it.
    m_bFinished = 1;
    m_bEndReached = 0;
    Stop();
}
