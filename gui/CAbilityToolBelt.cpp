/*
 * Keeps the farmer's nine ability counts from the level file, one HUD icon per ability and the HUD
 * sounds. Initialise reads the counts, builds the icons and sounds, lays them out and moves the
 * selection to a stocked ability; UseAbility lowers a count and moves on when it runs out.
 * Selection moves only change m_iSelected: Update compares it with m_iShownSelection to recolour
 * and rescale the icons, and Layout recentres the row each frame. ActivateSelected turns the
 * selection into a state change for an idle farmer.
 */
#include "gui/CAbilityToolBelt.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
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
#include "game/common/SoundTable.h"
#include "game/level/CLevel.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUISprite.h"
#include "gui/CHUDAbilityIcon.h"
#include "gui/GuiSupport.h"
#include "present/CSoundManager.h"
#include "present/CSoundReference.h"

#include <cstdlib>

namespace {

// The icon of each ability, by tool-belt index.
const char* const kIconNames[CAbilityToolBelt::kNumAbilities] = {
    "hud-fence",       "hud-tnt",   "hud-haystack",      "hud-digvertical", "hud-digdiagonal",
    "hud-dighorizontal", "hud-steps", "hud-sheeplauncher", "hud-gate",
};

// The level file keeps the nine counts in another order: file byte i is tool-belt index
// kAbilityFileOrder[i].
const uint32_t kAbilityFileOrder[CAbilityToolBelt::kNumAbilities] = {5, 3, 4, 6, 0, 8, 1, 2, 7};

// In the order CreateSoundTable makes them, so a sound index is a position in this table.
const char* const kSoundNames[CAbilityToolBelt::kNumSounds] = {"sound_hud_minimap", "sound_hud_scroll",
                                                                "sound_hud_select"};

// Where the belt starts before it moves on to the first ability it has.
const int32_t kStartSelection = 4;

// The state each ability starts, by tool-belt index; null outside the belt.
CCharacter::State* BuildState(int32_t index) {
    // Keeps the order of kIconNames, so index 3 starts the vertical dig and shows the
    // "hud-digvertical" icon.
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

// Both selections stay at kNone until Initialise sets them.
CAbilityToolBelt::CAbilityToolBelt()
    : m_pIcons{}, m_counts{}, m_iShownSelection(kNone), m_iSelected(kNone), m_ppSounds(nullptr), m_uNumSounds(0),
      m_iCurrentSound(-1) {}

CAbilityToolBelt::~CAbilityToolBelt() { CAbilityToolBelt::Release(); }

// Icons and sounds are nulled and the count zeroed, so the destructor's second call finds nothing
// to free.
bool CAbilityToolBelt::Release() {
    for (CHUDAbilityIcon*& icon : m_pIcons) {
        delete icon;
        icon = nullptr;
    }
    if (m_ppSounds != nullptr) {
        for (uint32_t i = 0; i < m_uNumSounds; ++i) {
            delete m_ppSounds[i];
        }
        delete[] m_ppSounds;
        m_ppSounds = nullptr;
    }
    m_uNumSounds = 0;
    m_iSelected = kNone;
    m_iShownSelection = kNone;
    m_iCurrentSound = -1;
    return true;
}

// The selection starts at kStartSelection, so the SelectNext at the end checks index 5 first and
// wraps: with only index 2 stocked it steps 5, 6, 7, 8, 0, 1, 2.
bool CAbilityToolBelt::Initialise(RtFile* stream) {
    m_iSelected = kStartSelection;
    m_iShownSelection = kStartSelection;
    bool whole = true;
    for (uint32_t byte = 0; byte < kNumAbilities; ++byte) {
        // The parse sits left of the &&, so every byte is still read after a short one instead of
        // being skipped; the first byte read lands in m_counts[5].
        whole = ParseDazedeJoesAbilities(kAbilityFileOrder[byte], stream) && whole;
    }
    // Zeros in place of the missing bytes would start a level with abilities it never had.
    if (!whole) {
        return LogFailure("CAbilityToolBelt::Initialise()", "FAILED: The abilities chunk is short");
    }
    for (uint32_t i = 0; i < kNumAbilities; ++i) {
        m_pIcons[i] = new CHUDAbilityIcon();
        // Icons start 64 apart from -256: index 0 at -256, index 8 at 256.
        if (!m_pIcons[i]->Initialise(kIconNames[i], -256.0f + 64.0f * static_cast<float>(i), m_counts[i])) {
            return LogFailure("CAbilityToolBelt::Initialise()", "FAILED: Could not initialise an ability icon.");
        }
    }
    if (!InitialiseSounds()) {
        return LogFailure("CAbilityToolBelt::Initialise()", "FAILED: Could not initialise hud sounds.");
    }
    // Layout with dt 0 places the icons before the first frame; sounds are made before this
    // because SelectNext plays the scroll sound.
    Layout(0.0f);
    SelectNext();
    return true;
}

// A failed read stores 0 for that ability and returns false; an index past the belt is read but
// not stored.
bool CAbilityToolBelt::ParseDazedeJoesAbilities(uint32_t index, RtFile* stream) {
    uint8_t count = 0;
    const bool read = ReadU8(stream, &count);
    if (!read) {
        LogFailureText("FAILED: CDazedeDez::ParseDazedeJoesAbilities()");
        count = 0;
    }
    if (index < kNumAbilities) {
        m_counts[index] = count;
    }
    return read;
}

bool CAbilityToolBelt::InitialiseSounds() {
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application == nullptr || application->GetSoundManager() == nullptr) {
        return true;
    }
    m_ppSounds = CreateSoundTable("CAbilityToolBelt::InitialiseSounds()", kSoundNames, kNumSounds,
                                  &CSoundManager::CreateHUDSound);
    m_uNumSounds = m_ppSounds != nullptr ? static_cast<uint32_t>(kNumSounds) : 0u;
    return true;
}

uint8_t CAbilityToolBelt::GetAbilityCount(uint32_t index) const { return index < kNumAbilities ? m_counts[index] : 0; }

bool CAbilityToolBelt::IsAllEmpty() const {
    for (uint8_t count : m_counts) {
        if (count != 0) {
            return false;
        }
    }
    return true;
}

// Unlimited counts never fall. Example: count 1 becomes 0, the icon shows 0 and goes empty, and
// the selection moves to the next stocked ability.
void CAbilityToolBelt::UseAbility(uint32_t index) {
    // None left stays none: taking one from 0 would wrap round to unlimited.
    if (index >= kNumAbilities || m_counts[index] == kUnlimited || m_counts[index] == 0) {
        return;
    }
    m_counts[index] -= 1;
    if (m_pIcons[index] != nullptr) {
        m_pIcons[index]->SetCount(m_counts[index]);
    }
    if (m_counts[index] == 0) {
        if (m_pIcons[index] != nullptr) {
            m_pIcons[index]->SetEmpty(true);
        }
        SelectNext();
    }
}

// Steps forward with wrap-around, playing the scroll sound on each step, until it lands on a
// stocked ability. The IsAllEmpty check inside the loop stops it circling forever once nothing is
// left.
void CAbilityToolBelt::SelectNext() {
    if (m_iSelected == kNone) {
        return;  // counts only fall: every one is 0
    }
    const int32_t last = static_cast<int32_t>(kNumAbilities) - 1;
    do {
        if (m_iSelected >= 0 && m_iSelected < last) {
            m_iSelected += 1;
        } else if (m_iSelected == last) {
            m_iSelected = 0;
        }
        if (IsAllEmpty()) {
            m_iSelected = kNone;
            return;
        }
        PlaySound(kSoundScroll);
    } while (GetAbilityCount(static_cast<uint32_t>(m_iSelected)) == 0);
}

// The same walk backwards: from 0 it wraps to 8.
void CAbilityToolBelt::SelectPrevious() {
    if (m_iSelected == kNone) {
        return;
    }
    const int32_t last = static_cast<int32_t>(kNumAbilities) - 1;
    do {
        if (m_iSelected == 0) {
            m_iSelected = last;
        } else if (m_iSelected >= 1 && m_iSelected <= last) {
            m_iSelected -= 1;
        }
        if (IsAllEmpty()) {
            m_iSelected = kNone;
            return;
        }
        PlaySound(kSoundScroll);
    } while (GetAbilityCount(static_cast<uint32_t>(m_iSelected)) == 0);
}

// The select sound plays whenever anything is stocked, even when the farmer is not idle and
// nothing starts.
void CAbilityToolBelt::ActivateSelected() {
    if (IsAllEmpty()) {
        return;
    }
    PlaySound(kSoundSelect);
    CWoolrun* application = CWoolrun::PeekInstance();
    CLevel* level = application != nullptr ? application->GetLevel() : nullptr;
    CDazedeDez* farmer = level != nullptr ? level->GetDazedeDez() : nullptr;
    // Only an idle farmer takes a new ability, so a farmer already busy with another state is left
    // alone.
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

const char* CAbilityToolBelt::GetIconName(uint32_t index) {
    return index < kNumAbilities ? kIconNames[index] : nullptr;
}

// Scale by distance from the selection, clamped at 3: distance -1 or 1 gives 0.75, 2 gives 0.575,
// 5 gives 0.5.
float CAbilityToolBelt::ScaleAtDistance(int32_t distance) {
    static const float kScales[] = {1.0f, 0.75f, 0.575f, 0.5f};
    const int32_t d = std::abs(distance);
    return kScales[d < 3 ? d : 3];
}

// Colour and scale targets are set only when the selection has changed since the last frame: the
// old icon goes back to white and the new one to gold. With no selection every icon takes the
// smallest scale.
void CAbilityToolBelt::Update(float dt) {
    if (m_iSelected != m_iShownSelection) {
        if (m_iSelected != kNone && m_pIcons[m_iSelected] != nullptr) {
            m_pIcons[m_iSelected]->SetTargetColour(kGUIGoldRed, kGUIGoldGreen, kGUIGoldBlue);
        }
        if (m_iShownSelection >= 0 && m_iShownSelection < static_cast<int32_t>(kNumAbilities) &&
            m_pIcons[m_iShownSelection] != nullptr) {
            m_pIcons[m_iShownSelection]->SetTargetColour(1.0f, 1.0f, 1.0f);
        }
        for (int32_t i = 0; i < static_cast<int32_t>(kNumAbilities); ++i) {
            if (m_pIcons[i] != nullptr) {
                m_pIcons[i]->SetTargetScale(m_iSelected == kNone ? ScaleAtDistance(3)
                                                                 : ScaleAtDistance(m_iSelected - i));
            }
        }
        m_iShownSelection = m_iSelected;
    }
    // Runs every frame so positions follow the icons' current widths.
    Layout(dt);
    for (CHUDAbilityIcon* icon : m_pIcons) {
        if (icon != nullptr) {
            icon->PositionText();
        }
    }
}

// Centres the row: the first centre is half the first width plus half the spare screen, and each
// step adds half of this icon and half of the next. Example: nine icons 64 wide on a 640 screen
// give total 576, first centre 64, each next 64 further, last at 576.
void CAbilityToolBelt::Layout(float dt) {
    float total = 0.0f;
    for (CHUDAbilityIcon* icon : m_pIcons) {
        total += icon != nullptr ? icon->GetWidth() : 0.0f;
    }
    const float screenWidth = GuiScreenWidth();
    auto width = [this](uint32_t i) { return m_pIcons[i] != nullptr ? m_pIcons[i]->GetWidth() : 0.0f; };
    float x = width(0) * 0.5f + 0.5f * (screenWidth - total);
    for (uint32_t i = 0; i < kNumAbilities; ++i) {
        if (m_pIcons[i] != nullptr) {
            m_pIcons[i]->SetX(x);
        }
        x += width(i) * 0.5f;
        if (i + 1 < kNumAbilities) {
            x += width(i + 1) * 0.5f;
        }
    }
    for (CHUDAbilityIcon* icon : m_pIcons) {
        if (icon != nullptr) {
            icon->Update(dt);
        }
    }
}

void CAbilityToolBelt::AttachIcons(CGUIFrameRoot* frame) {
    for (CHUDAbilityIcon* icon : m_pIcons) {
        if (icon != nullptr) {
            icon->AttachToFrame(frame);
        }
    }
}

// These play at the origin, not at a model position; an index that names no sound is still kept as
// current.
void CAbilityToolBelt::StartSound(int32_t index, bool looped) {
    StopSound();
    m_iCurrentSound = index;
    CSoundReference* sound =
        m_ppSounds != nullptr && index >= 0 && static_cast<uint32_t>(index) < m_uNumSounds ? m_ppSounds[index] : nullptr;
    if (sound == nullptr) {
        return;
    }
    if (looped) {
        sound->PlayLoopedAtOrigin();
    } else {
        sound->PlayOnceAtOrigin();
    }
}

void CAbilityToolBelt::PlaySoundLooped(int32_t index) { StartSound(index, true); }
void CAbilityToolBelt::PlaySound(int32_t index) { StartSound(index, false); }

// Resets the current index even when nothing was playing.
void CAbilityToolBelt::StopSound() {
    if (m_iCurrentSound >= 0 && m_ppSounds != nullptr && static_cast<uint32_t>(m_iCurrentSound) < m_uNumSounds &&
        m_ppSounds[m_iCurrentSound] != nullptr) {
        m_ppSounds[m_iCurrentSound]->StopSound();
    }
    m_iCurrentSound = -1;
}

// Applies to both the sprite and the count text of each icon; a null part is skipped.
void CAbilityToolBelt::SetAlpha(float a) {
    for (CHUDAbilityIcon* icon : m_pIcons) {
        if (icon != nullptr) {
            if (icon->GetSprite() != nullptr) icon->GetSprite()->SetAlpha(a);
            if (icon->GetText() != nullptr) icon->GetText()->SetAlpha(a);
        }
    }
}

void CAbilityToolBelt::SetColour(float r, float g, float b) {
    for (CHUDAbilityIcon* icon : m_pIcons) {
        if (icon != nullptr) {
            if (icon->GetSprite() != nullptr) icon->GetSprite()->SetColour(r, g, b);
            if (icon->GetText() != nullptr) icon->GetText()->SetColour(r, g, b);
        }
    }
}

void CAbilityToolBelt::SetColourAlpha(float r, float g, float b, float a) {
    for (CHUDAbilityIcon* icon : m_pIcons) {
        if (icon != nullptr) {
            if (icon->GetSprite() != nullptr) icon->GetSprite()->SetColourAlpha(r, g, b, a);
            if (icon->GetText() != nullptr) icon->GetText()->SetColourAlpha(r, g, b, a);
        }
    }
}
