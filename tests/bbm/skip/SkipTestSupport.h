// Shared set-up of the skip scheme tests: the schemes under test with what
// each states about itself, four DUTs with different bad blocks, the engine's
// power-up sequence, and an independent reference of the skip translation.
#ifndef TESTS_BBM_SKIP_SKIPTESTSUPPORT_H
#define TESTS_BBM_SKIP_SKIPTESTSUPPORT_H

#include <array>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/BbmTestSupport.h"
#include "support/SchemeRig.h"
#include "bbm/skip/BBMgr_EMP_SDKR2A.h"
#include "bbm/skip/BBMgr_Skip_HCC_EFFS.h"
#include "bbm/skip/BBMgr_Pelorin_Nav_Skip.h"
#include "bbm/skip/BBMgr_Skip.h"
#include "bbm/skip/BBMgr_Skip_BBMark.h"
#include "bbm/skip/BBMgr_Skip_BCH24EC.h"
#include "bbm/skip/BBMgr_Skip_MLC.h"
#include "bbm/skip/BBMgr_Skip_MLC2.h"
#include "bbm/skip/BBMgr_Skip_MLC3.h"
#include "bbm/skip/BBMgr_Skip_MLC4.h"
#include "bbm/skip/BBMgr_Skip_MLC5.h"
#include "bbm/skip/BBMgr_Skip_Monahans_ECC.h"
#include "bbm/skip/BBMgr_Veldrast_Nav_Skip.h"

namespace skiptest {

// One scheme under test, as its documentation states it.
struct SchemeRow {
    u32 id;
    const char* name;           // display name
    const std::type_info* cls;  // class of the object it constructs
    bool isSkip;                // the object is a BBMgr_Skip
    u16 rangeLine;              // range error of BlockNumTranslate(logical, phys)
    const char* rangeFile;
    // The three-argument form raises rangeLine for every DUT; otherwise it is
    // the framework's skip (line 1164 of "..\BadBlockMgr", active DUTs only).
    bool ownFrom;
    const char* dtorLines;  // debug output of DeleteObj
    // Errors that Initialize raises on the 16-bit test device (with the
    // settings of SkipSchemeTest).
    std::vector<std::string> initErrors;
};

inline const std::vector<SchemeRow>& Schemes()
{
    static const std::vector<SchemeRow> rows = {
        {0x1, "Skip Bad Blocks", &typeid(BBMgr_Skip), true, 209, "..\\BBMgr_Skip", true,
         "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n", {}},
        {0x3c, "Skip with Specail Bad Block Mark", &typeid(BBMgr_Skip_BBMark), false, 309, "..\\BBMgr_Skip_BBMark",
         true, "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n", {}},
        {0x17, "Pelorin Navigation Skip", &typeid(BBMgr_Pelorin_Nav_Skip), false, 250, "..\\BBMgr_Pelorin_Nav_Skip",
         false, "BBMgr_Pelorin_Nav_Skip: dtor\nBadBlockMgr: dtor\n", {}},
        {0x96, "Veldrast Navigation large blocks", &typeid(BBMgr_Veldrast_Nav_Skip), false, 291,
         "..\\BBMgr_Veldrast_Nav_Skip", false, "BBMgr_Veldrast_Nav_Skip: dtor\nBadBlockMgr: dtor\n",
         {"553 186 ..\\BBMgr_Veldrast_Nav_Skip device data width specified niether 16 nor 8!?"}},
        {0xb5, "Skip with Atmel BBM Largepage", &typeid(BBMgr_Skip), true, 209, "..\\BBMgr_Skip", true,
         "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n", {}},
        {0xc0, "Skip With Monahans ECC", &typeid(BBMgr_Skip_Monahans_ECC), false, 239, "..\\BBMgr_Skip_Monahans_ECC",
         true, "BBMgr_Skip_Monahans_ECC: dtor\nBadBlockMgr: dtor\n", {}},
        {0x62, "Skip Bad Blocks for MLC", &typeid(BBMgr_Skip_MLC), false, 239, "..\\BBMgr_Skip_MLC", true,
         "BBMgr_Skip_MLC: dtor\nBadBlockMgr: dtor\n", {}},
        {0x8a, "Skip bad blocks MLC2", &typeid(BBMgr_Skip_MLC2), false, 239, "..\\BBMgr_Skip_MLC2", true,
         "BBMgr_Skip_MLC2: dtor\nBadBlockMgr: dtor\n", {}},
        {0xb0, "Skip bad blocks MLC4", &typeid(BBMgr_Skip_MLC4), false, 239, "..\\BBMgr_Skip_MLC4", true,
         "BBMgr_Skip_MLC4: dtor\nBadBlockMgr: dtor\n", {}},
        {0xba, "Skip bad blocks MLC5", &typeid(BBMgr_Skip_MLC5), false, 239, "..\\BBMgr_Skip_MLC5", true,
         "BBMgr_Skip_MLC5: dtor\nBadBlockMgr: dtor\n", {}},
        {0x8b, "Skip bad blocks MLC3", &typeid(BBMgr_Skip_MLC3), false, 256, "..\\BBMgr_Skip_MLC3", true,
         "BBMgr_Skip_MLC3: dtor\nBadBlockMgr: dtor\n", {}},
        {0xa6, "Skip HCC EFFS", &typeid(BBMgr_Skip_HCC_EFFS), true, 209, "..\\BBMgr_Skip", true,
         "BBMgr_Skip_HCC_EFFS: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n", {}},
        {0x92, "EMP File System for SDKR2A", &typeid(BBMgr_EMP_SDKR2A), false, 367, "..\\BBMgr_EMP_SDKR2A",
         false, "BBMgr_EMP_SDKR2A:\tdtor\nBadBlockMgr: dtor\n", {}},
        {0xfb, "Skip BCH24-EC", &typeid(BBMgr_Skip_BCH24EC), true, 209, "..\\BBMgr_Skip", true,
         "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n", {}},
    };
    return rows;
}

// Bad blocks of DUT 0 to 3.
using DutBadBlocks = rig::DutBlocks;

// The four DUTs of most tests: none; adjacent blocks at the target (3 and 4,
// then 9, and a run further up); the first and the last block; the maximum
// of 80 at the top of the device.
inline DutBadBlocks FourDuts()
{
    DutBadBlocks bad;
    bad[1] = {3, 4, 9, 2000, 2001, 2002};
    bad[2] = {0, 4095};
    for (u32 b = 4016; b < 4096; ++b)
        bad[3].push_back(b);
    return bad;
}

}  // namespace skiptest

