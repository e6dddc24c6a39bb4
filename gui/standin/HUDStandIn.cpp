// Stand-in, replaced by the interface's HUD and ability tool belt.
// Stand-in for the HUD until the interface arrives: the tool belt keeps its counts and selection
// and shows the selected ability's ghost, the HUD its column of timer icons; nothing is drawn and
// the belt's sounds are recorded as calls. Kept apart from the other interface stand-ins, which
// programs linking only part of the game pull in: this one reads files.
#include "app/CWoolrun.h"
#include "app/standin/StandInLog.h"
#include "gui/CGUIManager.h"
#include "game/abilities/CDigManager.h"
#include "game/abilities/CFence.h"
#include "game/abilities/CGate.h"
#include "game/abilities/CHayStack.h"
#include "game/abilities/CSheepLauncher.h"
#include "game/abilities/CStep.h"
#include "game/abilities/CTNT.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CStateDazedeDezBuildFence.h"
#include "game/characters/CStateDazedeDezBuildGate.h"
#include "game/characters/CStateDazedeDezBuildHayStacks.h"
#include "game/characters/CStateDazedeDezBuildSheepLaunchers.h"
#include "game/characters/CStateDazedeDezBuildSteps.h"
#include "game/characters/CStateDazedeDezBuildTNT.h"
#include "game/characters/CStateDazedeDezDigDiagonal.h"
#include "game/characters/CStateDazedeDezDigHorizontal.h"
#include "game/characters/CStateDazedeDezDigVeritcal.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "game/common/BinaryFile.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CHUD.h"

#include <algorithm>

namespace {

// The belt's ability table lists the abilities in this order; the level file stores the counts
// in the same order: file byte i is tool-belt index kAbilityFileOrder[i].
const uint32_t kAbilityFileOrder[CAbilityToolBelt::kNumAbilities] = {5, 3, 4, 6, 0, 8, 1, 2, 7};

}  // namespace

CAbilityToolBelt::CAbilityToolBelt() : m_counts{}, m_iSelected(4) {}
CAbilityToolBelt::~CAbilityToolBelt() {}

uint8_t CAbilityToolBelt::GetAbilityCount(uint32_t index) const { return index < kNumAbilities ? m_counts[index] : 0; }

void CAbilityToolBelt::SetAbilityCount(uint32_t index, uint8_t count) {
    if (index < kNumAbilities) {
        m_counts[index] = count;
    }
}

void CAbilityToolBelt::UseAbility(uint32_t index) {
    if (index >= kNumAbilities || m_counts[index] == kUnlimited || m_counts[index] == 0) {
        return;
    }
    m_counts[index] -= 1;
    if (m_counts[index] == 0) {
        SelectNext();
    }
}

bool CAbilityToolBelt::IsAllEmpty() const {
    for (uint8_t count : m_counts) {
        if (count != 0) {
            return false;
        }
    }
    return true;
}

void CAbilityToolBelt::Select(int32_t step) {
    if (IsAllEmpty()) {
        m_iSelected = kNone;
        return;
    }
    const int32_t n = static_cast<int32_t>(kNumAbilities);
    do {
        if (m_iSelected >= 0 && m_iSelected < n) {
            m_iSelected = (m_iSelected + step + n) % n;
        }
        StandInCall("CAbilityToolBelt::PlaySound 1");
    } while (m_iSelected >= 0 && m_iSelected < n && m_counts[m_iSelected] == 0);
}

void CAbilityToolBelt::SelectNext() { Select(1); }
void CAbilityToolBelt::SelectPrevious() { Select(-1); }

