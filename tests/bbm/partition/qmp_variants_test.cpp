// The QMP partition variants as one table of their differences, each row
// checked through the simulated host; then the behaviour that only some of
// them have (Marvell's selection, Infineon's settings, the MLC blank-page
// skip, the Brisko V2 valid-page limit).
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <typeinfo>

#include "QmpTestSupport.h"
#include "bbm/partition/BBMgr_BriskoMPF.h"
#include "bbm/partition/BBMgr_BriskoMPF_V2.h"
#include "bbm/partition/BBMgr_InfinionMPF.h"
#include "bbm/partition/BBMgr_Marvell.h"
#include "bbm/partition/BBMgr_QMP_BRCM_ECC.h"
#include "bbm/partition/BBMgr_QMP_spBBM.h"
#include "bbm/partition/BBMgr_QualcommMPF.h"
#include "bbm/partition/BBMgr_SkipMPF_MLC.h"
#include "bbm/partition/BBMgr_Skip_MPF_OMAP.h"
#include "sim/SimOse.h"

using namespace qmptest;

namespace {

const char kBaseDtor[] = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
const char kSkt[] = "Not enough blocks in partition %d on SKT %d \n";
const char kDut[] = "Not enough blocks in partition %d on DUT%d \n";

struct VariantRow {
    u32 id;
    const char* name;
    const std::type_info* cls;
    bool isQualcommMPF;  // derived from "Qualcomm Multiple Partition style"
    const char* file;    // file of the partition errors
    u16 lineStart, lineEnd, lineLength, lineEndError;
    const char* family;  // setting names
    bool commits;        // 16 commits, or none
    bool tail16;         // a used partition 16 deselects the blocks behind its data
    std::vector<u16> codes;       // pattern on this device, up to its end code
    int smallPageCodes;           // pattern length on a 512-byte page (16-bit bus); 0 = no pattern offered
    const char* notEnough;        // message format
    std::string ctorDebug;        // debug lines of construction and Initialize
    std::string dtorDebug;
};

std::vector<u16> Codes(size_t n, std::map<size_t, u16> set)
{
    std::vector<u16> out(n, 0);
    out[n - 1] = 15;
    for (const auto& s : set)
        out[s.first] = s.second;
    return out;
}

std::vector<u16> PatternCodes(const u16* p, size_t max = 1024)
{
    std::vector<u16> out;
    for (size_t i = 0; p != nullptr && i < max; ++i) {
        out.push_back(p[i]);
        if (p[i] == 15)
            break;
    }
    return out;
}

const std::vector<VariantRow>& Variants()
{
    static const std::vector<VariantRow> rows = {
        {0x1a, "Qualcomm Multiple Partition style", &typeid(BBMgr_QualcommMPF), true, "..\\BBMgr_QualcommMPF", 244,
         245, 246, 251, "QMP", true, true, Codes(64, {{0, 1}}), 16, kSkt, "",
         std::string("BBMgr_QualcommMPF: dtor\n") + kBaseDtor},
        {0x69, "Marvell File System", &typeid(BBMgr_Marvell), false, "..\\BBMgr_Marvell", 234, 235, 236, 241, "QMP",
         true, false, {1, 0, 0, 0, 0, 1, 15}, 7, kDut, "", std::string("BBMgr_Marvell: dtor\n") + kBaseDtor},
        {0x88, "Infinion Multiple Partitions style", &typeid(BBMgr_InfinionMPF), false, "..\\BBMgr_InfinionMPF", 189,
         192, 195, 200, "IMP", true, true, Codes(29, {{0, 1}, {26, 1}, {27, 1}}), 0, kDut, "",
         std::string("BBMgr_InfinionMPF: dtor\n") + kBaseDtor},
        {0x99, "Multiple Parition Skip for MLC", &typeid(BBMgr_SkipMPF_MLC), false, "..\\BBMgr_SkipMPF_MLC", 276, 277,
         278, 283, "QMP", true, true, Codes(64, {{0, 1}}), 64, kDut, "",
         std::string("BBMgr_SkipMPF_MLC: dtor\n") + kBaseDtor},
        {0xbe, "Brisko Multiple Partition style", &typeid(BBMgr_BriskoMPF), false, "..\\BBMgr_BriskoMPF", 305, 306,
         307, 312, "QMP", true, true, Codes(64, {{0, 1}}), 64, kDut, "",
         std::string("BBMgr_BriskoMPF: dtor\n") + kBaseDtor},
        {0xd9, "Qualcomm Multiple Partition style", &typeid(BBMgr_Skip_MPF_OMAP), false, "..\\BBMgr_Skip_MPF_OMAP", 308,
         309, 310, 315, "QMP", true, true, Codes(64, {{0, 1}}), 16, kSkt, "",
         std::string("BBMgr_Skip_MPF_OMAP: dtor\n") + kBaseDtor},
        {0xdb, "QMP with Special BB Mark", &typeid(BBMgr_QMP_spBBM), true, "..\\BBMgr_QualcommMPF", 244, 245, 246, 251,
         "QMP", true, true, Codes(64, {{0, 1}}), 16, kSkt, "BBMgr_QMP_spBBM construct\nBBMgr_QMP_spBBM Initialize()\n",
         std::string("BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\n") + kBaseDtor},
        {0xdd, "Brisko Multiple Partition V2 style", &typeid(BBMgr_BriskoMPF_V2), false, "..\\BBMgr_BriskoMPF_V2", 262,
         263, 264, 269, "QMP", true, true, Codes(64, {{0, 1}}), 64, kDut, "",
         std::string("BBMgr_BriskoMPF_V2: dtor\n") + kBaseDtor},
        {0xe7, "QMP with BRCM ECC", &typeid(BBMgr_QMP_BRCM_ECC), true, "..\\BBMgr_QualcommMPF", 244, 245, 246, 251,
         "QMP", true, true, Codes(64, {{0, 1}}), 16, kSkt,
         "BBMgr_QMP_BRCM_ECC construct\nBBMgr_QMP_BRCM_ECC Initialize()\n",
         std::string("BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\n") + kBaseDtor},
    };
    return rows;
}

void PrintTo(const VariantRow& row, std::ostream* os) { *os << "scheme 0x" << std::hex << row.id; }

std::string Format(const char* fmt, int a, int b)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The debug output without the framework's own lines.
std::string SchemeDebug()
{
    std::string out;
    for (const std::string& l : sim::Ose::DebugLines())
        if (l.rfind("BBMgr_", 0) == 0)
            out += l;
    return out;
}

}  // namespace

