#pragma once
// Puts a transfer engine on a desktop control: the engine sends through the
// control (text commands with retry, chunk packs on transfer channels of
// their own) and the control hands it every transfer message, chunk pack and
// folder list it receives.

#include <memory>

#include "session/desktop_control.h"
#include "transfer/file_transfer.h"

namespace orvane {

class TDesktopControlLink : public ITransferLink {
  public:
    explicit TDesktopControlLink(std::weak_ptr<TVRTCDesktopControl> control)
        : _control(std::move(control)) {}
    std::string LocalId() const override;
    TTransferPeer Peer(const std::string& id) const override;
    bool AcceptsJson(const std::string& id) const override;
    bool SendText(const std::string& idPeer, const std::string& text, int timeoutMs) override;
    bool SendChunk(const std::string& idPeer, uint64_t& channel, bool create,
                   const std::string& pack, int timeoutMs) override;
    int64_t BufferedAmount(uint64_t channel) const override;
    int64_t MaxSendQueue(uint64_t channel) const override;
    void CloseChannel(const std::string& idPeer, uint64_t channel) override;

  private:
    std::weak_ptr<TVRTCDesktopControl> _control;
};

// Creates the engine for `control` and binds both ways. `hostRole` for a host.
std::shared_ptr<TVRTCFileTransfer> AttachFileTransfer(
    const std::shared_ptr<TVRTCDesktopControl>& control, std::shared_ptr<IFileAccessPolicy> access,
    bool hostRole);
// Unbinds and stops the engine.
void DetachFileTransfer(const std::shared_ptr<TVRTCDesktopControl>& control,
                        const std::shared_ptr<TVRTCFileTransfer>& engine);

}  // namespace orvane
