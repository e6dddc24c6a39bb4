#include "tools/imagewriter/ParticleTextures.h"

#include <algorithm>
#include <cmath>

namespace imagewriter {

namespace {

constexpr int kSide = 32;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Soft disc of radius r at (cx, cy): 1 inside, fading over the last quarter.
double Disc(double x, double y, double cx, double cy, double r) {
    const double d = std::hypot(x - cx, y - cy);
    return Clamp01((r - d) / (0.25 * r));
}

// Coverage of the shape at (x, y) in [0, 1]^2.
double Coverage(const std::string& name, double x, double y) {
    if (name == "dust") return Disc(x, y, 0.5, 0.5, 0.45) * 0.8;
    if (name == "cloud") {
        return std::max({Disc(x, y, 0.35, 0.55, 0.25), Disc(x, y, 0.62, 0.5, 0.3), Disc(x, y, 0.5, 0.35, 0.22)});
    }
    if (name == "note") {
        const double head = Disc(x, y, 0.38, 0.72, 0.16);
        const double stem = (x > 0.5 && x < 0.58 && y > 0.15 && y < 0.72) ? 1.0 : 0.0;
        const double flag = (x > 0.5 && x < 0.8 && y > 0.15 && y < 0.27) ? 1.0 : 0.0;
        return std::max({head, stem, flag});
    }
    if (name == "star") {
        const double dx = x - 0.5, dy = y - 0.5;
        const double angle = std::atan2(dy, dx);
        const double radius = 0.25 + 0.2 * std::cos(5.0 * angle);
        return Clamp01((radius - std::hypot(dx, dy)) * 20.0);
    }
    if (name == "splash") return Disc(x, y, 0.5, 0.6, 0.3) * (0.5 + 0.5 * y);
    if (name == "spark") {
        const double dx = std::fabs(x - 0.5), dy = std::fabs(y - 0.5);
        return Clamp01(1.0 - 12.0 * std::min(dx, dy)) * Clamp01(1.0 - 2.0 * std::max(dx, dy));
    }
    // smoke: a disc with a ripple, so the puffs differ from dust.
    return Disc(x, y, 0.5, 0.5, 0.42) * (0.6 + 0.4 * std::sin(9.0 * x) * std::sin(7.0 * y));
}

}  // namespace

std::vector<std::string> ParticleTextureNames() {
    return {"dust", "cloud", "note", "star", "splash", "spark", "smoke"};
}

Picture ParticleShape(const std::string& name, int side) {
    std::vector<Rgba> colours;
    colours.reserve(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double c = Clamp01(Coverage(name, (x + 0.5) / side, (y + 0.5) / side));
            colours.push_back(Rgba{255, 255, 255, static_cast<uint8_t>(std::lround(c * 255.0))});
        }
    }
    return ColourPicture(side, side, colours);
}

StoredDictionary ParticleTextureDictionary() {
    StoredDictionary dictionary;
    for (const std::string& name : ParticleTextureNames()) {
        StoredTexture texture;
        texture.name = name + ".png";  // stored with the 4-character ending the game cuts off
        texture.filterAddressing = 0x3304;  // trilinear, clamped: the quads never repeat their shape
        for (const Picture& level : MipChain(ParticleShape(name, kSide))) {
            texture.levels.push_back(MakeStoredImage(level, 32));
        }
        dictionary.textures.push_back(texture);
    }
    return dictionary;
}

}  // namespace imagewriter
