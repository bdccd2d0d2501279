#include "BBMgr_XLoader_Skip.h"

BB_SCHEME_FRAME(BBMgr_XLoader_Skip, 0x72, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip")

BBMgr_XLoader_Skip::BBMgr_XLoader_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {}

BBMgr_XLoader_Skip::~BBMgr_XLoader_Skip() {}
