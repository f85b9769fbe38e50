// The observers of description and statistics requests: they report every
// failure to the program with what failed, and nothing once the connection
// is closed. Included by kest_core.cpp only.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "api/jsep.h"
#include "api/peer_connection_interface.h"
#include "api/stats/rtc_stats_collector_callback.h"
#include "api/stats/rtc_stats_report.h"
#include "engine/kest_internal.h"

namespace kest {
namespace {

// Text from the other side as a log shows it: cut, control bytes replaced.
std::string Shown(const std::string& text, std::size_t most) {
    std::string out = text.substr(0, most);
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F)
            ch = '?';
    return out;
}

// Tells the program that a description step failed, with what and why, as a
// description of type "error"; nothing once the connection is closed.
void ReportSdpFailure(const SDPCallback& cb, const std::shared_ptr<PeerChildren>& children,
                      const std::string& what) {
    Log(2, what);
    if (!cb.create_sdp || (children && children->Closed()))
        return;
    auto sdp = std::make_shared<Sdp>();
    sdp->type = "error";
    sdp->text = what;
    const rtc_handle h = Handles().Add(sdp);
    cb.create_sdp(cb.arg, h, 1);
    Handles().Remove(h);
}

class CreateObserver : public webrtc::CreateSessionDescriptionObserver {
  public:
    CreateObserver(const SDPCallback& cb, std::shared_ptr<PeerChildren> children, bool offer)
        : _cb(cb), _children(std::move(children)), _offer(offer) {}
    void OnSuccess(webrtc::SessionDescriptionInterface* desc) override {
        std::unique_ptr<webrtc::SessionDescriptionInterface> owned(desc);
        if (!_cb.create_sdp || _children->Closed())
            return;
        auto sdp = std::make_shared<Sdp>();
        sdp->type = owned->type();
        owned->ToString(&sdp->text);
        const rtc_handle h = Handles().Add(sdp);
        _cb.create_sdp(_cb.arg, h, 0);
        Handles().Remove(h);
    }
    void OnFailure(webrtc::RTCError error) override {
        ReportSdpFailure(
            _cb, _children,
            std::string(_offer ? "creating the offer failed: " : "creating the answer failed: ") +
                error.message());
    }

  private:
    SDPCallback _cb;
    std::shared_ptr<PeerChildren> _children;
    bool _offer;
};

// What a refused remote description lacked, when that is the reason.
std::string RemoteRefusalHint(const std::string& text) {
    if (text.find("a=rtcp-mux") == std::string::npos)
        return " (the offer does not multiplex RTP and RTCP, a=rtcp-mux, which this side requires)";
    return {};
}

// Reports only failures: on success the caller already has its description.
class SetLocalObserver : public webrtc::SetLocalDescriptionObserverInterface {
  public:
    SetLocalObserver(const SDPCallback& cb, std::shared_ptr<PeerChildren> children,
                     std::string type)
        : _cb(cb), _children(std::move(children)), _type(std::move(type)) {}
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override {
        if (error.ok())
            return;
        ReportSdpFailure(_cb, _children,
                         "setting the local " + _type + " failed: " + error.message());
    }

  private:
    SDPCallback _cb;
    std::shared_ptr<PeerChildren> _children;
    std::string _type;
};

class SetRemoteObserver : public webrtc::SetRemoteDescriptionObserverInterface {
  public:
    SetRemoteObserver(const SDPCallback& cb, std::shared_ptr<PeerChildren> children,
                      std::string type, std::string hint)
        : _cb(cb), _children(std::move(children)), _type(std::move(type)), _hint(std::move(hint)) {}
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override {
        if (error.ok())
            return;
        ReportSdpFailure(_cb, _children,
                         "setting the remote " + _type + " failed: " + error.message() + _hint);
    }

  private:
    SDPCallback _cb;
    std::shared_ptr<PeerChildren> _children;
    std::string _type, _hint;
};

// Values are not handed over once the connection is closed; the completion
// always comes, exactly once, so that the caller can free its `arg`: from
// the report, or when libwebrtc drops the request unanswered.
class StatsObserver : public webrtc::RTCStatsCollectorCallback {
  public:
    StatsObserver(const StatsCallback& cb, std::shared_ptr<PeerChildren> children)
        : _cb(cb), _children(std::move(children)) {}
    ~StatsObserver() override { Complete(); }
    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) override {
        if (_cb.get_stats && !_children->Closed()) {
            for (const webrtc::RTCStats& stats : *report) {
                for (const webrtc::RTCStatsMemberInterface* member : stats.Members()) {
                    if (!member->is_defined())
                        continue;
                    const std::string value = member->ValueToString();
                    _cb.get_stats(_cb.arg, _cb.pc, stats.id().c_str(), stats.timestamp_us(),
                                  stats.type(), member->name(), value.c_str());
                }
            }
        }
        Complete();
    }

  private:
    void Complete() {
        if (_completed.exchange(true))
            return;
        if (_cb.complete)
            _cb.complete(_cb.arg);
    }
    StatsCallback _cb;
    std::shared_ptr<PeerChildren> _children;
    std::atomic<bool> _completed{false};
};

}  // namespace
}  // namespace kest
