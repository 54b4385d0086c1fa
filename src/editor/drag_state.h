#pragma once

#include "editor/box.h"
#include "model/document.h"

#include <QPointF>
#include <QString>

#include <variant>

namespace tarmelo {

// The pointer interaction under way. At most one exists; the tool that started it carries it out.
namespace drag {

struct Pan {
    QPointF last;  // screen pixels
};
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
struct ShapeCreate {
    QString shapeKind;
    Point start;
    Point current;
};
struct RegionSelect {
    Point start;
    Point current;
};
struct ArrayBase {
    Point start;
    Point current;
};

}  // namespace drag

using DragState =
    std::variant<drag::Pan, drag::Vertex, drag::Body, drag::Label, drag::LayerMove, drag::LayerResize, drag::ShapeMove,
                 drag::ShapeResize, drag::ShapeCreate, drag::RegionSelect, drag::ArrayBase>;

// The kind names, for diagnostics and tests.
QString dragKind(const DragState& drag);

}  // namespace tarmelo
