#pragma once
// A thread that ends the life of its own owner cannot be joined by that owner:
// the owner's destructor runs on the very thread it would wait for (a job
// holding the last reference to its pool's owner, a worker that took the last
// reference to the component it works for). Detaching it would leave a thread
// that nobody waits for. Such a thread hands itself over here instead: it is
// joined as soon as it has ended, by the next component that starts or stops a
// thread on another thread (`JoinEndedThreads`), and at the latest when the
// program ends.

#include <cstddef>
#include <thread>

namespace orvane {

// Called on `self`'s own thread, while it runs: takes the thread over.
void HandOverThread(std::thread self);
// Joins the handed-over threads that have ended (never the calling one).
void JoinEndedThreads();
// Handed-over threads not joined yet; for tests.
std::size_t HandedOverThreads();

}  // namespace orvane