namespace {

// The state each ability starts, by tool-belt index; null outside the belt.
CCharacter::State* BuildState(int32_t index) {
    switch (index) {
    case 0: return CStateDazedeDezBuildFence::GetInstance();
    case 1: return CStateDazedeDezBuildTNT::GetInstance();
    case 2: return CStateDazedeDezBuildHayStacks::GetInstance();
    case 3: return CStateDazedeDezDigVeritcal::GetInstance();
    case 4: return CStateDazedeDezDigDiagonal::GetInstance();
    case 5: return CStateDazedeDezDigHorizontal::GetInstance();
    case 6: return CStateDazedeDezBuildSteps::GetInstance();
    case 7: return CStateDazedeDezBuildSheepLaunchers::GetInstance();
    case 8: return CStateDazedeDezBuildGate::GetInstance();
    default: return nullptr;
    }
}

}  // namespace

void CAbilityToolBelt::ActivateSelected() {
    if (IsAllEmpty()) {
        return;
    }
    StandInCall("CAbilityToolBelt::PlaySound 2");
    CWoolrun* application = CWoolrun::PeekInstance();
    CLevel* level = application != nullptr ? application->GetLevel() : nullptr;
    CDazedeDez* farmer = level != nullptr ? level->GetDazedeDez() : nullptr;
    if (farmer == nullptr || !farmer->IsInState(CStateDazedeDezIdle::PeekInstance())) {
        return;
    }
    if (CCharacter::State* state = BuildState(m_iSelected)) {
        farmer->ChangeState(state);
    }
}

void CAbilityToolBelt::ShowSelectedAbilityDemo() {
    switch (m_iSelected) {
    case 0: CFence::ShowPreview(); break;
    case 1: CTNT::ShowPreview(); break;
    case 2: CHayStack::ShowPreview(); break;
    case 3: DigVerticalPreview(); break;
    case 4: DigDiagonalPreview(); break;
    case 5: DigHorizontalPreview(); break;
    case 6: CStep::ShowPreview(); break;
    case 7: CSheepLauncher::ShowPreview(); break;
    case 8: CGate::ShowPreview(); break;
    default: break;
    }
}

CHUD::CHUD() : m_pToolBelt(nullptr), m_bStatusFlashing(false) {}
CHUD::~CHUD() {
    // The level deletes its HUD; the manager must not keep showing it.
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr && application->GetGUIManager() != nullptr) {
        application->GetGUIManager()->ForgetFrame(this);
    }
    delete m_pToolBelt;
}

void CHUD::OnShow() {
    CWoolrun* application = CWoolrun::PeekInstance();
    CLevel* level = application != nullptr ? application->GetLevel() : nullptr;
    StandInCall("CHUD::OnShow");
    if (level != nullptr) {
        level->SetPaused(false);
        level->PlayBackgroundMusic();
        level->SetFastForward(false);
    }
}

void CHUD::OnHide() {
    CWoolrun* application = CWoolrun::PeekInstance();
    CLevel* level = application != nullptr ? application->GetLevel() : nullptr;
    StandInCall("CHUD::OnHide");
    if (level != nullptr) {
        level->SetPaused(true);
        level->StopBackgroundMusic();
        level->SetFastForward(false);
    }
}

bool CHUD::Initialise(RtFile* stream) {
    uint8_t counts[CAbilityToolBelt::kNumAbilities];
    for (uint8_t& count : counts) {
        if (!ReadU8(stream, &count)) {
            return false;
        }
    }
    delete m_pToolBelt;
    m_pToolBelt = new CAbilityToolBelt();
    for (uint32_t i = 0; i < CAbilityToolBelt::kNumAbilities; ++i) {
        m_pToolBelt->SetAbilityCount(kAbilityFileOrder[i], counts[i]);
    }
    m_pToolBelt->SetSelected(4);
    m_pToolBelt->SelectNext();
    return StandInCall("CHUD::Initialise");
}

void CHUD::AddTimerIconFront(CGUIStatIcon* icon) { m_timerIcons.push_front(icon); }
void CHUD::AddTimerIcon(CGUIStatIcon* icon) { m_timerIcons.push_back(icon); }
void CHUD::RemoveTimerIcon(CGUIStatIcon* icon) {
    m_timerIcons.erase(std::remove(m_timerIcons.begin(), m_timerIcons.end(), icon), m_timerIcons.end());
}
