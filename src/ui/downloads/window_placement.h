#pragma once
// Where the downloads window first opens: next to the main window on the same screen, so that
// coming up by itself it never covers the list the user is clicking.

#include <QRect>
#include <QSize>

namespace djfetch {

// The gap left between the two windows.
inline constexpr int kPlacementGap = 8;

// A rect of `wanted` size (or smaller, down to `minimum`) inside `screen` that touches none of
// `owner`: to its right, else below it, else to its left, else above it, whichever first has
// the room. When none has, the `minimum` size beside `keepClear` (the part of the owner the
// user works in; the whole owner when empty), covering the owner's other part; only on a
// screen too small for that does it cover the least of `keepClear` it can, kept on the screen.
QRect PlaceBeside(const QRect& owner, const QRect& keepClear, const QSize& wanted,
                  const QSize& minimum, const QRect& screen);

}  // namespace djfetch
