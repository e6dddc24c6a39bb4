// The HUD's tool belt: how many of each ability Redovu Rev has left (255: unlimited), which one
// is selected, and the row of nine icons along the bottom of the screen that shows it. Indices:
// 0 fence, 1 TNT, 2 hay stack, 3 dig vertical, 4 dig diagonal, 5 dig horizontal, 6 steps, 7 sheep
// launcher, 8 gate. The abilities take one from a count each time one is placed.
#pragma once

#include <cstdint>

struct RtFile;
class CGUIFrameRoot;
class CHUDAbilityIcon;
class CSoundReference;

class CAbilityToolBelt {
public:
    static constexpr uint32_t kNumAbilities = 9;
    static constexpr uint8_t kUnlimited = 255;
    static constexpr int32_t kNone = -1;  // the selection when every count is 0
    // The HUD sounds, by index.
    enum : int32_t { kSoundMinimap = 0, kSoundScroll = 1, kSoundSelect = 2, kNumSounds = 3 };

    CAbilityToolBelt();
    virtual ~CAbilityToolBelt();
    virtual bool Release();
    // The nine counts from the level file's abilities chunk, the icons and the sounds; false
    // when the chunk runs short or the sounds can't be set up.
    virtual bool Initialise(RtFile* stream);
    virtual void Update(float dt);  // the targets of a new selection, then the row eased
    virtual void PlaySoundLooped(int32_t index);
    virtual void PlaySound(int32_t index);
    virtual void StopSound();
    virtual void SetAlpha(float a);
    virtual void SetColour(float r, float g, float b);
    virtual void SetColourAlpha(float r, float g, float b, float a);
    virtual bool InitialiseSounds();

    uint8_t GetAbilityCount(uint32_t index) const;  // 0 for an index past the belt
    bool IsUnlimited(uint32_t index) const { return GetAbilityCount(index) == kUnlimited; }
    // One fewer, unless unlimited (255 never changes) or none left; the last one used empties
    // its icon and moves the selection on past every empty ability.
    void UseAbility(uint32_t index);
    // Cyclic, skipping abilities with none left, each step playing the scroll sound; the
    // selection becomes none when every count is 0.
    void SelectNext();
    void SelectPrevious();
    void SetSelected(int32_t index) { m_iSelected = index; }
    int32_t GetSelected() const { return m_iSelected; }
    int32_t GetShownSelection() const { return m_iShownSelection; }
    // Redovu Rev into the build or dig state of the selected ability, only while he is idle. The
    // select sound plays even when he is busy; nothing at all when every count is 0.
    void ActivateSelected();
    // The ghost of the selected ability on the cursor: the ability's preview, or the dig's.
    void ShowSelectedAbilityDemo();
    // Reads count `index` from the stream; false (the count 0) on a short read.
    bool ParseDazedeJoesAbilities(uint32_t index, RtFile* stream);
    void AttachIcons(CGUIFrameRoot* frame);
    // The row centred on the screen, the icons edge to edge at their present sizes.
    void Layout(float dt);

    CHUDAbilityIcon* GetIcon(uint32_t index) const { return index < kNumAbilities ? m_pIcons[index] : nullptr; }
    // The scale an icon eases to at `distance` from the selection.
    static float ScaleAtDistance(int32_t distance);
    // The icon texture of an ability ("hud-fence" ...); null past the belt.
    static const char* GetIconName(uint32_t index);

private:
    bool IsAllEmpty() const;
    void StartSound(int32_t index, bool looped);  // the one before stopped first

    CHUDAbilityIcon*  m_pIcons[kNumAbilities];
    uint8_t           m_counts[kNumAbilities];
    int32_t           m_iShownSelection;  // the selection the icons were last given targets for
    int32_t           m_iSelected;
    CSoundReference** m_ppSounds;
    uint32_t          m_uNumSounds;
    int32_t           m_iCurrentSound;
};
