// The level's registry of placed abilities (CTemplateEntityManager<CAbility>) and water objects
// (CTemplateEntityManager<CWater>), keyed by the entity's id (GetEntityId: the ability's serial,
// the water's tile-object serial). It doesn't own its entities.
//
// A walk visits keys 0, 1, 2, ... up to the largest stored key, entering an empty entry for every
// missing key on the way, and calls the operation on each entity it meets; ids only grow, so a
// new entity always lands past the walked range. An entity may remove itself (or add another)
// during a walk: the walk still reaches every entity with a larger key.
//
// T provides GetEntityId(), Render(), UpdateState(dt), UpdateAnimations(dt) and Update(dt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>

template <class T>
class CTemplateEntityManager {
public:
    CTemplateEntityManager() {}
    virtual ~CTemplateEntityManager() {}
    virtual bool Initialise() { return true; }
    virtual bool Reset() { return true; }

    virtual void Render() {
        Walk([](T* entity) { entity->Render(); });
    }
    virtual void UpdateStates(float dt) {
        Walk([dt](T* entity) { entity->UpdateState(dt); });
    }
    virtual void UpdateAnimations(float dt) {
        Walk([dt](T* entity) { entity->UpdateAnimations(dt); });
    }
    virtual void Update(float dt) {
        Walk([dt](T* entity) { entity->Update(dt); });
    }

    // Fails when the key is taken, also by an empty entry a walk made.
    virtual bool Add(T* entity) { return m_entities.emplace(entity->GetEntityId(), entity).second; }
    // Erases the key, empty entries too; true when it was there.
    virtual bool Remove(uint32_t key) { return m_entities.erase(key) != 0; }
    virtual bool RemoveEntity(T* entity) { return Remove(entity->GetEntityId()); }

    size_t GetNumEntries() const { return m_entities.size(); }  // empty entries included
    T* Find(uint32_t key) const {
        typename std::map<uint32_t, T*>::const_iterator found = m_entities.find(key);
        return found != m_entities.end() ? found->second : nullptr;
    }

private:
    template <class Operation>
    void Walk(Operation operation) {
        for (uint32_t key = 0; !m_entities.empty() && key <= m_entities.rbegin()->first; ++key) {
            T* entity = m_entities[key];  // a missing key enters an empty entry
            if (entity != nullptr) {
                operation(entity);
            }
            if (key == std::numeric_limits<uint32_t>::max()) {
                break;
            }
        }
    }

    std::map<uint32_t, T*> m_entities;
};
