// The animation manager of one model reference: plays numbered clips (counted from 1) once or
// looped. Hierarchical managers animate characters, tools and tile objects; delta-morph managers
// animate ability models.
#pragma once

#include <cstdint>

class CModelReference;

class CAnimationManager {
public:
    CAnimationManager();
    virtual ~CAnimationManager();
    virtual bool Initialise();
    virtual bool AttachAnimations(CModelReference* model);
    // Accumulates dt; the pending-update word says whether to apply the time to the model.
    virtual void Advance(float dt, uint32_t pendingUpdate);
    virtual void UpdateAnimation(float dt);
    virtual void PlayOnce(int32_t clip, float seconds);  // nothing when that clip is current
    virtual void PlayOnceDefault(int32_t clip);          // over 3.0 seconds
    virtual void PlayLooped(int32_t clip, float seconds);
    virtual void PlayLoopedDefault(int32_t clip);        // over 1.0 second
    virtual void Stop();
    virtual bool IsPlaying() const;
    virtual bool IsCurrent(int32_t clip) const;  // a play-once clip is current until its end
    virtual bool IsFinished() const;              // a play-once clip has reached its end
    virtual void SetSecondEndFlag(uint32_t value);
    virtual void SetSpeed(float speed);

    float GetClipLength() const;  // seconds; callers treat 0 as finished
    // The running clip has played past that fraction of its length (time / length above it), or
    // it has no length. States move on at 0.95 of a clip.
    bool HasPlayedPast(float fraction) const;
    int32_t GetCurrentClip() const { return m_iClip; }
    float GetSpeed() const { return m_fSpeed; }  // play time per second
    bool IsLooped() const { return m_bLooped; }
    CModelReference* GetModelReference() const { return m_pModel; }

    float m_fTime;  // play time of the running clip, seconds

protected:
    void StartClip(int32_t clip, float seconds, bool looped);  // from its start, at length / seconds

    CModelReference* m_pModel;
    int32_t          m_iClip;  // 0: none
    bool             m_bLooped;
    bool             m_bStopped;
    bool             m_bFinished;
    uint32_t         m_uSecondEndFlag;
    float            m_fSpeed;
};
