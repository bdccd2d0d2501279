/*
 * Brings up the simulated programmer, checks the handshake and shuts down.
 */
#include <gtest/gtest.h>

#include "sim/Programmer.h"

TEST(Smoke, HandshakeAndDestroy)
{
    sim::Programmer prog;
    prog.StartModule();
    ASSERT_NE(prog.Handshake(), nullptr);
    EXPECT_TRUE(prog.Destroy());
}
