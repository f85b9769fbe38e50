// Connections, descriptions, candidates, the creation of data channels and
// statistics behind the flat interface.

#include <cstring>

#include "api/data_channel_interface.h"
#include "api/jsep.h"
#include "api/stats/rtc_stats_collector_callback.h"
#include "api/stats/rtc_stats_report.h"
#include "engine/kest_errors.h"
#include "engine/kest_internal.h"
#include "engine/kest_offer.h"
#include "engine/kest_sdp_observers.h"

namespace kest {

namespace {

// ---- objects ----------------------------------------------------------------

struct IceList : Object {
    // Connection setup copies this list into its configuration, so ICE servers added later do not
    // reach connections that already exist.
    webrtc::PeerConnectionInterface::IceServers servers;
};

// The two key/value lists filled through Options handles; rtc_apply_constraints reads only the
// mandatory "OfferToReceiveAudio" entry.
struct Constraints : Object {
    std::mutex mutex;
    // A repeated key overwrites its earlier value, and a null value is stored as an empty string.
    std::map<std::string, std::string> mandatory, optional;
};

// A handle onto one list of its Constraints; owner is weak, so a live options handle does not keep
// its constraints alive, and once they are gone rtc_add_option does nothing.
struct Options : Object {
    std::weak_ptr<Constraints> owner;
    // Chooses the list rtc_add_option writes to: true for mandatory, false for optional.
    bool mandatory = false;
};

// The constraints' two option lists are handed out once each and go with them.
struct OwnedConstraints : Constraints {
    // A zero slot has not been handed out yet; once set, rtc_get_options returns the same handle
    // on every later call.
    rtc_handle options[2] = {0, 0};  // optional, mandatory; under mutex
    // Removing the handed-out handles here means the caller never destroys an options handle: it
    // stops resolving once the last reference to its constraints goes.
    ~OwnedConstraints() override {
        for (rtc_handle h : options)
            if (h)
                Handles().Remove(h);
    }
};

class PeerObserver;

// The object behind a connection handle, tying the library's connection to the observer that
// forwards its events and to the handles made for it.
struct Peer : Object {
    // Null only while creation is unfinished; the entry points check it before every call on the
    // connection.
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
    // "OfferToReceiveAudio" of the caller's constraints: no sound taken when false.
    std::atomic<bool> receiveAudio{true};
    // Passed to the connection as a raw pointer, so it must outlive pc; the destructor below
    // enforces that order.
    std::unique_ptr<PeerObserver> observer;
    // Handles of channels, streams and senders created for this connection, shared with the
    // observer and the SDP observers; rtc_close removes them all and marks the set closed so later
    // additions fail.
    std::shared_ptr<PeerChildren> children = std::make_shared<PeerChildren>();
    // Candidates of sections refused in the last remote offer, and where they go.
    std::mutex routesMutex;
    // Replaced on each remote offer by rtc_set_sdp and read under routesMutex by
    // rtc_add_candidate, which passes each candidate's mid and index through RouteCandidate.
    std::vector<CandidateRoute> candidateRoutes;
    ~Peer() override;
};

// Turns the connection's events into the caller's C callbacks, each given _cb.arg; after Close
// every event returns without calling anything, and events whose callback pointer is null are
// dropped.
class PeerObserver : public webrtc::PeerConnectionObserver {
  public:
    // The callback struct is copied, so the caller's struct need not outlive connection creation.
    PeerObserver(const PeerConnectionCallback& cb, std::shared_ptr<PeerChildren> children)
        : _cb(cb), _children(std::move(children)) {}

    // Set by the Peer destructor and by rtc_close; atomic because events read it on another
    // thread.
    void Close() { _closed = true; }

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnRenegotiationNeeded() override {}

    // A channel opened by the remote side becomes a handle owned by the caller and listed among
    // the connection's children; no observer is attached here, so the caller must attach one
    // through rtc_datachannel_observe.
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override {
        if (_closed || !_cb.open_datachannel)
            return;
        auto c = std::make_shared<Channel>();
        c->channel = channel;
        const rtc_handle h = Handles().Add(c);
        // Closed meanwhile: nobody would ever release the handle.
        if (!_children->Add(h)) {
            Handles().Remove(h);
            return;
        }
        // The handle stays valid after the callback; rtc_close_datachannel or rtc_close of the
        // connection releases it.
        _cb.open_datachannel(_cb.arg, h);
    }

    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}

