/*
 * Joins an FPGA, a board, a host and four NAND devices, and runs the module as a simulated process
 * that is reached by signals. StartModule comes first, then Handshake, which hands over the host
 * and keeps the algorithm pointer until Destroy gets its answer. The waiting calls read the queue
 * of the calling thread, which the constructor has attached as a process.
 */
#include "Programmer.h"

#include "../frame/LM_Phapi.h"
#include "../frame/lm_alg.h"

namespace sim {

Programmer::Programmer() : board_(&fpga_), host_(&fpga_), self_(Ose::Attach("host")), module_(0), alg_(nullptr)
{
    fpga_.SetReg(6, 0xF000);  // all four sockets active
    fpga_.SetStreamSource(&host_);
    ReplaceNand(NandConfig::H8KES0UU0MER());
}

void Programmer::ReplaceNand(const NandConfig& config)
{
    // The host's work space is sized for the devices in the sockets.
    host_.SetWorkSpace(WorkSpaceBytes(config.geometry));
    // The host's image is as big as the devices.
    const NandGeometry& g = config.geometry;
    // Widened before the product: 8 dies of 4096 blocks of 135168 bytes make 4429185024, more than
    // 32 bits hold.
    host_.SetImageSpan(static_cast<u64>(g.blocks) * g.BlockBytes() * (config.dies.empty() ? 1 : config.dies.size()));
    for (int d = 0; d < 4; ++d) {
        // The FPGA must let go of the old device before reset destroys it.
        fpga_.AttachDevice(d, nullptr);
        nand_[d].reset(new NandDevice(config));
        fpga_.AttachDevice(d, nand_[d].get());
    }
}

Programmer::~Programmer()
{
    for (int d = 0; d < 4; ++d)
        fpga_.AttachDevice(d, nullptr);
    // Kill joins the module's thread, so no call or signal comes from it after this.
    StopModule();
    Ose::Detach();
    // The module is unloaded with its host: it must not keep calling it.
    if (LM_Phapi::m_flashapi_p == &host_)
        LM_Phapi::m_flashapi_p = nullptr;
}

void Programmer::StartModule()
{
    if (module_ == 0)
        module_ = Ose::Start("lm_alg_main", [] { lm_alg_main(); });
}

void Programmer::SendToModule(ose::SIGSELECT signo, ose::OSBUFSIZE size)
{
    union SIGNAL* sig = ose::alloc(size, signo);
    ose::send(&sig, module_);
}

union SIGNAL* Programmer::ReceiveFromModule(unsigned ms)
{
    static const ose::SIGSELECT any[] = {0};
    return Ose::ReceiveFor(any, ms);
}

void Programmer::SendProgApi(ProgAPI* api)
{
    union SIGNAL* sig = ose::alloc(sizeof(ProgApiPtrSig), ALG_SIG_PROGAPI);
    sig->progApiPtr.progapi_p = api;
    ose::send(&sig, module_);
}

QVAlgorithm* Programmer::Handshake(unsigned ms)
{
    SendProgApi(&host_);
    static const ose::SIGSELECT sel[] = {1, ALG_SIG_PROGAPI};
    union SIGNAL* reply = Ose::ReceiveFor(sel, ms);
    if (reply == nullptr)
        return nullptr;
    alg_ = reply->algPtr.alg_p;
    ose::free_buf(&reply);
    return alg_;
}

bool Programmer::Destroy(unsigned ms)
{
    SendToModule(ALG_SIG_DESTROY, sizeof(AlgDestroySig));
    static const ose::SIGSELECT sel[] = {1, ALG_SIG_DESTROY};
    union SIGNAL* reply = Ose::ReceiveFor(sel, ms);
    // Without an answer alg_ keeps its value.
    if (reply == nullptr)
        return false;
    ose::free_buf(&reply);
    alg_ = nullptr;
    return true;
}

void Programmer::StopModule()
{
    if (module_ != 0) {
        Ose::Kill(module_);
        module_ = 0;
    }
}

}  // namespace sim
