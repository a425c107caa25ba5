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

}  // namespace

QRect PlaceBeside(const QRect& owner, const QSize& wanted, const QSize& minimum,
                  const QRect& screen) {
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
    // No side has the room: the one with the most, at the wanted size, held on the screen.
    Side best = kOrder[0];
    for (const Side side : kOrder) {
        if (Room(owner, screen, side) > Room(owner, screen, best)) {
            best = side;
        }
    }
    QRect placed = On(best, owner, wanted.expandedTo(minimum), screen);
    placed.setSize(wanted.expandedTo(minimum));
    placed.moveLeft(Along(placed.left(), placed.width(), screen.left(), screen.width()));
    placed.moveTop(Along(placed.top(), placed.height(), screen.top(), screen.height()));
    return placed;
}

}  // namespace djfetch