    // The state goes out as the library's enumeration value, unchanged.
    void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override {
        if (_closed || !_cb.icestate_changed)
            return;
        _cb.icestate_changed(_cb.arg, static_cast<int>(state));
    }

    // The candidate handle lives only for the duration of the callback: the caller must copy mid,
    // index and text with rtc_get_candidate_var inside it.
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override {
        if (_closed || !_cb.generate_icecandidate || !candidate)
            return;
        auto c = std::make_shared<Candidate>();
        c->mid = candidate->sdp_mid();
        c->mlineIndex = candidate->sdp_mline_index();
        candidate->ToString(&c->text);
        const rtc_handle h = Handles().Add(c);
        _cb.generate_icecandidate(_cb.arg, h);
        Handles().Remove(h);
    }

    // Audio tracks never trigger add_stream; _announced makes a stream with two video tracks, or a
    // track signalled again, produce one call only.
    void OnAddTrack(
        rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
        const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams) override {
        if (_closed || !_cb.add_stream || streams.empty())
            return;
        // One add_stream per remote stream, once it carries video.
        if (receiver->media_type() != cricket::MEDIA_TYPE_VIDEO)
            return;
        for (const auto& s : streams) {
            {
                std::lock_guard lock(_mutex);
                // insert reports false for an id already seen; nothing in this class erases from
                // the set, so each stream id is announced at most once per connection.
                if (!_announced.insert(s->id()).second)
                    continue;
            }
            auto obj = std::make_shared<Stream>();
            obj->stream = s;
            obj->owner = _children;
            const rtc_handle h = Handles().Add(obj);
            if (!_children->Add(h)) {
                Handles().Remove(h);
                // Returns instead of continuing: once the children set is closed, every later Add
                // would fail the same way.
                return;
            }
            _cb.add_stream(_cb.arg, h);
        }
    }

    // Only video receivers are reported, and the callback receives 0 rather than a stream handle.
    void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override {
        if (_closed || !_cb.remove_stream)
            return;
        if (receiver->media_type() != cricket::MEDIA_TYPE_VIDEO)
            return;
        _cb.remove_stream(_cb.arg, 0);
    }

  private:
    PeerConnectionCallback _cb;
    std::shared_ptr<PeerChildren> _children;
    std::atomic<bool> _closed{false};
    // Guards _announced only, since track events and closing may run on different threads.
    std::mutex _mutex;
    std::set<std::string> _announced;
};

// Members are destroyed in reverse declaration order, which would free observer before pc;
// releasing pc here in the body releases the connection while its observer still exists, and Close
// first keeps teardown events from reaching the caller.
Peer::~Peer() {
    if (observer)
        observer->Close();
    if (pc) {
        // The connection goes first; its observer must outlive it.
        auto doomed = std::move(pc);
        doomed = nullptr;
    }
}

// Turns the optional C strings of the interface into std::string, a null pointer giving an empty
// one.
std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

// 0, 1 and 2 pick very low, low and medium; any other value, negative ones included, gives high,
// so -1 and 7 both map to kHigh.
webrtc::Priority ToPriority(int p) {
    switch (p) {
        case 0:
            return webrtc::Priority::kVeryLow;
        case 1:
            return webrtc::Priority::kLow;
        case 2:
            return webrtc::Priority::kMedium;
        default:
            return webrtc::Priority::kHigh;
    }
}

// Only positive arguments are set, and if none is positive SetBitrate is not called and the result
// is success; start is clamped into the given bounds, so start 100000 with min 300000 and max
// 2000000 becomes 300000.
bool ApplyBitrate(webrtc::PeerConnectionInterface* pc, int start, int min, int max) {
    if (start <= 0 && min <= 0 && max <= 0)
        return true;
    webrtc::BitrateSettings b;
    if (min > 0)
        b.min_bitrate_bps = min;
    if (start > 0)
        b.start_bitrate_bps = start;
    if (max > 0)
        b.max_bitrate_bps = max;
    // The clamp to min runs before the clamp to max, so with min 500000 above max 400000, start
    // ends at 400000 and SetBitrate alone decides whether that is accepted.
    if (b.min_bitrate_bps && b.start_bitrate_bps && *b.start_bitrate_bps < *b.min_bitrate_bps)
        b.start_bitrate_bps = b.min_bitrate_bps;
    if (b.max_bitrate_bps && b.start_bitrate_bps && *b.start_bitrate_bps > *b.max_bitrate_bps)
        b.start_bitrate_bps = b.max_bitrate_bps;
    const webrtc::RTCError e = pc->SetBitrate(b);
    if (!e.ok())
        Log(2, std::string("bit rate not applied: ") + e.message());
    return e.ok();
}

}  // namespace

