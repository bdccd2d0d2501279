// The simulated programmer: board, FPGA, memory controller and host, with the
// module's process started and handed the host at the handshake.
#ifndef SIM_PROGRAMMER_H
#define SIM_PROGRAMMER_H

#include <memory>

#include "../frame/QVAlgorithm.h"
#include "SimBoard.h"
#include "Fpga.h"
#include "Host.h"
#include "NandDevice.h"
#include "SimOse.h"

namespace sim {

class Programmer {
public:
    Programmer();
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    Fpga& fpga() { return fpga_; }
    Board& board() { return board_; }
    Host& host() { return host_; }
    // The device in the socket of DUT d (socket 4 - d).
    NandDevice& nand(int dut) { return *nand_[dut & 3]; }
    // Puts new devices of the given kind in all four sockets.
    void ReplaceNand(const NandConfig& config);

    static constexpr unsigned kAnswerWaitMs = 60000;

    // Starts the module's process (lm_alg_main).
    void StartModule();
    // Sends signal 3 with the host and waits for the algorithm; null when
    // the module did not answer within `ms`. The wait is long: a module
    // that answers is never waited for, and on a loaded machine (sanitizers,
    // qemu) a destructor freeing a full device's tables can take seconds.
    QVAlgorithm* Handshake(unsigned ms = kAnswerWaitMs);
    // Sends signal 4 and waits for its answer; false when none came.
    bool Destroy(unsigned ms = kAnswerWaitMs);
    // Sends signal 3 carrying `api` to the module.
    void SendProgApi(ProgAPI* api);
    // Sends a signal of the given number and size to the module.
    void SendToModule(ose::SIGSELECT signo, ose::OSBUFSIZE size);
    // Waits for a signal from the module; null on time-out.
    union SIGNAL* ReceiveFromModule(unsigned ms);
    // Ends the module's process.
    void StopModule();
    bool ModuleRunning() const { return module_ != 0 && Ose::Alive(module_); }

    QVAlgorithm* algorithm() const { return alg_; }

private:
    Fpga fpga_;
    Board board_;
    Host host_;
    std::unique_ptr<NandDevice> nand_[4];
    ose::PROCESS self_;
    ose::PROCESS module_;
    QVAlgorithm* alg_;
};

}  // namespace sim

#endif
