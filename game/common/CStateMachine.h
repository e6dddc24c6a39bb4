// The current and previous state of one owner. The machine does not own its states: they are
// singletons destroyed at program end.
#pragma once

#include "game/common/CState.h"

template <class T>
class CStateMachine {
public:
    explicit CStateMachine(T* owner) : m_pOwner(owner), m_pPrevious(nullptr), m_pCurrent(nullptr) {}
    virtual ~CStateMachine() {}

    // Makes a state current without Exit of the old one or Enter of the new one; previous stays.
    void SetCurrentState(CState<T>* state) { m_pCurrent = state; }

    // Starts a machine (or jumps straight into a state): SetCurrentState, then the state's Enter.
    void StartInState(CState<T>* state) {
        SetCurrentState(state);
        if (state != nullptr) {
            state->Enter(m_pOwner);
        }
    }

    // previous := current, current.Exit, current := next, next.Enter. A change to the state already
    // current runs its Exit and Enter again and makes it its own previous state.
    void ChangeState(CState<T>* next) {
        m_pPrevious = m_pCurrent;
        if (m_pCurrent != nullptr) {
            m_pCurrent->Exit(m_pOwner);
        }
        m_pCurrent = next;
        if (next != nullptr) {
            next->Enter(m_pOwner);
        }
    }

    void RevertToPreviousState() { ChangeState(m_pPrevious); }

    void Update() {
        if (m_pCurrent != nullptr) {
            m_pCurrent->Execute(m_pOwner);
        }
    }

    // True when the current state is S's instance; asking never creates the instance.
    template <class S>
    bool IsInState() const {
        return m_pCurrent != nullptr && m_pCurrent == S::PeekInstance();
    }

    CState<T>* GetCurrentState() const { return m_pCurrent; }
    CState<T>* GetPreviousState() const { return m_pPrevious; }
    T* GetOwner() const { return m_pOwner; }

private:
    T*          m_pOwner;
    CState<T>*  m_pPrevious;
    CState<T>*  m_pCurrent;
};
