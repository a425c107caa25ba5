#pragma once
// Where a download job stands, and why it stopped when it did not complete. Both fit in an
// atomic, so any thread may read them while the job runs.

#include <cstdint>

namespace djfetch {

enum class JobState : int32_t {
    kIdle,      // no job was started yet
    kRunning,   // probing, transferring or waiting to retry
    kComplete,  // every byte is on disk under the target name
    kFailed,    // stopped without a complete file; only what stood there before is left
    kQueued,    // asked for, waiting for one of the few transfer places; nothing on disk yet
};

enum class JobError : int32_t {
    kNone,
    kCancelled,         // CancelJob or Destroy stopped it
    kBadTarget,         // the save path has no plain file name
    kBadUrl,            // not an http or https URL
    kFileError,         // the folder or file could not be created, written or renamed, or was
                        // deleted while the job ran
    kDiskFull,          // no space for the file
    kHttpStatus,        // the server answered with an error status
    kBadResponse,       // a range the server cannot serve (wrong range, changed size, ...)
    kRetriesSpent,      // retried for the job-wide limit without a byte arriving
    kTransferError,     // a failure that no retry can mend (redirect loop, TLS, protocol), or no
                        // thread or handle for the job
    kTargetExists,      // the file exists and the job may not replace it
    kConnectFailed,     // the server was never reached: no name, no route or nobody listening
    kSourceChanged,     // the file changed on the server while it downloaded, again after the job
                        // had started over for its new version
    kReplaced,          // a newer request for the same file name, from another URL, took its place
    kCertUntrusted,     // the server's certificate is not signed by anyone trusted
    kCertExpired,       // the server's certificate is out of its validity (expired)
    kCertWrongHost,     // the server's certificate names another host
    kProxyUnreachable,  // the proxy (from the environment) could not be resolved or reached
    kProxyLogin,        // the proxy asked for a login (407), for http or for an https tunnel
    kCompressed,        // the answer came in a Content-Encoding other than the file's bytes
    kNoBody,            // the same range was answered with a head and no body, again and again
    kProxyRefused,      // the proxy refused the tunnel with another status than 407 (the status
                        // is the job's httpStatus)
};

// A short English name for logs and the command-line driver.
const char* JobErrorName(JobError error);

}  // namespace djfetch
