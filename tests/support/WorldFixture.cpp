/*
 * Engine fixture with the world plug-in and a stream-rights atomic plug-in attached. SetUp starts
 * the engine, then makes a shared pipeline and two dictionary textures. TearDown destroys these
 * again before the base fixture's teardown.
 */
#include "tests/support/WorldFixture.h"

#include "engine/world/RpAtomic.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StreamBytes.h"

namespace test {

namespace {

RwPipeline* s_pipeline = nullptr;

// Rights callback for streamed atomics: it gives the atomic the fixture's pipeline only when the
// streamed extra value equals the pipeline's pluginData (77 after SetUp), and returns 0 otherwise.
RwInt32 GiveRights(void* object, RwInt32, RwInt32, RwUInt32 extra) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    if (s_pipeline == nullptr || extra != s_pipeline->pluginData) return 0;
    atomic->pipeline = s_pipeline;
    return 1;
}

}  // namespace

RwPipeline* RightsPipeline() { return s_pipeline; }

void WorldFixture::AttachPlugins() {
    ASSERT_TRUE(RpWorldPluginAttach());
    ASSERT_GE(RpAtomicRegisterPlugin(0, kRightsPluginId, nullptr, nullptr, nullptr), 0);
    ASSERT_GE(RpAtomicSetStreamRightsCallBack(kRightsPluginId, GiveRights), 0);
}

void WorldFixture::SetUp() {
    EngineFixture::SetUp();
    ASSERT_TRUE(StartEngine(EngineFlags()));
    s_pipeline = RwPipelineCreate();
    ASSERT_NE(s_pipeline, nullptr);
    s_pipeline->pluginId = kRightsPluginId;
    // 77 is the value GiveRights compares the streamed extra value against.
    s_pipeline->pluginData = 77;
    m_parts.pipeline = s_pipeline;
    m_parts.textures[0] = clumpwriter::MakeDictionaryTexture("grass");
    m_parts.textures[1] = clumpwriter::MakeDictionaryTexture("wool");
    ASSERT_NE(m_parts.textures[0], nullptr);
    ASSERT_NE(m_parts.textures[1], nullptr);
}

void WorldFixture::TearDown() {
    for (RwTexture*& texture : m_parts.textures) {
        if (texture != nullptr) RwTextureDestroy(texture);
        texture = nullptr;
    }
    // Reset to null so that, between tests, GiveRights refuses and RightsPipeline returns null.
    if (s_pipeline != nullptr) RwPipelineDestroy(s_pipeline);
    s_pipeline = nullptr;
    EngineFixture::TearDown();
}

RpClump* WorldFixture::ReadClump(std::vector<RwUInt8>& bytes) {
    return ReadChunk<RpClump>(bytes, rwID_CLUMP, RpClumpStreamRead);
}

}  // namespace test
