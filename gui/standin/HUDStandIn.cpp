// Stand-in for the HUD until the interface arrives: the tool belt keeps its counts and the HUD its
// column of timer icons; nothing is drawn. Kept apart from the other interface stand-ins, which
// programs linking only part of the game pull in: this one reads files.
#include "app/standin/StandInLog.h"
#include "game/BinaryFile.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CHUD.h"

#include <algorithm>

namespace {

// The belt's ability table lists the abilities in this order; the level file stores the counts
// in the same order: file byte i is tool-belt index kAbilityFileOrder[i].
const uint32_t kAbilityFileOrder[CAbilityToolBelt::kNumAbilities] = {5, 3, 4, 6, 0, 8, 1, 2, 7};

}  // namespace

CAbilityToolBelt::CAbilityToolBelt() : m_counts{}, m_uSelected(0) {}
CAbilityToolBelt::~CAbilityToolBelt() {}

uint8_t CAbilityToolBelt::GetAbilityCount(uint32_t index) const { return index < kNumAbilities ? m_counts[index] : 0; }

void CAbilityToolBelt::SetAbilityCount(uint32_t index, uint8_t count) {
    if (index < kNumAbilities) {
        m_counts[index] = count;
    }
}

void CAbilityToolBelt::UseAbility(uint32_t index) {
    if (index < kNumAbilities && m_counts[index] != kUnlimited && m_counts[index] != 0) {
        m_counts[index] -= 1;
    }
}

void CAbilityToolBelt::Select(int32_t step) {
    uint32_t index = m_uSelected;
    for (uint32_t tried = 0; tried < kNumAbilities; ++tried) {
        index = (index + kNumAbilities + static_cast<uint32_t>(step)) % kNumAbilities;
        if (m_counts[index] != 0) {
            m_uSelected = index;
            return;
        }
    }
}

void CAbilityToolBelt::SelectNext() { Select(1); }
void CAbilityToolBelt::SelectPrevious() { Select(-1); }

CHUD::CHUD() : m_pToolBelt(nullptr), m_bStatusFlashing(false) {}
CHUD::~CHUD() { delete m_pToolBelt; }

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
    return StandInCall("CHUD::Initialise");
}

void CHUD::AddTimerIconFront(CGUIStatIcon* icon) { m_timerIcons.push_front(icon); }
void CHUD::AddTimerIcon(CGUIStatIcon* icon) { m_timerIcons.push_back(icon); }
void CHUD::RemoveTimerIcon(CGUIStatIcon* icon) {
    m_timerIcons.erase(std::remove(m_timerIcons.begin(), m_timerIcons.end(), icon), m_timerIcons.end());
}
