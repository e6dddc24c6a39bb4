#include "game/common/CEventManager.h"

#include "game/common/CEvent.h"
#include "game/common/IEventHandler.h"

#include <cstddef>
#include <iterator>

CEventManager::CEventManager() : m_uDispatchDepth(0), m_bHasEmptied(false) {}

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
            if (m_uDispatchDepth > 0) {
                it->second = nullptr;  // a dispatch may be walking over it: dropped when that ends
                m_bHasEmptied = true;
            } else {
                m_handlers.erase(it);
            }
            return true;
        }
    }
    return false;
}

void CEventManager::DispatchEvent(const CEvent& event) {
    // Only the entries present when the dispatch starts are visited: a handler that registers
    // while handling gets the next event, not this one again (which could never end).
    m_uDispatchDepth += 1;
    std::size_t remaining = m_handlers.count(event.type);
    for (auto it = m_handlers.lower_bound(event.type); remaining > 0; ++it, --remaining) {
        if (it->second != nullptr) {
            it->second->HandleEvent(event);
        }
    }
    m_uDispatchDepth -= 1;
    if (m_uDispatchDepth == 0 && m_bHasEmptied) {
        DropEmptiedEntries();
    }
}

void CEventManager::DropEmptiedEntries() {
    // Erasing keeps the order of the entries that stay.
    for (auto it = m_handlers.begin(); it != m_handlers.end();) {
        it = it->second == nullptr ? m_handlers.erase(it) : std::next(it);
    }
    m_bHasEmptied = false;
}
