// A deadline for code that must return: a test whose subject could hang (a loop that stops
// advancing, a thread that cannot be joined) fails at once with what it was doing, instead of
// waiting for the test runner's timeout.
//
//   testkit::Watchdog watchdog(10.0, "mixing the one-value loop");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testkit {

class Watchdog {
  public:
    // Ends the process with a message unless destroyed within `seconds`.
    Watchdog(double seconds, std::string what) : what_(std::move(what)) {
        thread_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::duration<double>(seconds),
                                [this] { return finished_; })) {
                std::fprintf(stderr, "watchdog: still %s after %.1f s: a hang\n", what_.c_str(),
                             seconds);
                std::fflush(stderr);
                std::_Exit(3);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace testkit
