// The generic parallel-NAND algorithm: one object drives up to four devices
// (DUTs) at once through the programmer's FPGA, with the bad-block scheme
// that the user chose.
//
// The class is declared here completely; its bodies are spread by area:
//   stdnand.cpp           construction, Initialize, destruction, type queries
//   stdnand_prim.cpp      translation, dies, gang control, address cycles,
//                         busy waits, resets, failure reports
//   stdnand_power.cpp     power-up, power-down, ID checks
//   stdnand_erase.cpp     erase and blank check
//   stdnand_program.cpp   program paths, free pages, pre-programmed blocks
//   stdnand_verify.cpp    verify paths and read
//   stdnand_stream.cpp    streaming (Zephrane) program and verify
//   stdnand_otp.cpp       OTP operations and the protection entries
//   stdnand_badblock.cpp  initial bad-block scan, marks and fills
#ifndef NAND_STDNAND_H
#define NAND_STDNAND_H

#include <cstddef>

#include "../bbm/BadBlockMgr.h"
#include "../include/DevParms.h"
#include "../include/FlashAlg64.h"
#include "NANDAPI.h"
#include "StdNandTypes.h"

struct StdNandTestAccess;
struct BlankCheckRestriction;

class StdNand : public FlashAlg64 {
public:
    // Obsolete: geometry only; the pins are the legacy adapters' defaults.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* nand, bool use8BitBBMarking);
    // The one device definitions use. a1-a5: die available start, die data
    // start, die available end, die data end, device available size.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, u32 a1, u32 a2,
            u32 a3, u32 a4, u32 a5, bool use8BitBBMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, NAND_OTP_Info* otp,
            u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, bool use8BitBBMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, NAND_OTP_Info* otp,
            NandDieInfo* dies, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, bool use8BitBBMarking);
    // 64-bit geometry: sector groups instead of a sector table.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand, NAND_OTP_Info* otp,
            NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 a1, u64 a2, u64 a3, u64 a4, u64 a5,
            bool use8BitBBMarking);

    // Each builds the object in an element of the aligned buffer pool; null
    // when the pool has no room.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* nand,
                              bool use8BitBBMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                              u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, bool use8BitBBMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                              NAND_OTP_Info* otp, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, bool use8BitBBMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                              NAND_OTP_Info* otp, NandDieInfo* dies, u32 a1, u32 a2, u32 a3, u32 a4, u32 a5,
                              bool use8BitBBMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                              u64 a1, u64 a2, u64 a3, u64 a4, u64 a5, bool use8BitBBMarking);

    // The object lives in the pool: construction in place, and destruction
    // only through QVAlgorithm::AlgorithmDestruct, which returns the element.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete(void*) noexcept {}

    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;

    // --- AlgImagePaging part ---------------------------------------------
    ~StdNand() override;
    u32 Program(ImagePageInfo& info) override;
    u32 Verify(ImagePageInfo& info) override;
    u32 VerifySecProt() override;
    u32 Read(ImagePageInfo& info) override;
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;
    u32 ReadSecProt() override;

    // The engine's own operations, appended to the AlgImagePaging table in
    // this order.
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual u32 ProgStatusCheck();
    virtual u32 GetProgResult(u32 block, u32* dieblk, u32 page);
    virtual u32 EraseBlock(u32 block, u32* dieblk, u32* phys);
    virtual u32 ProgramBlock_Std(ImagePageInfo& info, u32 block, u32* dieblk);
    virtual u32 ProgramBlock_SM(ImagePageInfo& info, u32 block, u32* dieblk);
    virtual u32 VerifyBlock_Std(ImagePageInfo& info, u32 block, u32* dieblk);
    virtual u32 VerifyBlock_SM(ImagePageInfo& info, u32 block, u32* dieblk);
    virtual u32 PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual u32 BlankCheckOTP();
    virtual u32 ProgramOTP(ImagePageInfo& info);
    virtual u32 VerifyOTP(ImagePageInfo& info);
    virtual u32 ReadOTP(ImagePageInfo& info);
    virtual bool BlockNumTranslate(u32 logical, u32* phys, u32* dieblk, u32* die);
    virtual bool MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 data);
    virtual bool CheckDieExist(u32 die, u32* dieOfDut);
    virtual bool SwitchToDie(u32 die, u32* dieOfDut);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int index);

    // --- QVAlgorithm part ------------------------------------------------
    // (Declared after the engine's own operations so that these follow the
    // appended entries in the AlgImagePaging table.)
    void Initialize() override;
    u32 AlgoTypeGet() override;
    void PowerUp() override;
    void PowerDown() override;
    bool IDCheck() override;
    u32 BlankCheck() override;
    u32 Erase() override;
    u32 Protect() override;

    // Flushes the data-cache lines that cover [address, address + length).
    void _FLUSH_CACHE(u32 address, u32 length);

    // Settings read by name elsewhere too.
    static const char* strSFVerfiyAfterProg;
    static const char* strSFVerfiyLevel;
    // Factory-mark pattern of 16-bit devices with fewer than 1024 main words.
    static u16 default_BBmark_16bitsmallpage[33];
    // Set once the streaming path must not be used; never cleared.
    static u8 bDisable_ZP;

    // Die number BlockNumTranslate gives a DUT whose physical block lies on
    // no die of the device (or is the scheme's "no block", 0xFFFFFFFF).
    static constexpr u32 NO_DIE = 0xFFFFFFFFu;

    // The scheme the engine drives (null before Initialize or when none
    // could be made); for the programmer's own reports.
    BadBlockMgr* BBMgrGet() const { return m_bb_mgr_p; }

