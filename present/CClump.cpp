/*
 * Wraps one engine clump for a model reference. A plugin block in every clump points back to its
 * wrapper, which lets the clump's visibility callback mark the owning reference for an update.
 * Initialise takes the clump, hangs its frame under the reference's root frame and creates one
 * wrapper for each atomic. Cel shading, the animation hierarchy and alpha then go through those
 * wrappers. Release deletes the atomic wrappers, takes the clump out of the world, clears its back
 * pointer and destroys it.
 */
#include "present/CClump.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "engine/core/RwFrame.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpSkin.h"
#include "present/CAtomic.h"
#include "present/CModelReference.h"

namespace {

// A fixed plugin id, so PluginAttach can find a block registered earlier.
constexpr RwUInt32 kClumpPluginId = 0xA01;
// The byte offset of the block inside every clump, or -1 before PluginAttach succeeds; until then
// Slot yields null.
RwInt32 s_iOffset = -1;

CClump** Slot(const RpClump* clump) {
    if (s_iOffset < 0 || clump == nullptr) return nullptr;
    return reinterpret_cast<CClump**>(reinterpret_cast<RwUInt8*>(const_cast<RpClump*>(clump)) + s_iOffset);
}

// Serves as both the block's constructor and its destructor, so a new clump has no wrapper until
// Initialise sets one.
void* ClearBlock(void* object, RwInt32 offset, RwInt32) {
    *reinterpret_cast<CClump**>(static_cast<RwUInt8*>(object) + offset) = nullptr;
    return object;
}

struct Wrapping {
    CAtomic** atomics;
    uint32_t count;
    uint32_t capacity;
};

RpAtomic* WrapAtomic(RpAtomic* atomic, void* data) {
    Wrapping* wrapping = static_cast<Wrapping*>(data);
    // Atomics past the counted capacity are left unwrapped, which keeps writes inside the array.
    if (wrapping->count >= wrapping->capacity) return atomic;
    CAtomic* wrapper = new CAtomic();
    // The result of Initialise is not checked; the wrapper is kept either way.
    wrapper->Initialise(atomic);
    wrapping->atomics[wrapping->count++] = wrapper;
    return atomic;
}

RpWorld* ApplicationWorld() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetWorld() : nullptr;
}

}  // namespace

bool CClump::PluginAttach() {
    // Attached once per engine: a second call finds the block already there.
    s_iOffset = RpClumpGetPluginOffset(kClumpPluginId);
    if (s_iOffset >= 0) return true;
    s_iOffset = RpClumpRegisterPlugin(sizeof(CClump*), kClumpPluginId, ClearBlock, ClearBlock, nullptr);
    return s_iOffset >= 0;
}

CClump* CClump::GetFromRwClump(const RpClump* clump) {
    CClump** slot = Slot(clump);
    return slot != nullptr ? *slot : nullptr;
}

CClump::CClump() : m_pClump(nullptr), m_pFrame(nullptr), m_pOwner(nullptr), m_ppAtomics(nullptr), m_uNumAtomics(0) {}

CClump::~CClump() { CClump::Release(); }

void CClump::Release() {
    // The atomic wrappers are deleted before the clump whose atomics they point to.
    for (uint32_t i = 0; i < m_uNumAtomics; ++i) delete m_ppAtomics[i];
    delete[] m_ppAtomics;
    m_ppAtomics = nullptr;
    m_uNumAtomics = 0;
    if (m_pClump != nullptr) {
        RemoveClumpsFromWorld();
        // Clearing the back pointer stops GetFromRwClump and the visibility callback from reaching
        // this wrapper.
        if (CClump** slot = Slot(m_pClump)) *slot = nullptr;
        // The root frame is the reference's: the clump takes only its own frames with it.
        RwFrame* frame = RpClumpGetFrame(m_pClump);
        if (frame != nullptr && RwFrameGetParent(frame) != nullptr) RwFrameRemoveChild(frame);
        RpClumpDestroy(m_pClump);
        m_pClump = nullptr;
    }
    m_pFrame = nullptr;
    m_pOwner = nullptr;
}

