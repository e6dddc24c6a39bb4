// Loads the input as a font metrics file beside a texture made from its first bytes (see
// fontwriter::FuzzInput), then measures, flows and draws a string with whatever font it gives:
// every read must end in a font or in null with nothing left behind, and drawing must stay
// inside the toolkit's buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/RtPNG.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "engine/toolkit2d/Rt2d.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tools/imagewriter/PngWriter.h"

namespace {

bool OpenToolkit() {
    if (!fuzz::StartEngineWithFiles() || !RwImageRegisterImageFormat("png", RtPNGImageRead, nullptr)) {
        return false;
    }
    RwCamera* camera = RwCameraCreate();
    RwCameraSetProjection(camera, rwPARALLEL);
    const RwV2d window = {0.5f, 0.375f};
    RwCameraSetViewWindow(camera, &window);
    RwCameraSetRaster(camera, RwRasterCreate(256, 192, 0, rwRASTERTYPECAMERA));
    RwCameraSetFrame(camera, RwFrameCreate());
    if (!Rt2dToolkitOpen(camera)) {
        return false;
    }
    Rt2dDeviceSetRect(0, 0, 1024, 768);
    Rt2dSetTolerance(0.5f);
    return Rt2dFontSetSearchPath("") != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool open = fuzz::MustStart(OpenToolkit(), "FontMetrics_fuzz");
    if (size < 2 || size > (1u << 16)) {
        return 0;
    }
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const size_t pixelBytes = static_cast<size_t>(width) * height * 4;
    std::vector<uint16_t> samples(pixelBytes, 0);
    for (size_t i = 0; i < pixelBytes && 2 + i < size; ++i) {
        samples[i] = data[2 + i];
    }
    const std::vector<uint8_t> png = imagewriter::WritePng(width, height, samples, {});
    fuzz::PutFile("t.png", png.data(), png.size());
    const size_t textStart = 2 + pixelBytes < size ? 2 + pixelBytes : size;
    fuzz::PutFile("f.met", data + textStart, size - textStart);

    Rt2dFont* font = Rt2dFontLoad("f");
    if (font != nullptr) {
        fuzz::NoteRead();
        // Four zero bytes end the string read either way, narrow or as 16-bit pairs.
        char text[] = "Woolrun wool  runs\nfar and wide \xC3\xA9\0\0\0";
        Rt2dBrush* brush = Rt2dBrushCreate();
        const RwRGBA a = {255, 0, 0, 255}, b = {0, 0, 255, 128};
        Rt2dBrushSetColours(brush, &a, &b, &b, &a);
        Rt2dFontMeasureString(font, text, 18.0f);
        Rt2dFontGetNativeHeight(font);
        const Rt2dBBox box = {10, 10, 300, 200};
        Rt2dFontFlowText(font, text, 18.0f, &box, rt2dJUSTIFYCENTER, brush);
        Rt2dBrushFree(brush);
        Rt2dFontFree(font);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