class QmpVariantTest : public QmpTest, public ::testing::WithParamInterface<VariantRow> {};

TEST_P(QmpVariantTest, WorkedExample)
{
    const VariantRow& row = GetParam();
    SetLayout(Example(), row.family);
    // The other family's names, with another layout, must not be used.
    SetLayout({{0, 4095, 4096}}, std::string(row.family) == "QMP" ? "IMP" : "QMP");
    sim::Ose::ClearDebug();
    QmpPartitionCore* mgr = Create(row.id);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(typeid(*mgr), *row.cls);
    EXPECT_EQ(dynamic_cast<BBMgr_QualcommMPF*>(mgr) != nullptr, row.isQualcommMPF);
    EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(mgr), nullptr);
    EXPECT_EQ(SchemeDebug(), row.ctorDebug);
    EXPECT_EQ(host().EventLog().at(0), std::string("Bad blocking scheme = ") + row.name);
    EXPECT_TRUE(ErrorTexts().empty());

    std::vector<u32> expected = Range(4095, 4000);
    const std::vector<u32> gap2 = Range(99, 90);
    expected.insert(expected.end(), gap2.begin(), gap2.end());
    EXPECT_EQ(Deselected(), expected);
    EXPECT_EQ(host().Commits(), row.commits ? 16u : 0u);
    // What the host applied: exactly the blocks holding partition data.
    EXPECT_EQ(Selected(), DataBlocks(Example()));

    EXPECT_EQ(mgr->HasSpecialBBmark(), 1);
    EXPECT_EQ(PatternCodes(mgr->GetSpecialBBmark()), row.codes);

    DutBadBlocks bad;
    bad[0] = {5, 6, 150};
    bad[1] = {100, 101, 4095};
    bad[3] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};  // one too many for partition 1
    EXPECT_FALSE(PowerUp(mgr, bad));
    for (const Part& p : Example())
        for (u32 l = p.start; l < p.start + p.length; ++l) {
            const std::array<u32, 4> phys = Translate(mgr, l);
            for (u32 d = 0; d < 4; ++d)
                ASSERT_EQ(phys[d], rig::KthGood(bad[d], l - p.start, p.start)) << d << " " << l;
        }
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x08);
    EXPECT_EQ(host().EventLog().back(), Format(row.notEnough, 0, 1));

    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(SchemeDebug() + "BadBlockMgr: dtor\n", row.dtorDebug);
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

