// Stand-in for the level and its editor until they arrive: every step succeeds on an empty level,
// each call recorded (app/standin/StandInLog.h) so tests can check order and inject failures.
#include "app/standin/StandInLog.h"
#include "game/CDoz2.h"
#include "game/CLevel.h"

// Starts as released, so destroying a level that was never initialised records no Release call.
CLevel::CLevel()
    : m_pDoz2(nullptr), m_bReleased(true), m_bHalted(false), m_uTheme(0), m_uGridWidth(0), m_uLevelIndex(0) {}

CLevel::~CLevel() {
    Release();
    delete m_pDoz2;
}

void CLevel::Release() {
    // Only the first Release after an Initialise is recorded; the destructor's Release after an
    // explicit one adds nothing.
    if (!m_bReleased) {
        StandInCall("CLevel::Release");
    }
    m_bReleased = true;
}

bool CLevel::Initialise(uint32_t levelIndex) {
    m_uLevelIndex = levelIndex;
    // Clearing the flag arms the next Release to be recorded; the result is whatever the recorded
    // call returns.
    m_bReleased = false;
    return StandInCall("CLevel::Initialise");
}

void CLevel::Render() { StandInCall("CLevel::Render"); }
void CLevel::Update(float dt) {
    (void)dt;
    StandInCall("CLevel::Update");
}

bool CLevel::ParseLevelFile(const std::string& fileName) {
    (void)fileName;
    // Set before the call is recorded, so the width is 32 whatever the file name, even when that
    // call reports failure.
    m_uGridWidth = 32;
    return StandInCall("CLevel::ParseLevelFile");
}

bool CLevel::ParseDoz2LevelFile(const std::string& fileName) {
    (void)fileName;
    return StandInCall("CLevel::ParseDoz2LevelFile");
}

bool CLevel::CreateSkyBox() { return StandInCall("CLevel::CreateSkyBox"); }
bool CLevel::CreateLevel() { return StandInCall("CLevel::CreateLevel"); }

void CLevel::CreateEditor() {
    StandInCall("CLevel::CreateEditor");
    // Any earlier editor is deleted first, so repeated calls keep one; the level's destructor
    // deletes the last.
    delete m_pDoz2;
    m_pDoz2 = new CDoz2(this);
    // Its result is ignored; CDoz2::Initialise here only names the editor "default" and returns
    // true.
    m_pDoz2->Initialise();
}

void CLevel::CreatePlaceableObject(uint8_t modelIndex) {
    // The index is printed as a number, not a character: index 7 records
    // "CLevel::CreatePlaceableObject 7".
    StandInCall(("CLevel::CreatePlaceableObject " + std::to_string(modelIndex)).c_str());
}

void CLevel::CreateBackgroundObject(uint8_t modelIndex) {
    StandInCall(("CLevel::CreateBackgroundObject " + std::to_string(modelIndex)).c_str());
}

// Only themes 0 and 5 count, and the constructor's theme 0 is one of them.
bool CLevel::IsDemoLevel() const { return m_uTheme == 5 || m_uTheme == 0; }

CDoz2::CDoz2(CLevel* level) : m_pLevel(level) {}
CDoz2::~CDoz2() {}
void CDoz2::HandleEvent(const CEvent& event) { (void)event; }
bool CDoz2::Initialise() {
    m_name = "default";
    return true;
}

// --- the water manager, reached by the grid's water objects
bool CLevel::AddWater(CWater* water) {
    (void)water;
    return StandInCall("CLevel::AddWater");
}

bool CLevel::RemoveWater(CWater* water) {
    (void)water;
    return StandInCall("CLevel::RemoveWater");
}
