#pragma once
// An httplib task queue with one thread per connection: no idle workers to start up front,
// and no limit that hanging answers or many download connections could exhaust.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace djfetch::demo {

class ConnectionThreads : public httplib::TaskQueue {
public:
    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> task) override {
        ReapFinished();
        std::lock_guard lock(mutex_);
        auto& worker = workers_.emplace_back();
        worker.thread = std::thread([task = std::move(task), &done = worker.done] {
            task();
            done = true;
        });
    }

    void shutdown() override {
        std::list<Worker> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(workers_);
        }
        for (Worker& worker : all)
            worker.thread.join();
    }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void ReapFinished() {
        std::list<Worker> finished;
        {
            std::lock_guard lock(mutex_);
            for (auto it = workers_.begin(); it != workers_.end();) {
                auto next = std::next(it);
                if (it->done)
                    finished.splice(finished.end(), workers_, it);
                it = next;
            }
        }
        for (Worker& worker : finished)
            worker.thread.join();
    }

    std::mutex mutex_;
    std::list<Worker> workers_;
};

}  // namespace djfetch::demo
