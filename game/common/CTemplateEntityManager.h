// The level's registry of placed abilities (CTemplateEntityManager<CAbility>) and water objects
// (CTemplateEntityManager<CWater>), keyed by the entity's id (GetEntityId: the ability's serial,
// the water's tile-object serial). It doesn't own its entities.
//
// A walk calls the operation on each stored entity in ascending key order and stores nothing:
// the ids come from program-wide counters, so a walk over every key up to the largest would grow
// with every level ever loaded. After each call the walk goes on at the smallest stored key above
// the one just visited, so an entity may remove itself or others, or add another, during a walk:
// the walk still reaches every entity stored with a larger key (ids only grow, so a new entity
// always lands past the walked range), and never one whose key it has passed.
//
// T provides GetEntityId(), Render(), UpdateState(dt), UpdateAnimations(dt) and Update(dt).
#pragma once

#include <cstddef>
#include <cstdint>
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

    // Fails only when the key holds an entity.
    virtual bool Add(T* entity) { return m_entities.emplace(entity->GetEntityId(), entity).second; }
    // True when the key held an entity.
    virtual bool Remove(uint32_t key) { return m_entities.erase(key) != 0; }
    virtual bool RemoveEntity(T* entity) { return Remove(entity->GetEntityId()); }

    size_t GetNumEntries() const { return m_entities.size(); }  // the stored entities
    T* Find(uint32_t key) const {
        typename std::map<uint32_t, T*>::const_iterator found = m_entities.find(key);
        return found != m_entities.end() ? found->second : nullptr;
    }

private:
    template <class Operation>
    void Walk(Operation operation) {
        // No iterator is held across the call: the operation may erase any entry.
        for (auto next = m_entities.begin(); next != m_entities.end();) {
            const uint32_t key = next->first;
            operation(next->second);
            next = m_entities.upper_bound(key);
        }
    }

    std::map<uint32_t, T*> m_entities;
};
