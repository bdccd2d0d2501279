// The scheme registry: what is registered at start-up and in which order,
// the limit of the table, creation by setting and the lookups of composite
// schemes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BbmTestSupport.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BBSchemeFrame.h"

namespace {

using bbmtest::DebugText;
typedef BadBlockMgr::BB_SUPPORT_QUERY_E Q;

struct Registered {
    u32 id;
    const char* name;
    const char* file;
};

// The listing line of one scheme, formatted here from its parts.
std::string ListingLine(const Registered& r)
{
    std::string name = r.name;
    name.resize(name.size() < 30 ? 30 : name.size(), ' ');
    std::string file = r.file;
    file.resize(file.size() < 20 ? 20 : file.size(), ' ');
    char id[8];
    std::snprintf(id, sizeof id, "%2X", r.id);
    return "    " + name + "\tID=0x" + id + "  FileName=" + file + "\n";
}

// The schemes built into the module so far, in the order of the scheme table.
const Registered kBuiltIn[] = {
    {0x0, "None", "..\\BBMgr_None"},
    {0x1, "Skip Bad Blocks", "..\\BBMgr_Skip"},
    {0x35, "Dravik Mode4 style", "..\\BBMgr_MODE4"},
    {0x48, "Dravik Mode5 style", "..\\BBMgr_MODE5"},
    {0x27, "Skip OstraOne", "..\\BBMgr_Skip_OstraOne"},
    {0x3c, "Skip with Specail Bad Block Mark", "..\\BBMgr_Skip_BBMark"},
    {0x15, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip"},
    {0x36, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2"},
    {0x42, "Skip with Partition style", "..\\BBMgr_Skip_Partition"},
    {0x6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm"},
    {0x1a, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF"},
    {0x9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS"},
    {0x58, "Skip_Kestrune", "..\\BBMgr_Skip_Kestrune"},
    {0x54, "Skip with KVR", "..\\BBMgr_Skip_KVR"},
    {0x5d, "Ostra MultiPartition", "..\\BBMgr_Ostra_MultiPartition"},
    {0x5e, "Skip with Required Good Blocks", "..\\BBMgr_Skip_RGB"},
    {0x74, "Generic Multiple Partition", "..\\BBMgr_GenericMPF"},
    {0x72, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip"},
    {0x73, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21"},
    {0x62, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC"},
    {0x6b, "Skip Bad Blocks within PrivateArea", "..\\BBMgr_Skip_PrivateArea"},
    {0x78, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot"},
    {0x69, "Marvell File System", "..\\BBMgr_Marvell"},
    {0x81, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition"},
    {0x86, "Skip_MX31", "..\\BBMgr_Skip_MX31"},
    {0x17, "Pelorin Navigation Skip", "..\\BBMgr_Pelorin_Nav_Skip"},
    {0x38, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS"},
    {0x8a, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2"},
    {0xb0, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4"},
    {0xba, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5"},
    {0x8c, "BBM_ReadBack", "..\\BBMgr_ReadBack"},
    {0x95, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot"},
    {0x96, "Veldrast Navigation large blocks", "..\\BBMgr_Veldrast_Nav_Skip"},
    {0x2b, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS"},
    {0x88, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF"},
    {0x99, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC"},
    {0x8b, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3"},
    {0xa6, "Skip HCC EFFS", "..\\BBMgr_Skip_HCC_EFFS"},
    {0x92, "EMP File System for SDKR2A", "..\\BBMgr_EMP_SDKR2A"},
    {0xb5, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage"},
    {0x56, "BroadCom XOR Remapping", "..\\BBMgr_GL700_Broadcom"},
    {0xb1, "Skip_MX51", "..\\BBMgr_Skip_MX51"},
    {0xc5, "Skip_iMX51_2Kpage", "..\\BBMgr_Skip_iMX51_2Kpage"},
    {0xb8, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot"},
    {0xb7, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table"},
    {0xbe, "Brisko Multiple Partition style", "..\\BBMgr_BriskoMPF"},
    {0xc0, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC"},
    {0xcb, "Mixed style Multiple Partition", "..\\BBMgr_CorrandSkipType"},
    {0xd1, "Block 0 Only", "..\\BBMgr_Block0Only"},
    {0xd5, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP"},
    {0xd7, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21"},
    {0xd9, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP"},
    {0xdb, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM"},
    {0xb6, "Welkram Q500 0.4", "..\\BBMgr_WK_Q500_04"},
    {0xdd, "Brisko Multiple Partition V2 style", "..\\BBMgr_BriskoMPF_V2"},
    {0xe3, "Skip_YQ_BBT", "..\\BBMgr_Skip_YQ_BBT"},
    {0xe7, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC"},
    {0xee, "MTK Android Nand Writer 6516", "..\\BBMgr_MTK_Android_NAND_6516"},
    {0xf2, "Skip With ReedSolomonECC", "..\\BBMgr_Skip_With_ReedSolomonECC"},
    {0xf7, "Skip BBT", "..\\BBMgr_Skip_BBT"},
    {0xfb, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC"},
    {0xfe, "Skip with Check image ECC", "..\\BBMgr_Skip_with_Check_image_ECC"},
};
const int kNumBuiltIn = static_cast<int>(sizeof kBuiltIn / sizeof kBuiltIn[0]);

// The heading and the lines of the built-in schemes.
std::string BuiltInListing()
{
    std::string text = "Registered Bad Blocking schemes are:\n";
    for (const Registered& r : kBuiltIn)
        text += ListingLine(r);
    return text;
}

// --- query functions of test schemes ---------------------------------
BadBlockMgr* NullCtor(BadBlockMgr::BB_SCHEME_PARAMS*) { return nullptr; }

bool AnswersIdOnly(Q q, void** out)
{
    if (q != BadBlockMgr::BB_QUERY_UNIQUE_ID)
        return false;
    *out = BBQueryWordFromId(0x7001);
    return true;
}

BB_SCHEME_REGISTER(NullName, &BBMgr_None::Construct, 0x7002, nullptr, "..\\NullName")
BB_SCHEME_REGISTER(NoCtor, nullptr, 0x7003, "Scheme without constructor", "..\\NoCtor")
BB_SCHEME_REGISTER(HighId, &BBMgr_None::Construct, 0xFFFFFFFFu, "High id", "..\\HighId")
BB_SCHEME_REGISTER(SecondZero, &NullCtor, 0x0, "Second scheme 0", "..\\SecondZero")
BB_SCHEME_REGISTER(Filler, &NullCtor, 0x7100, "Filler", "..\\Filler")

bool CtorQueryFails(Q q, void** out)
{
    if (q == BadBlockMgr::BB_QUERY_CONSTRUCTOR)
        return false;
    return BBQuery_NoCtor(q, out);
}

}  // namespace

class Registry : public bbmtest::HostTest {
protected:
    BadBlockMgr::BB_SCHEME_PARAMS params_ = bbmtest::DeviceParams(&host());
};

// A fresh process holds exactly the built-in schemes, in table order.
TEST_F(Registry, StartUpListIsTheBuiltInSchemesInTableOrder)
{
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), kNumBuiltIn);
    EXPECT_EQ(DebugText(), BuiltInListing());

    for (const Registered& r : kBuiltIn) {
        SCOPED_TRACE(r.name);
        BadBlockMgr::BBQueryFn fn = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(r.id), &fn));
        void* answer = nullptr;
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_SCHEME_NAME, &answer));
        EXPECT_STREQ(static_cast<const char*>(answer), r.name);
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE_NAME, &answer));
        EXPECT_STREQ(static_cast<const char*>(answer), r.file);
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_UNIQUE_ID, &answer));
        EXPECT_EQ(BBQueryIdFromWord(answer), r.id);
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_CONSTRUCTOR, &answer));
        EXPECT_NE(answer, nullptr);
        // Any other query is refused and leaves the answer alone.
        answer = &answer;
        EXPECT_FALSE(fn(static_cast<Q>(4), &answer));
        EXPECT_EQ(answer, &answer);
    }
    EXPECT_TRUE(host().Errors().empty());
}

TEST_F(Registry, TableHolds256EntriesAndRefusesThe257th)
{
    for (int i = kNumBuiltIn; i < 256; ++i)
        ASSERT_EQ(BadBlockMgr::AddBBScheme(&BBQuery_Filler), i + 1);
    sim::Ose::ClearDebug();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&BBQuery_Filler), -1);
    EXPECT_EQ(DebugText(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");

    // The listing holds all 256, written in pieces of at most 2048 characters.
    sim::Ose::ClearDebug();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 256);
    std::string expected = BuiltInListing();
    for (int i = kNumBuiltIn; i < 256; ++i)
        expected += ListingLine({0x7100, "Filler", "..\\Filler"});
    EXPECT_EQ(DebugText(), expected);
    for (const std::string& piece : sim::Ose::DebugLines())
        EXPECT_LT(piece.size(), 2048u);
}

TEST_F(Registry, ListingReportsBrokenEntries)
{
    BadBlockMgr::AddBBScheme(&AnswersIdOnly);
    BadBlockMgr::AddBBScheme(nullptr);
    BadBlockMgr::AddBBScheme(&BBQuery_NoCtor);
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), kNumBuiltIn + 3);
    EXPECT_EQ(DebugText(), BuiltInListing() + "Error querying BadBlocking Scheme\n" +
                               ListingLine({0x7003, "Scheme without constructor", "..\\NoCtor"}));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"32 180 ..\\BadBlockMgr assert failed: fpQuery!=NULL"});
}

// Construct's failures: code, line, message, and no scheme.
TEST_F(Registry, ConstructFailures)
{
    BadBlockMgr::AddBBScheme(&AnswersIdOnly);
    BadBlockMgr::AddBBScheme(&BBQuery_NullName);
    BadBlockMgr::AddBBScheme(&BBQuery_NoCtor);
    BadBlockMgr::AddBBScheme(&CtorQueryFails);
    struct Row {
        const char* what;
        bool setting;
        u32 id;
        std::string error;
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {"setting absent", false, 0, "553 395 ..\\BadBlockMgr Missing parameter: Bad block handling type", {}},
        {"no such id", true, 2, "553 404 ..\\BadBlockMgr Unsupported Bad block handling type ID=0x 2", {}},
        {"wide id", true, 0x1234, "553 404 ..\\BadBlockMgr Unsupported Bad block handling type ID=0x1234", {}},
        {"no display name", true, 0x7001, "553 409 ..\\BadBlockMgr Error querying BadBlocking Scheme", {}},
        {"null display name", true, 0x7002, "553 409 ..\\BadBlockMgr Error querying BadBlocking Scheme", {}},
        {"null constructor", true, 0x7003, "553 417 ..\\BadBlockMgr Error constructing BadBlocking Scheme",
         {"Bad blocking scheme = Scheme without constructor"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host().ClearRecords();
        if (r.setting)
            host().SetSetting("Bad block handling type", r.id);
        else
            host().ClearSetting("Bad block handling type");
        EXPECT_EQ(BadBlockMgr::Construct(&params_, nullptr), nullptr);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{r.error});
        EXPECT_EQ(host().EventLog(), r.log);
        EXPECT_EQ(AlignedBufCount(), 0);
    }
    // The first registration of id 0x7003 answers; the one whose
    // constructor query fails is never reached.
}

TEST_F(Registry, ConstructorQueryFailingGivesError417)
{
    BadBlockMgr::AddBBScheme(&CtorQueryFails);
    host().SetSetting("Bad block handling type", 0x7003);
    EXPECT_EQ(BadBlockMgr::Construct(&params_, nullptr), nullptr);
    EXPECT_EQ(ErrorTexts(),
              std::vector<std::string>{"553 417 ..\\BadBlockMgr Error constructing BadBlocking Scheme"});
}

// A setting name given once must not stay the name of later calls.
TEST_F(Registry, GivenSettingNameDoesNotStick)
{
    char name[] = "Other scheme setting";
    EXPECT_EQ(BadBlockMgr::Construct(&params_, name), nullptr);
    host().SetSetting("Bad block handling type", 0);
    BadBlockMgr* mgr = BadBlockMgr::Construct(&params_, nullptr);
    ASSERT_NE(mgr, nullptr);
    mgr->DeleteObj();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 395 ..\\BadBlockMgr Missing parameter: Other scheme setting"});

    // A given name is read; the setting text is never a format.
    host().ClearRecords();
    host().SetSetting("Scheme %s%n id", 0);
    mgr = BadBlockMgr::Construct(&params_, "Scheme %s%n id");
    ASSERT_NE(mgr, nullptr);
    mgr->DeleteObj();
    host().ClearSetting("Bad block handling type");
    EXPECT_EQ(BadBlockMgr::Construct(&params_, "Missing %s%n"), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 395 ..\\BadBlockMgr Missing parameter: Missing %s%n"});
}

TEST_F(Registry, IdsCompareUnsignedAndTheFirstRegistrationWins)
{
    BadBlockMgr::AddBBScheme(&BBQuery_HighId);
    BadBlockMgr::AddBBScheme(&BBQuery_SecondZero);
    host().SetSetting("Bad block handling type", 0xFFFFFFFFu);
    BadBlockMgr* mgr = BadBlockMgr::Construct(&params_, nullptr);
    ASSERT_NE(mgr, nullptr);
    mgr->DeleteObj();
    host().SetSetting("Bad block handling type", 0);
    mgr = BadBlockMgr::Construct(&params_, nullptr);
    ASSERT_NE(mgr, nullptr);  // "None", not the later id-0 entry whose constructor gives null
    EXPECT_NE(dynamic_cast<BBMgr_None*>(mgr), nullptr);
    mgr->DeleteObj();
    EXPECT_EQ(host().EventLog(), (std::vector<std::string>{"Bad blocking scheme = High id",
                                                           "Bad blocking scheme = None"}));
    BadBlockMgr::BBQueryFn fn = nullptr;
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(-1, &fn));
    EXPECT_EQ(fn, &BBQuery_HighId);
    EXPECT_TRUE(host().Errors().empty());
}

// The entry points a composite scheme uses for its sub-schemes.
TEST_F(Registry, CompositeLookups)
{
    BadBlockMgr::AddBBScheme(&BBQuery_NoCtor);
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x0, &fn));
    const char* name = "stale";
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(fn, &name));
    EXPECT_STREQ(name, "None");

    // Built in the pool after the elements already live (engine, bus layer).
    void* engine = LM_Phapi::AlignedBufGet(100);
    void* bus = LM_Phapi::AlignedBufGet(60);
    BadBlockMgr* sub = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(fn, &params_, &sub));
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_None*>(sub), nullptr);
    EXPECT_EQ(AlignedBufCount(), 3);
    EXPECT_GE(reinterpret_cast<const u8*>(sub), static_cast<const u8*>(bus) + 60);
    sub->DeleteObj();
    EXPECT_EQ(AlignedBufCount(), 2);
    LM_Phapi::AlignedBufFree(bus);
    LM_Phapi::AlignedBufFree(engine);

    // Unknown id: false and a null function.
    fn = &BBQuery_NoCtor;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x2, &fn));
    EXPECT_EQ(fn, nullptr);
    name = "stale";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(fn, &name));
    EXPECT_EQ(name, nullptr);
    BadBlockMgr* untouched = reinterpret_cast<BadBlockMgr*>(&fn);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(fn, &params_, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<BadBlockMgr*>(&fn));

    // A scheme without a constructor: the name answers, construction fails
    // and leaves the result alone.
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x7003, &fn));
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(fn, &name));
    EXPECT_STREQ(name, "Scheme without constructor");
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(fn, &params_, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<BadBlockMgr*>(&fn));
    // A name query answering null counts as a failure.
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&BBQuery_NullName, &name));
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(host().Errors().empty());
    EXPECT_TRUE(host().EventLog().empty());
}

