// The simulated host on its own: the work space it hands out and the
// operation code it points to.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/Programmer.h"

namespace {

// Block bytes (main and spare) of a geometry.
u32 BlockBytes(const sim::NandGeometry& g) { return g.pagesPerBlock * g.PageWords() * (g.busWidth / 8); }

// The work space holds every need the schemes state, for the device in the
// sockets: a few pages per DUT, one block copy, 100 and 170 block copies
// (five language regions and their DUT copies, after 20 table cells).
TEST(Host, WorkSpaceHoldsTheLargestSchemeNeedOfTheDevice)
{
    sim::Programmer prog;
    sim::NandGeometry small;
    small.blocks = 1024;
    small.mainWords = 2048;
    small.spareWords = 64;
    small.busWidth = 8;
    for (const sim::NandGeometry& g : {sim::NandGeometry(), small}) {
        sim::NandConfig c;
        c.geometry = g;
        prog.ReplaceNand(c);
        const u32 pageBytes = g.PageWords() * (g.busWidth / 8);
        void* area = nullptr;
        const u32 size = prog.host().WorkSpaceGet(&area);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(size, 170 * BlockBytes(g));
        const u32 needs[] = {86400, 33792, 0x4200, 0x8400, 28 * pageBytes, BlockBytes(g), 100 * BlockBytes(g),
                             (20 + 30 * 5) * BlockBytes(g)};
        for (u32 need : needs)
            EXPECT_LE(need, size);
        // Zeros, and all of it writable; it stays where it is.
        u8* p = static_cast<u8*>(area);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[size - 1], 0);
        std::memset(p + size - 4096, 0xA5, 4096);
        p[0] = 1;
        void* again = nullptr;
        EXPECT_EQ(prog.host().WorkSpaceGet(&again), size);
        EXPECT_EQ(again, area);
        EXPECT_EQ(p[size - 1], 0xA5);
    }
}

TEST(Host, CurrentOperationIsWhatTheHostSet)
{
    sim::Programmer prog;
    const u32* op = prog.host().CurrentOpGet();
    for (u32 code : {sim::HOST_OP_PROGRAM, sim::HOST_OP_VERIFY_AFTER_PROGRAM, sim::HOST_OP_VERIFY_AFTER_READ}) {
        prog.host().SetCurrentOp(code);
        EXPECT_EQ(*op, code);
        EXPECT_EQ(prog.host().CurrentOpGet(), op);
    }
}

}  // namespace
