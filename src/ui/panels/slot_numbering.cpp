/*
 * Orders slots for reading and relabels them. Each slot is keyed by its polygon centroid and
 * sorted top to bottom. The sorted keys are then cut into rows by a vertical tolerance scaled to
 * the image width, and each row is sorted left to right. Finally the slots are copied out in that
 * order with labels from slotLabel numbered 1 to n.
 */
#include "ui/panels/slot_numbering.h"

#include "render/map_measures.h"

#include <algorithm>

namespace tarmelo {

QList<Slot> renumberInReadingOrder(const QList<Slot>& slots, const QString& prefix, int imageWidth) {
    struct Entry {
        Point centre;
        qsizetype index;
    };
    QList<Entry> entries;
    entries.reserve(slots.size());
    for (qsizetype i = 0; i < slots.size(); ++i)
        entries.append({polygonCentroid(slots[i].points), i});
    // A stable sort keeps slots with equal centroid y in their input order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.centre.y < b.centre.y; });

    // A row starts at its topmost centroid and takes every centroid within the tolerance below it,
    // so a slightly slanted row stays one row.
    const double tolerance = kReadingRowTolerance * (imageWidth > 0 ? imageWidth / 1024.0 : 1.0);
    // With a 2048-pixel width the tolerance is 80: centroids at y 100, 150 and 175 form one row,
    // as each is within 80 of 100, while one at 185 starts the next row.
    for (qsizetype start = 0; start < entries.size();) {
        qsizetype end = start + 1;
        while (end < entries.size() && entries[end].centre.y - entries[start].centre.y <= tolerance)
            ++end;
        std::stable_sort(entries.begin() + start, entries.begin() + end,
                         [](const Entry& a, const Entry& b) { return a.centre.x < b.centre.x; });
        start = end;
    }

    QList<Slot> ordered;
    ordered.reserve(slots.size());
    for (const Entry& e : entries) {
        // Each slot is copied whole, keeping its id and outline; only its label is replaced,
        // numbered by its position in the output.
        Slot slot = slots[e.index];
        slot.label = slotLabel(prefix, static_cast<int>(ordered.size()) + 1);
        ordered.append(slot);
    }
    return ordered;
}

}  // namespace tarmelo
