#include "BBMgr_Qualcomm.h"

BB_SCHEME_FRAME(BBMgr_Qualcomm, 0x6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm")
BB_SCHEME_DTOR(BBMgr_Qualcomm)

BBMgr_Qualcomm::BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

void BBMgr_Qualcomm::NewImageDataNotify() {}
