// The device definition of the H8KES0UU0MER (FBGA168): the records the host
// reads from the engine the handshake hands out, the engine they build, and
// a failed creation.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "frame/lm_alg.h"
#include "support/EngineFixture.h"

namespace device_definition {

using testsupport::EngineTest;
using A = StdNandTestAccess;

// The record's fields at the offsets the host reads them.
TEST(DeviceRecordLayout, FieldsAtTheHostsOffsets)
{
    // The asserts tie the struct to fixed byte positions, so inserting, widening or reordering a
    // field fails here even when the engine itself still builds and runs. The last offset checked
    // is 64, which leaves 20 bytes up to the record's end at 84.
    EXPECT_EQ(sizeof(DEVPARMS), 84u);
    EXPECT_EQ(offsetof(DEVPARMS, Version), 0u);
    EXPECT_EQ(offsetof(DEVPARMS, DeviceCode), 4u);
    EXPECT_EQ(offsetof(DEVPARMS, IdAux), 8u);
    EXPECT_EQ(offsetof(DEVPARMS, ManufacturerID), 10u);
    // The next field starts at 14, so this one has two bytes. A wider ID is cut to its low 16 bits
    // when stored here, which the die selection test below relies on.
    EXPECT_EQ(offsetof(DEVPARMS, DeviceID), 12u);
    EXPECT_EQ(offsetof(DEVPARMS, DataWidth), 14u);
    EXPECT_EQ(offsetof(DEVPARMS, DeviceSizeWords), 16u);
    EXPECT_EQ(offsetof(DEVPARMS, NumSectors), 20u);
    EXPECT_EQ(offsetof(DEVPARMS, PinCount), 24u);
    EXPECT_EQ(offsetof(DEVPARMS, Supply1Level), 26u);
    EXPECT_EQ(offsetof(DEVPARMS, Supply2Level), 28u);
    EXPECT_EQ(offsetof(DEVPARMS, Supply3Level), 30u);
    EXPECT_EQ(offsetof(DEVPARMS, EraseBusyCount), 36u);
    EXPECT_EQ(offsetof(DEVPARMS, ProgBusyCount), 40u);
    EXPECT_EQ(offsetof(DEVPARMS, BBMarkOffsetOverride), 48u);
    EXPECT_EQ(offsetof(DEVPARMS, Flags1), 52u);
    EXPECT_EQ(offsetof(DEVPARMS, Flags2), 56u);
    EXPECT_EQ(offsetof(DEVPARMS, Flags3), 60u);
    EXPECT_EQ(offsetof(DEVPARMS, Reserved64), 64u);
    EXPECT_EQ(sizeof(DEVPIN), 8u);
    // 168 entries of 8 bytes make 1344 bytes with no header or padding, so pin n is entry n - 1.
    EXPECT_EQ(sizeof(DEVPINS), 168u * 8u);
    EXPECT_EQ(sizeof(DEVSECTOR), 8u);
}

class DeviceDefinition : public EngineTest {};

TEST_F(DeviceDefinition, ParametersAreTheDevicesRecord)
{
    StdNand* n = Boot();
    ASSERT_NE(n, nullptr);
    const DEVPARMS* p = n->GetDevParms();
    ASSERT_NE(p, nullptr);
    // Each row holds a field's name, the value read and the value expected. EXPECT_EQ does not
    // stop the loop, so one run names every field that differs. The size in words counts the spare
    // area too: 4096 blocks of 64 pages of 1056 words give 0x10800000.
    const std::vector<std::pair<const char*, std::pair<u32, u32>>> rows = {
        {"Version", {p->Version, 1}},
        {"DeviceCode", {p->DeviceCode, 815}},
        {"IdAux", {p->IdAux, 0x6400}},
        {"ManufacturerID", {p->ManufacturerID, 0xAD}},
        {"DeviceID", {p->DeviceID, 0xBC}},
        {"DataWidth", {p->DataWidth, 16}},
        {"Reserved15", {p->Reserved15, 0}},
        {"DeviceSizeWords", {p->DeviceSizeWords, 4096u * 64u * 1056u}},
        {"NumSectors", {p->NumSectors, 4096}},
        {"PinCount", {p->PinCount, 168}},
        {"Supply1Level", {p->Supply1Level, 185}},
        {"Supply2Level", {p->Supply2Level, 800}},
        {"Supply3Level", {p->Supply3Level, 170}},
        {"Reserved32", {p->Reserved32, 0}},
        {"EraseBusyCount", {p->EraseBusyCount, 30000}},
        {"ProgBusyCount", {p->ProgBusyCount, 750}},
        {"Reserved44", {p->Reserved44, 3}},
        {"BBMarkOffsetOverride", {p->BBMarkOffsetOverride, 0x8000}},
        {"Flags1", {p->Flags1, 1}},
        {"Flags2", {p->Flags2, 0}},
        {"Flags3", {p->Flags3, 0}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.second.first, r.second.second) << r.first;
    for (u32 w : p->Reserved64)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(n->GetNumSectors(), 4096u);
}

TEST_F(DeviceDefinition, PinTableHasTheConnectedPinsAndTheRestUnconnected)
{
    StdNand* n = Boot();
    ASSERT_NE(n, nullptr);
    const DEVPINS* pins = n->GetDevPins();
    ASSERT_NE(pins, nullptr);

    // Pin number (1-168) -> {signal, kind}.
    std::map<u32, std::pair<u32, u32>> connected;
    for (u32 pin : {79, 91, 103, 119, 150, 153, 158})
        connected[pin] = {1, 10};
    for (u32 pin : {80, 92, 104, 120, 127, 130, 135})
        connected[pin] = {3, 11};
    // The two arrays pair up by index: pin 83 carries signal 33, pin 84 signal 32, pin 125 signal
    // 96. Reordering one array without the other changes the expected wiring.
    const u32 dataPins[] = {83, 84, 87, 88, 95, 96, 99, 100, 125, 126, 128, 129, 148, 149, 151, 152};
    const u32 dataSignals[] = {33, 32, 35, 34, 37, 36, 39, 38, 96, 98, 100, 102, 97, 99, 101, 103};
    for (int i = 0; i < 16; ++i)
        connected[dataPins[i]] = {dataSignals[i], 4};
    // The signal numbers of these five single pins (10, 9, 188, 8, 189) are the ones the engine is
    // expected to hold as its WE, OE, ALE, CE and CLE pins in the engine parameter test below.
    connected[107] = {10, 7};
    connected[108] = {9, 5};
    connected[111] = {188, 1};
    connected[116] = {8, 6};
    connected[157] = {189, 1};
    // 7 + 7 + 16 + 5 pins. A pin number entered twice would overwrite its earlier entry in the map
    // and leave fewer than 35.
    EXPECT_EQ(connected.size(), 35u);

    for (u32 pin = 1; pin <= 168; ++pin) {
        const DEVPIN& e = pins->pin[pin - 1];
        const auto it = connected.find(pin);
        // A pin missing from the map must read as signal 31, kind 0, so a stray connection in the
        // table fails as surely as a missing one.
        const std::pair<u32, u32> want = it != connected.end() ? it->second : std::make_pair(31u, 0u);
        EXPECT_EQ(e.signal, want.first) << "pin " << pin;
        EXPECT_EQ(e.kind, want.second) << "pin " << pin;
    }
}

TEST_F(DeviceDefinition, SectorTableIsTheFirstAndTheLastBlock)
{
    StdNand* n = Boot();
    ASSERT_NE(n, nullptr);
    const DEVSECTORS* s = n->GetDevSectors();
    ASSERT_NE(s, nullptr);
    // Words per block with the spare area included: 64 * 1056 = 67584, so the first block ends at
    // word 67583.
    const u32 blockWords = 64 * 1056;
    EXPECT_EQ(s[0].first_word, 0u);
    EXPECT_EQ(s[0].last_word, blockWords - 1);
    EXPECT_EQ(s[1].first_word, 4095u * blockWords);
    EXPECT_EQ(s[1].last_word, 4096u * blockWords - 1);
    // The same two bounds as plain numbers, which hold the table even if the arithmetic above is
    // edited. The last word is one less than the record's DeviceSizeWords.
    EXPECT_EQ(s[1].first_word, 0x107EF800u);
    EXPECT_EQ(s[1].last_word, 0x107FFFFFu);
}

TEST_F(DeviceDefinition, EngineTakesTheDevicesEngineParameters)
{
    StdNand* n = Boot();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(AlignedBufCount(), 1);
    // The cast to the base class comes first because it may shift the pointer. The address
    // compared is that of the AlgImagePaging part, which has to sit at the start of the pool.
    EXPECT_EQ(static_cast<const void*>(static_cast<AlgImagePaging*>(n)),
              static_cast<const void*>(AlignedBufPoolStart()));
    EXPECT_EQ(n->AlgoTypeGet(), u32(AlgorithmTypes::ALGO_TYPE_STDNAND));
    EXPECT_EQ(A::m_DevBlocks(*n), 4096u);
    EXPECT_EQ(A::m_ImageBlocks(*n), 4096u);
    EXPECT_EQ(A::m_PagesPerBlock(*n), 64u);
    EXPECT_EQ(A::m_BlkBadMax(*n), 80u);
    // Main and spare words add up to the 1056 words a page used in the size and sector checks.
    EXPECT_EQ(A::m_MainWords(*n), 1024u);
    EXPECT_EQ(A::m_SpareWords(*n), 32u);
    EXPECT_EQ(A::m_AleStyle(*n), 3u);
    EXPECT_EQ(A::m_read_timeout(*n), 30u);
    EXPECT_EQ(A::m_ResetTimeout(*n), 500u);
    EXPECT_EQ(A::m_pinWE(*n), PIN_NAME_E(10));
    EXPECT_EQ(A::m_pinOE(*n), PIN_NAME_E(9));
    EXPECT_EQ(A::m_pinALE(*n), PIN_NAME_E(188));
    EXPECT_EQ(A::m_pinCLE(*n), PIN_NAME_E(189));
    EXPECT_EQ(A::m_pinCE(*n), PIN_NAME_E(8));
    EXPECT_EQ(A::m_pinSE(*n), PIN_NAME_E(0));
    EXPECT_EQ(A::m_BBSchemeParamName(*n), nullptr);
    EXPECT_EQ(A::m_HostBlockOffset(*n), 0u);
    EXPECT_EQ(A::m_NandWaitStates(*n), 0u);
    EXPECT_EQ(A::m_DieAvailStart(*n) + A::m_DieDataStart(*n) + A::m_DieAvailEnd(*n) + A::m_DieDataEnd(*n) +
                  A::m_DevAvailSize(*n),
              0u);
    EXPECT_EQ(A::m_bUse8BitBadBlockMarking(*n), 0);
    EXPECT_EQ(A::m_bLegacyNandMode(*n), 0);
    EXPECT_EQ(A::m_DefBBMarkCompMask(*n), 0);
    EXPECT_EQ(A::m_BadBlkmarkOffset(*n), 0u);
    EXPECT_EQ(A::m_OtpInfo_p(*n), nullptr);
    EXPECT_EQ(A::m_NandDieInfo_p(*n), nullptr);
    EXPECT_EQ(EngineErrors(), 0u);
}

// The die selection loads the selected die's ID into the device's record,
// so the record must be writable: an engine with two die records over the
// device's own record writes and restores it.
TEST_F(DeviceDefinition, DieSelectionWritesTheDevicesOwnRecord)
{
    StdNand* alg = Boot();
    ASSERT_NE(alg, nullptr);
    DEVPARMS* record = alg->GetDevParms();
    // A copy by value, taken before Flags3 is changed. Writing it back at the end undoes both that
    // change and whatever the die switches left in the record.
    const DEVPARMS saved = *record;
    record->Flags3 = 0x100;  // two dies
    StdNandParamsPins nand = testsupport::H8KES0UU0MERNand();
    // The dies split the 4096 blocks in half at 2048. The second ID needs more than 16 bits, so
    // the stored result shows the cut: 0x1ABCD becomes 0xABCD.
    NandDieInfo dies[2] = {{0xBC, PIN_NAME_E(8), 0, 2047}, {0x1ABCD, PIN_NAME_E(7), 2048, 4095}};
    // The new engine gets the pointer to the first engine's record, so its writes can be read back
    // through alg.
    StdNand* n = StdNand::CreateObj(record, alg->GetDevPins(), alg->GetDevSectors(), &nand, nullptr, dies, 0, 0, 0,
                                    0, 0, false);
    ASSERT_NE(n, nullptr);
    n->ProgApiPtrSet(&host());
    n->Initialize();
    ASSERT_EQ(A::m_bBBMReady(*n), 1);
    ASSERT_TRUE(n->SwitchToDie(1, nullptr));
    EXPECT_EQ(alg->GetDevParms()->DeviceID, 0xABCD);  // the low 16 bits of the die's ID
    ASSERT_TRUE(n->SwitchToDie(0, nullptr));
    EXPECT_EQ(alg->GetDevParms()->DeviceID, 0xBC);
    QVAlgorithm::AlgorithmDestruct(n);
    *record = saved;
}

TEST_F(DeviceDefinition, CreationFailsWhenThePoolIsFull)
{
    // The assert also ends the loop: if a request failed without raising the count, the condition
    // would stay true forever.
    while (AlignedBufCount() < PS_MAX_ELEMENTS)
        ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    EXPECT_EQ(AlgoCreate(), nullptr);
    while (AlignedBufCount() > 0)
        LM_Phapi::AlignedBufFree(nullptr);
    // With the pool empty again creation has to succeed, so the earlier failure must leave nothing
    // behind that blocks it. The counts then show that one engine takes one entry and its
    // destruction gives it back.
    QVAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(AlignedBufCount(), 1);
    QVAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(AlignedBufCount(), 0);
}

}  // namespace device_definition
