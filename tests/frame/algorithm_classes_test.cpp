// The algorithm class tree: not-supported defaults, destruction by type,
// API registration and the base operations.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "include/FlashAlg64.h"
#include "support/Fixtures.h"

namespace {

using testsupport::DebugHas;

DEVPARMS parms = {1, 815, 0, 0xAD, 0xBC, 16, 0, 0, 4096, 168, 185, 800, 170, 0, 0, 0, 0, 0, 0, 0, 0, {}};

int destructed = 0;
int deleted = 0;

class Flash : public FlashAlg {
public:
    Flash() : FlashAlg(&parms, nullptr, nullptr) {}
};

class Paged : public FlashAlg64 {
public:
    explicit Paged(u32 type) : FlashAlg64(&parms, nullptr, nullptr) { m_AlgoType = type; }
    ~Paged() override { ++destructed; }
    static void* operator new(size_t n) { return ::operator new(n); }
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p)
    {
        ++deleted;
        ::operator delete(p);
    }
};

class VDtor : public FlashAlgVDtor {
public:
    explicit VDtor(u32 type) : FlashAlgVDtor(&parms, nullptr, nullptr) { m_AlgoType = type; }
    ~VDtor() override { ++destructed; }
    static void* operator new(size_t n) { return ::operator new(n); }
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p)
    {
        ++deleted;
        ::operator delete(p);
    }
};

class Basic : public QVAlgorithm {
public:
    Basic() : QVAlgorithm(&parms, nullptr) {}
    ProgAPI* api() const { return m_progapi_p; }
};

class AlgorithmClasses : public testsupport::HostedTest {
protected:
    void SetUp() override
    {
        HostedTest::SetUp();
        destructed = deleted = 0;
    }
};

struct DefaultCase {
    const char* name;
    std::function<u32(Flash&)> call;
    u16 line;
    u32 result;
};

TEST_F(AlgorithmClasses, FlashAlgDefaultsRaiseNotSupported)
{
    const DefaultCase cases[] = {
        {"PowerUp", [](Flash& a) { a.PowerUp(); return 0u; }, 28, 0},
        {"PowerDown", [](Flash& a) { a.PowerDown(); return 0u; }, 34, 0},
        {"IDCheck", [](Flash& a) { return a.IDCheck() ? 1u : 0u; }, 40, 0},
        {"BlankCheck", [](Flash& a) { return a.BlankCheck(); }, 47, ALG_FAIL},
        {"Erase", [](Flash& a) { return a.Erase(); }, 54, ALG_FAIL},
        {"Program", [](Flash& a) { return a.Program(); }, 61, ALG_FAIL},
        {"Protect", [](Flash& a) { return a.Protect(); }, 68, ALG_FAIL},
        {"Verify", [](Flash& a) { return a.Verify(); }, 75, ALG_FAIL},
        {"Read", [](Flash& a) { return a.Read(); }, 82, ALG_FAIL},
        {"EraseBlock", [](Flash& a) { return a.EraseBlock(3); }, 90, 0},
        {"ProgramBlock", [](Flash& a) { return a.ProgramBlock(3); }, 98, 0},
        {"ProtectBlock", [](Flash& a) { return a.ProtectBlock(3); }, 106, 0},
        {"Function1", [](Flash& a) { return a.Function1(nullptr, 0); }, 115, 0},
        {"Function2", [](Flash& a) { return a.Function2(nullptr, 0); }, 124, 0},
        {"Function3", [](Flash& a) { return a.Function3(nullptr, 0); }, 133, 0},
        {"Op1", [](Flash& a) { return a.Op1(nullptr, 0); }, 142, 0},
        {"Op2", [](Flash& a) { return a.Op2(nullptr, 0); }, 151, 0},
        {"Op3", [](Flash& a) { return a.Op3(nullptr, 0); }, 160, 0},
    };
    Flash alg;
    alg.ProgApiPtrSet(&host());
    for (const DefaultCase& c : cases) {
        host().ClearRecords();
        EXPECT_EQ(c.call(alg), c.result) << c.name;
        ASSERT_EQ(host().Errors().size(), 1u) << c.name;
        const sim::RaisedError& e = host().Errors()[0];
        EXPECT_EQ(e.code, EXC_NOT_SUPPORTED) << c.name;
        EXPECT_EQ(e.line, c.line) << c.name;
        EXPECT_EQ(e.file, "include\\FlashAlg") << c.name;
        EXPECT_FALSE(e.hasMsg) << c.name;
    }
}

