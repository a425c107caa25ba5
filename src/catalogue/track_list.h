#pragma once
// Turns a category list page into rows of the track list: the link text as the track name and
// the play-page address in the hidden column.

#include <string_view>

#include "app/event_handlers.h"
#include "text/text.h"

namespace djfetch {

// "#引号" stands for a double quote; the regular-expression object expands it.
extern const std::string_view TrackLinkPattern;

inline constexpr int kNameColumn = 0;
inline constexpr int kPlayPageColumn = 1;

// Appends one row per track link of `page` (GBK), letting the window handle pending events after
// every row, and returns the number of rows appended. Shows an error box and appends nothing
// when the pattern cannot be created or nothing matches. Stops appending as soon as a newer
// category selection has emptied the list meanwhile. `pattern` needs the link and the name in
// groups 1 and 3; only tests give another.
int FillTrackList(AppContext& context, const Text& page,
                  std::string_view pattern = TrackLinkPattern);

}  // namespace djfetch
