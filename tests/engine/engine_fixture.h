#pragma once
// A fixture for engine tests: the demo site on loopback, a scratch folder, an engine slot, and
// the checks every case ends with (the file equals the served bytes, or nothing is left).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "demo_site.h"
#include "engine/download_engine.h"
#include "engine/download_params.h"

namespace djfetch {

// Fault settings for table rows: Faulty().Drop(100000).Times(1).
class FaultBuilder {
public:
    FaultBuilder& Status(int status) { return Set(fault_.status, status); }
    FaultBuilder& Delay(int ms) { return Set(fault_.delayMs, ms); }
    FaultBuilder& Hang() { return Set(fault_.hang, true); }
    FaultBuilder& Drop(int64_t afterBytes) { return Set(fault_.dropAfterBytes, afterBytes); }
    FaultBuilder& Times(int count) { return Set(fault_.dropTimes, count); }
    FaultBuilder& IgnoreRange() { return Set(fault_.ignoreRange, true); }
    FaultBuilder& WrongRange() { return Set(fault_.wrongContentRange, true); }
    FaultBuilder& GrowAfter(int64_t requests) { return Set(fault_.sizeChangeAfter, requests); }
    FaultBuilder& Throttle(int64_t bytesPerSecond) {
        return Set(fault_.throttleBytesPerSecond, bytesPerSecond);
    }
    FaultBuilder& SilentAfter(int64_t bytes) { return Set(fault_.silentAfterBytes, bytes); }
    FaultBuilder& Extra(int64_t bytes) { return Set(fault_.extraBodyBytes, bytes); }
    FaultBuilder& NoLength() { return Set(fault_.unannouncedLength, true); }
    FaultBuilder& HoldAfter(int64_t bytes, std::shared_ptr<demo::Gate> gate) {
        Set(fault_.gate, std::move(gate));
        return Set(fault_.holdAfterBytes, bytes);
    }
    FaultBuilder& MaxConcurrent(int count) { return Set(fault_.maxConcurrent, count); }
    FaultBuilder& OverLimitStatus(int status) { return Set(fault_.overLimitStatus, status); }
    FaultBuilder& QueueLimit(int count) { return Set(fault_.queueLimit, count); }
    FaultBuilder& TailSilentAfter(int64_t bytes) { return Set(fault_.tailSilentAfterBytes, bytes); }
    FaultBuilder& AcceptLimit(int count) { return Set(fault_.acceptLimit, count); }
    // Past the accept limit: `status` to the request (with Retry-After when 0 or more).
    FaultBuilder& AcceptLimitAnswer(int status, int retryAfterSeconds = -1) {
        Set(fault_.acceptLimitStatus, status);
        return Set(fault_.retryAfterSeconds, retryAfterSeconds);
    }
    FaultBuilder& IgnoreRangeEvery(int requests) { return Set(fault_.ignoreRangeEvery, requests); }
    FaultBuilder& IgnoreRangeAfter(int64_t requests) {
        return Set(fault_.ignoreRangeAfter, requests);
    }
    FaultBuilder& CountWholeBodies(std::shared_ptr<demo::WholeBodyCount> count) {
        return Set(fault_.wholeBodies, std::move(count));
    }
    // The content changes after every `requests` requests, up to version `last` (-1: no end).
    FaultBuilder& NewVersionEvery(int64_t requests, int last = -1) {
        Set(fault_.versionEvery, requests);
        return Set(fault_.lastVersion, last);
    }
    FaultBuilder& NoEtag() { return Set(fault_.noEtag, true); }
    FaultBuilder& WeakEtagFirst(int64_t requests) { return Set(fault_.weakEtagRequests, requests); }
    FaultBuilder& IgnoreIfRange() { return Set(fault_.ignoreIfRange, true); }
    FaultBuilder& RefuseRangesFrom(int64_t byte) { return Set(fault_.refuseRangesFrom, byte); }
    FaultBuilder& WrongLaterRanges() { return Set(fault_.wrongLaterRanges, true); }
    // Requests whose range starts in every `every`-th block of `blockBytes` wait `ms`.
    FaultBuilder& ColdBlocks(int64_t blockBytes, int every, int ms) {
        Set(fault_.coldBlockBytes, blockBytes);
        Set(fault_.coldEvery, every);
        return Set(fault_.coldDelayMs, ms);
    }
    operator demo::Fault() const { return fault_; }

private:
    template <typename Field, typename Value>
    FaultBuilder& Set(Field& field, Value value) {
        field = value;
        return *this;
    }
    demo::Fault fault_;
};

inline FaultBuilder Faulty() {
    return {};
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    // <media base>djmusic/gen/<size>.bin and its path on the media host.
    std::string GeneratedUrl(int64_t size) const;
    static std::string GeneratedPath(int64_t size);

    // A record for `url` into the scratch folder under `name`, with a short retry delay.
    DownloadParams Params(const std::string& url, const std::string& name, int threads) const;

    static bool Ended(JobState state) {
        return state != JobState::kRunning && state != JobState::kQueued;
    }

    // Waits until the newest job has ended; false on time-out.
    bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Waits until the newest job has written a byte (or ended); false on time-out.
    bool WaitForBytes(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Starts a job for the generated file of `size` under `name`, which the site holds after its
    // first 100,000 bytes until `gate` opens; false unless the job started and bytes arrived.
    bool StartHeldJob(int64_t size, const std::string& name,
                      const std::shared_ptr<demo::Gate>& gate);

    // Waits until `condition` holds; false on time-out.
    template <typename Condition>
    static bool WaitUntil(Condition condition,
                          std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The file holds exactly bytes 0..size-1 of the generated media in `version`.
    static ::testing::AssertionResult HoldsGenerated(const std::filesystem::path& file,
                                                     int64_t size, int version = 0);

    // Nothing but folders is left in the scratch folder.
    ::testing::AssertionResult NoFileLeft() const;

    // Requests to `path` that the demo site recorded.
    size_t RequestCount(const std::string& path) const;

    demo::DemoSite site_;
    std::filesystem::path folder_;
    DownloadEngineSlot slot_;
};

}  // namespace djfetch
