#pragma once
// The request object over one libcurl easy handle. Certificates and host names are always
// verified, only http and https are spoken (redirects included), redirects are capped, and
// time-outs bound each phase (connecting; then no progress for that long) rather than the
// whole transfer.

#include <memory>

#include "http/request_object.h"

namespace djfetch {

// Nothing when libcurl cannot make a handle.
std::shared_ptr<RequestObject> CreateCurlRequestObject();

}  // namespace djfetch
