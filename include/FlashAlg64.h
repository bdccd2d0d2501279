// The paged flash algorithm with 64-bit geometry: base of the NAND engine.
#ifndef INCLUDE_FLASHALG64_H
#define INCLUDE_FLASHALG64_H

#include "FlashAlg.h"

// Answers the flash operations with a refusal: each default here raises EXC_NOT_SUPPORTED through
// NotSupported64 and then returns ALG_FAIL, false or 0. A derived algorithm overrides what it
// implements, and whatever it leaves alone stays a reported error rather than a silent success.
class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors) : FlashAlg(parms, pins, sectors) {}

    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    void PowerUp() override { NotSupported64(27); }
    void PowerDown() override { NotSupported64(33); }
    bool IDCheck() override { NotSupported64(39); return false; }
    u32 BlankCheck() override { NotSupported64(46); return ALG_FAIL; }
    u32 Erase() override { NotSupported64(53); return ALG_FAIL; }
    u32 Protect() override { NotSupported64(67); return ALG_FAIL; }
    u32 Function1(void*, int) override { NotSupported64(133); return 0; }
    u32 Function2(void*, int) override { NotSupported64(142); return 0; }
    u32 Function3(void*, int) override { NotSupported64(151); return 0; }
    u32 Op1(void*, int) override { NotSupported64(160); return 0; }
    u32 Op2(void*, int) override { NotSupported64(169); return 0; }
    u32 Op3(void*, int) override { NotSupported64(178); return 0; }
    u32 EraseBlock(int) override { NotSupported64(108); return 0; }
    u32 ProgramBlock(int) override { NotSupported64(116); return 0; }
    u32 ProtectBlock(int) override { NotSupported64(124); return 0; }

    // These overloads take one image window. Declaring them would hide the parameterless versions
    // of FlashAlg, so the using-declarations above keep both forms callable.
    u32 Program(ImagePageInfo&) override { NotSupported64(60); return ALG_FAIL; }
    u32 Verify(ImagePageInfo&) override { NotSupported64(74); return ALG_FAIL; }
    u32 VerifySecProt() override { NotSupported64(90); return ALG_FAIL; }
    u32 Read(ImagePageInfo&) override { NotSupported64(81); return ALG_FAIL; }
    virtual u32 ReadSecProt() { NotSupported64(96); return ALG_FAIL; }

    ~FlashAlg64() override = default;

protected:
    // Reports this header's name instead of FlashAlg's. The line is a literal given by the caller,
    // so it does not follow edits to this text.
    void NotSupported64(u16 line) { NotSupported(line, "include\\FlashAlg64"); }
};

#endif
