#include "BBMgr_Skip_MX31.h"

#include "../ecc/Hamming.h"

namespace {

const char kMx31File[] = "..\\BBMgr_Skip_MX31";

constexpr BootTableTraits kMx31Traits = {
    .file = kMx31File,
    .tablePages = 8,
    .mainBytes = 2048,
    .spareBytes = 64,
    .highShift = 16,
    .baseFirst = false,
    .geometryDebug = "BBM Skip_MX31 only support device with 2048 + 64 bytes page size.\n",
    .geometryLine = 437,
    .signatureLine = 436,
    .signatureLog = false,
    .mapsLine = 441,
    .workSpaceLine = 438,
    .imageReadLine = 439,
    .entryLine = 440,
};

// 528-byte sectors: 512 data bytes, then the spare bytes with the codes.
const u32 kSectorBytes = 528;
const u32 kCodedSectors = 12;

}  // namespace

BB_SCHEME_FRAME(BBMgr_Skip_MX31, 0x86, "Skip_MX31", kMx31File)

BBMgr_Skip_MX31::BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS) : BootTableCore(BB_SCHEME_CTOR_ARGS, kMx31Traits)
{
    u32 offset = 0;
    if (SettingGet("Bad Block Marker Offset", &offset) && offset == 1) {
        if (m_page_size == 2048)
            m_bb_mark_offset = 48;
        else
            Raise(EXC_ALG_ERROR, 176, "Invalid setting for \"BB Marker Offset\"");
    }
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31()
{
    ReleaseMaps();
    BBSchemeDtorLine("BBMgr_Skip_MX31: dtor\n");
}

void BBMgr_Skip_MX31::make_ecc_512byte(const u8* data, u8* out) { ecc::make_ecc_512byte(data, out); }
void BBMgr_Skip_MX31::make_ecc_3byte(const u8* bytes, u8* out) { ecc::make_ecc_3byte(bytes, out); }
void BBMgr_Skip_MX31::parity_code(u8 byte, u32 bits[9]) { ecc::parity_code(byte, bits); }

void BBMgr_Skip_MX31::SelectBlocks()
{
    if (m_flashapi_p == nullptr)
        return;
    const u32 N = m_dev_blocks;
    const u32 gapFrom = N - m_blk_bad_max - 4;  // Initialize has N > M + 4
    for (u32 b = 0; b < N; ++b)
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, b < gapFrom || b >= N - 4);
    m_flashapi_p->BlockSelectCommit();
}

void BBMgr_Skip_MX31::SectorCodes(u8* copy)
{
    for (u32 s = 0; s < kCodedSectors; ++s) {
        u8* sector = copy + kSectorBytes * s;
        make_ecc_512byte(sector, sector + 518);
        make_ecc_3byte(sector + 512, sector + 521);
    }
}
