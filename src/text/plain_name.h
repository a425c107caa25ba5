#pragma once
// A track name as people read it: the site's names may carry inline markup (<b>新</b>) and
// character references (&amp;). The window shows and speaks names this way, and a file named
// after its track takes this form, so the core and the window share one reading.

#include <string>
#include <string_view>

namespace djfetch {

// `marked` (UTF-8) without its tags (a '<' that opens a tag up to its '>') and with the named
// references amp, lt, gt, quot, apos, nbsp and the numeric ones decoded. Anything else stays as
// written.
std::string PlainTrackName(std::string_view marked);

}  // namespace djfetch
