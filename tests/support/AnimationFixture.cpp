#include "tests/support/AnimationFixture.h"

namespace test {

RwBool AttachAnimationPlugins() {
    return RpWorldPluginAttach() && RtAnimPluginAttach() && RpHAnimPluginAttach();
}

KeyLists TwoNodeKeys(RwReal duration) {
    const RwReal d = duration;
    return {
        {{0.0f, AxisAngle(0, 0, 1, 0.0f), {0, 0, 0}},
         {0.4f * d, AxisAngle(0, 0, 1, 1.0f), {1, 0, 0}},
         {d, AxisAngle(0, 0, 1, 2.5f), {2, 1, 0}}},
        {{0.0f, AxisAngle(0, 1, 0, 0.3f), {0, 1, 0}},
         {0.25f * d, AxisAngle(0, 1, 0, -0.7f), {0, 2, 0}},
         {0.5f * d, AxisAngle(1, 1, 0, 1.9f), {0, 3, 1}},
         {d, AxisAngle(0, 1, 0, 0.3f), {0, 1, 0}}},
    };
}

}  // namespace test
