// Flash algorithm: the flash operations of the host's table, each reporting
// "not supported" until an algorithm implements it.
#ifndef INCLUDE_FLASHALG_H
#define INCLUDE_FLASHALG_H

#include "../frame/QVAlgorithm.h"

class FlashAlg : public QVAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);

    void ProgApiPtrSet(ProgAPI* api) override;
    void PowerUp() override { NotSupported(28); }
    void PowerDown() override { NotSupported(34); }
    virtual bool IDCheck() { NotSupported(40); return false; }
    virtual u32 BlankCheck() { NotSupported(47); return ALG_FAIL; }
    virtual u32 Erase() { NotSupported(54); return ALG_FAIL; }
    virtual u32 Program() { NotSupported(61); return ALG_FAIL; }
    virtual u32 Protect() { NotSupported(68); return ALG_FAIL; }
    virtual u32 Verify() { NotSupported(75); return ALG_FAIL; }
    virtual DEVSECTORS* GetDevSectors() { return m_devsectors_p; }
    virtual u32 GetNumSectors() { return m_devparms_p->NumSectors; }
    virtual u32 Read() { NotSupported(82); return ALG_FAIL; }
    virtual u32 Function1(void*, int) { NotSupported(115); return 0; }
    virtual u32 Function2(void*, int) { NotSupported(124); return 0; }
    virtual u32 Function3(void*, int) { NotSupported(133); return 0; }
    virtual u32 Op1(void*, int) { NotSupported(142); return 0; }
    virtual u32 Op2(void*, int) { NotSupported(151); return 0; }
    virtual u32 Op3(void*, int) { NotSupported(160); return 0; }
    virtual u32 EraseBlock(int) { NotSupported(90); return 0; }
    virtual u32 ProgramBlock(int) { NotSupported(98); return 0; }
    virtual u32 ProtectBlock(int) { NotSupported(106); return 0; }

protected:
    ~FlashAlg() = default;
    // Raises EXC_NOT_SUPPORTED for a default at `line` of `file`.
    void NotSupported(u16 line, const char* file = "include\\FlashAlg");

    ProgAPI* m_api_p;
    DEVSECTORS* m_devsectors_p;
};

// Flash algorithms of the types ALGO_TYPE_VDTOR_A and _B carry a virtual
// destructor right after ProtectBlock; AlgorithmDestruct deletes them by it.
class FlashAlgVDtor : public FlashAlg {
public:
    using FlashAlg::FlashAlg;
    virtual ~FlashAlgVDtor() = default;
};

#endif
