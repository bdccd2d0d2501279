// The NAND engine object: construction from the device definition, the
// engine settings and objects set up by Initialize, and destruction.
#include "stdnand.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "../frame/LM_Phapi.h"
#include "../platform/Board.h"
#include "../platform/Ose.h"

namespace {

const char kFile[] = "..\\stdnand";

// Device codes of the devices that sit on the legacy NAND adapters.
const u32 kLegacyDeviceCodes[] = {54,  55,  81,  84,  85,  94,  132, 154, 170, 292,  301,  327,
                                  402, 426, 507, 646, 674, 698, 718, 734, 812, 899, 2125, 2174};

// Device code of the adapter whose select pin must be 0xA9.
const u32 kDeviceCodeR617 = 54;

// The one-die record of a device that brings no die records, with room for
// a second record.
NandDieInfo s_DefaultDieInfo[2];

// Pins of the legacy adapters.
const PIN_NAME_E kLegacyWE = PIN_NAME_E(0xA6);
const PIN_NAME_E kLegacyOE = PIN_NAME_E(0xA7);
const PIN_NAME_E kLegacyALE = PIN_NAME_E(0xA5);
const PIN_NAME_E kLegacyCLE = PIN_NAME_E(0xA4);
const PIN_NAME_E kLegacySE = PIN_NAME_E(0xA9);
const PIN_NAME_E kDefaultCE = PIN_NAME_E(8);

// The highest "Error bits allowed in one page" the FPGA can judge: its
// bit-error count per DUT saturates at 15.
const u32 kMaxErrBitsPerPage = 14;

const char kSettingMaxBad[] = "BB: max allowed";
const char kSettingMarkPos[] = "BB: mark position";
const char kSettingMarkMask[] = "BB: mark mask";

u32 DieCountOf(const DEVPARMS* parms) { return ((parms->Flags3 >> 8) & 0xF) + 1; }

}  // namespace

const char* StdNand::strSFVerfiyAfterProg = "Verify After Programming";
const char* StdNand::strSFVerfiyLevel = "Verify Level";
u16 StdNand::default_BBmark_16bitsmallpage[33] = {2, 0, 0, 0, 0, 0, 15};
u8 StdNand::bDisable_ZP = 0;

// --- construction -----------------------------------------------------------

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* nand, bool use8BitBBMarking)
    : FlashAlg64(parms, pins, sectors)
{
    m_AlgoType = ALGO_TYPE_STDNAND;
    m_DataWidth = parms->DataWidth;
    GeometryFrom(*nand);
    m_pinCE = kDefaultCE;
    m_bUse8BitBadBlockMarking = use8BitBBMarking ? 1 : 0;
    CtorInit();
    if (m_bLegacyNandMode) {
        m_pinWE = kLegacyWE;
        m_pinOE = kLegacyOE;
        m_pinALE = kLegacyALE;
        m_pinCLE = kLegacyCLE;
        m_pinSE = kLegacySE;
    } else {
        Raise(EXC_ALG_USAGE, 823, "Obsolete ctor used; please use Parameterset with Pins");
    }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, u32 a1, u32 a2,
                 u32 a3, u32 a4, u32 a5, bool use8BitBBMarking)
    : FlashAlg64(parms, pins, sectors)
{
    m_AlgoType = ALGO_TYPE_STDNAND;
    CtorFromParams(nand, nullptr, nullptr, a1, a2, a3, a4, a5, use8BitBBMarking, 898);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, NAND_OTP_Info* otp,
                 u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, bool use8BitBBMarking)
    : FlashAlg64(parms, pins, sectors)
{
    m_AlgoType = ALGO_TYPE_STDNAND;
    CtorFromParams(nand, otp, nullptr, a1, a2, a3, a4, a5, use8BitBBMarking, 973);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, NAND_OTP_Info* otp,
                 NandDieInfo* dies, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, bool use8BitBBMarking)
    : FlashAlg64(parms, pins, sectors)
{
    m_AlgoType = ALGO_TYPE_STDNAND;
    CtorFromParams(nand, otp, dies, a1, a2, a3, a4, a5, use8BitBBMarking, 1049);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 a1, u64 a2,
                 u64 a3, u64 a4, u64 a5, bool use8BitBBMarking)
    : FlashAlg64(parms, pins, nullptr)
{
    m_AlgoType = type;
    m_devsectorgroups_p = groups;
    m_devparms64_p = parms64;
    CtorFromParams(nand, otp, dies, a1, a2, a3, a4, a5, use8BitBBMarking, 1127);
}

