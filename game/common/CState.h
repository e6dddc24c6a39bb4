// A named state of an owner of type T. Concrete states derive from CState<T> first and from
// CSingleton<S> second, so one object is both the state and its own singleton; they keep no
// per-owner data, since every owner of the same type shares them.
#pragma once

#include <string>

template <class T>
class CState {
public:
    explicit CState(const char* displayName) : name(displayName) {}
    virtual ~CState() {}

    virtual void Enter(T* owner) { (void)owner; }
    virtual void Execute(T* owner) { (void)owner; }
    virtual void Exit(T* owner) { (void)owner; }

    const std::string& GetName() const { return name; }

    std::string name;  // display name, shown on the debug line
};
