// A started engine with the world library, two textures in the current dictionary and an atomic
// plug-in whose right-to-render callback gives an atomic the test pipeline (the pipeline carries
// the plug-in's id): what the clump fixture of tools/clumpwriter needs.
#pragma once

#include <vector>

#include "engine/core/RwPipeline.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpClump.h"
#include "tests/support/EngineFixture.h"
#include "tools/clumpwriter/ClumpWriter.h"
#include "tools/clumpwriter/ModelFixtures.h"

namespace test {

constexpr RwUInt32 kRightsPluginId = 0xF0D;

class WorldFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    void AttachPlugins() override;
    // Engine flags for SetUp's start (rwENGINEINITNOFREELISTS makes every entry an allocation).
    virtual RwUInt32 EngineFlags() const { return 0; }

    RpClump* MakeFixture() const { return clumpwriter::MakeFixtureClump(m_parts); }
    // The clump chunk in bytes read back (null when the read fails).
    static RpClump* ReadClump(std::vector<RwUInt8>& bytes);

    clumpwriter::FixtureParts m_parts;
};

// The pipeline the rights callback installs.
RwPipeline* RightsPipeline();

}  // namespace test