void StdNand::CtorFromParams(StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies, u64 a1, u64 a2,
                             u64 a3, u64 a4, u64 a5, bool use8BitBBMarking, u16 r617Line)
{
    InitFromParams(nand, otp, dies, a1, a2, a3, a4, a5, use8BitBBMarking);
    CtorInit();
    if (m_devparms_p->DeviceCode == kDeviceCodeR617 && m_pinSE != kLegacySE)
        Raise(EXC_ALG_USAGE, r617Line, "m_pinSE must be A9 on adapter R617");
}

void StdNand::InitFromParams(StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies, u64 a1, u64 a2,
                             u64 a3, u64 a4, u64 a5, bool use8BitBBMarking)
{
    m_DataWidth = m_devparms_p->DataWidth;
    GeometryFrom(*nand);
    m_pinWE = nand->PinWE;
    m_pinOE = nand->PinOE;
    m_pinALE = nand->PinALE;
    m_pinCLE = nand->PinCLE;
    m_pinCE = nand->PinCE;
    m_pinSE = nand->PinSE;
    m_BBSchemeParamName = nand->BBSchemeParamName;
    m_HostBlockOffset = nand->HostBlockOffset;
    m_NandWaitStates = nand->NandWaitStates;
    m_OtpInfo_p = otp;
    m_NandDieInfo_p = dies;
    m_DieAvailStart = a1;
    m_DieDataStart = a2;
    m_DieAvailEnd = a3;
    m_DieDataEnd = a4;
    m_DevAvailSize = a5;
    m_bUse8BitBadBlockMarking = use8BitBBMarking ? 1 : 0;
}

