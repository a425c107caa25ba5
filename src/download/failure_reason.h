#pragma once
// Why a download failed, in the few words the status line has room for.

#include "engine/job_status.h"
#include "text/text.h"

namespace djfetch {

// A short Chinese reason (GBK) for the engine's error; a generic one for values it does not
// know yet.
Text FailureReason(JobError error);

}  // namespace djfetch
