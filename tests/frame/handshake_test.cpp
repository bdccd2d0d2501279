// The module's process and its signal handshake with the host.
#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"
#include "support/Fixtures.h"

namespace {

using testsupport::DebugCount;
using testsupport::DebugHas;
using testsupport::WaitForDebug;
using testsupport::WaitUntil;

class Handshake : public testsupport::HostedTest {
protected:
    void SetUp() override
    {
        HostedTest::SetUp();
        LM_Phapi::m_flashapi_p = nullptr;
    }

    // The next signal the module sends, or 0 when none came.
    ose::SIGSELECT NextReply(unsigned ms = 2000, void** payload = nullptr)
    {
        union SIGNAL* sig = prog.ReceiveFromModule(ms);
        if (sig == nullptr)
            return 0;
        const ose::SIGSELECT n = sig->sig_no;
        if (payload != nullptr)
            *payload = n == ALG_SIG_PROGAPI ? sig->algPtr.alg_p : nullptr;
        EXPECT_EQ(sim::Ose::SizeOf(sig), n == ALG_SIG_PROGAPI ? sizeof(AlgPtrSig) : sizeof(AlgDestroySig));
        ose::free_buf(&sig);
        return n;
    }
};

TEST_F(Handshake, HandsOutTheAlgorithmAndRegistersTheHost)
{
    prog.StartModule();
    QVAlgorithm* alg = prog.Handshake();
    ASSERT_NE(alg, nullptr);
    EXPECT_TRUE(WaitForDebug("LmAlgInit():  Sent ptr to QVAlgorithm.\n"));
    EXPECT_TRUE(DebugHas("LmAlgInit():  Received ptr to ProgAPI\n"));
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &prog.host());
    EXPECT_EQ(AlignedBufCount(), 1);
    EXPECT_EQ(alg->AlgoTypeGet() & ~AlgorithmTypes::ALGO_TYPE_POOL_FLAG, AlgorithmTypes::ALGO_TYPE_STDNAND);

    EXPECT_TRUE(prog.Destroy());
    EXPECT_EQ(AlignedBufCount(), 0);
    EXPECT_TRUE(WaitUntil([] { return sim::Ose::LiveBuffers() == 0u; })) << sim::Ose::LiveBuffers();
}

TEST_F(Handshake, DestroyBeforeHandshakeWaitsAndThenDestroysTheObjectJustHandedOut)
{
    prog.StartModule();
    prog.SendToModule(ALG_SIG_DESTROY, sizeof(AlgDestroySig));
    ASSERT_NE(prog.Handshake(), nullptr);
    EXPECT_EQ(NextReply(), ALG_SIG_DESTROY);
    EXPECT_EQ(AlignedBufCount(), 0);
    EXPECT_EQ(DebugCount("QVAlg Destruct: manual delete from LM_Phapi buffer\n"), 1u);
}

TEST_F(Handshake, SecondProgApiSignalIsLoggedAndNotAnswered)
{
    prog.StartModule();
    ASSERT_NE(prog.Handshake(), nullptr);

    sim::Fpga otherFpga;
    sim::Host otherHost(&otherFpga);
    prog.SendProgApi(&otherHost);
    prog.SendToModule(ALG_SIG_DESTROY, sizeof(AlgDestroySig));

    // Only the destroy request is answered.
    EXPECT_EQ(NextReply(), ALG_SIG_DESTROY);
    EXPECT_EQ(NextReply(50), 0u);
    EXPECT_TRUE(DebugHas("LmAlgInit(): Received unknown signal\n"));
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &prog.host());
}

TEST_F(Handshake, TwoDestroyRequestsAreBothAnsweredAndTheSecondDestroysNothing)
{
    prog.StartModule();
    ASSERT_NE(prog.Handshake(), nullptr);
    prog.SendToModule(ALG_SIG_DESTROY, sizeof(AlgDestroySig));
    prog.SendToModule(ALG_SIG_DESTROY, sizeof(AlgDestroySig));
    EXPECT_EQ(NextReply(), ALG_SIG_DESTROY);
    EXPECT_EQ(NextReply(), ALG_SIG_DESTROY);
    EXPECT_EQ(DebugCount("QVAlg Destruct: manual delete from LM_Phapi buffer\n"), 1u);
    EXPECT_EQ(AlignedBufCount(), 0);
}

TEST_F(Handshake, FailedCreationIsNeverAnsweredButDestroyIs)
{
    // A full pool makes the algorithm's creation fail.
    for (int i = 0; i < PS_MAX_ELEMENTS; ++i)
        ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    prog.StartModule();
    prog.SendProgApi(&prog.host());
    prog.SendToModule(ALG_SIG_DESTROY, sizeof(AlgDestroySig));
    // The module answers strictly in order: the first answer is to signal 4.
    EXPECT_EQ(NextReply(), ALG_SIG_DESTROY);
    EXPECT_TRUE(DebugHas("LmAlgInit():  Unable to create algorithm.\n"));
    EXPECT_TRUE(DebugHas("Error at ..\\LM_Phapi line 136: too many elements allocated\n"));
    EXPECT_FALSE(DebugHas("LmAlgInit():  Received ptr to ProgAPI\n"));
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

TEST_F(Handshake, ProcessStopsItselfWhenTheServiceLoopEnds)
{
    prog.StartModule();
    ASSERT_TRUE(prog.ModuleRunning());
    prog.StopModule();
    EXPECT_FALSE(prog.ModuleRunning());
}

}  // namespace
