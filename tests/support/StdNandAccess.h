// Test access to the NAND engine's members and protected steps.
#ifndef TESTS_SUPPORT_STDNANDACCESS_H
#define TESTS_SUPPORT_STDNANDACCESS_H

#include <utility>

#include "nand/stdnand.h"

// Opens the engine's internals to tests through static functions that bear the members' own names,
// so a test passes the engine in and nothing is kept between calls. One macro hands out a member
// by reference, the other forwards a call to a step of the engine. Access is checked for the
// struct at the end, not for the test, so a non-public member is reachable only while StdNand
// grants that struct access.
#define STDNAND_FIELD(name) \
    static auto& name(StdNand& n) { return n.name; }
// The arguments are deduced and then forwarded, so overloads and lvalue or rvalue arguments
// resolve as in a direct call. Deduction has limits: a literal 0 arrives as an int and no longer
// converts to a pointer, so pass nullptr, and a braced list needs its type spelled out. Plain auto
// returns a copy even where the step returns a reference; a void step works too.
#define STDNAND_CALL(name)                                  \
    template <class... A>                                   \
    static auto name(StdNand& n, A&&... a)                  \
    {                                                       \
        return n.name(std::forward<A>(a)...);               \
    }

// The field accessors are ordinary functions, not templates: renaming or removing a listed member
// in StdNand stops every file that includes this header from compiling, even one that never uses
// the accessor. A bit-field cannot be listed, since auto& does not bind to one.
struct StdNandTestAccess {
    // Assigning through the result changes the engine itself. VerifyRig swaps its own scheme in
    // here and puts the saved pointer back before the base TearDown, so the engine isn't left
    // pointing at the rig's object.
    STDNAND_FIELD(m_bb_mgr_p)
    STDNAND_FIELD(m_NandAPI_p)
    STDNAND_FIELD(m_AleStyle)
    STDNAND_FIELD(m_DevBlocks)
    STDNAND_FIELD(m_ImageBlocks)
    STDNAND_FIELD(m_BlkBadMax)
    STDNAND_FIELD(m_DieAvailStart)
    STDNAND_FIELD(m_DieDataStart)
    STDNAND_FIELD(m_DevAvailSize)
    STDNAND_FIELD(m_DieAvailEnd)
    STDNAND_FIELD(m_DieDataEnd)
    STDNAND_FIELD(m_HostBlockOffset)
    STDNAND_FIELD(m_LastStreamPos)
    STDNAND_FIELD(m_OtpInfo_p)
    STDNAND_FIELD(m_PagesPerBlock)
    STDNAND_FIELD(m_MainWords)
    STDNAND_FIELD(m_SpareWords)
    STDNAND_FIELD(m_PageWords)
    STDNAND_FIELD(m_PageBytes)
    STDNAND_FIELD(m_read_timeout)
    STDNAND_FIELD(m_ResetTimeout)
    STDNAND_FIELD(m_NandWaitStates)
    STDNAND_FIELD(m_ErrBitsAllowedPerPage)
    STDNAND_FIELD(m_ErrBitsAllowed)
    STDNAND_FIELD(m_ErrBitsLeftInBlock)
    STDNAND_FIELD(m_pinCE)
    STDNAND_FIELD(m_pinWE)
    STDNAND_FIELD(m_pinOE)
    STDNAND_FIELD(m_pinALE)
    STDNAND_FIELD(m_pinCLE)
    STDNAND_FIELD(m_pinSE)
    STDNAND_FIELD(m_BBSchemeParamName)
    STDNAND_FIELD(m_DefBBMarkCompMask)
    STDNAND_FIELD(m_ReadyBitMask)
    STDNAND_FIELD(m_DataWidth)
    STDNAND_FIELD(m_BadBlkmarkOffset)
    STDNAND_FIELD(m_BBMarkCompMask)
    STDNAND_FIELD(m_VerifyStep)
    STDNAND_FIELD(m_bUse8BitBadBlockMarking)
    STDNAND_FIELD(m_bLegacyNandMode)
    STDNAND_FIELD(m_bCheckBBMarkInData)
    STDNAND_FIELD(m_bBBMReady)
    STDNAND_FIELD(m_bVerifyAfterProg)
    STDNAND_FIELD(m_bResetBeforeProgram)
    STDNAND_FIELD(m_bResetBeforeRead)
    STDNAND_FIELD(m_bForceOTPBlankCheck)
    STDNAND_FIELD(m_bReadDone)
    STDNAND_FIELD(m_bProgramPassed)
    STDNAND_FIELD(m_PrimaryBadBlockInfo_p)
    STDNAND_FIELD(m_SecondaryBadBlockInfo_p)
    STDNAND_FIELD(m_pDutReadReg)
    STDNAND_FIELD(m_MarkBadResult)
    STDNAND_FIELD(m_pNewBadCount)
    STDNAND_FIELD(m_pNewBadBlocks)
    STDNAND_FIELD(m_pPageBuf)
    STDNAND_FIELD(m_pBadBlockInfoCopy)
    STDNAND_FIELD(m_DutsDisabledMask)
    STDNAND_FIELD(m_NandDieInfo_p)
    STDNAND_FIELD(m_PowerUpFlags)
    STDNAND_FIELD(m_BBHandlingType)
    STDNAND_FIELD(m_bFill00InitialBB)
    STDNAND_FIELD(m_pPageFreeStatus)
    STDNAND_FIELD(m_pBlockLastFreeSpaceBgnPage)
    STDNAND_FIELD(m_bSkipFreePages)
    STDNAND_FIELD(m_bSkipLastFreeSpace)
    STDNAND_FIELD(m_uSdelayBusyPoll)
    STDNAND_FIELD(m_BBMarkStyle)
    STDNAND_FIELD(m_BadBlockDetection)
    STDNAND_FIELD(m_pPreProgBlocks)
    STDNAND_FIELD(m_ChipECCState)
    STDNAND_FIELD(m_bHardwareECC)
    STDNAND_FIELD(m_bSafetyIDCheckOff)
    STDNAND_FIELD(m_NumExtraIDs)
    STDNAND_FIELD(m_ExtraIDs)
    STDNAND_FIELD(m_DutsOffDieMask)
    STDNAND_FIELD(m_AlgoType)
    STDNAND_FIELD(m_devparms_p)
    STDNAND_FIELD(m_devsectorgroups_p)
    STDNAND_FIELD(m_devparms64_p)
    STDNAND_FIELD(m_devsectors_p)

    STDNAND_CALL(SetDutsState)
    STDNAND_CALL(DisableAllDutsExcept)
    STDNAND_CALL(EnableDutsExcept)
    STDNAND_CALL(BlkAddSet)
    STDNAND_CALL(GenerateDevAddr)
    STDNAND_CALL(DeviceAddrCompute)
    STDNAND_CALL(BusyWait)
    STDNAND_CALL(ResetDie)
    STDNAND_CALL(ResetDevice)
    STDNAND_CALL(CheckDutlife)
    STDNAND_CALL(QueryExpOnChipECCState)
    STDNAND_CALL(SetChipECC)
    STDNAND_CALL(InitAPIParams)
    STDNAND_CALL(GetSocketEnumFromWord)
    STDNAND_CALL(NumDies)
    STDNAND_CALL(ReadPageSetup)
    STDNAND_CALL(CmdWrite)
    STDNAND_CALL(CELow)
    STDNAND_CALL(CEHigh)
    STDNAND_CALL(Raise)
    STDNAND_CALL(CompareSet)
    STDNAND_CALL(GangRead)
    STDNAND_CALL(GangWrite)
};

#undef STDNAND_FIELD
#undef STDNAND_CALL

#endif