TEST_P(QmpVariantTest, SettingErrorsNameTheirLines)
{
    const VariantRow& row = GetParam();
    SetLayout({{0, 99, 90}, {100, 4096, 3900}}, row.family);
    host().ClearSetting(Name(row.family, 3, "Start"));
    host().ClearSetting(Name(row.family, 4, "End"));
    host().ClearSetting(Name(row.family, 5, "Length"));
    QmpPartitionCore* mgr = Create(row.id);
    ASSERT_NE(mgr, nullptr);
    const std::string f = std::string(" ") + row.file + " ";
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{
                                "553 " + std::to_string(row.lineEndError) + f +
                                    "Partition End Address exceeds device size.",
                                "553 " + std::to_string(row.lineStart) + f + "Missing parameter: " +
                                    Name(row.family, 3, "Start"),
                                "553 " + std::to_string(row.lineEnd) + f + "Missing parameter: " +
                                    Name(row.family, 4, "End"),
                                "553 " + std::to_string(row.lineLength) + f + "Missing parameter: " +
                                    Name(row.family, 5, "Length"),
                            }));
    mgr->DeleteObj();
}

TEST_P(QmpVariantTest, Partition16Tail)
{
    const VariantRow& row = GetParam();
    Layout layout;
    for (u32 n = 0; n < 15; ++n)
        layout.push_back({n * 100, n * 100 + 99, 100});
    layout.push_back({4000, 4095, 90});
    SetLayout(layout, row.family);
    QmpPartitionCore* mgr = Create(row.id);
    ASSERT_NE(mgr, nullptr);
    std::vector<u32> expected;
    if (row.tail16)
        expected = Range(4095, 4090);
    const std::vector<u32> gap = Range(3999, 1500);
    expected.insert(expected.end(), gap.begin(), gap.end());
    EXPECT_EQ(Deselected(), expected);
    mgr->DeleteObj();
}

TEST_P(QmpVariantTest, PatternOnSmallPages)
{
    const VariantRow& row = GetParam();
    SetLayout(Example(), row.family);
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    p.page_size = 256;
    p.spare_sz = 8;
    QmpPartitionCore* mgr = Create(row.id, p);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->HasSpecialBBmark(), row.smallPageCodes != 0 ? 1 : 0);
    if (row.smallPageCodes != 0) {
        const std::vector<u16> marvell = {1, 0, 0, 0, 0, 1, 15};
        const std::vector<u16> expected =
            row.smallPageCodes == 7 ? marvell : Codes(static_cast<size_t>(row.smallPageCodes), {{0, 1}, {5, 1}});
        EXPECT_EQ(PatternCodes(mgr->GetSpecialBBmark()), expected);
    }
    mgr->DeleteObj();
}

INSTANTIATE_TEST_SUITE_P(Variants, QmpVariantTest, ::testing::ValuesIn(Variants()),
                         [](const ::testing::TestParamInfo<VariantRow>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "id0x%x", info.param.id);
                             return std::string(name);
                         });

// --- behaviour of single variants ------------------------------------------

