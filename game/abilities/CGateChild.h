// One leaf of a gate, on one side of the gate's grid point in depth, with its own state machine
// (Build, Closed, Opening, Open, Closing). Side 0 is leaf A, the front leaf; side 1 leaf B.
#pragma once

#include <cstdint>

class CAnimationManager;
class CGate;
class CModelReference;
template <class T>
class CStateMachine;

class CGateChild {
public:
    CGateChild();
    virtual ~CGateChild();
    virtual bool Release();  // deletes the state machine
    // A state machine in Build (its Enter not run) with no previous state.
    virtual bool Initialise(CGate* owner, int32_t side);
    virtual void Update(float dt);  // the current state's Execute

    // Closed -> Opening; any other state: nothing.
    void Open();
    // Open -> Closing; any other state: nothing.
    void Close();
    bool IsOpen() const;
    bool IsClosed() const;

    int32_t GetSide() const { return m_iSide; }
    CGate* GetOwner() const { return m_pOwner; }
    CStateMachine<CGateChild>* GetStateMachine() const { return m_pStateMachine; }
    // The leaf's model and its animation manager, open or closed.
    CModelReference* GetModel(bool open) const;
    CAnimationManager* GetAnimationManager(bool open) const;

    // --- what the leaf states do
    // The open or closed model in the world showing the first frame of its clip.
    void ShowAtRest(bool open);
    // The model the leaf is leaving (open or closed) plays its clip once over a second.
    void StartSwing(bool fromOpen);
    // That clip has played past 0.95 of its length, or has none.
    bool IsSwingOver(bool fromOpen) const;
    void EndSwing(bool fromOpen);  // the model left behind goes out of the world

private:
    CStateMachine<CGateChild>* m_pStateMachine;
    CGate*                     m_pOwner;
    int32_t                    m_iSide;
};
