/*
 * Turns each JobError into the short English name that logs and the command-line driver print. The
 * switch has a case for every enumerator, so only a value outside the enum reaches the fallback.
 */
#include "engine/job_status.h"

namespace djfetch {

// Every result is a string literal, so the pointer stays valid for the program's life and the
// caller never frees it.
const char* JobErrorName(JobError error) {
    // There is no default label, so compilers that check switch coverage can flag a new enumerator
    // that has no name here.
    switch (error) {
        case JobError::kNone:
            return "none";
        case JobError::kCancelled:
            return "cancelled";
        case JobError::kReplaced:
            return "replaced by a newer download of the same file name";
        case JobError::kBadTarget:
            return "bad target file name";
        case JobError::kBadUrl:
            return "unsupported URL";
        case JobError::kFileError:
            return "file error";
        case JobError::kDiskFull:
            return "disk full";
        case JobError::kHttpStatus:
            return "error status from the server";
        case JobError::kBadResponse:
            return "bad response from the server";
        case JobError::kRetriesSpent:
            return "retries spent";
        case JobError::kTransferError:
            return "transfer error";
        case JobError::kTargetExists:
            return "target exists";
        case JobError::kConnectFailed:
            return "cannot connect";
        case JobError::kSourceChanged:
            return "file changed on the server";
        case JobError::kCertUntrusted:
            return "certificate not trusted";
        case JobError::kCertExpired:
            return "certificate expired";
        case JobError::kCertWrongHost:
            return "certificate names another host";
        case JobError::kProxyUnreachable:
            return "cannot reach the proxy";
        case JobError::kProxyLogin:
            return "the proxy asks for a login";
        case JobError::kCompressed:
            return "compressed answer";
        case JobError::kNoBody:
            return "answers without a body";
        // The refusing status is not part of this name; callers read it from the job's httpStatus.
        case JobError::kProxyRefused:
            return "the proxy refused the tunnel";
    }
    // Reached only by a value cast in from outside the enumerators.
    return "unknown";
}

}  // namespace djfetch