// 0x69 commits its selection after each partition index (the host applies
// the changes only then) and builds its fixed pattern without reading the
// mark settings.
TEST_F(QmpTest, MarvellCommitsItsSelectionAndIgnoresMarkSettings)
{
    SetLayout(Example());
    host().SetSetting("Special BB Mark Valid", 1);
    host().SetSetting("Bad Block Marker Offset", 3);
    host().SetSetting("Bad Block Mark Masks", 2);
    QmpPartitionCore* mgr = Create(0x69);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(host().Commits(), 16u);
    EXPECT_EQ(host().SelectChanges(1).size(), 106u);
    EXPECT_EQ(Selected(), DataBlocks(Example()));
    EXPECT_EQ(PatternCodes(mgr->GetSpecialBBmark()), (std::vector<u16>{1, 0, 0, 0, 0, 1, 15}));
    mgr->DeleteObj();
}

TEST_F(QmpTest, InfinionReadsOnlyItsOwnSettings)
{
    SetLayout({{0, 49, 40}, {50, 4095, 4000}}, "IMP");
    SetLayout(Example(), "QMP");
    host().ClearSetting("IMP Partition 3 End");
    QmpPartitionCore* mgr = Create(0x88);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ErrorTexts(),
              std::vector<std::string>{"553 192 ..\\BBMgr_InfinionMPF Missing parameter: IMP Partition 3 End"});
    std::vector<u32> expected = Range(4095, 4050);
    const std::vector<u32> gap = Range(49, 40);
    expected.insert(expected.end(), gap.begin(), gap.end());
    EXPECT_EQ(Deselected(), expected);
    mgr->DeleteObj();
}

// --- MLC blank-page skip ---------------------------------------------------

class MlcTest : public QmpTest {
protected:
    void SetUp() override
    {
        QmpTest::SetUp();
        SetLayout(Example());
        image_.assign(static_cast<size_t>(2) * 64 * kPageBytes, 0x5A);
        // Block 0: page 1 all 0xFF; page 2 0xFF in its main area only.
        std::memset(&image_[1 * kPageBytes], 0xFF, kPageBytes);
        std::memset(&image_[2 * kPageBytes], 0xFF, 2048);
        info_ = {};
        info_.beg_data_p = image_.data();
        info_.end_data_p = image_.data() + image_.size() - 1;
        info_.data_offset = 0;
        mgr_ = Create(0x99, bbmtest::DeviceParams(&host(), 2));
        ASSERT_NE(mgr_, nullptr);
    }
    void TearDown() override
    {
        if (mgr_ != nullptr)
            mgr_->DeleteObj();
        QmpTest::TearDown();
    }
    u8* Page(u32 block, u32 page, u32 op)
    {
        host().currentOp_ = op;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        mgr_->PageDataGet(block, page, mode, data, info_);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SHARED);
        for (int d = 1; d < 4; ++d)
            EXPECT_EQ(data[d], data[0]);
        return data[0];
    }

    static const u32 kPageBytes = 2112;
    std::vector<u8> image_;
    ImagePageInfo info_;
    QmpPartitionCore* mgr_ = nullptr;
};

TEST_F(MlcTest, BlankPagesAreNotProgrammed)
{
    sim::Ose::ClearDebug();
    EXPECT_EQ(Page(0, 0, 3), &image_[0]);
    EXPECT_EQ(Page(0, 1, 3), nullptr);
    EXPECT_EQ(Page(0, 2, 3), &image_[2 * kPageBytes]) << "spare area not blank: programmed";
    EXPECT_EQ(bbmtest::DebugText(), "Page Skip on Blk = 0, Page = 1\n");
    // Verify (5) and read (6) get the image page.
    EXPECT_EQ(Page(0, 1, 5), &image_[1 * kPageBytes]);
    EXPECT_EQ(Page(0, 1, 6), &image_[1 * kPageBytes]);
    EXPECT_TRUE(ErrorTexts().empty());
}

