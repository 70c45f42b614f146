// The thread services: creation, joining, finite waits, exit codes, releasing a running
// thread's handle, priority requests within the process's limits, reading them back, and Sleep.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/win32_kernel.h"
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
    int priority = -1;  // the real-time priority, 0 for SCHED_OTHER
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
    s->priority = parameters.sched_priority;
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

// What a time-critical request gives a new thread in a child process whose RLIMIT_RTPRIO is
// `limit` (soft and hard). Linux checks that limit only for a process that may not raise its
// priority at will (no CAP_SYS_NICE), so unless `as_root` a root child first becomes the
// unprivileged user 65534 (with RLIMIT_NICE 0: no nice fallback either). `ok` is -1 when the
// child could not be set up: a limit above the hard limit needs CAP_SYS_RESOURCE, which some
// containers withhold even from root.
struct Grant {
    int ok = -1;
    int policy = -1;
    int priority = -1;
};

Grant GrantInChild(rlim_t limit, bool as_root) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        Grant grant;
        const rlimit rt{limit, limit};
        const rlimit no_nice{0, 0};
        bool ready = setrlimit(RLIMIT_RTPRIO, &rt) == 0;
        if (ready && geteuid() == 0 && !as_root)
            ready =
                setrlimit(RLIMIT_NICE, &no_nice) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        if (ready && (as_root ? geteuid() == 0 : geteuid() != 0)) {
            Scheduling s;
            HANDLE thread = CreateThread(nullptr, 0, &ReportScheduling, &s, 0, nullptr);
            if (thread) {
                grant.ok = SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
                s.measure.store(true, std::memory_order_release);
                WaitForSingleObject(thread, INFINITE);
                grant.policy = s.policy;
                grant.priority = s.priority;
            }
        }
        _exit(write(pipe_ends[1], &grant, sizeof grant) == sizeof grant ? 0 : 1);
    }
    close(pipe_ends[1]);
    Grant grant;
    if (child < 0 || read(pipe_ends[0], &grant, sizeof grant) != sizeof grant) grant = {};
    close(pipe_ends[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return grant;
}

// The highest real-time priority the process may have: the soft RLIMIT_RTPRIO for an ordinary
// user (95 is the usual grant for audio users, where asking for the top, 99, is refused), the
// top for root whatever the limit, and none without a grant. Cases the machine cannot set up
// are named on the output and left out.
TEST(Threads, TimeCriticalAsksForTheHighestPriorityTheLimitsAllow) {
    const int top = sched_get_priority_max(SCHED_FIFO);
    const struct {
        const char* what;
        rlim_t limit;
        bool as_root;
        int ok, policy, priority;
    } cases[] = {
        {"the usual audio grant", 95, false, TRUE, SCHED_FIFO, 95},
        {"the least grant", 1, false, TRUE, SCHED_FIFO, 1},
        {"no limit", RLIM_INFINITY, false, TRUE, SCHED_FIFO, top},
        {"no grant", 0, false, FALSE, SCHED_OTHER, 0},
        {"root with the audio grant", 95, true, TRUE, SCHED_FIFO, top},
        {"root without a grant", 0, true, TRUE, SCHED_FIFO, top},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Grant grant = GrantInChild(c.limit, c.as_root);
        if (grant.ok < 0) {
            std::printf("not set up on this machine: %s\n", c.what);
            continue;
        }
        ++ran;
        EXPECT_EQ(grant.ok, c.ok);
        EXPECT_EQ(grant.policy, c.policy);
        EXPECT_EQ(grant.priority, c.priority);
    }
    if (ran == 0) GTEST_SKIP() << "no case can be set up by this user";
}

DWORD WINAPI WaitForReleaseOnly(LPVOID parameter) {
    auto* release = static_cast<std::atomic<bool>*>(parameter);
    while (!release->load(std::memory_order_acquire))
        Sleep(1);
    return 0;
}

// Each level reads back from the thread as the level it became, on a thread of its own (an
// ordinary user may raise a nice value but not lower it again); an ended thread has none.
TEST(Threads, PriorityReadsBackFromTheThread) {
    const struct {
        int set, read;
    } cases[] = {
        {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL},
        {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_BELOW_NORMAL},
        {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_LOWEST},
        {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_IDLE},
        // Real-time for root; the nice fallback reads as HIGHEST.
        {THREAD_PRIORITY_TIME_CRITICAL,
         geteuid() == 0 ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_HIGHEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        std::atomic<bool> release{false};
        HANDLE thread = CreateThread(nullptr, 0, &WaitForReleaseOnly, &release, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
        if (SetThreadPriority(thread, c.set))
            EXPECT_EQ(GetThreadPriority(thread), c.read);
        else
            EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);  // left alone
        release.store(true, std::memory_order_release);
        WaitForSingleObject(thread, INFINITE);
        EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);
        CloseHandle(thread);
    }
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Threads, SleepWaitsAtLeastTheTimeAsked) {
    auto start = std::chrono::steady_clock::now();
    Sleep(30);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));
    Sleep(0);  // a yield: returns
}

}  // namespace

namespace {

// The lock the player's teardown takes: exclusive, from a zero initialiser, across threads.
struct Counting {
    SRWLOCK lock = SRWLOCK_INIT;
    uint64_t count = 0;  // plain: only the lock keeps the two threads apart
};

DWORD WINAPI CountUnderTheLock(LPVOID parameter) {
    auto& c = *static_cast<Counting*>(parameter);
    for (int i = 0; i < 100000; ++i) {
        AcquireSRWLockExclusive(&c.lock);
        ++c.count;
        ReleaseSRWLockExclusive(&c.lock);
    }
    return 0;
}

}  // namespace

TEST(Threads, SlimLockKeepsThreadsApart) {
    Counting c;
    HANDLE a = CreateThread(nullptr, 0, CountUnderTheLock, &c, 0, nullptr);
    HANDLE b = CreateThread(nullptr, 0, CountUnderTheLock, &c, 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    WaitForSingleObject(a, INFINITE);
    WaitForSingleObject(b, INFINITE);
    CloseHandle(a);
    CloseHandle(b);
    EXPECT_EQ(c.count, 200000u);
}
