// Threads, their priority, waiting for them, and sleeping: the KERNEL32 subset that the player
// and the shell use, over POSIX threads (thread_posix.cpp). Included through
// platform/win32_thread.h.
//
// Implemented calls, and how they differ from the real ones:
//   [x] CreateThread       runs the routine at once on a new pthread. The security attributes
//                          are ignored; a stack size of 0 means the system default, others are
//                          rounded up to the system minimum; creation flags other than 0
//                          (CREATE_SUSPENDED) are refused with a null handle. The thread id is
//                          a process-unique counter. The handle is a KernelObject
//                          (platform/posix/handle.h), released by CloseHandle: releasing the handle
//                          of a running thread lets it run on (detached), as on Win32.
//   [x] SetThreadPriority  THREAD_PRIORITY_TIME_CRITICAL (and HIGHEST, ABOVE_NORMAL) ask for
//                          the highest real-time priority the process may have: SCHED_FIFO at
//                          its top priority (granted to root), else at the soft RLIMIT_RTPRIO
//                          (the ceiling for an ordinary user, 95 for the usual audio grant);
//                          then SCHED_RR the same way, then the highest nice level the process
//                          may take. When all are refused (an ordinary user without a grant:
//                          "Operation not permitted") the thread carries on at normal
//                          priority, silently, and the call returns FALSE.
//                          THREAD_PRIORITY_NORMAL returns to SCHED_OTHER; lower levels raise
//                          the nice value. Only threads created by CreateThread.
//   [x] GetThreadPriority  reads the scheduling back from the running thread: a real-time
//                          policy is THREAD_PRIORITY_TIME_CRITICAL, a negative nice value
//                          HIGHEST (the raised levels' fallback), nice 0, 1, 2 NORMAL,
//                          BELOW_NORMAL, LOWEST (3..14 LOWEST too), 15 and more IDLE. An ended
//                          thread gives THREAD_PRIORITY_ERROR_RETURN (Win32 still answers).
//   [x] WaitForSingleObject  thread handles only (anything else: WAIT_FAILED). INFINITE
//                          joins the thread; a finite time waits up to that long
//                          (WAIT_TIMEOUT). Waiting on an ended thread returns at once, as often
//                          as asked.
//   [x] GetExitCodeThread  the routine's result, or STILL_ACTIVE while it runs.
//   [x] Sleep              at least the given milliseconds (restarted after signals); Sleep(0)
//                          yields the processor.
//   [ ] suspend/resume, thread-local storage, other waitable objects: not provided.
#pragma once

#include "platform/posix/types.h"

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// `security` stands for LPSECURITY_ATTRIBUTES, which is always null here.
HANDLE WINAPI CreateThread(const void* security, SIZE_T stack_size, LPTHREAD_START_ROUTINE routine,
                           LPVOID parameter, DWORD creation_flags, LPDWORD thread_id);
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
int WINAPI GetThreadPriority(HANDLE thread);
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code);
void WINAPI Sleep(DWORD milliseconds);