RpClump* CClump::VisibleCallback(RpClump* clump, void*) {
    CClump* wrapper = GetFromRwClump(clump);
    // Clumps without a wrapper or an owner are passed over.
    if (wrapper != nullptr && wrapper->m_pOwner != nullptr) wrapper->m_pOwner->m_uPendingUpdate = 1;
    return clump;
}

bool CClump::Initialise(CModelReference* owner, RpClump* clump, RwFrame* rootFrame) {
    if (clump == nullptr) return false;
    m_pClump = clump;
    m_pOwner = owner;
    // Without the plugin no back pointer is stored, and the owner is then never marked by
    // VisibleCallback.
    if (CClump** slot = Slot(clump)) *slot = this;
    RpClumpSetCallBack(clump, VisibleCallback);
    m_pFrame = RpClumpGetFrame(clump);
    // On this failure and the next, the clump is already held, and Release destroys it.
    if (m_pFrame == nullptr) return LogFailureText("FAILED: CClump::Initialise() - Clump Frame is NULL");
    if (rootFrame != nullptr && RwFrameAddChild(rootFrame, m_pFrame) == nullptr) {
        return LogFailureText("FAILED: CClump::Initialise() - Could not add child frame to root frame");
    }
    const RwInt32 count = RpClumpGetNumAtomics(clump);
    // The array is sized by the atomic count and zero-filled; with no atomics it stays null and
    // the count stays zero.
    Wrapping wrapping = {count > 0 ? new CAtomic*[static_cast<size_t>(count)]() : nullptr, 0,
                         static_cast<uint32_t>(count > 0 ? count : 0)};
    RpClumpForAllAtomics(clump, WrapAtomic, &wrapping);
    m_ppAtomics = wrapping.atomics;
    m_uNumAtomics = wrapping.count;
    return true;
}

bool CClump::InitialiseCelShading(CModel* model) {
    for (uint32_t i = 0; i < m_uNumAtomics; ++i) {
        // Stops at the first atomic that fails; the atomics before it keep their cel pipelines.
        if (!m_ppAtomics[i]->InitialiseCelShading(model)) {
            return LogFailureText("FAILED: CClump::InitialiseCelShading() - Could not initialise Cel Shading");
        }
    }
    return true;
}

bool CClump::AddClumpToWorld() {
    RpWorld* world = ApplicationWorld();
    // No clump, no world, or a clump already in some world all count as success.
    if (m_pClump == nullptr || world == nullptr || RpClumpGetWorld(m_pClump) != nullptr) return true;
    if (RpWorldAddClump(world, m_pClump) == nullptr) {
        return LogFailureText("FAILED: CClump::AddClumpToWorld() - Could not add clump");
    }
    return true;
}

bool CClump::RemoveClumpsFromWorld() {
    RpWorld* world = m_pClump != nullptr ? RpClumpGetWorld(m_pClump) : nullptr;
    if (world == nullptr) return true;
    if (RpWorldRemoveClump(world, m_pClump) == nullptr) {
        return LogFailureText("FAILED: CClump::RemoveClumpsFromWorld() - Could not remove clump");
    }
    return true;
}

bool CClump::SetHAnimHierarchy(RpHAnimHierarchy* hierarchy) {
    for (uint32_t i = 0; i < m_uNumAtomics; ++i) {
        RpAtomic* atomic = m_ppAtomics[i]->GetRwAtomic();
        // Atomics without a skin are skipped.
        if (RpSkinGeometryGetSkin(RpAtomicGetGeometry(atomic)) == nullptr) continue;
        if (RpSkinAtomicSetHAnimHierarchy(atomic, hierarchy) == nullptr) {
            return LogFailureText("FAILED: CClump::SetHAnimHierarchy() - Could not set Hierarchy");
        }
    }
    return true;
}

void CClump::SetAlpha(uint8_t alpha) {
    for (uint32_t i = 0; i < m_uNumAtomics; ++i) m_ppAtomics[i]->SetAlpha(alpha);
}
