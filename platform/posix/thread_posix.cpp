// CreateThread, SetThreadPriority, GetThreadPriority, WaitForSingleObject, GetExitCodeThread and
// Sleep over POSIX threads. A thread handle is a KernelObject shared by the handle and the running
// thread (two references), so that CloseHandle may come before or after the thread ends.
#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "platform/posix/handle.h"
#include "platform/posix/thread.h"

namespace {

struct ThreadObject : KernelObject {
    pthread_t thread{};
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
    std::atomic<int> references{2};  // the handle and the running thread
    std::atomic<pid_t> tid{0};       // kernel thread id, for the nice level; 0 until it runs
    std::mutex lock;                 // guards the fields below
    std::condition_variable ended_signal;
    bool ended = false;
    bool joined = false;
    bool detached = false;
    DWORD exit_code = STILL_ACTIVE;
};

std::atomic<DWORD> next_thread_id{1};

void Release(ThreadObject* object) {
    if (object->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

void* ThreadStart(void* argument) {
    auto* object = static_cast<ThreadObject*>(argument);
    object->tid.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_release);
    DWORD result = object->routine(object->parameter);
    {
        std::lock_guard<std::mutex> guard(object->lock);
        object->exit_code = result;
        object->ended = true;
    }
    object->ended_signal.notify_all();
    Release(object);
    return nullptr;
}

void CloseThread(KernelObject* self) {
    auto* object = static_cast<ThreadObject*>(self);
    {
        std::lock_guard<std::mutex> guard(object->lock);
        // A thread nobody joined frees its own resources when it ends.
        if (!object->joined && !object->detached) {
            pthread_detach(object->thread);
            object->detached = true;
        }
    }
    Release(object);
}

ThreadObject* AsThread(HANDLE handle) {
    auto* object = static_cast<KernelObject*>(handle);
    if (!object || handle == INVALID_HANDLE_VALUE || object->close != &CloseThread) return nullptr;
    return static_cast<ThreadObject*>(object);
}

// The kernel id of the thread; waits the few microseconds until a just-created thread has
// stored it.
pid_t KernelId(ThreadObject* object) {
    pid_t tid;
    while ((tid = object->tid.load(std::memory_order_acquire)) == 0)
        sched_yield();
    return tid;
}

}  // namespace

HANDLE CreateThread(const void*, SIZE_T stack_size, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creation_flags, LPDWORD thread_id) {
    if (!routine || creation_flags != 0) return nullptr;
    auto* object = new ThreadObject;
    object->close = &CloseThread;
    object->routine = routine;
    object->parameter = parameter;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_size) {
        if (stack_size < static_cast<SIZE_T>(PTHREAD_STACK_MIN))
            stack_size = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attributes, stack_size);
    }
    int error = pthread_create(&object->thread, &attributes, &ThreadStart, object);
    pthread_attr_destroy(&attributes);
    if (error) {
        delete object;
        return nullptr;
    }
    DWORD id = next_thread_id.fetch_add(1, std::memory_order_relaxed);
    if (thread_id) *thread_id = id;
    return object;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    ThreadObject* object = AsThread(thread);
    if (!object) return FALSE;
    std::lock_guard<std::mutex> guard(object->lock);
    if (object->ended) return TRUE;  // nothing left to schedule

    if (priority > THREAD_PRIORITY_NORMAL) {
        // The highest real-time priority the process may have: the policy's top where the
        // process may raise its priority at will (root), else the soft RLIMIT_RTPRIO, the most
        // Linux lets an ordinary user take (audio users are commonly granted 95; 0 means no
        // real-time at all). Strongest first; a refusal is not an error for the caller.
        rlimit rt_limit{};
        const bool limited =
            getrlimit(RLIMIT_RTPRIO, &rt_limit) == 0 && rt_limit.rlim_cur != RLIM_INFINITY;
        for (int policy : {SCHED_FIFO, SCHED_RR}) {
            const int top = sched_get_priority_max(policy);
            sched_param parameters{};
            parameters.sched_priority = top;
            if (pthread_setschedparam(object->thread, policy, &parameters) == 0) return TRUE;
            const rlim_t allowed = rt_limit.rlim_cur;
            if (limited && allowed >= static_cast<rlim_t>(sched_get_priority_min(policy)) &&
                allowed < static_cast<rlim_t>(top)) {
                parameters.sched_priority = static_cast<int>(allowed);
                if (pthread_setschedparam(object->thread, policy, &parameters) == 0) return TRUE;
            }
        }
        // The lowest nice value the process may take: -20 for root, else what RLIMIT_NICE
        // allows (its value v means nice 20 - v).
        int lowest = -20;
        rlimit limit{};
        if (getuid() != 0 && getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            lowest = 20 - static_cast<int>(limit.rlim_cur);
        errno = 0;
        int current = getpriority(PRIO_PROCESS, static_cast<id_t>(KernelId(object)));
        if (errno == 0 && lowest < current &&
            setpriority(PRIO_PROCESS, static_cast<id_t>(KernelId(object)), lowest) == 0)
            return TRUE;
        return FALSE;
    }

    sched_param parameters{};
    if (pthread_setschedparam(object->thread, SCHED_OTHER, &parameters) != 0) return FALSE;
    // Win32's lower levels map onto nice 0..15: one level, one nice step (idle: 15).
    int nice = priority == THREAD_PRIORITY_IDLE ? 15 : -priority;
    if (nice < 0) nice = 0;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(KernelId(object)), nice) == 0 ? TRUE : FALSE;
}

int GetThreadPriority(HANDLE thread) {
    ThreadObject* object = AsThread(thread);
    if (!object) return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> guard(object->lock);
    // An ended or joined thread has no scheduling left to read; while the lock is held a
    // running one cannot end.
    if (object->ended || object->joined) return THREAD_PRIORITY_ERROR_RETURN;
    int policy = SCHED_OTHER;
    sched_param parameters{};
    if (pthread_getschedparam(object->thread, &policy, &parameters) != 0)
        return THREAD_PRIORITY_ERROR_RETURN;
    if (policy == SCHED_FIFO || policy == SCHED_RR) return THREAD_PRIORITY_TIME_CRITICAL;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(KernelId(object)));
    if (errno != 0) return THREAD_PRIORITY_ERROR_RETURN;
    // Back through SetThreadPriority's mapping: below 0 the raised levels' fallback, 1 and 2
    // one level each, 15 and more idle.
    if (nice < 0) return THREAD_PRIORITY_HIGHEST;
    if (nice >= 15) return THREAD_PRIORITY_IDLE;
    return -std::min(nice, -THREAD_PRIORITY_LOWEST);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    ThreadObject* object = AsThread(handle);
    if (!object) return WAIT_FAILED;
    std::unique_lock<std::mutex> guard(object->lock);
    if (milliseconds == INFINITE) {
        if (!object->joined) {
            // Join outside the lock: the thread takes it once more on its way out.
            pthread_t thread = object->thread;
            object->joined = true;
            guard.unlock();
            pthread_join(thread, nullptr);
            return WAIT_OBJECT_0;
        }
        object->ended_signal.wait(guard, [object] { return object->ended; });
        return WAIT_OBJECT_0;
    }
    bool ended = object->ended_signal.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                               [object] { return object->ended; });
    return ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
    ThreadObject* object = AsThread(thread);
    if (!object || !exit_code) return FALSE;
    std::lock_guard<std::mutex> guard(object->lock);
    *exit_code = object->exit_code;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}
#endif
