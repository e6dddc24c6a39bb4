// Stand-in for the gate until the abilities arrive: its leaves open and close at once, with no
// models, sounds or swing.
#include "game/CGate.h"

CGate::CGate() : m_iLeafAOpen(0), m_iLeafBOpen(0) {}
CGate::~CGate() { CGate::Release(); }

bool CGate::Release() {
    m_iLeafAOpen = m_iLeafBOpen = 0;
    return CEdgeObject::Release();
}

bool CGate::Initialise(int32_t bPreview) {
    (void)bPreview;
    CAbility::Initialise(kAbilityGate);
    m_iEdgeType = kEdgeTypeGate;
    return true;
}

void CGate::Render() {}
void CGate::Update(float dt) { (void)dt; }

int32_t CGate::ToggleLeafA() {
    m_iLeafAOpen = m_iLeafAOpen != 0 ? 0 : 1;
    return m_iLeafAOpen;
}

int32_t CGate::ToggleLeafB() {
    m_iLeafBOpen = m_iLeafBOpen != 0 ? 0 : 1;
    return m_iLeafBOpen;
}

bool CGate::IsLeafAOpen() const { return m_iLeafAOpen != 0; }
bool CGate::IsLeafAClosed() const { return m_iLeafAOpen == 0; }
bool CGate::IsLeafBOpen() const { return m_iLeafBOpen != 0; }
bool CGate::IsLeafBClosed() const { return m_iLeafBOpen == 0; }