protected:
    friend struct StdNandTestAccess;

    void CtorInit();

    // --- primitives (stdnand_prim.cpp) -------------------------------------
    bool SetDutsState(u32 keepMask);
    void DisableAllDutsExcept(int dut, bool wasOn[4]);
    void EnableDutsExcept(int dut, bool wasOn[4]);
    u32 BlkAddSet(u8 command, bool waitAndRepeat, u32 block, u32* dieblk, u32 page, u32 polls, bool rowOnly);
    u32 BlkAddSet(u8 command, bool waitAndRepeat, u32 block, u32 page, u32 polls, bool rowOnly);
    void GenerateDevAddr(u32* dieblk, u32 page, u32 cycles[5]);
    static u32 DeviceAddrCompute(u32 block, u32 page) { return (block << 12) | page; }
    u32 BusyWait(int polls, DEV_OP_E op, int address, bool report);
    u32 ResetDie();
    u32 ResetDevice();
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const* data);
    u8 QueryExpOnChipECCState(int block);
    void SetChipECC(u8 state);
    void InitAPIParams(NAND_API_PARMS* p);
    static u32 GetSocketEnumFromWord(u16 socket) { return socket <= 4 ? socket : 0; }

    // Bus steps the operations are built from (stdnand_prim.cpp).
    void CmdWrite(u8 command);      // one command cycle on the gang
    void CEHigh();                  // chip enable of the current die high (deselected)
    void CELow();                   // and low (selected)
    u16 GangRead();                 // strobes all active DUTs: mismatch mask
    void GangWrite(u16 value);      // one write strobe to all active DUTs
    void CompareSet(u16 expected, u16 mask);  // expected-data and compare-mask registers
    static void BusyDelay(u32 iterations);
    u32 NumDies() const;            // dies the engine addresses
    // Software page read set-up of page `page` (two-phase devices: 00h,
    // address, 30h, ready wait, 00h, and 30h again when `again30` and the
    // device asks for it, then a busy delay of 10; others: 00h, address,
    // ready wait, 00h). With `lockSetup` the address set-up and its 30h run
    // with the external interrupts masked. 0; 1 when the address set-up (with
    // its ready waits) failed; 2 when the ready wait after 30h failed.
    u32 ReadPageSetup(u32 block, u32* dieblk, u32 page, bool again30, bool lockSetup);

    // --- power and ID (stdnand_power.cpp) ----------------------------------
    bool IDCheckLoop(int count);

    // --- erase and blank check (stdnand_erase.cpp) -------------------------
    u32 EraseFullDevice();
    u32 EraseUsingBBM();
    u32 BlankCheck_Std();
    u32 BlankCheck_SM();
    // The scheme's per-block restriction of a blank check (BBMDisturbBlankCheck).
    bool BlankRestrictSetUp(BlankCheckRestriction& r, u16 line);
    bool BlankRestrictBlock(BlankCheckRestriction& r, u32 block);
    void BlankRestrictBlockEnd(BlankCheckRestriction& r);

    // --- program (stdnand_program.cpp) -------------------------------------
    u32 Program_Std(ImagePageInfo& info);
    u32 Program_SM(ImagePageInfo& info);
    bool CheckBlockFreePages(ImagePageInfo& info, u32 block);
    bool SkipPageAsFree(u32 block, u32 page);
    bool CheckPageFree(u8* data, u32 block, u32 page, u16 words);
    u32 PageProgramDut(int dut, u32 block, u32* dieblk, u32 page, u8* data, u32 words);
    void PageProgramGang(u8* data, u32 words);
    void PageProgramSet(u8** data, u32 words);
    // The page whose program status is still to be judged.
    void ProgPendingSet(u8 how, u32 block, u32 page);
    u32 ProgPendingSettle(u32* dieblk);
    // Status reads after 70h until all DUTs are ready and passed; the last
    // mismatch mask (0: passed).
    u16 ProgStatusPoll();
    // DUTs of a status or state-machine mask, as reported to the host.
    u8 ProgFailMask(u32 m);
    // Steps of the page loops.
    void ProgMarkCheck(u32 block, u32 page, u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode);
    u32 ProgPerDutPage_SM(u32 block, u32* dieblk, u32 page, u8** data, u32 words);
    u32 ProgPerDutCompare(u32 block, u32* dieblk, u32 page, u8** data, u32 words);
    u32 ProgBlockEnd(const ImagePageInfo& info);
    u32 PreProgImageRead(u32 b, ImagePageInfo& local, u32 size);

    // --- verify and read (stdnand_verify.cpp) ------------------------------
    u32 Verify_Std(ImagePageInfo& info);
    u32 Verify_SM(ImagePageInfo& info);
    u32 PageVerifyGang(u32 block, u32 page, u8* expected, u32 words);
    u32 PageVerifySet(u32 block, u32 page, u8** expected, u32 words);
    u16 ProcessVerifyBitFail(u32 block, u32 page, u16 mask, int* counts);

    // --- streaming (stdnand_stream.cpp) ------------------------------------
    u32 PV_ZP(ImagePageInfo& info, DEV_OP_E op);
    bool ZP_Seek(u64 position, int& fill, int& need, int& other, u32& opOffset);
    bool CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& info);
    // How the stream serves a page the scheme hands out: from the stream
    // page RAM (the image page itself), by software (the scheme's own pages
    // per DUT), not at all (the scheme programs the page on no DUT), or it
    // cannot serve it (its error raised).
    enum ZpPage { ZP_PAGE_STREAM, ZP_PAGE_PER_DUT, ZP_PAGE_NONE, ZP_PAGE_UNFIT };
    // The page's words and data from the scheme and how they are served;
    // with `probe`, pages that do not come from the stream are asked again
    // with a pseudo window to find out whether the scheme built them from
    // the window's bytes (which a stream request does not hold).
    ZpPage ZP_PageServe(ImagePageInfo& info, u32 block, u32 page, bool probe, BadBlockMgr::DATA_MODE_E& mode,
                        u8* data[4], u32& words);
    // Logical block `block` is programmed or compared from the stream: the
    // host selected it and the scheme gives an active DUT a physical block
    // (dieblk, die: the translation).
    bool ZP_BlockServed(u32 block, u32* dieblk, u32* die);
    // Every page of the blocks of [first, end) that the stream serves can be
    // served; false (with the errors raised and an event-log line naming the
    // page) at the first that cannot.
    bool ZP_RangeServable(ImagePageInfo& info, u32 first, u32 end);

    // --- OTP (stdnand_otp.cpp) ----------------------------------------------
    enum OtpOp { OTP_PROGRAM, OTP_VERIFY, OTP_READ, OTP_BLANKCHECK };
    u32 OtpWalk(ImagePageInfo* info, OtpOp op);
    u32 OtpEnter(const NAND_OTP_Sector& sec, bool program, u32* dieblk);
    bool OtpSectorPlace(const ImagePageInfo& info, u32 index, u32* words, u8** data);
    // Word address and size in bus words of sector `index`: from the sector
    // table, or without one from the sector group that holds it; false when
    // neither describes it.
    bool SectorSpan(u32 index, u64* firstWord, u32* words);
    u32 OtpProgramWait(u32 failAddr);

    // --- bad blocks (stdnand_badblock.cpp) ---------------------------------
    int BadBlockMemUpdate(u8* info);
    bool IsBlockBad(u32 dut, u32 block);
    void AddNewBadBlocksToTable(u8* info);
    void FillBadBlock();
    void MarkBadBlock();
    void WriteNewBadBlocks();
    void SetBadBlockMarks();
    u16 SpecialBBmarkCompare(u16* pattern);
    void CheckImageBadBlkmark(u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode, u32 block, u32 page,
                              u16* pattern);
    // Steps of the scan (stdnand_badblock.cpp).
    u32 MarkReadAddrSet(u8 command, u32* dieblk, u32 page, u32 column);
    bool ScanIDCheck(u32 block);
    int FactoryMarkScan(u8* info, u32 byteOrderFlag, bool* waitFailed);
    void TableStyleScan();
    void PageCheckStyleScan();
    u32 PageProgramOnDut(int dut, u32 block, u32* dieblk, u32 page, u8* data);
    void ReadIDSequence();
    bool EngineReady(const char* who);

    // Raises an error of this engine ("..\stdnand"): to the host once it is
    // known. Before that (the constructors run before the handshake) it goes
    // through the services layer, which has only its debug channel then, and
    // is kept to be raised to the host again when Initialize starts.
    void Raise(u32 code, u16 line, const char* msg);
    // Posts one event-log line (the text is never a format).
    void Post(const char* line);
    // Optional numeric setting; false when absent.
    bool Setting(const char* name, u32* value);

    // --- members ------------------------------------------------------------
    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_NandAPI_p = nullptr;
    u32 m_AleStyle = 0;
    u32 m_DevBlocks = 0;
    u32 m_ImageBlocks = 0;
    u32 m_BlkBadMax = 0;
    u64 m_DieAvailStart = 0;
    u64 m_DieDataStart = 0;
    u64 m_DevAvailSize = 0;
    u64 m_DieAvailEnd = 0;
    u64 m_DieDataEnd = 0;
    u64 m_HostBlockOffset = 0;
    u64 m_LastStreamPos = ~static_cast<u64>(0);
    NAND_OTP_Info* m_OtpInfo_p = nullptr;
    u32 m_PagesPerBlock = 0;
    u32 m_MainWords = 0;
    u32 m_SpareWords = 0;
    u32 m_PageWords = 0;
    u32 m_PageBytes = 0;
    u32 m_read_timeout = 0;
    u32 m_ResetTimeout = 0;
    u32 m_NandWaitStates = 0;
    u32 m_ErrBitsAllowedPerPage = 0;
    u32 m_ErrBitsAllowed = 0;
    int m_ErrBitsLeftInBlock[4]{-1, -1, -1, -1};
    PIN_NAME_E m_pinCE = PIN_NAME_E(0);
    PIN_NAME_E m_pinWE = PIN_NAME_E(0);
    PIN_NAME_E m_pinOE = PIN_NAME_E(0);
    PIN_NAME_E m_pinALE = PIN_NAME_E(0);
    PIN_NAME_E m_pinCLE = PIN_NAME_E(0);
    PIN_NAME_E m_pinSE = PIN_NAME_E(0);
    const char* m_BBSchemeParamName = nullptr;
    u16 m_DefBBMarkCompMask = 0;
    u16 m_ReadyBitMask = 0x40;
    u8 m_DataWidth = 0;
    u32 m_BadBlkmarkOffset = 0;
    u16 m_BBMarkCompMask = 0;
    u8 m_VerifyStep = 1;
    u8 m_bUse8BitBadBlockMarking = 0;
    u8 m_bLegacyNandMode = 0;
    u8 m_bCheckBBMarkInData = 1;
    u8 m_bBBMReady = 0;
    u8 m_bVerifyAfterProg = 0;
    u8 m_bResetBeforeProgram = 0;
    u8 m_bResetBeforeRead = 0;
    u8 m_bForceOTPBlankCheck = 0;
    u8 m_bReadDone = 0;
    u8 m_bProgramPassed = 0;
    u8* m_PrimaryBadBlockInfo_p = nullptr;
    u8* m_SecondaryBadBlockInfo_p = nullptr;
    BusAddr m_pDutReadReg[4]{};
    int m_MarkBadResult = 2;
    int* m_pNewBadCount = nullptr;
    u32** m_pNewBadBlocks = nullptr;
    u8* m_pPageBuf = nullptr;
    u8* m_pBadBlockInfoCopy = nullptr;
    u32 m_DutsDisabledMask = 0;
    NandDieInfo* m_NandDieInfo_p = nullptr;
    u8 m_PowerUpFlags = 0;
    u32 m_BBHandlingType = 1;
    u8 m_bFill00InitialBB = 0;
    u8* m_pPageFreeStatus = nullptr;
    u16* m_pBlockLastFreeSpaceBgnPage = nullptr;
    u8 m_bSkipFreePages = 0;
    u8 m_bSkipLastFreeSpace = 0;
    u32 m_uSdelayBusyPoll = 0;
    BB_MARK_STYLE_E m_BBMarkStyle = BBMARK_DEFAULT;
    u32 m_BadBlockDetection = 0;
    u8* m_pPreProgBlocks = nullptr;
    u8 m_ChipECCState = 0xF0;
    u8 m_bHardwareECC = 0;
    u8 m_bSafetyIDCheckOff = 0;
    u32 m_NumExtraIDs = 0;
    u16 m_ExtraIDs[10]{};
    // DUTs the current die selection keeps out of the gang (not on the
    // selected die, or without a physical block for the current logical
    // block). SetDutsState never brings these back; the next die selection
    // does. A subset of m_DutsDisabledMask while they are out.
    u32 m_DutsOffDieMask = 0;
    // Program path: the page last started whose status is not judged yet
    // (PROG_PENDING_NONE, or how it was started) and where it lies.
    u8 m_ProgPending = 0;
    u32 m_ProgPendingBlock = 0;
    u32 m_ProgPendingPage = 0;
    // The free-page scan: the next logical block it has not reached yet.
    u32 m_FreeScanNext = 0;
    // Entries of m_pPreProgBlocks (the scheme's count when Initialize
    // allocated it).
    int m_PreProgSlots = 0;
    static constexpr u8 PROG_PENDING_NONE = 0;
    static constexpr u8 PROG_PENDING_SOFTWARE = 1;
    static constexpr u8 PROG_PENDING_SM = 2;
    // Pages of a block that GetBlocksToMarkBad asked to write (the scheme's
    // page count).
    int m_MarkBadPages = 0;
    // Mark pages per block (GetBBMarkPages), 0 until first asked.
    int m_NumBBMarkPages = 0;
    // The error raised while no host was known, for Initialize to hand on
    // (code 0: none). The texts are the constructors' constant messages.
    u32 m_PendingErrCode = 0;
    u16 m_PendingErrLine = 0;
    const char* m_PendingErrMsg = nullptr;

