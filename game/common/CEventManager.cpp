#include "game/common/CEventManager.h"

#include "game/common/CEvent.h"
#include "game/common/IEventHandler.h"

#include <cstddef>

CEventManager::CEventManager() {}

CEventManager::~CEventManager() { m_handlers.clear(); }

bool CEventManager::Initialise() { return true; }

bool CEventManager::RegisterEventHandler(uint32_t type, IEventHandler* handler) {
    m_handlers.insert({type, handler});  // equal keys keep insertion order
    return true;
}

bool CEventManager::UnregisterEventHandler(uint32_t type, IEventHandler* handler) {
    auto range = m_handlers.equal_range(type);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == handler) {
            it->second = nullptr;  // the entry stays: a dispatch may be walking over it
            return true;
        }
    }
    return false;
}

void CEventManager::DispatchEvent(const CEvent& event) {
    // Only the entries present when the dispatch starts are visited: a handler that registers
    // while handling gets the next event, not this one again (which could never end).
    std::size_t remaining = m_handlers.count(event.type);
    for (auto it = m_handlers.lower_bound(event.type); remaining > 0; ++it, --remaining) {
        if (it->second != nullptr) {
            it->second->HandleEvent(event);
        }
    }
}
