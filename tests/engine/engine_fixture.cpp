/*
 * Implements the engine test fixture: the constructor makes a unique scratch folder, and the
 * destructor destroys the engine slot and then deletes that folder. Params builds each job's
 * download record pointing into the folder, and the wait helpers poll the slot's state or byte
 * count until a deadline. HoldsGenerated and NoFileLeft are the closing checks: the saved file
 * equals the site's generated bytes, or no file is left. RequestCount tallies the media host's
 * recorded requests for one path.
 */
#include "engine_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <vector>

namespace djfetch {

EngineTest::EngineTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer; on
    // failure folder_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) {
        folder_ = pattern;
    }
}

EngineTest::~EngineTest() {
    Destroy(slot_);
    // The error_code overload keeps remove_all from throwing inside a destructor.
    std::error_code ignored;
    if (!folder_.empty()) {
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string EngineTest::GeneratedUrl(int64_t size) const {
    // Drops the path's leading slash before it is appended to the media base URL; size 1048576
    // yields the base followed by djmusic/gen/1048576.bin.
    return site_.MediaBaseUrl() + GeneratedPath(size).substr(1);
}

std::string EngineTest::GeneratedPath(int64_t size) {
    return "/djmusic/gen/" + std::to_string(size) + ".bin";
}

DownloadParams EngineTest::Params(const std::string& url, const std::string& name,
                                  int threads) const {
    DownloadParams params;
    params.blockSize = 4096;
    params.sourceUrl = url;
    params.savePath = (folder_ / name).string();
    params.threadCount = threads;
    // Generous: a sanitizer build on a busy machine must not meet them by accident.
    params.connectTimeoutMs = 5000;
    params.requestTimeoutMs = 5000;
    params.stallTimeoutMs = 3000;
    // A short retry delay keeps cases with dropped or refused answers quick.
    params.retryDelayMs = 20;
    return params;
}

bool EngineTest::WaitForEnd(std::chrono::milliseconds limit) {
    return WaitUntil([&] { return Ended(GetJobState(slot_)); }, limit);
}

bool EngineTest::WaitForBytes(std::chrono::milliseconds limit) {
    // An ended job also stops the wait, so a failed job is seen at once rather than after the
    // limit.
    return WaitUntil([&] { return GetReceivedBytes(slot_) > 0 || Ended(GetJobState(slot_)); },
                     limit);
}

bool EngineTest::StartHeldJob(int64_t size, const std::string& name,
                              const std::shared_ptr<demo::Gate>& gate) {
    site_.SetFault(GeneratedPath(size), Faulty().HoldAfter(100000, gate));
    // WaitForBytes runs only when the job started, because && stops at a false start.
    return StartTransfer(slot_, Params(GeneratedUrl(size), name, 4)) && WaitForBytes();
}

::testing::AssertionResult EngineTest::HoldsGenerated(const std::filesystem::path& file,
                                                      int64_t size, int version) {
    std::error_code error;
    const auto onDisk = std::filesystem::file_size(file, error);
    if (error) {
        return ::testing::AssertionFailure() << file << " is missing";
    }
    // The size is checked first, so the byte loop never reads past the end of the file.
    if (static_cast<int64_t>(onDisk) != size) {
        return ::testing::AssertionFailure() << file << " has " << onDisk << " bytes, not " << size;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    int64_t offset = 0;
    while (offset < size) {
        const auto want = static_cast<std::streamsize>(
            std::min<int64_t>(static_cast<int64_t>(block.size()), size - offset));
        if (!in.read(block.data(), want)) {
            return ::testing::AssertionFailure() << "short read at " << offset;
        }
        for (std::streamsize i = 0; i < want; ++i) {
            if (static_cast<uint8_t>(block[i]) != demo::GeneratedByte(offset + i, version)) {
                return ::testing::AssertionFailure() << "byte " << offset + i << " differs";
            }
        }
        offset += want;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EngineTest::NoFileLeft() const {
    std::error_code error;
    // When the folder is missing, the error_code overload yields an empty range, so the check
    // passes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_, error)) {
        if (!entry.is_directory()) {
            return ::testing::AssertionFailure() << entry.path() << " was left behind";
        }
    }
    return ::testing::AssertionSuccess();
}

size_t EngineTest::RequestCount(const std::string& path) const {
    size_t count = 0;
    for (const auto& request : site_.Requests()) {
        if (request.host == "media" && request.target == path) {
            ++count;
        }
    }
    return count;
}

}  // namespace djfetch

// Debian's cpp-httplib is a compiled library without ThreadSanitizer instrumentation, so its
// thread pool (behind the demo site) can be reported racing with the instrumented header
// code. The engine never calls it: reports whose stacks pass through it are not ours.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}
