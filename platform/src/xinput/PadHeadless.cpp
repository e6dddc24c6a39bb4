// The headless pad: states scripted per frame of the headless message loop, motors readable.
#include "xinput/Pad.h"

#include <plat/Test.h>

#include <deque>

namespace plat {

namespace {

// From this frame on, the pad is connected or not and in this state.
struct Scripted {
    uint64_t frame;
    bool     connected;
    PadState state;
};

// Holds the pad as of the last Advance, plus the motor speeds last accepted.
struct PadScript {
    std::deque<Scripted> script;  // in frame order as given
    bool     connected = false;
    PadState state = {};
    uint16_t left = 0;
    uint16_t right = 0;
};

// One function-local script for the process; ResetHeadlessPad replaces it whole.
PadScript& P() {
    static PadScript pad;
    return pad;
}

// Every item whose frame has come, in order.
void Advance() {
    PadScript& p = P();
    // Entries are applied in queue order and are not sorted. With entries for frames 2 and 5 and
    // HeadlessFrames() at 3, only the frame 2 entry applies. An entry placed before an earlier
    // frame holds back all entries after it.
    while (!p.script.empty() && p.script.front().frame <= HeadlessFrames()) {
        p.connected = p.script.front().connected;
        p.state = p.script.front().state;
        p.script.pop_front();
    }
}

bool Read(XINPUT_GAMEPAD* out) {
    Advance();
    const PadScript& p = P();
    if (!p.connected) {
        return false;
    }
    out->wButtons = p.state.buttons;
    out->bLeftTrigger = p.state.leftTrigger;
    out->bRightTrigger = p.state.rightTrigger;
    out->sThumbLX = p.state.thumbLX;
    out->sThumbLY = p.state.thumbLY;
    out->sThumbRX = p.state.thumbRX;
    out->sThumbRY = p.state.thumbRY;
    return true;
}

// Speeds are kept only while the scripted pad is connected; otherwise the earlier values stay.
bool Rumble(WORD left, WORD right) {
    Advance();
    PadScript& p = P();
    if (!p.connected) {
        return false;
    }
    p.left = left;
    p.right = right;
    return true;
}

void Close() {}

}  // namespace

const PadBackend g_padHeadless = {"headless", Read, Rumble, Close};

// Appends to the script; callers give frames in rising order.
void HeadlessPad(uint64_t frame, const PadState& state) { P().script.push_back({frame, true, state}); }
void HeadlessPadUnplug(uint64_t frame) { P().script.push_back({frame, false, PadState{}}); }

PadMotors HeadlessPadGetMotors() { return {P().left, P().right}; }

void ResetHeadlessPad() { P() = PadScript{}; }

}  // namespace plat
