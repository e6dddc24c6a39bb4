/*
 * Reads the running application's client size, falling back to 1024 by 768 when there is no
 * application or a dimension is zero. Packs float colour channels into the four bytes of an
 * RwRGBA.
 */
#include "gui/GuiSupport.h"

#include "app/CWoolrun.h"

float GuiScreenWidth() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr && application->GetWidth() != 0 ? static_cast<float>(application->GetWidth()) : 1024.0f;
}

float GuiScreenHeight() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr && application->GetHeight() != 0 ? static_cast<float>(application->GetHeight())
                                                                    : 768.0f;
}

namespace {

RwUInt8 PackChannel(float value) {
    // Written so that NaN lands on 0 as well.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    // Truncates rather than rounds: 0.999 gives 254, and only a channel of exactly 1.0 or more
    // reaches 255.
    return static_cast<RwUInt8>(clamped * 255.0f);
}

}  // namespace

RwRGBA PackGuiColour(float r, float g, float b, float a) {
    return RwRGBA{PackChannel(r), PackChannel(g), PackChannel(b), PackChannel(a)};
}
