#pragma once
// The request object over one libcurl easy handle. Certificates and host names are always
// verified, only http and https are spoken (redirects included), redirects are capped, and
// bodies are capped. Time-outs bound each phase (connecting; then no byte moving for that long)
// and, as their sum, the whole exchange.

#include <cstddef>
#include <memory>

#include "http/request_object.h"

namespace djfetch {

// A body past this size ends the exchange as a failed one: far above any real page, far below
// what would hurt the machine.
inline constexpr size_t kMaxResponseBodyBytes = size_t{32} << 20;

// Nothing when libcurl cannot make a handle.
std::shared_ptr<RequestObject> CreateCurlRequestObject();

}  // namespace djfetch
