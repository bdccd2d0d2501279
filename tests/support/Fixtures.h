// Shared test fixtures: a simulated programmer whose host is registered with
// the module's services layer.
#ifndef TESTS_SUPPORT_FIXTURES_H
#define TESTS_SUPPORT_FIXTURES_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/LM_Phapi.h"
#include "sim/SimOse.h"
#include "sim/Programmer.h"

namespace testsupport {

// A programmer with its host registered with the services layer, as after
// the handshake, and an empty pool.
class HostedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        while (AlignedBufCount() > 0)
            LM_Phapi::AlignedBufFree(nullptr);
        sim::Ose::ClearDebug();
        LM_Phapi::m_flashapi_p = &prog.host();
        theLM_Phapi.Initialize();
    }
    void TearDown() override
    {
        while (AlignedBufCount() > 0)
            LM_Phapi::AlignedBufFree(nullptr);
    }

    sim::Host& host() { return prog.host(); }

    sim::Programmer prog;
};

inline bool DebugHas(const std::string& line)
{
    for (const std::string& l : sim::Ose::DebugLines())
        if (l == line)
            return true;
    return false;
}

inline size_t DebugCount(const std::string& line)
{
    size_t n = 0;
    for (const std::string& l : sim::Ose::DebugLines())
        n += l == line;
    return n;
}

// Lines written by another process appear a moment after its signal.
inline bool WaitForDebug(const std::string& line)
{
    for (int i = 0; i < 2000; ++i) {
        if (DebugHas(line))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The module frees a received signal after it has replied, so a count of
// live buffers settles a moment after the reply arrives.
template <typename Pred>
inline bool WaitUntil(Pred pred)
{
    for (int i = 0; i < 2000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

}  // namespace testsupport

#endif
