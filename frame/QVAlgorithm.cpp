#include "QVAlgorithm.h"

#include "../include/FlashAlg64.h"
#include "../platform/Ose.h"
#include "LM_Phapi.h"

QVAlgorithm::QVAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : QVAlgorithm(parms, pins, ALGO_TYPE_BASIC, PROG_API_BASIC)
{
}

QVAlgorithm::QVAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType)
    : m_progapi_p(nullptr),
      m_devparms_p(parms),
      m_devpins_p(pins),
      m_AlgoType(type),
      m_APIType(apiType),
      m_AccessBase(),
      m_pCompareDataReg(0),
      m_pCompareMaskReg(0)
{
    ose::dbg_print("QVAlgorithm Constructed\n");
}

void QVAlgorithm::ProgApiPtrSet(ProgAPI* api)
{
    m_progapi_p = api;
    if (APITypeGet() == PROG_API_FLASH)
        LM_Phapi::LMRegisterAPI(api);
}

void QVAlgorithm::Initialize()
{
    if (m_progapi_p == nullptr)
        return;
    for (AccessBase& a : m_AccessBase) {
        a.dev_base = m_progapi_p->DevBaseAddrGet();
        a.gang_base = m_progapi_p->GangSktBaseAddrGet();
    }
    m_pCompareDataReg = m_progapi_p->CompareDataRegGet();
    m_pCompareMaskReg = m_progapi_p->CompareMaskRegGet();
    ose::dbg_print("QVAlgorithm Initialized\n");
}

DEVPARMS* QVAlgorithm::GetDevParms() { return m_devparms_p; }

DEVPINS* QVAlgorithm::GetDevPins() { return m_devpins_p; }

u32 QVAlgorithm::AlgoTypeGet() { return m_AlgoType; }

u32 QVAlgorithm::APITypeGet() { return m_APIType; }

void QVAlgorithm::PowerUp()
{
    if (m_progapi_p == nullptr)
        return;
    m_progapi_p->Supply1Set(m_devparms_p->Supply1Level, true);
    m_progapi_p->Supply2Set(m_devparms_p->Supply2Level, true);
    m_progapi_p->Supply3Set(m_devparms_p->Supply3Level, true);
}

void QVAlgorithm::PowerDown()
{
    if (m_progapi_p == nullptr)
        return;
    m_progapi_p->Supply1Set(0, true);
    m_progapi_p->Supply2Set(0, true);
    m_progapi_p->Supply3Set(0, true);
}

void QVAlgorithm::AlgorithmDestruct(QVAlgorithm* alg)
{
    if (alg == nullptr)
        return;
    const u32 type = alg->AlgoTypeGet() & ~ALGO_TYPE_POOL_FLAG;
    switch (type) {
    case ALGO_TYPE_VDTOR_A:
    case ALGO_TYPE_VDTOR_B:
        delete static_cast<FlashAlgVDtor*>(static_cast<FlashAlg*>(alg));
        break;
    case ALGO_TYPE_STDNAND:
    case ALGO_TYPE_PAGING_B:
    case ALGO_TYPE_PAGING_C: {
        // The image-paging part lies in front of the QVAlgorithm part.
        AlgImagePaging* p = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
        if (alg->m_AlgoType & ALGO_TYPE_POOL_FLAG) {
            ose::dbg_print("QVAlg Destruct: manual delete from LM_Phapi buffer\n");
            p->~AlgImagePaging();
            LM_Phapi::AlignedBufFree(p);
        } else {
            delete p;
        }
        break;
    }
    case ALGO_TYPE_PAGING_HEAP:
        delete static_cast<AlgImagePaging*>(static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg)));
        break;
    default:
        break;
    }
}

AlgImagePaging::~AlgImagePaging() = default;

bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E query, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return query == ALG_SUPPORT_IMAGE_PAGING;
}

DEVSECTORGROUPS* Alg64::GetDevSectorGroups() { return m_devsectorgroups_p; }

DEVPARMS_64* Alg64::GetDevParms64() { return m_devparms64_p; }

Alg64::~Alg64() = default;
