// Scheme "X-Loader Skip": "Generic Multiple Partition" (BBMgr_GenericMPF.h)
// under an id and name of its own; its destructor leaves no line of its own.
#ifndef BBM_PARTITION_BBMGR_XLOADER_SKIP_H
#define BBM_PARTITION_BBMGR_XLOADER_SKIP_H

#include "BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
    BB_SCHEME_DECLARE(BBMgr_XLoader_Skip)
};

#endif
