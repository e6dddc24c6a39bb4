// The synchronous event bus. Handlers are kept per type in registration order; the manager does
// not own them. Unregistering only empties an entry, so a handler may register or unregister
// (itself or another) while an event is being dispatched.
#pragma once

#include <cstdint>
#include <map>

class CEvent;
class IEventHandler;

class CEventManager {
public:
    CEventManager();
    virtual ~CEventManager();
    virtual bool Initialise();

    bool RegisterEventHandler(uint32_t type, IEventHandler* handler);    // always true
    bool UnregisterEventHandler(uint32_t type, IEventHandler* handler);  // false when not registered
    void DispatchEvent(const CEvent& event);

private:
    std::multimap<uint32_t, IEventHandler*> m_handlers;
};
