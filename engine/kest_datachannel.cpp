// Data channels behind the flat interface: observing, sending, queue and
// traffic figures, state, label and close. Channels are created with their
// connection (kest_core.cpp).

#include "engine/kest_internal.h"

using namespace kest;

extern "C" {

// Channels that arrive through open_datachannel are registered without an observer; this attaches
// one.
int rtc_datachannel_observe(rtc_handle channel, const DCCallback* callback) {
    auto c = Handles().Get<Channel>(channel);
    if (!c || !c->channel || !callback)
        return 0;
    c->Observe(*callback);
    return 1;
}

static int Send(rtc_handle channel, const uint8_t* data, size_t length, bool binary) {
    auto c = Handles().Get<Channel>(channel);
    // A null pointer is allowed only with length 0, which sends an empty message; the bytes are
    // copied into the buffer, so the caller may reuse its memory on return.
    if (!c || !c->channel || (!data && length > 0))
        return 0;
    // No separate state check: each call on the channel waits for the
    // signalling thread, and Send itself refuses a channel that is not open.
    webrtc::DataBuffer buffer(rtc::CopyOnWriteBuffer(data, length), binary);
    return c->channel->Send(buffer) ? 1 : 0;
}

int rtc_send_data(rtc_handle channel, const char* data, size_t length) {
    // Sent as text; rtc_send_dataByte sends the same bytes marked binary.
    return Send(channel, reinterpret_cast<const uint8_t*>(data), length, false);
}

int rtc_send_dataByte(rtc_handle channel, const uint8_t* data, size_t length) {
    return Send(channel, data, length, true);
}

int64_t rtc_get_buffered_amount(rtc_handle channel) {
    auto c = Handles().Get<Channel>(channel);
    // -1 for an unknown handle, so it is not confused with an empty queue.
    if (!c || !c->channel)
        return -1;
    return static_cast<int64_t>(c->channel->buffered_amount());
}

int rtc_get_dc_statistics(rtc_handle channel, int64_t* max_send_queue, int64_t* messages_sent,
                          int64_t* messages_received, int64_t* bytes_sent,
                          int64_t* bytes_received) {
    auto c = Handles().Get<Channel>(channel);
    if (!c || !c->channel)
        return 0;
    // Each output pointer is optional; null ones are skipped.
    if (max_send_queue)
        *max_send_queue = static_cast<int64_t>(c->channel->MaxSendQueueSize());
    if (messages_sent)
        *messages_sent = c->channel->messages_sent();
    if (messages_received)
        *messages_received = c->channel->messages_received();
    if (bytes_sent)
        *bytes_sent = static_cast<int64_t>(c->channel->bytes_sent());
    if (bytes_received)
        *bytes_received = static_cast<int64_t>(c->channel->bytes_received());
    return 1;
}

int rtc_datachannel_state(rtc_handle channel) {
    auto c = Handles().Get<Channel>(channel);
    // -1 for an unknown handle; otherwise the library's state enumeration value.
    if (!c || !c->channel)
        return -1;
    return static_cast<int>(c->channel->state());
}

int rtc_datachannel_label(rtc_handle channel, char* label, int size) {
    auto c = Handles().Get<Channel>(channel);
    if (!c || !c->channel)
        return 0;
    // 0 when the buffer cannot hold the label and its terminator.
    return CopyText(c->channel->label(), label, size);
}

void rtc_close_datachannel(rtc_handle channel) {
    if (RefusedInRenderCallback())
        return;
    if (auto c = Handles().Get<Channel>(channel)) {
        // The observer is cleared before Close so the closing events do not reach the caller.
        c->observer->Clear();
        if (c->channel)
            c->channel->Close();
    }
    Handles().Remove(channel);
}

}  // extern "C"