void StdNand::CtorInit()
{
    ose::dbg_print("StdNand CtorInit\n");
    m_AlgoType |= ALGO_TYPE_POOL_FLAG;

    m_BBHandlingType = 0;
    m_bFill00InitialBB = 0;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BadBlockDetection = 0;
    m_pPreProgBlocks = nullptr;
    m_bSafetyIDCheckOff = 0;
    m_ChipECCState = 0xF0;

    const u32 override = m_devparms_p->BBMarkOffsetOverride;
    if (override & 0x8000) {
        m_DefBBMarkCompMask = m_DataWidth == 8 ? 0xFF00 : 0;
        m_BadBlkmarkOffset = override & 0x7FFF;
    } else if (m_DataWidth == 8) {
        m_DefBBMarkCompMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else if (m_bUse8BitBadBlockMarking) {
        m_DefBBMarkCompMask = 0;
        m_BadBlkmarkOffset = 2;
    } else {
        m_DefBBMarkCompMask = 0;
        m_BadBlkmarkOffset = 0;
    }

    m_bResetBeforeProgram = (m_devparms_p->Flags2 & 0x1) ? 1 : 0;
    m_bResetBeforeRead = (m_devparms_p->Flags2 & 0x4) ? 1 : 0;

    m_bLegacyNandMode = 0;
    for (u32 code : kLegacyDeviceCodes)
        if (m_devparms_p->DeviceCode == code)
            m_bLegacyNandMode = 1;

    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_ErrBitsAllowedPerPage = 0;
    m_ErrBitsAllowed = 0;
    m_pNewBadCount = new int[4]();
    m_pNewBadBlocks = new u32*[4]();
    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * (m_DataWidth / 8);
    m_bReadDone = 0;
    m_pBadBlockInfoCopy = nullptr;
    m_uSdelayBusyPoll = 0;
    m_NumExtraIDs = 0;
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* nand,
                            bool use8BitBBMarking)
{
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    return where == nullptr ? nullptr : new (where) StdNand(parms, pins, sectors, nand, use8BitBBMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, u32 a1,
                            u32 a2, u32 a3, u32 a4, u32 a5, bool use8BitBBMarking)
{
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    return where == nullptr ? nullptr
                            : new (where) StdNand(parms, pins, sectors, nand, a1, a2, a3, a4, a5, use8BitBBMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, bool use8BitBBMarking)
{
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    return where == nullptr
               ? nullptr
               : new (where) StdNand(parms, pins, sectors, nand, otp, a1, a2, a3, a4, a5, use8BitBBMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, NandDieInfo* dies, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5,
                            bool use8BitBBMarking)
{
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    return where == nullptr
               ? nullptr
               : new (where) StdNand(parms, pins, sectors, nand, otp, dies, a1, a2, a3, a4, a5, use8BitBBMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 a1,
                            u64 a2, u64 a3, u64 a4, u64 a5, bool use8BitBBMarking)
{
    void* where = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    return where == nullptr ? nullptr
                            : new (where) StdNand(parms, pins, groups, nand, otp, dies, parms64, type, a1, a2, a3,
                                                  a4, a5, use8BitBBMarking);
}

// --- destruction --------------------------------------------------------------

StdNand::~StdNand()
{
    ose::dbg_print("StdNand dtor\n");
    if (m_NandAPI_p != nullptr) {
        m_NandAPI_p->DeleteObj();
        m_NandAPI_p = nullptr;
    }
    if (m_bb_mgr_p != nullptr) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = nullptr;
    }
    if (m_api_p != nullptr) {
        m_api_p->MemFree(m_PrimaryBadBlockInfo_p);
        m_api_p->MemFree(m_SecondaryBadBlockInfo_p);
        m_api_p->MemFree(m_pPageBuf);
        m_api_p->MemFree(m_pPageFreeStatus);
        m_api_p->MemFree(m_pBlockLastFreeSpaceBgnPage);
        m_api_p->MemFree(m_pPreProgBlocks);
    }
    m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = m_pPageBuf = m_pPageFreeStatus = m_pPreProgBlocks = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    // A power-up whose scheme asked for marking keeps a copy of the bad-block
    // table until power-down; an algorithm destroyed before that frees it here.
    delete[] m_pBadBlockInfoCopy;
    m_pBadBlockInfoCopy = nullptr;
    delete[] m_pNewBadBlocks;
    delete[] m_pNewBadCount;
    m_pNewBadBlocks = nullptr;
    m_pNewBadCount = nullptr;
    m_OtpInfo_p = nullptr;
}

// --- type queries -------------------------------------------------------------

u32 StdNand::AlgoTypeGet() { return m_AlgoType & 0xFFFF; }

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    switch (query) {
    case ALG_SUPPORT_IMAGE_PAGING:
        return true;
    case ALG_SUPPORT_HW_STREAM:
        if (m_NandAPI_p == nullptr) {
            Raise(EXC_ALG_USAGE, 1394, nullptr);
            return false;
        }
        return m_NandAPI_p->IsZPSupported() && !bDisable_ZP;
    default:
        return false;
    }
}

void StdNand::_FLUSH_CACHE(u32 address, u32 length)
{
    const u32 pvrHigh = platform::SprRead(287) >> 16;
    const u32 line = (pvrHigh == 0x50 || pvrHigh == 0x20) ? 16 : 32;
    const u64 end = static_cast<u64>(address) + length;
    for (u64 a = address & ~(line - 1); a < end; a += line)
        platform::DataCacheFlushLine(static_cast<u32>(a));
}

u32 StdNand::NumDies() const
{
    // Without die records of its own the engine addresses the single die of
    // its default record, whatever the device record claims.
    if (m_NandDieInfo_p == nullptr || m_NandDieInfo_p == s_DefaultDieInfo)
        return 1;
    return DieCountOf(m_devparms_p);
}

// --- host helpers ---------------------------------------------------------------

void StdNand::Raise(u32 code, u16 line, const char* msg)
{
    if (m_api_p != nullptr) {
        m_api_p->ExceptionThrow(code, line, kFile, msg);
        return;
    }
    const bool hostKnown = LM_Phapi::m_flashapi_p != nullptr;
    LM_Phapi::ExceptionThrow(code, line, kFile, msg);
    if (!hostKnown && m_PendingErrCode == 0) {
        m_PendingErrCode = code;
        m_PendingErrLine = line;
        m_PendingErrMsg = msg;
    }
}

void StdNand::Post(const char* line)
{
    if (m_api_p != nullptr)
        m_api_p->EventLogLinePost(line);
}

bool StdNand::Setting(const char* name, u32* value) { return m_api_p != nullptr && m_api_p->SpecialFeatureGet(name, value); }

// --- Initialize -------------------------------------------------------------------

void StdNand::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    if (m_api_p == nullptr) {
        // The host calls Initialize only after the handshake.
        ose::dbg_print("StdNand::Initialize: no host API\n");
        return;
    }
    // What the constructor raised before the host was known reaches it now.
    if (m_PendingErrCode != 0) {
        m_api_p->ExceptionThrow(m_PendingErrCode, m_PendingErrLine, kFile, m_PendingErrMsg);
        m_PendingErrCode = 0;
    }

    // Bad-block information tables: one byte per device block. Without them
    // no power-up can run, so Initialize ends here.
    if (m_PrimaryBadBlockInfo_p == nullptr) {
        m_PrimaryBadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_DevBlocks));
        if (m_PrimaryBadBlockInfo_p == nullptr)
            Raise(EXC_ALG_ERROR, 1444, "No enough memory m_PrimaryBadBlockInfo_p");
    }
    if (m_SecondaryBadBlockInfo_p == nullptr) {
        m_SecondaryBadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_DevBlocks));
        if (m_SecondaryBadBlockInfo_p == nullptr)
            Raise(EXC_ALG_ERROR, 1453, "No enough memory m_SecondaryBadBlockInfo_p");
    }
    if (m_PrimaryBadBlockInfo_p == nullptr || m_SecondaryBadBlockInfo_p == nullptr) {
        m_bBBMReady = 0;
        return;
    }

    QVAlgorithm::Initialize();

    // The bus layer; without one nothing can reach the devices.
    if (m_NandAPI_p == nullptr)
        m_NandAPI_p = NANDHardwareAPI::CreateObj();
    if (m_NandAPI_p == nullptr) {
        Raise(EXC_ALG_USAGE, 1465, "NandAPI initialize failed");
        m_bBBMReady = 0;
        return;
    }
    if (m_NandAPI_p->Initialize(m_api_p, m_bLegacyNandMode != 0) != 0)
        Raise(EXC_ALG_USAGE, 1465, "NandAPI initialize failed");

    const bool smallPage16 = m_DataWidth == 16 && m_MainWords < 1024;
    u32 v = 0;
    if (Setting(kSettingMaxBad, &v) && v < m_DevBlocks)
        m_BlkBadMax = v;
    if (Setting(kSettingMarkPos, &v) && v < m_SpareWords) {
        m_BadBlkmarkOffset = v;
        // The pattern holds 32 positions and its end code; a mark beyond
        // them keeps the pattern as it is.
        if (smallPage16 && v < 32) {
            for (int i = 0; i < 32; ++i)
                default_BBmark_16bitsmallpage[i] = 0;
            default_BBmark_16bitsmallpage[32] = 15;
            default_BBmark_16bitsmallpage[v] = 2;
        }
    }
    m_BBMarkCompMask = m_DefBBMarkCompMask;
    if (Setting(kSettingMarkMask, &v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(v);
        if (smallPage16) {
            // Word, low-byte or high-byte codes by the bits the mask leaves.
            for (int i = 0; i < 32; ++i) {
                u16& code = default_BBmark_16bitsmallpage[i];
                if (code < 1 || code > 6)
                    continue;
                const bool any = (code & 1) != 0;
                if (m_BBMarkCompMask == 0)
                    code = any ? 1 : 2;
                else if (m_BBMarkCompMask == 0xFF00)
                    code = any ? 3 : 4;
                else if (m_BBMarkCompMask == 0x00FF)
                    code = any ? 5 : 6;
            }
        }
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", static_cast<int>(m_BlkBadMax),
              static_cast<int>(m_BadBlkmarkOffset), static_cast<unsigned>(m_BBMarkCompMask));

    const u32 n = (m_devparms_p->Flags2 >> 8) & 0xF;
    m_uSdelayBusyPoll = 50 * ((1u << n) - 1);
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

    if (m_NandAPI_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_NandAPI_p->SetFPGADefaults();
        m_NandAPI_p->SM_InitNandParameters(&parms);
    }
    m_NandAPI_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);

    BadBlockMgr::GetAllBBSchemes();

    // The scheme is built once; a later Initialize keeps the object but
    // takes its mark position and initialises it again (a scheme keeps what
    // it allocated the first time).
    if (m_bb_mgr_p == nullptr) {
        BadBlockMgr::BB_SCHEME_PARAMS params = {
            m_DevBlocks,
            m_ImageBlocks,
            m_PagesPerBlock,
            m_BlkBadMax,
            m_MainWords,
            m_SpareWords,
            m_api_p,
            m_devparms_p->DataWidth,
            static_cast<u32>(m_DieAvailStart),
            static_cast<u32>(m_DieDataStart),
            static_cast<u32>(m_DieAvailEnd),
            static_cast<u32>(m_DieDataEnd),
            static_cast<u32>(m_DevAvailSize),
        };
        m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBSchemeParamName);
    }
    if (m_bb_mgr_p != nullptr) {
        const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset();
        if (offset != 0)
            m_BadBlkmarkOffset = offset & 0xFF;
        m_bb_mgr_p->Initialize();
        m_bb_mgr_p->NewImageDataNotify();
    }
    m_bBBMReady = m_bb_mgr_p != nullptr ? 1 : 0;
    if (!m_bBBMReady) {
        Raise(EXC_ALG_ERROR, 1624, "Initialization failed");
        return;
    }

    m_api_p->ParamStrGet(19);
    if (!InitSettings()) {
        // A table the operations write into could not be had.
        m_bBBMReady = 0;
        return;
    }
    if (!InitDies()) {
        m_bBBMReady = 0;
        return;
    }
    InitStreamingGate();
    InitExtraIDs();
}

