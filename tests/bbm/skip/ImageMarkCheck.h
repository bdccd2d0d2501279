// What the engine does with an image that carries a bad-block mark in a
// scheme's mark positions, as the skip schemes with a pattern share it: each
// error raised at the program is 553, line 2110 of "..\stdnand", naming the
// marked block, and the image is programmed as it stands (logical block l at
// physical block l on devices with no bad blocks).
#ifndef TESTS_BBM_SKIP_IMAGEMARKCHECK_H
#define TESTS_BBM_SKIP_IMAGEMARKCHECK_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace skiptest {

inline void ExpectImageMarkErrors(const rig::Outcome& out, rig::Expect& want, u32 markedBlock, u32 imageBlocks)
{
    const std::vector<sim::RaisedError>& errors = out.At(rig::Program).errors;
    ASSERT_FALSE(errors.empty());
    const std::string prefix =
        "Datafile has invalid bad block mark: blk=" + std::to_string(markedBlock) + ", page=";
    for (const sim::RaisedError& e : errors) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.line, 2110u);
        EXPECT_EQ(e.file, "..\\stdnand");
        EXPECT_EQ(e.msg.rfind(prefix, 0), 0u) << e.msg;
    }
    for (int d = 0; d < 4; ++d)
        for (u32 l = 0; l < imageBlocks; ++l)
            want.Holds(d, l, l);
}

}  // namespace skiptest

#endif
