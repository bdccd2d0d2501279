// The device model's factory bad-block forms and double-program counts, seen
// through the engine: the power-up scan finds every form, "Skip Bad Blocks"
// skips them, and a page programmed twice without an erase is counted.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "support/ImageFixture.h"

namespace nand_model_engine {

using sim::FactoryBadForm;
using testsupport::Path;
using testsupport::ImageTest;
using testsupport::ImageWord;
using testsupport::kPages;
using testsupport::kPageWords;
using A = StdNandTestAccess;

struct Planted {
    u32 block;
    FactoryBadForm form;
};

class ModelThroughEngine : public ImageTest, public ::testing::WithParamInterface<Path> {};

// Each socket its own mix of forms; every form is found at power-up, and
// Skip Bad Blocks puts logical block l on the l-th good block of each DUT.
TEST_P(ModelThroughEngine, EveryFactoryBadFormIsFoundAndSkipped)
{
    const std::array<std::vector<Planted>, 4> planted = {{
        {{1, FactoryBadForm::MarkWord}, {3, FactoryBadForm::MarkPages}},
        {{2, FactoryBadForm::WholeBlock}},
        {{4, FactoryBadForm::MarkPages}, {5, FactoryBadForm::WholeBlock}, {6, FactoryBadForm::MarkWord}},
        {},
    }};
    host().SetSetting("Bad block handling type", 0x1);
    BootOn(GetParam());
    for (int d = 0; d < 4; ++d)
        for (const Planted& p : planted[d])
            prog.nand(d).AddFactoryBadBlock(p.block, p.form);
    n().PowerUp();
    for (u32 b = 0; b < 16; ++b) {
        u8 want = 0;
        for (int d = 0; d < 4; ++d)
            for (const Planted& p : planted[d])
                if (p.block == b)
                    want |= static_cast<u8>(1u << d);
        EXPECT_EQ(A::m_PrimaryBadBlockInfo_p(n())[b], want) << "block " << b;
    }

    const u32 blocks = 5;
    MakeImage(blocks);
    host().ClearRecords();
    ASSERT_EQ(Program(0, blocks), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    for (int d = 0; d < 4; ++d) {
        std::set<u32> bad;
        for (const Planted& p : planted[d])
            bad.insert(p.block);
        u32 phys = 0;
        for (u32 l = 0; l < blocks; ++l, ++phys) {
            while (bad.count(phys) != 0)
                ++phys;
            for (u32 p = 0; p < kPages; ++p) {
                const std::vector<u16> cells = prog.nand(d).PageCells(phys, p);
                for (u32 w = 0; w < kPageWords; ++w)
                    ASSERT_EQ(cells[w], ImageWord(l, p, w))
                        << "DUT " << d << " logical " << l << " physical " << phys << " page " << p << " word " << w;
            }
        }
        for (u32 b : bad)
            for (u32 p = 0; p < kPages; ++p)
                ASSERT_FALSE(prog.nand(d).IsProgrammed(b, p)) << "DUT " << d << " bad block " << b;
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), static_cast<size_t>(blocks) * kPages) << "DUT " << d;
        EXPECT_TRUE(prog.nand(d).DoublePrograms().empty()) << "DUT " << d;
    }
    ExpectNoViolations();
}

// A program job once: no page twice. The same job again without an erase:
// every page twice, with every word that has a zero in the image; after an
// erase nothing is counted.
TEST_P(ModelThroughEngine, ProgrammingTwiceWithoutEraseIsCounted)
{
    BootOn(GetParam());
    n().PowerUp();
    const u32 blocks = 2;
    MakeImage(blocks);
    ASSERT_EQ(Program(0, blocks), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(prog.nand(d).DoublePrograms().empty()) << "DUT " << d;

    host().SetFailAnswer(true);
    Program(0, blocks);  // the verify of the state machine may fail: the cells are what counts
    for (int d = 0; d < 4; ++d) {
        const std::vector<sim::NandDoubleProgram> twice = prog.nand(d).DoublePrograms();
        ASSERT_EQ(twice.size(), static_cast<size_t>(blocks) * kPages) << "DUT " << d;
        for (const sim::NandDoubleProgram& t : twice) {
            u32 zeros = 0;
            for (u32 w = 0; w < kPageWords; ++w)
                zeros += ImageWord(t.block, t.page, w) != 0xFFFF;
            EXPECT_EQ(t.programs, 2u);
            ASSERT_EQ(t.words, zeros) << "DUT " << d << " block " << t.block << " page " << t.page;
        }
    }
    host().ClearRecords();
    ASSERT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(prog.nand(d).DoublePrograms().empty()) << "DUT " << d;
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), 0u) << "DUT " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelThroughEngine, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return testsupport::PathName(i.param); });

}  // namespace nand_model_engine