private:
    // The geometry and time-outs both parameter records carry.
    template <typename Params>
    void GeometryFrom(const Params& nand)
    {
        m_DevBlocks = nand.DevBlocks;
        m_ImageBlocks = nand.ImageBlocks;
        m_PagesPerBlock = nand.PagesPerBlock;
        m_BlkBadMax = nand.BlkBadMax;
        m_MainWords = nand.MainWords;
        m_SpareWords = nand.SpareWords;
        m_AleStyle = nand.AleStyle;
        m_read_timeout = nand.ReadTimeout;
        m_ResetTimeout = nand.ResetTimeout;
    }
    // Members common to the constructors of the device definitions.
    void InitFromParams(StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies, u64 a1, u64 a2, u64 a3,
                        u64 a4, u64 a5, bool use8BitBBMarking);
    // The whole construction from those parameters: them, the common set-up
    // (CtorInit) and the check of the R617 adapter's select pin, raised with
    // `r617Line`.
    void CtorFromParams(StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies, u64 a1, u64 a2, u64 a3,
                        u64 a4, u64 a5, bool use8BitBBMarking, u16 r617Line);
    // Takes the DUTs of `disable` out of the gang and brings back those of
    // `enable` that the engine took out; the number of DUTs then active.
    int GangUpdate(u32 disable, u32 enable);
    // Steps of Initialize.
    bool InitSettings();
    bool InitFreePageTables();
    bool InitDies();
    void InitStreamingGate();
    void InitExtraIDs();

    // One page of a program or verify page loop as the scheme gives it.
    struct PageStep {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        u8 life = 0;  // the DUTs that take the page: 0 none, 0x0F all active
    };
    // The page's word count and data from the scheme, and the DUTs that
    // take it.
    void PageStepFetch(ImagePageInfo& info, u32 block, u32 page, PageStep& p);
    // The head of a program page step: the page fetched and, when only some
    // DUTs take it, the page before judged and the gang narrowed to them;
    // then the image's bad-block marks checked. False when the page is
    // passed by (free, on no DUT, none of its DUTs active) or when the page
    // before failed (its result in `result`).
    bool ProgPageBegin(ImagePageInfo& info, u32 block, u32* dieblk, u32 page, PageStep& p, u32& result);
    // The head of a verify page step: the page fetched (never more words
    // than the page holds) and the gang narrowed to the DUTs that take it.
    // False when no DUT takes the page.
    bool VerifyPageBegin(ImagePageInfo& info, u32 block, u32 page, PageStep& p);

    // The block loop of the operations over the host's selected logical
    // blocks (program, verify, erase by scheme, blank check): every block of
    // [first, end) that the host selected on `list` is handed to
    // `perBlock(block)`, whose nonzero result ends the loop; a stop request
    // ends it with ALG_STOPPED before the block is touched.
    template <class PerBlock>
    u32 ForSelectedBlocks(u32 first, u32 end, u32 list, PerBlock&& perBlock);
    // One logical block on every die that holds it: the block is translated
    // (one physical block per DUT), `prepare()` runs, then each die on which
    // a DUT has its block is selected in turn and `onDie(dieblk, phys)` runs
    // on it until one returns nonzero, which is the result.
    template <class Prepare, class OnDie>
    u32 ForBlockDies(u32 block, Prepare&& prepare, OnDie&& onDie);
    // The two together: every selected block, `prepare(block)` once it is
    // translated, and `onDie(block, dieblk, phys)` on each of its dies.
    template <class Prepare, class OnDie>
    u32 ForSelectedBlockDies(u32 first, u32 end, u32 list, Prepare&& prepare, OnDie&& onDie);
    // The chip ECC state the scheme expects for logical block `block`.
    void SetChipECCFor(u32 block) { SetChipECC(QueryExpOnChipECCState(static_cast<int>(block))); }
    // The page state machine made ready for compares: the gang read once,
    // the chip selected, the machine cleared and on the bus, and the
    // compare mask set.
    void SM_CompareSetUp();
    // Status reads until all DUTs are ready (0), re-issuing 70h when the
    // device asks for it, at most `polls` reads; the last mismatch mask.
    u16 StatusPollLoop(u32 polls);
    // Word `w` of each DUT's page into the per-DUT data registers (all ones
    // for a DUT without data), and the registers cleared again.
    void DutRegsLoad(u8* const* data, u32 w, bool wide);
    void DutRegsClear();
    // One gang read under per-DUT compare: every DUT against its own data
    // register; the mismatch mask.
    u16 DutRegsCompare();
    // The end of a program path: a page still open is judged whatever ended
    // the loop (a failure before it stays the result), then the devices are
    // reset (ALG_PROGRAM_FAIL when that fails).
    u32 ProgPathEnd(u32 result);
    // The operation paths: software when the device record forces it or the
    // FPGA has no page state machine; otherwise streaming for a stream image
    // when the engine supports it, else the state machine.
    enum OpPath { OP_PATH_SOFTWARE, OP_PATH_STREAM, OP_PATH_SM };
    bool SoftwarePathOnly();
    OpPath PathFor(const ImagePageInfo& info);
    // Every physical block that is an initial bad block on some DUT, die by
    // die (each die selected first), translated: `perBlock(block, dieblk)`.
    template <class PerBlock>
    void ForInitialBadBlocks(PerBlock&& perBlock);
};

