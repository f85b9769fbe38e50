// Shared by the engine's translation units: the handle registry, the
// process-wide threads and the objects behind handles. Only engine/ includes
// libwebrtc headers.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "api/data_channel_interface.h"
#include "api/media_stream_interface.h"
#include "api/peer_connection_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "engine/kest_api.h"
#include "rtc_base/thread.h"

namespace kest {

// Every engine object behind a handle.
struct Object {
    virtual ~Object() = default;
};

// Handles are small increasing numbers, never pointers: a stale or forged
// handle finds nothing instead of touching freed memory.
//
// No handle is removed from inside a render callback (see kest_api.h):
// releasing an object there may wait on the frame lock the caller holds.
class Registry {
  public:
    rtc_handle Add(std::shared_ptr<Object> object);
    void Remove(rtc_handle handle);
    std::size_t Count() {
        std::lock_guard lock(_mutex);
        return _objects.size();
    }

    template <class T>
    std::shared_ptr<T> Get(rtc_handle handle) {
        std::lock_guard lock(_mutex);
        auto it = _objects.find(handle);
        if (it == _objects.end())
            return nullptr;
        return std::dynamic_pointer_cast<T>(it->second);
    }

  private:
    std::mutex _mutex;
    std::unordered_map<rtc_handle, std::shared_ptr<Object>> _objects;
    rtc_handle _next = 1;
};

// The engine's threads and shared services. Created once and never torn
// down: engine objects released after its threads stopped would block.
struct Engine {
    std::unique_ptr<rtc::Thread> network;
    std::unique_ptr<rtc::Thread> worker;
    std::unique_ptr<rtc::Thread> signaling;
    std::unique_ptr<webrtc::TaskQueueFactory> taskQueues;
    Registry registry;
};

// Marks the calling thread as inside a render callback while it lives.
class RenderCallbackScope {
  public:
    RenderCallbackScope();
    ~RenderCallbackScope();
    RenderCallbackScope(const RenderCallbackScope&) = delete;
    RenderCallbackScope& operator=(const RenderCallbackScope&) = delete;
};

// True (and an error logged, once) on a thread inside a render callback:
// the calls that release, close or replace engine objects refuse there.
bool RefusedInRenderCallback();

Engine& TheEngine();  // starts it on first use
Registry& Handles();
void Log(int severity, const std::string& text);

struct Sdp : Object {
    std::string type;
    std::string text;
};

struct Candidate : Object {
    std::string mid;
    int mlineIndex = 0;
    std::string text;
};

struct PeerChildren;
struct Stream : Object {
    rtc::scoped_refptr<webrtc::MediaStreamInterface> stream;
    // For a remote stream, the connection it came from: the tracks taken
    // from it are released with that connection.
    std::weak_ptr<PeerChildren> owner;
    // A local stream's tracks: the program has no call that releases a
    // track, so they go with the stream.
    std::mutex tracksMutex;
    std::vector<rtc_handle> localTracks;
    ~Stream() override {
        for (rtc_handle h : localTracks)
            Handles().Remove(h);
    }
};

class FrameSink;
struct VideoTrack : Object {
    ~VideoTrack() override;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> track;
    std::mutex sinksMutex;
    std::vector<std::unique_ptr<FrameSink>> sinks;
};

struct AudioTrack : Object {
    rtc::scoped_refptr<webrtc::AudioTrackInterface> track;
};

struct Sender : Object {
    rtc::scoped_refptr<webrtc::RtpSenderInterface> sender;
};

struct Factory : Object {
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
};

// Objects a connection made (remote streams, channels, senders) are released
// with it.
struct PeerChildren {
    std::mutex mutex;
    std::vector<rtc_handle> handles;
    bool closed = false;  // the connection has released its children
    // False once the connection is closed: the caller releases the handle.
    bool Add(rtc_handle h) {
        std::lock_guard lock(mutex);
        if (closed)
            return false;
        handles.push_back(h);
        return true;
    }
    bool Closed() {
        std::lock_guard lock(mutex);
        return closed;
    }
};

// A data channel and the observer that hands its messages to the program.
class ChannelObserver : public webrtc::DataChannelObserver {
  public:
    void Set(const DCCallback& cb) {
        std::lock_guard lock(_mutex);
        _cb = cb;
    }
    void Clear() {
        std::lock_guard lock(_mutex);
        _cb = DCCallback{};
    }
    void OnStateChange() override {}
    void OnMessage(const webrtc::DataBuffer& buffer) override {
        DCCallback cb;
        {
            std::lock_guard lock(_mutex);
            cb = _cb;
        }
        if (cb.receive_message)
            cb.receive_message(cb.arg, buffer.data.cdata(), buffer.data.size());
    }
    void OnBufferedAmountChange(uint64_t) override {}

  private:
    std::mutex _mutex;
    DCCallback _cb{};
};

// The observer exists with the channel and is registered with libwebrtc on
// the first observe (a remote channel keeps its messages until then); the
// registration happens under `observeMutex`, so that observing and closing
// from two threads never race on it.
struct Channel : Object {
    rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
    const std::unique_ptr<ChannelObserver> observer = std::make_unique<ChannelObserver>();
    std::mutex observeMutex;
    bool registered = false;  // under observeMutex
    std::atomic<int64_t> messagesReceivedSeen{0};

    void Observe(const DCCallback& cb) {
        observer->Set(cb);
        std::lock_guard lock(observeMutex);
        if (registered || !channel)
            return;
        channel->RegisterObserver(observer.get());
        registered = true;
    }
    ~Channel() override {
        std::lock_guard lock(observeMutex);
        if (channel && registered)
            channel->UnregisterObserver();
    }
};

// Copies `text` and its terminating zero into `out`; 0 when it does not fit.
int CopyText(const std::string& text, char* out, int size);

}  // namespace kest
