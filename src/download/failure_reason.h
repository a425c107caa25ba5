#pragma once
// Why a download failed, in the few words the status line has room for.

#include <cstdint>

#include "engine/job_status.h"
#include "text/text.h"

namespace djfetch {

// A short Chinese reason (GBK) for the engine's error, with the server's status when it
// refused the file (0 when there is none); a generic one for values it does not know yet.
Text FailureReason(JobError error, int32_t httpStatus = 0);

}  // namespace djfetch