// A page the base lookup refuses has no data to compare.
TEST_F(MlcTest, RefusedPageIsNotCompared)
{
    EXPECT_EQ(Page(2, 0, 3), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 993 ..\\BadBlockMgr <null>"});
    host().ClearRecords();
    info_.end_data_p = image_.data() + kPageBytes - 2;
    EXPECT_EQ(Page(0, 0, 3), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 1003 ..\\BadBlockMgr <null>"});
}

TEST_F(QmpTest, MlcWithoutMemoryForTheBlankPage)
{
    SetLayout(Example());
    host().FailMemAllocFrom(1);
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), 2);
    host().SetSetting("Bad block handling type", 0x99);
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    host().FailMemAllocFrom(0);
    mgr->Initialize();
    std::vector<u8> image(static_cast<size_t>(2) * 64 * 2112, 0xFF);
    ImagePageInfo info{};
    info.beg_data_p = image.data();
    info.end_data_p = image.data() + image.size() - 1;
    host().currentOp_ = 3;
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    mgr->PageDataGet(0, 0, mode, data, info);
    EXPECT_EQ(data[0], image.data()) << "without its blank page the scheme programs every page";
    mgr->DeleteObj();
}

// --- Brisko V2 valid-page limit ---------------------------------------------

TEST_F(QmpTest, BriskoV2ValidPageLimit)
{
    Layout layout = {{0, 49, 40}, {50, 99, 40}, {100, 149, 40}, {150, 199, 40}, {200, 209, 3}, {210, 4095, 100}};
    SetLayout(layout);
    host().SetSetting("QMP Partition 5 validpagecnt", 130);
    host().SetSetting("QMP Partition 6 validpagecnt", 50);  // below the last block's first page: nothing withheld
    std::vector<u8> image(static_cast<size_t>(310) * 64 * 2112, 0x11);
    ImagePageInfo info{};
    info.beg_data_p = image.data();
    info.end_data_p = image.data() + image.size() - 1;
    QmpPartitionCore* mgr = Create(0xdd, bbmtest::DeviceParams(&host(), 310));
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(static_cast<BBMgr_BriskoMPF_V2*>(mgr)->PartCount(), 6u);

    auto page = [&](u32 b, u32 p) {
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        mgr->PageDataGet(b, p, mode, data, info);
        return data[0];
    };
    auto readPage = [&](u32 b, u32 p) {
        u8* data = nullptr;
        mgr->PageDataGetRead(b, p, data, info);
        return data;
    };
    const auto at = [&](u32 b, u32 p) { return &image[(static_cast<size_t>(b) * 64 + p) * 2112]; };
    for (u32 p = 0; p < 64; ++p) {
        EXPECT_EQ(page(202, p), p <= 2 ? at(202, p) : nullptr) << p;
        EXPECT_EQ(readPage(202, p), at(202, p)) << p;
        EXPECT_EQ(page(201, p), at(201, p));
        EXPECT_EQ(page(309, p), at(309, p));
    }
    EXPECT_TRUE(ErrorTexts().empty());
    // The scheme's own lines for a page outside the image or the window.
    EXPECT_EQ(page(310, 0), nullptr);
    info.end_data_p = image.data() + 2111 - 1;
    EXPECT_EQ(page(0, 0), nullptr);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"40 501 ..\\BBMgr_BriskoMPF_V2 <null>",
                                                      "40 511 ..\\BBMgr_BriskoMPF_V2 <null>"}));
    mgr->DeleteObj();
}

TEST_F(QmpTest, BriskoV2ReadsValidPageCountsOfLeadingPartitionsFrom5)
{
    struct Row {
        Layout layout;
        u32 count;
        std::vector<std::string> errors;
    };
    Layout six, gapAt3;
    for (u32 n = 0; n < 6; ++n)
        six.push_back({n * 100, n * 100 + 99, 50});
    gapAt3 = {{0, 99, 50}, {100, 199, 50}};
    const std::vector<Row> rows = {
        {six, 6,
         {"553 286 ..\\BBMgr_BriskoMPF_V2 Missing parameter: QMP Partition 5 validpagecnt",
          "553 286 ..\\BBMgr_BriskoMPF_V2 Missing parameter: QMP Partition 6 validpagecnt"}},
        {gapAt3, 2, {}},
    };
    for (const Row& row : rows) {
        host().ClearRecords();
        host().SelectAllBlocks(kBlocks);
        SetLayout(row.layout);
        QmpPartitionCore* mgr = Create(0xdd);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(static_cast<BBMgr_BriskoMPF_V2*>(mgr)->PartCount(), row.count);
        EXPECT_EQ(ErrorTexts(), row.errors);
        mgr->DeleteObj();
    }
}
