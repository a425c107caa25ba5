#pragma once
// Where the downloads window first opens: next to the main window on the same screen, so that
// coming up by itself it never covers the list the user is clicking.

#include <QRect>
#include <QSize>
#include <vector>

namespace djfetch {

// The gap left between the two windows.
inline constexpr int kPlacementGap = 8;

// A rect of `wanted` size (or smaller, down to `minimum`) inside `screen` that touches none of
// `owner`: to its right, else below it, else to its left, else above it, whichever first has
// the room. When none has, the `minimum` size wherever on the screen it covers nothing of
// `keepClear` (the parts of the owner the user works in, each on its own; the whole owner when
// empty), else the least of them; between such spots, the one covering the least of the owner.
QRect PlaceBeside(const QRect& owner, const std::vector<QRect>& keepClear, const QSize& wanted,
                  const QSize& minimum, const QRect& screen);

}  // namespace djfetch
