// Root of the algorithm class tree that the host drives, and the interfaces
// of paged and 64-bit algorithms.
#ifndef FRAME_QVALGORITHM_H
#define FRAME_QVALGORITHM_H

#include "../include/AlgorithmTypes.h"
#include "../include/DevParms.h"
#include "../include/ProgAPI.h"

class QVAlgorithm : public AlgorithmTypes {
public:
    QVAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    QVAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType);

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual u32 AlgoTypeGet();
    virtual u32 APITypeGet();
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm the host holds, by its type.
    static void AlgorithmDestruct(QVAlgorithm* alg);

    struct AccessBase {
        u32 dev_base;
        u32 gang_base;
    };

protected:
    ProgAPI* m_progapi_p;
    DEVPARMS* m_devparms_p;
    DEVPINS* m_devpins_p;
    u32 m_AlgoType;
    u32 m_APIType;
    AccessBase m_AccessBase[3];
    BusAddr m_pCompareDataReg;
    BusAddr m_pCompareMaskReg;
};

// Interface of algorithms that take their data as image pages.
class AlgImagePaging : public AlgorithmTypes {
public:
    virtual ~AlgImagePaging();
    virtual u32 Program(ImagePageInfo& info) = 0;
    virtual u32 Verify(ImagePageInfo& info) = 0;
    virtual u32 VerifySecProt() = 0;
    virtual u32 Read(ImagePageInfo& info) = 0;
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out);

#if MODULE_TARGET_32BIT
private:
    // The host's compiler lays this part out in 8 bytes on the controller;
    // the host finds it 8 bytes before the QVAlgorithm part.
    u32 m_layoutPad = 0;
#endif
};

// 64-bit geometry.
class Alg64 {
public:
    Alg64() : m_devsectorgroups_p(nullptr), m_devparms64_p(nullptr) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups();
    virtual DEVPARMS_64* GetDevParms64();
    virtual ~Alg64();

protected:
    DEVSECTORGROUPS* m_devsectorgroups_p;
    DEVPARMS_64* m_devparms64_p;
};

#endif
