#include "BBMgr_QMP_BRCM_ECC.h"

BB_SCHEME_FRAME(BBMgr_QMP_BRCM_ECC, 0xe7, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC")

BBMgr_QMP_BRCM_ECC::BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS)
{
    ose::dbg_print("BBMgr_QMP_BRCM_ECC construct\n");
}

BBMgr_QMP_BRCM_ECC::~BBMgr_QMP_BRCM_ECC() { BBSchemeDtorLine("BBMgr_QMP_BRCM_ECC Destruct()\n"); }

void BBMgr_QMP_BRCM_ECC::Initialize()
{
    ose::dbg_print("BBMgr_QMP_BRCM_ECC Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
}
