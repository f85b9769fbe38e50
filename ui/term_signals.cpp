/*
 * Turns SIGTERM, SIGINT and SIGHUP into one callback on the main thread. The handler writes the
 * signal number as a byte into a process-wide pipe, a socket notifier on its read end wakes the
 * event loop, and OnReadable drains the pipe and calls the callback once. The destructor restores
 * each signal's default action.
 */
#include "ui/term_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace orvane {

namespace {

// The handler only writes the signal number into a pipe the event loop watches.
int g_pipe[2] = {-1, -1};

void OnSignal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    if (g_pipe[1] >= 0) [[maybe_unused]]
        auto n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

}  // namespace

TTermSignals::TTermSignals(std::function<void(const char*)> onSignal, QObject* parent)
    : QObject(parent), _onSignal(std::move(onSignal)) {
    // The pipe is made once per process. If pipe2 fails, no notifier or handler is installed and
    // the signals keep their prior action.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    _notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TTermSignals::OnReadable);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

TTermSignals::~TTermSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

void TTermSignals::OnReadable() {
    unsigned char b = 0;
    int last = 0;
    // The read end is non-blocking, so the loop ends when the pipe is empty. Several queued
    // signals collapse to the last one read.
    while (::read(g_pipe[0], &b, 1) == 1)
        last = b;
    if (last == 0 || _fired)
        return;
    _fired = true;
    _onSignal(last == SIGTERM ? "SIGTERM" : last == SIGINT ? "SIGINT" : "SIGHUP");
}

}  // namespace orvane
