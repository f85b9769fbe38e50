#pragma once
// Plays the parent's relay between an orvane-host process and a viewer-side
// client and desktop control in the test: the host's peer messages create
// the peer and answer its offer; the viewer's answer and candidates go back.

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/cmdline.h"
#include "pipe/pipe_messages.h"
#include "session/desktop_control.h"
#include "tests/support/process.h"

namespace orvane::test {

// The viewer side of a session as the viewer program sets it up: the engine's client (control
// role, H264, best quality) and a connected desktop control. `control` is null when the engine
// cannot start; `error` says why.
struct ViewerSide {
    std::shared_ptr<TWebRtcClientVcl> client;
    std::shared_ptr<TVRTCDesktopControl> control;
    std::string error;
};

inline ViewerSide StartViewerSide(const std::string& engineDir, const std::string& id = {}) {
    ViewerSide v;
    v.client = TWebRtcClientVcl::Create(engineDir + "/");
    if (!v.client->ReadyForConnection()) {
        v.error = v.client->Errors();
        return v;
    }
    v.client->IsControl = true;
    v.client->VideoCodec = TVideoCodec::H264;
    v.client->VideoConstraints.Apply(GetVideoParameters(VQ_Highest));
    v.client->SetActive(true);
    v.control = TVRTCDesktopControl::Create();
    if (!id.empty())
        v.control->ID = id;
    v.control->SetClientWebRTC(v.client);
    v.control->Connect();
    return v;
}

class HostRelay {
  public:
    HostRelay(ChildProcess& host, std::string hostOut, std::shared_ptr<TWebRtcClientVcl> client,
              std::shared_ptr<TVRTCDesktopControl> control, std::string hostId)
        : _host(host),
          _out(std::move(hostOut)),
          _client(std::move(client)),
          _control(std::move(control)),
          _hostId(std::move(hostId)) {
        _client->OnSdpCreateSuccess = [this](const IPeerPtr&, const std::string& type,
                                             const std::string& sdp) {
            ToHost({{"command", "createsuccess"}, {"type", type}, {"sdp", sdp}});
        };
        _client->OnIceCandidate = [this](const IPeerPtr&, int label, const std::string& mid,
                                         const std::string& c) {
            ToHost({{"command", "candidate"}, {"label", label}, {"id", mid}, {"candidate", c}});
        };
        _thread = std::thread([this] { Run(); });
    }
    ~HostRelay() {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
    }

    // Called for the host's "init" (after the peer exists), e.g. to bind a viewer.
    std::function<void()> OnPeerCreated;

    void ToHost(const nlohmann::ordered_json& m) {
        std::lock_guard lock(_mutex);
        _host.WriteStdin(JsonLine(m) + "\n");
    }

  private:
    void Run() {
        std::size_t offset = 0;
        std::string pending;
        while (!_stop) {
            std::ifstream in(_out, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(offset));
            std::string chunk((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            offset += chunk.size();
            pending += chunk;
            std::size_t pos;
            while ((pos = pending.find('\n')) != std::string::npos) {
                const auto m =
                    nlohmann::ordered_json::parse(pending.substr(0, pos), nullptr, false);
                pending.erase(0, pos + 1);
                if (m.is_object())
                    Handle(m);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Handle(const nlohmann::ordered_json& m) {
        const std::string type = JsonText(m, "type");
        if (type == "init") {
            TPeerValues v;
            v.Device = JsonText(m, "device");
            v.FullRemoteVersion = StrToIntDef(JsonText(m, "fullremoteversion"), 0);
            v.JSONVer = StrToIntDef(JsonText(m, "JSONVer"), 0);
            _control->AddPeer(_hostId, _client->FindEndPoint(), false, 0, v);
            if (OnPeerCreated)
                OnPeerCreated();
        } else if (type == "offer") {
            _client->CreateAnswer(_hostId, "offer", JsonText(m["payload"], "sdp"));
        } else if (type == "candidate") {
            const auto& p = m["payload"];
            _client->AddIceCandidate(_hostId, JsonText(p, "id"), JsonText(p, "label"),
                                     JsonText(p, "candidate"));
        }
    }

    ChildProcess& _host;
    std::string _out;
    std::shared_ptr<TWebRtcClientVcl> _client;
    std::shared_ptr<TVRTCDesktopControl> _control;
    std::string _hostId;
    std::mutex _mutex;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace orvane::test
