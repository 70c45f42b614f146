// The thread services: creation, joining, finite waits, exit codes, releasing a running
// thread's handle, priority requests and Sleep.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "platform/win32_thread.h"
#include "platform/win32_types.h"

BOOL CloseHandle(HANDLE handle);

namespace {

struct Work {
    int input = 0;
    int output = 0;  // plain: the wait must order the thread's write before the test's read
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
};

DWORD WINAPI Double(LPVOID parameter) {
    auto* work = static_cast<Work*>(parameter);
    work->output = work->input * 2;
    return 40 + static_cast<DWORD>(work->input);
}

DWORD WINAPI WaitForRelease(LPVOID parameter) {
    auto* work = static_cast<Work*>(parameter);
    while (!work->release.load(std::memory_order_acquire))
        Sleep(1);
    work->done.store(true, std::memory_order_release);  // the last touch of `work`
    return 7;
}

TEST(Threads, RunJoinAndExitCode) {
    Work work;
    work.input = 2;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Double, &work, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(work.output, 4);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // An ended thread can be waited for again, with or without a timeout.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, FiniteWaitTimesOutWhileRunning) {
    Work work;
    HANDLE thread = CreateThread(nullptr, 64 * 1024, &WaitForRelease, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    work.release.store(true, std::memory_order_release);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
}

TEST(Threads, ReleasedHandleLetsTheThreadRunOn) {
    Work work;
    HANDLE thread = CreateThread(nullptr, 0, &WaitForRelease, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    work.release.store(true, std::memory_order_release);
    for (int i = 0; i < 5000 && !work.done.load(std::memory_order_acquire); ++i)
        Sleep(1);
    EXPECT_TRUE(work.done.load(std::memory_order_acquire));
}

TEST(Threads, RefusedRequests) {
    Work work;
    EXPECT_EQ(CreateThread(nullptr, 0, &Double, &work, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, &work, 0, nullptr), nullptr);
    EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
    struct {
        void (*close)(void*) = nullptr;  // shaped like a kernel object, but no thread
    } not_a_thread;
    EXPECT_EQ(WaitForSingleObject(&not_a_thread, 0), WAIT_FAILED);
    EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_TIME_CRITICAL));
}

struct Scheduling {
    std::atomic<bool> measure{false};
    std::atomic<bool> measured{false};
    int policy = -1;
    int nice = 0;
    int nice_before = 0;
};

DWORD WINAPI ReportScheduling(LPVOID parameter) {
    auto* s = static_cast<Scheduling*>(parameter);
    s->nice_before = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    while (!s->measure.load(std::memory_order_acquire))
        Sleep(1);
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &s->policy, &parameters);
    s->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    s->measured.store(true, std::memory_order_release);
    return 0;
}

// Granted (root: a real-time policy) or refused (an ordinary user: nothing changed, FALSE);
// never a half-way state, and never an error that stops the thread.
TEST(Threads, TimeCriticalPriorityIsGrantedOrLeftAlone) {
    Scheduling s;
    HANDLE thread = CreateThread(nullptr, 0, &ReportScheduling, &s, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    BOOL granted = SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    s.measure.store(true, std::memory_order_release);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(s.measured.load(std::memory_order_acquire));
    bool real_time = s.policy == SCHED_FIFO || s.policy == SCHED_RR;
    if (granted) {
        EXPECT_TRUE(real_time || s.nice < s.nice_before) << "policy " << s.policy;
    } else {
        EXPECT_EQ(s.policy, SCHED_OTHER);
        EXPECT_EQ(s.nice, s.nice_before);
    }
    if (geteuid() == 0) {
        EXPECT_TRUE(granted);
    }
    CloseHandle(thread);
}

TEST(Threads, SleepWaitsAtLeastTheTimeAsked) {
    auto start = std::chrono::steady_clock::now();
    Sleep(30);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));
    Sleep(0);  // a yield: returns
}

}  // namespace
