// Processor features as IsProcessorFeaturePresent reports them: asked of this machine's
// processor, and worked out from given identification registers.
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>

#include <cstdint>
#include <initializer_list>

namespace {

// Standard CPUID leaves: 1 gives the basic feature bits in EDX, 0x80000000 the highest extended
// leaf in EAX, 0x80000001 the extended feature bits in EDX.
constexpr uint32_t kBasic = 1;
constexpr uint32_t kExtendedRange = 0x80000000u;
constexpr uint32_t kExtended = 0x80000001u;

class ProcessorFeatures : public ::testing::Test {
protected:
    void TearDown() override {
        // Undoes both kinds of override the tests set, so later tests ask the real processor.
        for (uint32_t leaf : {kBasic, kExtendedRange, kExtended}) plat::SetCpuidOverride(leaf, nullptr);
        for (DWORD feature : {PF_MMX_INSTRUCTIONS_AVAILABLE, PF_XMMI_INSTRUCTIONS_AVAILABLE,
                              PF_XMMI64_INSTRUCTIONS_AVAILABLE, PF_3DNOW_INSTRUCTIONS_AVAILABLE}) {
            plat::SetProcessorFeatureOverride(feature, -1);
        }
    }
    static void Answer(uint32_t leaf, uint32_t eax, uint32_t edx) {
        // Registers in CPUID order EAX, EBX, ECX, EDX; only EAX and EDX matter here, the others
        // are zero.
        const uint32_t registers[4] = {eax, 0, 0, edx};
        plat::SetCpuidOverride(leaf, registers);
    }
    static bool Has(DWORD feature) { return IsProcessorFeaturePresent(feature) != FALSE; }
};

TEST_F(ProcessorFeatures, ThisMachineAnswersAsTheCompilerSees) {
    // Initialises the compiler's processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    EXPECT_EQ(Has(PF_MMX_INSTRUCTIONS_AVAILABLE), __builtin_cpu_supports("mmx") != 0);
    // SSE is reported for SSE2 alone too, matching the case table below.
    EXPECT_EQ(Has(PF_XMMI_INSTRUCTIONS_AVAILABLE),
              __builtin_cpu_supports("sse") != 0 || __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(Has(PF_XMMI64_INSTRUCTIONS_AVAILABLE), __builtin_cpu_supports("sse2") != 0);
}

TEST_F(ProcessorFeatures, EachFeatureIsReadFromItsOwnBits) {
    struct Case {
        const char* why;
        uint32_t basicEdx;
        uint32_t extendedRange;  // the highest extended leaf
        uint32_t extendedEdx;
        bool mmx, sse, sse2, amd3DNow;
    };
    // EDX bit positions: 23, 25 and 26 of leaf 1, and 31 of the extended leaf.
    const uint32_t mmx = 1u << 23, sse = 1u << 25, sse2 = 1u << 26, amd3DNow = 1u << 31;
    const Case cases[] = {
        {"nothing", 0, kExtended, 0, false, false, false, false},
        {"MMX alone", mmx, kExtended, 0, true, false, false, false},
        {"SSE without SSE2", sse, kExtended, 0, false, true, false, false},
        {"SSE2 alone counts as SSE", sse2, kExtended, 0, false, true, true, false},
        {"3DNow! in the extended leaf", mmx | sse, kExtended, amd3DNow, true, true, false, true},
        {"no extended leaf beyond the range's own", sse | sse2, kExtendedRange, amd3DNow, false, true, true, false},
        {"the 3DNow! bit of the basic leaf means nothing", amd3DNow, kExtended, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case overrides all three leaves, so nothing carries over from the case before.
        Answer(kBasic, 0, c.basicEdx);
        Answer(kExtendedRange, c.extendedRange, 0);
        Answer(kExtended, 0, c.extendedEdx);
        EXPECT_EQ(Has(PF_MMX_INSTRUCTIONS_AVAILABLE), c.mmx);
        EXPECT_EQ(Has(PF_XMMI_INSTRUCTIONS_AVAILABLE), c.sse);
        EXPECT_EQ(Has(PF_XMMI64_INSTRUCTIONS_AVAILABLE), c.sse2);
        EXPECT_EQ(Has(PF_3DNOW_INSTRUCTIONS_AVAILABLE), c.amd3DNow);
    }
    // A feature override still wins over what the processor says.
    plat::SetProcessorFeatureOverride(PF_3DNOW_INSTRUCTIONS_AVAILABLE, 0);
    Answer(kExtended, 0, amd3DNow);
    EXPECT_FALSE(Has(PF_3DNOW_INSTRUCTIONS_AVAILABLE));
}

}  // namespace
