// The synchronous event bus. Handlers are kept per type in registration order; the manager does
// not own them. A handler may register or unregister (itself or another) while an event is being
// dispatched: unregistering then only empties the entry, and emptied entries are dropped once
// the outermost dispatch has returned, so the table holds only what is registered.
#pragma once

#include <cstddef>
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

    size_t GetEntryCount() const { return m_handlers.size(); }  // emptied entries included

private:
    void DropEmptiedEntries();

    std::multimap<uint32_t, IEventHandler*> m_handlers;
    uint32_t m_uDispatchDepth;  // dispatches under way: a handler may dispatch in turn
    bool     m_bHasEmptied;     // an entry was emptied during a dispatch

};
