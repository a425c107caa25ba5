#include "ui/downloads/window_placement.h"

#include <algorithm>

namespace djfetch {

namespace {

enum class Side { kRight, kBelow, kLeft, kAbove };

// The room beside `owner` on `side`, across the placement (width for the sides, height for
// below and above).
int Room(const QRect& owner, const QRect& screen, Side side) {
    switch (side) {
        case Side::kRight:
            return screen.right() - owner.right() - kPlacementGap;
        case Side::kBelow:
            return screen.bottom() - owner.bottom() - kPlacementGap;
        case Side::kLeft:
            return owner.left() - screen.left() - kPlacementGap;
        case Side::kAbove:
            return owner.top() - screen.top() - kPlacementGap;
    }
    return 0;
}

// Lines `start` up with `from` where the screen allows.
int Along(int from, int length, int screenStart, int screenLength) {
    return std::clamp(from, screenStart, screenStart + std::max(screenLength - length, 0));
}

QRect On(Side side, const QRect& owner, QSize size, const QRect& screen) {
    const bool across = side == Side::kRight || side == Side::kLeft;
    const int room = std::max(Room(owner, screen, side), 0);
    if (across) {
        size.setWidth(std::min(size.width(), room));
        size.setHeight(std::min(size.height(), screen.height()));
    } else {
        size.setHeight(std::min(size.height(), room));
        size.setWidth(std::min(size.width(), screen.width()));
    }
    QPoint at;
    switch (side) {
        case Side::kRight:
            at = {owner.right() + 1 + kPlacementGap,
                  Along(owner.top(), size.height(), screen.top(), screen.height())};
            break;
        case Side::kLeft:
            at = {owner.left() - kPlacementGap - size.width(),
                  Along(owner.top(), size.height(), screen.top(), screen.height())};
            break;
        case Side::kBelow:
            at = {Along(owner.left(), size.width(), screen.left(), screen.width()),
                  owner.bottom() + 1 + kPlacementGap};
            break;
        case Side::kAbove:
            at = {Along(owner.left(), size.width(), screen.left(), screen.width()),
                  owner.top() - kPlacementGap - size.height()};
            break;
    }
    return QRect(at, size);
}

// Where a window of `size` goes when no side of the owner has the room: beside the part that
// must stay clear (left of it first, over the owner's other part), held on the screen.
QRect BesideClearPart(const QRect& owner, const QRect& keepClear, const QSize& size,
                      const QRect& screen) {
    const int alongTop = Along(owner.top(), size.height(), screen.top(), screen.height());
    const int alongLeft = Along(owner.left(), size.width(), screen.left(), screen.width());
    const QPoint candidates[] = {
        {keepClear.left() - kPlacementGap - size.width(), alongTop},
        {keepClear.right() + 1 + kPlacementGap, alongTop},
        {alongLeft, keepClear.bottom() + 1 + kPlacementGap},
        {alongLeft, keepClear.top() - kPlacementGap - size.height()},
    };
    QRect best;
    qint64 bestCovered = -1;
    for (const QPoint& at : candidates) {
        QRect placed(at, size);
        placed.moveLeft(Along(placed.left(), placed.width(), screen.left(), screen.width()));
        placed.moveTop(Along(placed.top(), placed.height(), screen.top(), screen.height()));
        const QRect covered = placed.intersected(keepClear);
        const qint64 area = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (bestCovered < 0 || area < bestCovered) {
            best = placed;
            bestCovered = area;
        }
    }
    return best;
}

}  // namespace

QRect PlaceBeside(const QRect& owner, const QRect& keepClear, const QSize& wanted,
                  const QSize& minimum, const QRect& screen) {
    constexpr Side kOrder[] = {Side::kRight, Side::kBelow, Side::kLeft, Side::kAbove};
    for (const Side side : kOrder) {
        const bool across = side == Side::kRight || side == Side::kLeft;
        const int needed = across ? minimum.width() : minimum.height();
        const int crosswise = across ? screen.height() : screen.width();
        const int crossNeeded = across ? minimum.height() : minimum.width();
        if (Room(owner, screen, side) >= needed && crosswise >= crossNeeded) {
            return On(side, owner, wanted, screen);
        }
    }
    // No side has the room: the smallest window, over the owner's part that may be covered.
    return BesideClearPart(owner, keepClear.isEmpty() ? owner : keepClear, minimum, screen);
}

}  // namespace djfetch