class SkipSchemeTest : public bbmtest::HostTest {
protected:
    void SetUp() override
    {
        bbmtest::HostTest::SetUp();
        // "Skip with Specail Bad Block Mark" needs its mark position.
        host().SetSetting("Bad Block Marker Offset", 10);
        SetActiveDuts(0xF);
    }

    // The engine's sequence: construction by setting, mark offset,
    // Initialize, NewImageDataNotify.
    BadBlockMgr* Create(u32 id, BadBlockMgr::BB_SCHEME_PARAMS p)
    {
        host().SetSetting("Bad block handling type", id);
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr != nullptr) {
            markOffset_ = mgr->GetBadBlockMarkOffset();
            mgr->Initialize();
            mgr->NewImageDataNotify();
        }
        return mgr;
    }
    BadBlockMgr* Create(u32 id, u32 imageBlocks = 4096)
    {
        return Create(id, bbmtest::DeviceParams(&host(), imageBlocks));
    }

    // DUT d's page `page` of logical block `block` as the scheme hands it
    // out, asked through a one-page window of 0x5A bytes of this device's
    // pages: the page's bytes, {0x5A} for the window's own page, empty for
    // none. The mode it was handed in goes to *mode.
    std::vector<u8> SchemePage(BadBlockMgr* mgr, u32 block, u32 page, u32 d, BadBlockMgr::DATA_MODE_E* mode = nullptr)
    {
        const size_t pageBytes = 2 * (1024 + 32);
        std::vector<u8> window(pageBytes, 0x5A);
        ImagePageInfo info{};
        const u64 offset = (static_cast<u64>(block) * 64 + page) * pageBytes;
        info.beg_data_p = window.data();
        info.end_data_p = window.data() + window.size() - 1;
        info.data_offset = static_cast<u32>(offset);
        info.data_offset_hi = static_cast<u32>(offset >> 32);
        BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        mgr->PageDataGet(block, page, m, data, info);
        if (mode != nullptr)
            *mode = m;
        if (d > 3 || data[d] == nullptr)
            return {};
        if (data[d] == window.data())
            return std::vector<u8>(1, 0x5A);
        return std::vector<u8>(data[d], data[d] + pageBytes);
    }

    // The four data pointers the scheme hands out for page `page` of logical
    // block `block`, asked through `window` (image offset 0); the mode it
    // handed them in goes to `mode`.
    static std::vector<u8*> PageDataOn(BadBlockMgr* mgr, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                                       std::vector<u8>& window)
    {
        ImagePageInfo info{};
        info.beg_data_p = window.data();
        info.end_data_p = window.data() + window.size() - 1;
        info.data_offset = 0;
        mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        mgr->PageDataGet(block, page, mode, data, info);
        return std::vector<u8*>(data, data + 4);
    }

    u32 markOffset_ = 0xFFFFFFFF;
};

#endif
