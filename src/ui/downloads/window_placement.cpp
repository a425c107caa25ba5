#include "ui/downloads/window_placement.h"

#include <algorithm>
#include <utility>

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

qint64 Area(const QRect& rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// How much of `parts` `placed` covers, each part on its own, grown by `margin` on every side.
qint64 Covered(const QRect& placed, const std::vector<QRect>& parts, int margin) {
    qint64 area = 0;
    for (const QRect& part : parts) {
        area += Area(placed.intersected(part.adjusted(-margin, -margin, margin, margin)));
    }
    return area;
}

// The places along one axis where the covered area can turn: the window's edges meeting the
// parts' and the owner's edges (with and without the gap) and the screen's ends. The area a
// window covers is linear between them, so the least of it lies on a pair of them.
std::vector<int> Stops(int length, int screenStart, int screenLength,
                       const std::vector<std::pair<int, int>>& spans) {
    std::vector<int> stops = {screenStart, screenStart + screenLength - length};
    for (const auto& [first, last] : spans) {
        for (const int margin : {0, kPlacementGap}) {
            stops.push_back(first - margin - length);
            stops.push_back(first - margin);
            stops.push_back(last + 1 + margin - length);
            stops.push_back(last + 1 + margin);
        }
    }
    for (int& stop : stops) {
        stop = Along(stop, length, screenStart, screenLength);
    }
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    return stops;
}

// Where a window of `size` goes when no side of the owner has the room: anywhere on the screen
// (beside the owner, or slid along it to the screen's edges and corners), covering the least
// of `keepClear`, each part counted on its own; then keeping the gap to them, then covering
// the least of the owner, then the nearest to it.
QRect BesideClearParts(const QRect& owner, const std::vector<QRect>& keepClear, const QSize& size,
                       const QRect& screen) {
    std::vector<std::pair<int, int>> columns = {{owner.left(), owner.right()}};
    std::vector<std::pair<int, int>> rows = {{owner.top(), owner.bottom()}};
    for (const QRect& part : keepClear) {
        columns.emplace_back(part.left(), part.right());
        rows.emplace_back(part.top(), part.bottom());
    }
    struct Score {
        qint64 covered;
        qint64 crowded;
        qint64 overOwner;
        qint64 distance;
        auto operator<=>(const Score&) const = default;
    };
    QRect best;
    Score bestScore{};
    bool found = false;
    for (const int x : Stops(size.width(), screen.left(), screen.width(), columns)) {
        for (const int y : Stops(size.height(), screen.top(), screen.height(), rows)) {
            const QRect placed(QPoint(x, y), size);
            const QPoint apart = placed.center() - owner.center();
            const Score score{Covered(placed, keepClear, 0),
                              Covered(placed, keepClear, kPlacementGap),
                              Area(placed.intersected(owner)),
                              qint64(apart.x()) * apart.x() + qint64(apart.y()) * apart.y()};
            if (!found || score < bestScore) {
                best = placed;
                bestScore = score;
                found = true;
            }
        }
    }
    return best;
}

}  // namespace

QRect PlaceBeside(const QRect& owner, const std::vector<QRect>& keepClear, const QSize& wanted,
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
    return BesideClearParts(owner, keepClear.empty() ? std::vector<QRect>{owner} : keepClear,
                            minimum, screen);
}

}  // namespace djfetch