struct Default64Case {
    const char* name;
    std::function<u32(FlashAlg64&)> call;
    u16 line;
    const char* file;
    u32 result;
};

TEST_F(AlgorithmClasses, FlashAlg64DefaultsRaiseNotSupportedInTheirOwnFile)
{
    ImagePageInfo info{};
    const char* const f64 = "include\\FlashAlg64";
    const char* const f = "include\\FlashAlg";
    const Default64Case cases[] = {
        {"PowerUp", [](FlashAlg64& a) { a.PowerUp(); return 0u; }, 27, f64, 0},
        {"PowerDown", [](FlashAlg64& a) { a.PowerDown(); return 0u; }, 33, f64, 0},
        {"IDCheck", [](FlashAlg64& a) { return a.IDCheck() ? 1u : 0u; }, 39, f64, 0},
        {"BlankCheck", [](FlashAlg64& a) { return a.BlankCheck(); }, 46, f64, ALG_FAIL},
        {"Erase", [](FlashAlg64& a) { return a.Erase(); }, 53, f64, ALG_FAIL},
        {"Program(info)", [&](FlashAlg64& a) { return static_cast<AlgImagePaging&>(a).Program(info); }, 60, f64,
         ALG_FAIL},
        {"Protect", [](FlashAlg64& a) { return a.Protect(); }, 67, f64, ALG_FAIL},
        {"Verify(info)", [&](FlashAlg64& a) { return static_cast<AlgImagePaging&>(a).Verify(info); }, 74, f64,
         ALG_FAIL},
        {"Read(info)", [&](FlashAlg64& a) { return static_cast<AlgImagePaging&>(a).Read(info); }, 81, f64,
         ALG_FAIL},
        {"VerifySecProt", [](FlashAlg64& a) { return a.VerifySecProt(); }, 90, f64, ALG_FAIL},
        {"ReadSecProt", [](FlashAlg64& a) { return a.ReadSecProt(); }, 96, f64, ALG_FAIL},
        {"EraseBlock", [](FlashAlg64& a) { return a.EraseBlock(1); }, 108, f64, 0},
        {"ProgramBlock", [](FlashAlg64& a) { return a.ProgramBlock(1); }, 116, f64, 0},
        {"ProtectBlock", [](FlashAlg64& a) { return a.ProtectBlock(1); }, 124, f64, 0},
        {"Function1", [](FlashAlg64& a) { return a.Function1(nullptr, 0); }, 133, f64, 0},
        {"Function2", [](FlashAlg64& a) { return a.Function2(nullptr, 0); }, 142, f64, 0},
        {"Function3", [](FlashAlg64& a) { return a.Function3(nullptr, 0); }, 151, f64, 0},
        {"Op1", [](FlashAlg64& a) { return a.Op1(nullptr, 0); }, 160, f64, 0},
        {"Op2", [](FlashAlg64& a) { return a.Op2(nullptr, 0); }, 169, f64, 0},
        {"Op3", [](FlashAlg64& a) { return a.Op3(nullptr, 0); }, 178, f64, 0},
        // Kept from the flash algorithm.
        {"Program()", [](FlashAlg64& a) { return static_cast<FlashAlg&>(a).Program(); }, 61, f, ALG_FAIL},
        {"Verify()", [](FlashAlg64& a) { return static_cast<FlashAlg&>(a).Verify(); }, 75, f, ALG_FAIL},
        {"Read()", [](FlashAlg64& a) { return static_cast<FlashAlg&>(a).Read(); }, 82, f, ALG_FAIL},
    };
    Paged alg(AlgorithmTypes::ALGO_TYPE_STDNAND);
    alg.ProgApiPtrSet(&host());
    for (const Default64Case& c : cases) {
        host().ClearRecords();
        EXPECT_EQ(c.call(alg), c.result) << c.name;
        ASSERT_EQ(host().Errors().size(), 1u) << c.name;
        EXPECT_EQ(host().Errors()[0].code, EXC_NOT_SUPPORTED) << c.name;
        EXPECT_EQ(host().Errors()[0].line, c.line) << c.name;
        EXPECT_EQ(host().Errors()[0].file, c.file) << c.name;
    }
}

TEST_F(AlgorithmClasses, DefaultBeforeHandshakeGoesToTheDebugChannel)
{
    LM_Phapi::m_flashapi_p = nullptr;
    Flash alg;
    EXPECT_EQ(alg.Erase(), ALG_FAIL);
    EXPECT_TRUE(DebugHas("Error at include\\FlashAlg line 54\n"));
}