bool StdNand::InitSettings()
{
    char line[160];
    u32 v = 0;

    m_bCheckBBMarkInData = 1;
    if (Setting("Check BB Marker In DataFile", &v) && v == 0)
        m_bCheckBBMarkInData = 0;

    // Error bits allowed in one page: the FPGA counts bit errors per DUT in
    // four bits, so it cannot tell more than 14 from "too many".
    if (Setting("Error bits allowed in one page", &v)) {
        std::snprintf(line, sizeof line, "Error bits allowed in one page=%d", static_cast<int>(v));
        Post(line);
        if (v > kMaxErrBitsPerPage) {
            Raise(EXC_ALG_ERROR, 1647, "Error bits allowed in one page exceeds maximum of 16");
        } else {
            m_ErrBitsAllowedPerPage = v;
            m_ErrBitsAllowed = v;
        }
    } else {
        m_ErrBitsAllowedPerPage = 0;
        m_ErrBitsAllowed = 0;
    }

    m_bForceOTPBlankCheck = Setting("Force OTP Blank Check", &v) && v != 0 ? 1 : 0;
    if (m_bForceOTPBlankCheck)
        ose::dbg_print("Force OTP Blank Check Enabled \n");

    m_BBHandlingType = 1;
    if (Setting("Bad block handling type", &v))
        m_BBHandlingType = v;
    if (m_BBHandlingType == 0)
        ose::dbg_print("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    // Set only: an Initialize without the setting keeps what an earlier one
    // found.
    if (Setting("Fill00 to Initial BB", &v) && v != 0) {
        if (m_api_p->JobTypeGet() != 1)
            Raise(EXC_ALG_ERROR, 1676, "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = 1;
        ose::dbg_print("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }

    for (int d = 0; d < 4; ++d)
        m_pDutReadReg[d] = m_api_p->FPGARegAddrGet(13 + d);

    m_ReadyBitMask = 0x40;
    if (m_devparms_p->Flags1 & 0x800000) {
        m_ReadyBitMask = static_cast<u16>(1u << ((m_devparms_p->Flags1 >> 20) & 0x7));
        dbgprintf("Ready Bit status is 0x%X\n", static_cast<unsigned>(m_ReadyBitMask));
    }

    if (Setting(strSFVerfiyAfterProg, &v)) {
        std::snprintf(line, sizeof line, "%s=%d", strSFVerfiyAfterProg, static_cast<int>(v));
        Post(line);
        if (v == 0 || v == 1) {
            m_bVerifyAfterProg = static_cast<u8>(v);
        } else {
            std::snprintf(line, sizeof line, "Unexpected setting for %s", strSFVerfiyAfterProg);
            Raise(EXC_ALG_ERROR, 1718, line);
        }
    }

    m_VerifyStep = 1;
    if (Setting(strSFVerfiyLevel, &v)) {
        std::snprintf(line, sizeof line, "%s=%d", strSFVerfiyLevel, static_cast<int>(v));
        Post(line);
        switch (v) {
        case 100: m_VerifyStep = 1; break;
        case 50: m_VerifyStep = 2; break;
        case 25: m_VerifyStep = 4; break;
        case 10: m_VerifyStep = 10; break;
        default:
            std::snprintf(line, sizeof line, "Unexpected setting for %s", strSFVerfiyLevel);
            Raise(EXC_ALG_ERROR, 1735, line);
            break;
        }
    }

    // One page of 0xFF for the scheme's mark pages; a second Initialize
    // keeps the buffer it has.
    if (m_pPageBuf == nullptr)
        m_pPageBuf = static_cast<u8*>(m_api_p->MemAlloc(m_PageBytes));
    if (m_pPageBuf == nullptr) {
        Raise(EXC_ALG_ERROR, 1624, "Initialization failed");
        return false;
    }
    std::memset(m_pPageBuf, 0xFF, m_PageBytes);

    if (!InitFreePageTables())
        return false;

    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BadBlockDetection = 0;
    if (Setting("bad block detection", &v)) {
        m_BadBlockDetection = v;
        if (v != 0) {
            const BB_MARK_STYLE_E style = m_bb_mgr_p->BB_QueryStyle();
            Post("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
            Post("Please NOT put on programmed chips and blank chips together!\n");
            switch (style) {
            case BBMARK_DEFAULT: Post("BBM Use BBMARK_DEFAULT BB mark style\n"); break;
            case BBMARK_PAGECHECK: Post("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
            case BBMARK_TABLE: Post("BBM Use BBMARK_TABLE BB mark style\n"); break;
            default:
                // An unknown style keeps the factory-mark scan.
                Raise(EXC_ALG_ERROR, 1810, "Error: Unknown BB MARK STYLE");
                break;
            }
            if (style == BBMARK_DEFAULT || style == BBMARK_PAGECHECK || style == BBMARK_TABLE)
                m_BBMarkStyle = style;
        }
    }
    return true;
}

bool StdNand::InitFreePageTables()
{
    u32 v = 0;
    m_bSkipFreePages = Setting("Skip Free Pages", &v) && v != 0 ? 1 : 0;
    m_bSkipLastFreeSpace = Setting("Skip Last Free Space", &v) && v != 0 ? 1 : 0;
    if (m_bSkipFreePages)
        ose::dbg_print("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
        ose::dbg_print(
            "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n");
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return true;

    const u32 statusBytes = m_ImageBlocks * m_PagesPerBlock / 8;
    const u32 lastFreeBytes = m_ImageBlocks * 2;
    if (m_pPageFreeStatus == nullptr) {
        m_pPageFreeStatus = static_cast<u8*>(m_api_p->MemAlloc(statusBytes));
        if (m_pPageFreeStatus == nullptr)
            Raise(EXC_ALG_ERROR, 1775, "No enough space for m_pPageFreeStatus");
    }
    if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
        m_pBlockLastFreeSpaceBgnPage = static_cast<u16*>(m_api_p->MemAlloc(lastFreeBytes));
        if (m_pBlockLastFreeSpaceBgnPage == nullptr)
            Raise(EXC_ALG_ERROR, 1779, "No enough space for m_pBlockLastFreeSpaceBgnPage");
    }
    if (m_pPageFreeStatus == nullptr || m_pBlockLastFreeSpaceBgnPage == nullptr)
        return false;
    std::memset(m_pPageFreeStatus, 0, statusBytes);
    std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, lastFreeBytes);
    return true;
}

bool StdNand::InitDies()
{
    const u32 dies = DieCountOf(m_devparms_p);
    if (m_NandDieInfo_p == nullptr) {
        if (dies > 1)
            Raise(EXC_ALG_ERROR, 1857, "Error: No die info while die numbers > 1");
        s_DefaultDieInfo[0].DeviceID = m_devparms_p->DeviceID;
        s_DefaultDieInfo[0].PinCE = m_pinCE;
        s_DefaultDieInfo[0].FirstBlock = 0;
        s_DefaultDieInfo[0].LastBlock = m_DevBlocks - 1;
        s_DefaultDieInfo[1] = NandDieInfo{};
        m_NandDieInfo_p = s_DefaultDieInfo;
    }

    dbgprintf("bad block detection is #%d\n", static_cast<int>(m_BadBlockDetection));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(dies));
    if (m_devparms_p->Flags3 & 0x1000)
        ose::dbg_print("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_devparms_p->Flags3 & 0x4)
        ose::dbg_print("Force KBXII to use std mode\n");
    if (m_PageBytes % 4 != 0)
        dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        ose::dbg_print("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                       "supportted!\n");

    const int preProg = m_bb_mgr_p->GetNumBlocksPreProg();
    m_PreProgSlots = 0;
    if (preProg > 0) {
        if (m_pPreProgBlocks != nullptr)
            m_api_p->MemFree(m_pPreProgBlocks);
        const u32 bytes = static_cast<u32>(preProg) + 5;
        m_pPreProgBlocks = static_cast<u8*>(m_api_p->MemAlloc(bytes));
        if (m_pPreProgBlocks == nullptr) {
            Raise(EXC_ALG_ERROR, 1624, "Initialization failed");
            return false;
        }
        std::memset(m_pPreProgBlocks, 0, bytes);
        m_PreProgSlots = preProg;
        dbgprintf("#%d blocks needs to be pre-programmed!\n", preProg);
    }

    Post("While an addressed error report, The address is formatted as:\n");
    Post("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    u32 v = 0;
    m_bSafetyIDCheckOff = Setting("forcely close safety ID check", &v) && v != 0 ? 1 : 0;
    if (m_bSafetyIDCheckOff)
        Post("safety ID check(what is designed to make sure the chip is properly working while detect BB) had "
             "been forcely closed, NOT recommend!\n");
    m_bHardwareECC = Setting("Hardware ECC", &v) && v == 1 ? 1 : 0;
    return true;
}

void StdNand::InitStreamingGate()
{
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_ZP = 1;
        Post("Disable ZP as Skip Free Pages enabled.\n");
    }
    const u32 blocks = m_bb_mgr_p->NumBlocksProgGet();
    for (u32 block = 0; block < blocks; ++block) {
        if (m_api_p->BlockSelectGet(BLOCK_LIST_PROGRAM, block + static_cast<u32>(m_HostBlockOffset)) &&
            QueryExpOnChipECCState(static_cast<int>(block)) != 0) {
            bDisable_ZP = 1;
            Post("Disable ZP as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (DieCountOf(m_devparms_p) > 1) {
        bDisable_ZP = 1;
        Post("Disable ZP as Multi-Dies not supported yet\n");
    }
    u32 v = 0;
    if (Setting("Disable Zephrane", &v) && v != 0) {
        bDisable_ZP = 1;
        Post("Disable ZP as special feature disabled it\n");
    }
    if (!bDisable_ZP) {
        Post("WARNNING: Zephrane can't fully support checking BB mark within data file\n");
        Post("Zephrane can be disabled via speical feature [Disable Zephrane]\n");
    }
}

void StdNand::InitExtraIDs()
{
    m_NumExtraIDs = 0;
    u32 v = 0;
    if (Setting("extra ID: check extra IDs", &v) && v >= 1 && v <= 10)
        m_NumExtraIDs = v;
    char name[48];
    for (u32 i = 1; i <= m_NumExtraIDs; ++i) {
        m_ExtraIDs[i - 1] = 0xFFFF;
        std::snprintf(name, sizeof name, "extra ID: %dth ID value", static_cast<int>(i));
        if (Setting(name, &v))
            m_ExtraIDs[i - 1] = static_cast<u16>(v);
    }
    if (m_NumExtraIDs == 0)
        return;
    char line[128];
    int at = std::snprintf(line, sizeof line, "check #%d extra IDs: ", static_cast<int>(m_NumExtraIDs));
    for (u32 i = 0; i < m_NumExtraIDs && at > 0 && static_cast<size_t>(at) < sizeof line; ++i)
        at += std::snprintf(line + at, sizeof line - at, "_0x%X", static_cast<unsigned>(m_ExtraIDs[i]));
    Post(line);
}
