#pragma once

#include "model/document.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace tarmelo {

// An axis-aligned box in image pixels, as layers and shapes hold it.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// The box spanned by two drag points.
inline Box boxFromCorners(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

template <typename Item>
Box boxOf(const Item& item) {
    return {item.x, item.y, item.width, item.height};
}

template <typename Item>
void setBox(Item& item, const Box& box) {
    item.x = box.x;
    item.y = box.y;
    item.width = box.width;
    item.height = box.height;
}

// The eight resize handles of a box, in the order they are tested.
enum class Handle { NW, N, NE, E, SE, S, SW, W };

inline constexpr Handle kHandles[] = {Handle::NW, Handle::N, Handle::NE, Handle::E,
                                      Handle::SE, Handle::S, Handle::SW, Handle::W};

inline QString handleName(Handle h) {
    static const char* const names[] = {"nw", "n", "ne", "e", "se", "s", "sw", "w"};
    return QString::fromLatin1(names[static_cast<int>(h)]);
}

inline bool movesTop(Handle h) { return h == Handle::NW || h == Handle::N || h == Handle::NE; }
inline bool movesBottom(Handle h) { return h == Handle::SW || h == Handle::S || h == Handle::SE; }
inline bool movesLeft(Handle h) { return h == Handle::NW || h == Handle::W || h == Handle::SW; }
inline bool movesRight(Handle h) { return h == Handle::NE || h == Handle::E || h == Handle::SE; }
inline bool isCorner(Handle h) { return h == Handle::NW || h == Handle::NE || h == Handle::SE || h == Handle::SW; }

}  // namespace tarmelo
