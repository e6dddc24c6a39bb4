// One lazily created instance per class. Every state class and every GUI screen is one; the
// application destroys them all at program end (CWoolrun::DestroySingletons).
#pragma once

template <class T>
class CSingleton {
public:
    virtual ~CSingleton() {}

    // Creates the instance with new on the first call.
    static T* GetInstance() {
        if (s_pInstance == nullptr) {
            s_pInstance = new T();
        }
        return s_pInstance;
    }

    // The instance if one exists, without creating it.
    static T* PeekInstance() { return s_pInstance; }

    // Deletes the instance through its virtual destructor; a later GetInstance makes a new one.
    static void DestroyInstance() {
        T* instance = s_pInstance;
        s_pInstance = nullptr;  // cleared first, so a destructor that asks again cannot see the dying object
        delete instance;
    }

protected:
    CSingleton() {}

private:
    static inline T* s_pInstance = nullptr;
};
