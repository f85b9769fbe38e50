// The packaged WebRTC library was compiled for programs, not for a shared
// library: its two thread-local "current" pointers use the local-exec TLS
// model, which a shared object cannot hold. These definitions of the same
// functions, compiled here as position-independent code, take the place of
// those two archive members, so the archive is never asked for them.

#include "api/task_queue/task_queue_base.h"
#include "rtc_base/synchronization/yield_policy.h"

namespace webrtc {
namespace {
thread_local TaskQueueBase* g_currentTaskQueue = nullptr;
}

TaskQueueBase* TaskQueueBase::Current() {
    return g_currentTaskQueue;
}

TaskQueueBase::CurrentTaskQueueSetter::CurrentTaskQueueSetter(TaskQueueBase* task_queue)
    : previous_(g_currentTaskQueue) {
    g_currentTaskQueue = task_queue;
}

TaskQueueBase::CurrentTaskQueueSetter::~CurrentTaskQueueSetter() {
    g_currentTaskQueue = previous_;
}
}  // namespace webrtc

namespace rtc {
namespace {
thread_local YieldInterface* g_currentYieldPolicy = nullptr;
}

ScopedYieldPolicy::ScopedYieldPolicy(YieldInterface* policy) : previous_(g_currentYieldPolicy) {
    g_currentYieldPolicy = policy;
}

ScopedYieldPolicy::~ScopedYieldPolicy() {
    g_currentYieldPolicy = previous_;
}

void ScopedYieldPolicy::YieldExecution() {
    if (g_currentYieldPolicy)
        g_currentYieldPolicy->YieldExecution();
}
}  // namespace rtc
