#pragma once

#include "editor/box.h"
#include "model/document.h"

#include <QString>

#include <variant>

namespace tarmelo {

// What a press of the "select" tool drags: the object it took and where the drag stands.
namespace drag {

struct Vertex {
    QString slotId;
    int index = 0;
};
struct Body {
    QString slotId;
    Point last;
};
struct Label {
    QString slotId;
    Point last;
};
struct LayerMove {
    QString layerId;
    Point last;
};
struct LayerResize {
    QString layerId;
    Handle handle = Handle::SE;
    Box start;
    Point startPoint;
    bool keepAspect = false;
};
struct ShapeMove {
    QString shapeId;
    Point last;
};
struct ShapeResize {
    QString shapeId;
    Handle handle = Handle::SE;
    Box start;
    Point startPoint;
    bool keepAspect = false;
};

}  // namespace drag

using SelectDrag = std::variant<drag::Vertex, drag::Body, drag::Label, drag::LayerMove, drag::LayerResize,
                                drag::ShapeMove, drag::ShapeResize>;

// The kind names, for diagnostics and tests.
QString dragKind(const SelectDrag& drag);

}  // namespace tarmelo
