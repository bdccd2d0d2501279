#include "../include/FlashAlg.h"

#include "LM_Phapi.h"

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : QVAlgorithm(parms, pins, ALGO_TYPE_FLASH, PROG_API_FLASH), m_api_p(nullptr), m_devsectors_p(sectors)
{
}

void FlashAlg::ProgApiPtrSet(ProgAPI* api)
{
    QVAlgorithm::ProgApiPtrSet(api);
    m_api_p = api;
}

void FlashAlg::NotSupported(u16 line, const char* file)
{
    // Before the handshake the host is not known; the services layer still
    // records the error on its debug channel.
    if (m_api_p != nullptr)
        m_api_p->ExceptionThrow(EXC_NOT_SUPPORTED, line, file, nullptr);
    else
        LM_Phapi::ExceptionThrow(EXC_NOT_SUPPORTED, line, file, nullptr);
}