// A constructor that gives no object: BBSchemeContruct fails, raises and
// leaves the result alone, whether the scheme's constructor gives null or
// the pool is full.
TEST_F(Registry, CompositeConstructionWithoutAnObjectFails)
{
    BadBlockMgr* untouched = reinterpret_cast<BadBlockMgr*>(&params_);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&BBQuery_SecondZero, &params_, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<BadBlockMgr*>(&params_));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 417 ..\\BadBlockMgr Error constructing BadBlocking Scheme"});

    host().ClearRecords();
    std::vector<void*> taken;
    for (int i = 0; i < 13; ++i)
        taken.push_back(LM_Phapi::AlignedBufGet(4));
    BadBlockMgr::BBQueryFn none = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x0, &none));
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(none, &params_, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<BadBlockMgr*>(&params_));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"31 136 ..\\LM_Phapi too many elements allocated",
                                                      "553 417 ..\\BadBlockMgr Error constructing BadBlocking Scheme"}));
    for (void* p : taken)
        LM_Phapi::AlignedBufFree(p);
}

// A full pool yields no scheme, and nothing is constructed.
TEST_F(Registry, FullPoolYieldsNoScheme)
{
    std::vector<void*> taken;
    for (int i = 0; i < 13; ++i)
        taken.push_back(LM_Phapi::AlignedBufGet(4));
    host().SetSetting("Bad block handling type", 0);
    sim::Ose::ClearDebug();
    EXPECT_EQ(BadBlockMgr::Construct(&params_, nullptr), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"31 136 ..\\LM_Phapi too many elements allocated"});
    for (void* p : taken)
        LM_Phapi::AlignedBufFree(p);
}
