/*
 * Lists the effects the data set makes, in the order they are returned. Each one starts from
 * Burst's shared defaults for its texture, count, speed and life, then changes only the fields
 * where it differs.
 */
#include "tools/particlewriter/GameEffects.h"

namespace particlewriter {

namespace {

// Shared starting point: the count varies by a quarter of itself in integer division (6 gives 1,
// while 3 and 1 give 0), speed by 30% and life by 25%. The spread is mostly in x and z, with a
// pull of 40 along -y. Callers overwrite what differs, such as force or colours.
EmitterDescription Burst(const char* texture, RwInt32 count, RwReal speed, RwReal life) {
    EmitterDescription d;
    d.texture = texture;
    d.perEmission = count;
    d.perEmissionBias = count / 4;
    d.gap = 0.1f;
    d.gapBias = 0.02f;
    d.speed = speed;
    d.speedBias = speed * 0.3f;
    d.life = life;
    d.lifeBias = life * 0.25f;
    d.directionBias = {0.6f, 0.3f, 0.6f};
    d.force = {0.0f, -40.0f, 0.0f};
    return d;
}

}  // namespace

std::vector<NamedEffect> GameEffects() {
    std::vector<NamedEffect> effects;
    EmitterDescription dig = Burst("dust", 6, 30.0f, 0.8f);
    dig.startColour = {150.0f, 110.0f, 70.0f, 220.0f};
    dig.endColour = {120.0f, 90.0f, 60.0f, 0.0f};
    dig.emitterSize = {10.0f, 2.0f, 10.0f};
    effects.push_back({"dig", dig});

    EmitterDescription cloud = Burst("cloud", 3, 8.0f, 1.2f);
    cloud.useTextureColour = true;
    cloud.force = {0.0f, 5.0f, 0.0f};
    cloud.startSize = {20.0f, 20.0f};
    cloud.endSize = {40.0f, 40.0f};
    cloud.emitterSize = {15.0f, 10.0f, 5.0f};
    effects.push_back({"fight_cloud", cloud});

    // One note at a time, every 0.4 s instead of 0.1, drifting with no force at all.
    EmitterDescription music = Burst("note", 1, 20.0f, 1.5f);
    music.useTextureColour = true;
    music.gap = 0.4f;
    music.force = {0.0f, 0.0f, 0.0f};
    effects.push_back({"fight_music", music});

    EmitterDescription star = Burst("star", 2, 25.0f, 0.7f);
    star.startColour = {255.0f, 240.0f, 80.0f, 255.0f};
    star.endColour = {255.0f, 160.0f, 0.0f, 0.0f};
    effects.push_back({"fight_star", star});

    EmitterDescription splash = Burst("splash", 16, 50.0f, 0.7f);
    splash.startColour = {255.0f, 255.0f, 255.0f, 255.0f};
    splash.endColour = {255.0f, 255.0f, 255.0f, 0.0f};
    splash.force = {0.0f, -150.0f, 0.0f};
    effects.push_back({"splash", splash});

    EmitterDescription tnt = Burst("spark", 60, 120.0f, 0.6f);
    tnt.startColour = {255.0f, 200.0f, 60.0f, 255.0f};
    tnt.endColour = {80.0f, 20.0f, 0.0f, 0.0f};
    tnt.directionBias = {1.0f, 1.0f, 1.0f};
    tnt.startSize = {8.0f, 8.0f};
    tnt.endSize = {24.0f, 24.0f};
    effects.push_back({"tnt", tnt});
    return effects;
}

}  // namespace particlewriter
