#pragma once
// The small real MP4/AAC samples (demo/media/*.mp4), built into the library so the demo
// site runs from any directory. scripts/make_demo_audio made them.

#include <cstddef>
#include <string_view>
#include <vector>

namespace djfetch::demo {

// Every sample's bytes, in file-name order; empty when none were built in.
const std::vector<std::string_view>& MediaSamples();

}  // namespace djfetch::demo