// The buffer must hold the text plus its terminator: "offer" needs size 6, and size 5 or a null
// buffer writes nothing and returns 0; the size getters return lengths without the terminator.
int CopyText(const std::string& text, char* out, int size) {
    if (!out || size <= static_cast<int>(text.size()))
        return 0;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return 1;
}

}  // namespace kest

using namespace kest;

extern "C" {

// ---- ICE servers and constraints ---------------------------------------------

rtc_handle rtc_create_iceservers(void) {
    // The caller releases the list with rtc_destroy_iceservers; connections keep their own copy.
    return Handles().Add(std::make_shared<IceList>());
}

void rtc_add_iceserver(rtc_handle list, const char* url, const char* user, const char* password) {
    auto l = Handles().Get<IceList>(list);
    // A null or empty URL is dropped without any report; null user or password become empty
    // strings.
    if (!l || !url || !*url)
        return;
    webrtc::PeerConnectionInterface::IceServer s;
    s.uri = url;
    s.username = Text(user);
    s.password = Text(password);
    l->servers.push_back(s);
}

void rtc_destroy_iceservers(rtc_handle list) {
    Handles().Remove(list);
}

rtc_handle rtc_create_constraints(void) {
    return Handles().Add(std::make_shared<OwnedConstraints>());
}

// Any nonzero mandatory selects the mandatory list; the handle is made lazily under the mutex, so
// concurrent first calls still share one handle, and it is owned by the constraints.
rtc_handle rtc_get_options(rtc_handle constraints, int mandatory) {
    auto c = Handles().Get<OwnedConstraints>(constraints);
    if (!c)
        return 0;
    std::lock_guard lock(c->mutex);
    rtc_handle& slot = c->options[mandatory != 0 ? 1 : 0];
    if (slot == 0) {
        auto o = std::make_shared<Options>();
        o->owner = c;
        o->mandatory = mandatory != 0;
        slot = Handles().Add(o);
    }
    return slot;
}

// A null key or constraints already released make the call a no-op; writing under the constraints'
// mutex keeps it apart from rtc_apply_constraints.
void rtc_add_option(rtc_handle options, const char* key, const char* value) {
    auto o = Handles().Get<Options>(options);
    if (!o || !key)
        return;
    auto c = o->owner.lock();
    if (!c)
        return;
    std::lock_guard lock(c->mutex);
    (o->mandatory ? c->mandatory : c->optional)[key] = Text(value);
}

void rtc_destroy_constraints(rtc_handle constraints) {
    // The constraints and their option handles go away once the last reference taken by a
    // concurrent call is also dropped.
    Handles().Remove(constraints);
}

// ---- connections --------------------------------------------------------------

rtc_handle rtc_create_peerconnection(rtc_handle factory, rtc_handle iceservers,
                                     const PeerConnectionCallback* callback) {
    // Any exception during setup ends as a 0 handle rather than crossing the C boundary.
    try {
        auto f = Handles().Get<Factory>(factory);
        if (!f || !callback)
            return 0;
        webrtc::PeerConnectionInterface::RTCConfiguration config;
        config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
        // An offer that bundles is answered bundled; one that does not (an
        // older or simpler host) is still accepted, media on transports of
        // their own. RTP and RTCP must share a transport, as every browser
        // requires: an offer without a=rtcp-mux is refused with a log line.
        config.bundle_policy = webrtc::PeerConnectionInterface::kBundlePolicyBalanced;
        config.rtcp_mux_policy = webrtc::PeerConnectionInterface::kRtcpMuxPolicyRequire;
        // A zero or unknown servers handle is not an error: the connection simply has no ICE
        // servers.
        if (auto l = Handles().Get<IceList>(iceservers))
            config.servers = l->servers;

        auto peer = std::make_shared<Peer>();
        // The observer exists before the connection so the connection can be given it in its
        // dependencies.
        peer->observer = std::make_unique<PeerObserver>(*callback, peer->children);
        webrtc::PeerConnectionDependencies deps(peer->observer.get());
        auto result = f->factory->CreatePeerConnectionOrError(config, std::move(deps));
        // On failure the Peer is dropped with pc still null, so its destructor has no connection
        // to release.
        if (!result.ok()) {
            Log(2, std::string("peer connection not created: ") + result.error().message());
            return 0;
        }
        peer->pc = result.MoveValue();
        return Handles().Add(peer);
    } catch (...) {
        return 0;
    }
}

// Stream 0 is accepted and adds nothing; otherwise video and then audio tracks are added under the
// stream's id, and the result is 1 if at least one track was accepted, so a stream without tracks
// gives 0.
int rtc_add_stream(rtc_handle pc, rtc_handle stream) {
    auto p = Handles().Get<Peer>(pc);
    if (!p || !p->pc)
        return 0;
    if (stream == 0)
        return 1;  // a viewer sends no media
    auto s = Handles().Get<Stream>(stream);
    if (!s || !s->stream)
        return 0;
    int added = 0;
    const std::vector<std::string> ids{s->stream->id()};
    for (const auto& t : s->stream->GetVideoTracks())
        if (p->pc->AddTrack(t, ids).ok())
            ++added;
    for (const auto& t : s->stream->GetAudioTracks())
        if (p->pc->AddTrack(t, ids).ok())
            ++added;
    return added > 0 ? 1 : 0;
}

// Only an exact "false" turns audio reception off: a missing key, "FALSE" or "0" keep it on; the
// choice takes effect at the next offer or answer, and the result is 1 even when the key is
// absent.
int rtc_apply_constraints(rtc_handle pc, rtc_handle constraints) {
    auto p = Handles().Get<Peer>(pc);
    auto c = Handles().Get<Constraints>(constraints);
    if (!p || !c)
        return 0;
    std::lock_guard lock(c->mutex);
    auto it = c->mandatory.find("OfferToReceiveAudio");
    p->receiveAudio = it == c->mandatory.end() || it->second != "false";
    return 1;
}

// ordered is true for any nonzero value and priority goes through ToPriority; without a callback
// the channel can be observed later with rtc_datachannel_observe, and it is listed among the
// connection's children so rtc_close releases it.
rtc_handle rtc_create_datachannel(rtc_handle pc, const char* label, const DCCallback* callback,
                                  int ordered, int priority) {
    auto p = Handles().Get<Peer>(pc);
    if (!p || !p->pc || !label)
        return 0;
    webrtc::DataChannelInit init;
    init.ordered = ordered != 0;
    init.priority = ToPriority(priority);
    auto result = p->pc->CreateDataChannelOrError(label, &init);
    if (!result.ok()) {
        Log(2, std::string("data channel not created: ") + result.error().message());
        return 0;
    }
    auto c = std::make_shared<Channel>();
    c->channel = result.MoveValue();
    if (callback)
        c->Observe(*callback);
    const rtc_handle h = Handles().Add(c);
    if (!p->children->Add(h)) {  // closed meanwhile
        Handles().Remove(h);
        return 0;
    }
    return h;
}

// ---- descriptions ------------------------------------------------------------

rtc_handle rtc_create_sdp(const char* type, const char* text) {
    // Both strings are copied as given; type and text are checked only when rtc_set_sdp applies
    // them.
    if (!type || !text)
        return 0;
    auto s = std::make_shared<Sdp>();
    s->type = type;
    s->text = text;
    return Handles().Add(s);
}

void rtc_destroy_sdp(rtc_handle sdp) {
    // The type check keeps this call from removing a handle of another kind.
    if (Handles().Get<Sdp>(sdp))
        Handles().Remove(sdp);
}

// Failures found before the library is called are reported through the callback and return 0; a
// return of 1 only means the description was handed over, and its outcome arrives through the set
// observers.
int rtc_set_sdp(rtc_handle pc, rtc_handle sdp, int local, const SDPCallback* callback) {
    auto p = Handles().Get<Peer>(pc);
    auto s = Handles().Get<Sdp>(sdp);
    const SDPCallback cb = callback ? *callback : SDPCallback{};
    const std::string side = local ? "local" : "remote";
    if (!p || !p->pc || !s) {
        // For an unknown connection there is no children set, so the report gets null.
        ReportSdpFailure(cb, p ? p->children : nullptr,
                         "setting the " + side + " description failed: " +
                             (!p || !p->pc ? "unknown connection" : "unknown description"));
        return 0;
    }
    const auto type = webrtc::SdpTypeFromString(s->type);
    if (!type) {
        ReportSdpFailure(cb, p->children,
                         "setting the " + side + " description failed: unknown type \"" +
                             Shown(s->type, 32) + "\"");
        return 0;
    }
    webrtc::SdpParseError error;
    std::unique_ptr<webrtc::SessionDescriptionInterface> desc =
        webrtc::CreateSessionDescription(*type, s->text, &error);
    if (!desc) {
        ReportSdpFailure(cb, p->children,
                         "the " + side + " " + s->type + " was not parsed: " + error.description +
                             " in line \"" + Shown(error.line, 120) + "\"");
        return 0;
    }
    // Only remote offers are screened; each rejected section is logged, and the routes replace the
    // previous ones before the description is applied, so candidates added right after already
    // find them.
    if (!local && *type == webrtc::SdpType::kOffer) {
        OfferScreening screening = RejectSectionsWithoutCommonCodec(*desc);
        for (const RejectedSection& r : screening.rejected)
            Log(2, "remote offer: " + Describe(r));
        std::lock_guard lock(p->routesMutex);
        p->candidateRoutes = std::move(screening.routes);
    }
    if (local) {
        // The parsed description moves into the library; the observer keeps copies of the callback
        // and the type string.
        p->pc->SetLocalDescription(
            std::move(desc), rtc::make_ref_counted<SetLocalObserver>(cb, p->children, s->type));
    } else {
        // The bundle check is a plain text search of the raw description and only logs.
        if (*type == webrtc::SdpType::kOffer && s->text.find("a=group:BUNDLE") == std::string::npos)
            Log(1,
                "the remote offer does not bundle its media (no a=group:BUNDLE): each goes on a "
                "transport of its own");
        p->pc->SetRemoteDescription(
            std::move(desc), rtc::make_ref_counted<SetRemoteObserver>(cb, p->children, s->type,
                                                                      RemoteRefusalHint(s->text)));
    }
    return 1;
}

// Shared by offer and answer: a null callback returns 0 with no report, since there is nowhere to
// send one; an unknown connection is reported through the callback.
static int CreateDescription(rtc_handle pc, const SDPCallback* callback, int start, int min,
                             int max, bool offer) {
    auto p = Handles().Get<Peer>(pc);
    if (!callback)
        return 0;
    if (!p || !p->pc) {
        ReportSdpFailure(*callback, nullptr,
                         std::string(offer ? "creating the offer" : "creating the answer") +
                             " failed: unknown connection");
        return 0;
    }
    // A bit rate that is not applied is only logged; the description is created anyway.
    ApplyBitrate(p->pc.get(), start, min, max);
    webrtc::PeerConnectionInterface::RTCOfferAnswerOptions options;
    // With audio reception off, every live audio transceiver is redirected before creation: one
    // whose sender has a track becomes send-only, one without becomes inactive.
    if (!p->receiveAudio) {
        options.offer_to_receive_audio = 0;
        // An answer refuses the offered sound: an audio section with nothing
        // of ours to send goes inactive, one that sends only sends.
        for (const auto& t : p->pc->GetTransceivers()) {
            if (t->media_type() != cricket::MEDIA_TYPE_AUDIO || t->stopped())
                continue;
            t->SetDirectionWithError(t->sender()->track()
                                         ? webrtc::RtpTransceiverDirection::kSendOnly
                                         : webrtc::RtpTransceiverDirection::kInactive);
        }
    }
    auto observer = rtc::make_ref_counted<CreateObserver>(*callback, p->children, offer);
    if (offer)
        p->pc->CreateOffer(observer.get(), options);
    else
        p->pc->CreateAnswer(observer.get(), options);
    // 1 means the request was issued; the description or the error arrives through CreateObserver.
    return 1;
}

int rtc_create_answer(rtc_handle pc, const SDPCallback* callback, int start_bps, int min_bps,
                      int max_bps) {
    return CreateDescription(pc, callback, start_bps, min_bps, max_bps, false);
}

int rtc_create_offer(rtc_handle pc, const SDPCallback* callback, int start_bps, int min_bps,
                     int max_bps) {
    return CreateDescription(pc, callback, start_bps, min_bps, max_bps, true);
}

// The length excludes the terminator: a buffer for rtc_get_sdp_var needs one byte more; an unknown
// handle gives 0.
int rtc_get_sdpTypeSize(rtc_handle sdp) {
    auto s = Handles().Get<Sdp>(sdp);
    return s ? static_cast<int>(s->type.size()) : 0;
}

int rtc_get_sdpSize(rtc_handle sdp) {
    auto s = Handles().Get<Sdp>(sdp);
    return s ? static_cast<int>(s->text.size()) : 0;
}

int rtc_get_sdp_var(rtc_handle sdp, char* type, int type_size, char* text, int text_size) {
    auto s = Handles().Get<Sdp>(sdp);
    if (!s)
        return 0;
    // The type is copied first; if its buffer is too small the text is not attempted, and if only
    // the text fails the type buffer has already been written.
    return CopyText(s->type, type, type_size) && CopyText(s->text, text, text_size);
}

// ---- candidates --------------------------------------------------------------

int rtc_get_CandidateMidSize(rtc_handle candidate) {
    // The length excludes the terminator; an unknown handle gives 0.
    auto c = Handles().Get<Candidate>(candidate);
    return c ? static_cast<int>(c->mid.size()) : 0;
}

int rtc_get_CandidateSize(rtc_handle candidate) {
    auto c = Handles().Get<Candidate>(candidate);
    return c ? static_cast<int>(c->text.size()) : 0;
}

int rtc_get_candidate_var(rtc_handle candidate, char* mid, int mid_size, int* mline_index,
                          char* text, int text_size) {
    auto c = Handles().Get<Candidate>(candidate);
    if (!c)
        return 0;
    // The index is written whenever the handle is known, even if copying the strings then fails.
    if (mline_index)
        *mline_index = c->mlineIndex;
    return CopyText(c->mid, mid, mid_size) && CopyText(c->text, text, text_size);
}

rtc_handle rtc_create_candidate(const char* mid, int mline_index, const char* text) {
    // Mid and text are copied as given; the text is parsed only by rtc_add_candidate.
    if (!mid || !text)
        return 0;
    auto c = std::make_shared<Candidate>();
    c->mid = mid;
    c->mlineIndex = mline_index;
    c->text = text;
    return Handles().Add(c);
}

void rtc_destroy_candidate(rtc_handle candidate) {
    if (Handles().Get<Candidate>(candidate))
        Handles().Remove(candidate);
}

int rtc_add_candidate(rtc_handle pc, rtc_handle candidate) {
    auto p = Handles().Get<Peer>(pc);
    auto c = Handles().Get<Candidate>(candidate);
    if (!p || !p->pc || !c)
        return 0;
    // Local copies go through the routing, so the stored candidate is left unchanged and its
    // handle can be added again.
    std::string mid = c->mid;
    int index = c->mlineIndex;
    {
        std::lock_guard lock(p->routesMutex);
        RouteCandidate(p->candidateRoutes, mid, index);
    }
    webrtc::SdpParseError error;
    std::unique_ptr<webrtc::IceCandidateInterface> ice(
        webrtc::CreateIceCandidate(mid, index, c->text, &error));
    // Only a parse failure returns 0; a candidate the connection later refuses is just logged, and
    // the call still returns 1.
    if (!ice) {
        Log(2, "candidate not parsed: " + error.description);
        return 0;
    }
    // Queued behind a remote description that is still being applied.
    p->pc->AddIceCandidate(std::move(ice), [](webrtc::RTCError e) {
        if (!e.ok())
            Log(2, std::string("candidate not added: ") + e.message());
    });
    return 1;
}

// ---- statistics, bit rates, close ------------------------------------------------

int rtc_get_stats(rtc_handle pc, const StatsCallback* callback) {
    // 1 means the request was issued; the report arrives through StatsObserver.
    auto p = Handles().Get<Peer>(pc);
    if (!p || !p->pc || !callback)
        return 0;
    p->pc->GetStats(rtc::make_ref_counted<StatsObserver>(*callback, p->children).get());
    return 1;
}

// With no positive value, nothing is changed and the result is 1.
int rtc_setBitrate(rtc_handle pc, int start_bps, int min_bps, int max_bps) {
    auto p = Handles().Get<Peer>(pc);
    if (!p || !p->pc)
        return 0;
    return ApplyBitrate(p->pc.get(), start_bps, min_bps, max_bps) ? 1 : 0;
}

// The sender is matched by track id and the first match wins; each call makes a new Sender handle,
// listed among the connection's children so rtc_close releases it.
rtc_handle rtc_get_sender_for_track(rtc_handle pc, rtc_handle track) {
    auto p = Handles().Get<Peer>(pc);
    auto t = Handles().Get<VideoTrack>(track);
    if (!p || !p->pc || !t || !t->track)
        return 0;
    for (const auto& sender : p->pc->GetSenders()) {
        if (sender->track() && sender->track()->id() == t->track->id()) {
            auto s = std::make_shared<Sender>();
            s->sender = sender;
            const rtc_handle h = Handles().Add(s);
            p->children->Add(h);
            return h;
        }
    }
    return 0;
}

// Non-positive values leave their field as it is, and the same limits apply to every encoding; the
// degradation preference is set even when all three are non-positive.
int rtc_set_video_bitrate(rtc_handle sender, int min_bps, int max_bps, int max_fps) {
    auto s = Handles().Get<Sender>(sender);
    if (!s || !s->sender)
        return 0;
    webrtc::RtpParameters params = s->sender->GetParameters();
    for (auto& encoding : params.encodings) {
        if (min_bps > 0)
            encoding.min_bitrate_bps = min_bps;
        if (max_bps > 0)
            encoding.max_bitrate_bps = max_bps;
        if (max_fps > 0)
            encoding.max_framerate = max_fps;
    }
    // Text on a screen must stay sharp: drop frames before resolution.
    params.degradation_preference = webrtc::DegradationPreference::MAINTAIN_RESOLUTION;
    const webrtc::RTCError e = s->sender->SetParameters(params);
    // Severity 1 is a warning only: unlike severity 2, it is not passed on to ReportError.
    if (!e.ok())
        Log(1, std::string("sender parameters not applied: ") + e.message());
    return e.ok() ? 1 : 0;
}

// Removing the connection handle first means no new call can find it; marking the children closed
// under their mutex makes concurrent additions fail, and clearing channel observers before
// removing their handles stops channel callbacks.
int rtc_close(rtc_handle pc, int /*last_connection*/) {
    if (RefusedInRenderCallback())
        return 0;
    auto p = Handles().Get<Peer>(pc);
    if (!p)
        return 0;
    Handles().Remove(pc);
    std::vector<rtc_handle> children;
    {
        std::lock_guard lock(p->children->mutex);
        children.swap(p->children->handles);
        p->children->closed = true;
    }
    for (rtc_handle h : children) {
        if (auto c = Handles().Get<Channel>(h))
            c->observer->Clear();
        Handles().Remove(h);
    }
    if (p->observer)
        p->observer->Close();
    Engine& e = TheEngine();
    // The lambda holds its own reference, so the Peer lives until the connection is closed; its
    // reset may destroy the Peer there, on the signalling thread when posted.
    auto closeAndRelease = [p]() mutable {
        if (p->pc)
            p->pc->Close();
        p.reset();
    };
    // Called from one of the connection's own callbacks (the signalling
    // thread), the close must not run inside it: post it instead.
    if (e.signaling->IsCurrent())
        e.signaling->PostTask(std::move(closeAndRelease));
    else
        closeAndRelease();
    return 1;
}

}  // extern "C"
