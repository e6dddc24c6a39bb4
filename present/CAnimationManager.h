// The animation manager of one model reference: plays numbered clips (counted from 1) once or
// looped over a wanted duration, and keeps the end-of-play flags that gameplay polls.
// Hierarchical managers animate characters, tools and tile objects with the model's keyframe
// clips; delta-morph managers animate ability models.
#pragma once
#include <cstdint>

class CAnimation;
class CModelReference;
struct RpHAnimHierarchy;

class CAnimationManager {
public:
    enum PlayMode : uint32_t { kNeverPlayed = 0, kOnce = 1, kLooped = 2, kStopped = 3 };

    CAnimationManager();
    virtual ~CAnimationManager();
    virtual void Release();
    virtual bool Initialise() { return true; }
    virtual bool AttachAnimations(CModelReference* model) = 0;
    // Plays dt at the manager's speed. Time not applied (the model was not in view) is handed to
    // the clip with the next applied step; the play time grows by dt x speed either way.
    virtual void Advance(float dt, uint32_t apply);
    virtual void UpdateAnimation(float dt);  // Advance, applied
    // From the clip's start at length / seconds; nothing when that clip is current. A clip
    // outside 1..count stops the manager (false); seconds not finite or <= 0 play at speed 1.
    virtual bool PlayOnce(int32_t clip, float seconds);
    virtual bool PlayOnceDefault(int32_t clip);  // over 3.0 seconds
    virtual bool PlayLooped(int32_t clip, float seconds);
    virtual bool PlayLoopedDefault(int32_t clip);  // over 1.0 second
    virtual void Stop();  // time, length and clip forgotten; speed and flags kept
    virtual bool IsPlaying() const;  // not stopped (a manager that never played counts as playing)
    virtual bool IsCurrent(int32_t clip) const;
    virtual bool IsFinished() const { return m_bFinished != 0; }
    virtual bool IsReversed() const { return m_bReversed != 0; }
    virtual bool IsEndReached() const { return m_bEndReached != 0; }
    virtual float GetSpeed() const { return m_fSpeed; }
    virtual CAnimation* GetCurrentAnimation() const { return m_pCurrent; }
    virtual void SetReversed(uint32_t reversed) { m_bReversed = reversed; }
    virtual void SetSpeed(float speed) { m_fSpeed = speed; }
    virtual void SetFinished(uint32_t finished) { m_bFinished = finished; }
    // A reversed once-play reaching its length plays one more advance: this flag marks it.
    virtual void SetSecondEndFlag(uint32_t value) { m_bEndReached = value; }

    float GetClipLength() const { return m_fLength; }  // seconds; 0 when nothing plays
    float GetCurrentTime() const { return m_fTime; }
    // The running clip has played past that fraction of its length (time / length above it), or
    // it has no length. States move on at 0.95 of a clip.
    bool HasPlayedPast(float fraction) const;
    int32_t GetCurrentClip() const { return m_iCurrent + 1; }  // 0: none
    uint32_t GetPlayMode() const { return m_uMode; }
    bool IsLooped() const { return m_uMode == kLooped; }
    uint32_t GetNumAnimations() const { return m_uCount; }
    float GetPendingTime() const { return m_fPending; }
    CModelReference* GetModelReference() const { return m_pReference; }

    float m_fTime;  // play time of the running clip, seconds

protected:
    virtual bool StartAnimation() = 0;  // sets the length and the time
    virtual void AddTime(float seconds) = 0;
    bool Play(int32_t clip, float seconds, uint32_t mode);
    void HandleEnd();

    RpHAnimHierarchy* m_pHierarchy;
    CModelReference*  m_pReference;
    uint32_t          m_uMode;
    CAnimation**      m_ppAnimations;  // owned
    uint32_t          m_uCount;
    CAnimation*       m_pCurrent;
    int32_t           m_iCurrent;  // 0-based; -1 none
    float             m_fSpeed;
    float             m_fLength;
    uint32_t          m_bFinished;
    uint32_t          m_bReversed;
    uint32_t          m_bEndReached;
    float             m_fPending;
};