template <class PerBlock>
void StdNand::ForInitialBadBlocks(PerBlock&& perBlock)
{
    for (u32 j = 0; j < NumDies(); ++j) {
        SwitchToDie(j, nullptr);
        const NandDieInfo& die = m_NandDieInfo_p[j];
        for (u32 block = die.FirstBlock; block <= die.LastBlock && block < m_DevBlocks; ++block) {
            if (m_PrimaryBadBlockInfo_p[block] == 0)
                continue;
            u32 dieblk[4];
            BlockNumTranslate(block, nullptr, dieblk, nullptr);
            perBlock(block, dieblk);
        }
    }
}

template <class PerBlock>
u32 StdNand::ForSelectedBlocks(u32 first, u32 end, u32 list, PerBlock&& perBlock)
{
    u32 result = 0;
    for (u32 block = first; block < end && result == 0; ++block) {
        if (!m_api_p->BlockSelectGet(list, static_cast<u32>(block + m_HostBlockOffset)))
            continue;
        if (m_api_p->SysEvtChk() != 0)
            return ALG_STOPPED;
        result = perBlock(block);
    }
    return result;
}

template <class Prepare, class OnDie>
u32 StdNand::ForBlockDies(u32 block, Prepare&& prepare, OnDie&& onDie)
{
    u32 phys[4] = {block, block, block, block};
    u32 dieblk[4];
    u32 die[4];
    BlockNumTranslate(block, phys, dieblk, die);
    prepare();
    u32 result = 0;
    for (u32 j = 0; j < NumDies() && result == 0; ++j)
        if (CheckDieExist(j, die) && SwitchToDie(j, die))
            result = onDie(dieblk, phys);
    return result;
}

template <class Prepare, class OnDie>
u32 StdNand::ForSelectedBlockDies(u32 first, u32 end, u32 list, Prepare&& prepare, OnDie&& onDie)
{
    return ForSelectedBlocks(first, end, list, [&](u32 block) {
        return ForBlockDies(
            block, [&] { prepare(block); }, [&](u32* dieblk, u32* phys) { return onDie(block, dieblk, phys); });
    });
}

#endif