TEST_F(AlgorithmClasses, DestructOfPoolObjectRunsTheDestructorAndReleasesItsElement)
{
    void* where = LM_Phapi::AlignedBufGet(sizeof(Paged));
    auto* alg = new (where) Paged(AlgorithmTypes::ALGO_TYPE_STDNAND | AlgorithmTypes::ALGO_TYPE_POOL_FLAG);
    ASSERT_EQ(AlignedBufCount(), 1);
    QVAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(destructed, 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(AlignedBufCount(), 0);
    EXPECT_TRUE(DebugHas("QVAlg Destruct: manual delete from LM_Phapi buffer\n"));
}

TEST_F(AlgorithmClasses, DestructByTypeDeletesOrLeavesAlone)
{
    struct Case {
        u32 type;
        int destructed;
        int deleted;
    };
    const Case cases[] = {
        {AlgorithmTypes::ALGO_TYPE_STDNAND, 1, 1},      {AlgorithmTypes::ALGO_TYPE_PAGING_B, 1, 1},
        {AlgorithmTypes::ALGO_TYPE_PAGING_C, 1, 1},     {AlgorithmTypes::ALGO_TYPE_PAGING_HEAP, 1, 1},
        {AlgorithmTypes::ALGO_TYPE_PAGING_HEAP | AlgorithmTypes::ALGO_TYPE_POOL_FLAG, 1, 1},
        {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {7, 0, 0}, {10, 0, 0}, {0x7FFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        destructed = deleted = 0;
        Paged* alg = new Paged(c.type);
        QVAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(destructed, c.destructed) << c.type;
        EXPECT_EQ(deleted, c.deleted) << c.type;
        EXPECT_EQ(AlignedBufCount(), 0) << c.type;
        if (c.deleted == 0)
            delete alg;
    }
    for (u32 type : {u32(AlgorithmTypes::ALGO_TYPE_VDTOR_A), u32(AlgorithmTypes::ALGO_TYPE_VDTOR_B)}) {
        destructed = deleted = 0;
        QVAlgorithm::AlgorithmDestruct(new VDtor(type));
        EXPECT_EQ(destructed, 1) << type;
        EXPECT_EQ(deleted, 1) << type;
    }
    QVAlgorithm::AlgorithmDestruct(nullptr);
}

TEST_F(AlgorithmClasses, OnlyFlashApiTypeRegistersTheHost)
{
    LM_Phapi::m_flashapi_p = nullptr;
    Basic basic;
    basic.ProgApiPtrSet(&host());
    EXPECT_EQ(basic.api(), &host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);

    Flash flash;
    flash.ProgApiPtrSet(&host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host());
}

TEST_F(AlgorithmClasses, PlainImagePagingSupportsOnlyImagePaging)
{
    Paged alg(AlgorithmTypes::ALGO_TYPE_STDNAND);
    void* out = &alg;
    EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_HW_STREAM, &out));
    EXPECT_EQ(out, nullptr);
    out = &alg;
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
}

TEST_F(AlgorithmClasses, BaseOperationsUseTheDeviceRecordAndTheHost)
{
    Basic basic;
    EXPECT_EQ(basic.AlgoTypeGet(), u32(AlgorithmTypes::ALGO_TYPE_BASIC));
    EXPECT_EQ(basic.APITypeGet(), u32(AlgorithmTypes::PROG_API_BASIC));
    basic.Initialize();  // no host yet: nothing happens
    EXPECT_FALSE(DebugHas("QVAlgorithm Initialized\n"));
    basic.ProgApiPtrSet(&host());
    basic.Initialize();
    EXPECT_TRUE(DebugHas("QVAlgorithm Initialized\n"));
    EXPECT_TRUE(DebugHas("QVAlgorithm Constructed\n"));

    basic.PowerUp();
    basic.PowerDown();
    const std::vector<sim::SupplyCall>& s = host().SupplyCalls();
    ASSERT_EQ(s.size(), 6u);
    const u16 levels[6] = {185, 800, 170, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s[i].supply, i % 3 + 1);
        EXPECT_EQ(s[i].level, levels[i]);
        EXPECT_TRUE(s[i].apply);
    }

    Flash flash;
    EXPECT_EQ(flash.GetNumSectors(), 4096u);
    EXPECT_EQ(flash.GetDevParms(), &parms);
    EXPECT_EQ(flash.AlgoTypeGet(), u32(AlgorithmTypes::ALGO_TYPE_FLASH));
    EXPECT_EQ(flash.APITypeGet(), u32(AlgorithmTypes::PROG_API_FLASH));
}

}  // namespace
