/*
 * A press asks objectUnderPointer what lies under the pointer, updates the selection from its
 * answer and keeps the drag it proposes. Each later move applies that drag to the current image's
 * slots, overlays or shapes through one context update, and release drops it. Move drags remember
 * the last pointer position and add only the distance since then. Resize drags recompute from the
 * box and point they started with. The session repaints after each press and move.
 */
#include "editor/select_tool.h"

#include "editor/editor_session.h"

namespace tarmelo {

namespace {

// Returns a copy of the list with `edit` applied to the first item whose id matches; when no item
// matches, the list comes back unchanged.
template <typename Item>
QList<Item> changed(QList<Item> list, const QString& id, const std::function<void(Item&)>& edit) {
    for (Item& item : list) {
        if (item.id == id) {
            edit(item);
            break;
        }
    }
    return list;
}

}  // namespace

void SelectTool::press(const PointerEvent& event) {
    const ImageDocument* doc = m_session.doc();
    if (!doc)
        return;
    EditorContext& ctx = m_session.context;
    PressTarget target = objectUnderPointer(*doc, ctx.effectiveSettings(), m_session.selection(), event.image,
                                            m_session.view.scale, event.modifiers & Qt::ShiftModifier);
    using Select = PressTarget::Select;
    switch (target.select) {
    case Select::Keep:
        break;
    case Select::Slot:
        ctx.selectSlot(target.id);
        break;
    case Select::Layer:
        ctx.selectLayer(target.id);
        break;
    case Select::Shape:
        ctx.selectShape(target.id);
        break;
    // Clear empties the slot, layer and shape selections together.
    case Select::Clear:
        ctx.selectSlot({});
        ctx.selectLayer({});
        ctx.selectShape({});
        break;
    }
    // The target's drag may be empty, in which case later moves do nothing until the next press.
    m_drag = std::move(target.drag);
    m_session.repaint();
}

void SelectTool::hover(const PointerEvent&) {
    // The cursor follows the selected layer's or shape's handles.
    if (!m_session.context.selectedLayerId().isEmpty() || !m_session.context.selectedShapeId().isEmpty())
        m_session.repaint();
}

void SelectTool::dragMove(const PointerEvent& event) {
    if (!m_drag)
        return;
    EditorContext& ctx = m_session.context;
    const QString imageId = m_session.imageId();
    const Point p = event.image;
    // Shift is read on every move, so pressing it partway through a resize locks the aspect ratio
    // even when the press did not ask for it.
    const bool shiftNow = event.modifiers & Qt::ShiftModifier;

    // Each branch advances `last` and issues exactly one list update.
    const auto step = [&p](Point& last) {
        // Example: last (10,10) and pointer (13,8) give delta (3,-2), and last becomes (13,8), so
        // the next move counts from there.
        const Point d{p.x - last.x, p.y - last.y};
        last = p;
        return d;
    };

    std::visit(
        [&](auto& d) {
            using Kind = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<Kind, drag::Vertex>) {
                // A vertex is placed exactly at the pointer rather than moved by a delta; an index
                // outside the slot's points changes nothing.
                ctx.changeSlots(imageId, [id = d.slotId, index = d.index, p](const QList<Slot>& slots) {
                    return changed<Slot>(slots, id, [&](Slot& s) {
                        if (index >= 0 && index < s.points.size())
                            s.points[index] = p;
                    });
                });
            } else if constexpr (std::is_same_v<Kind, drag::Body>) {
                const Point delta = step(d.last);
                ctx.changeSlots(imageId, [id = d.slotId, delta](const QList<Slot>& slots) {
                    return changed<Slot>(slots, id, [&](Slot& s) {
                        for (Point& v : s.points) {
                            v.x += delta.x;
                            v.y += delta.y;
                        }
                    });
                });
            } else if constexpr (std::is_same_v<Kind, drag::Label>) {
                const Point delta = step(d.last);
                ctx.changeSlots(imageId, [id = d.slotId, delta](const QList<Slot>& slots) {
                    return changed<Slot>(slots, id, [&](Slot& s) {
                        // A slot without a label offset starts from (0,0), so the first move sets
                        // the offset to the delta itself.
                        const Point old = s.labelOffset.value_or(Point{});
                        s.labelOffset = Point{old.x + delta.x, old.y + delta.y};
                    });
                });
            } else if constexpr (std::is_same_v<Kind, drag::LayerMove>) {
                const Point delta = step(d.last);
                ctx.changeOverlays(imageId, [id = d.layerId, delta](const QList<Layer>& layers) {
                    return changed<Layer>(layers, id, [&](Layer& l) {
                        l.x += delta.x;
                        l.y += delta.y;
                    });
                });
            } else if constexpr (std::is_same_v<Kind, drag::ShapeMove>) {
                const Point delta = step(d.last);
                ctx.changeShapes(imageId, [id = d.shapeId, delta](const QList<Shape>& shapes) {
                    return changed<Shape>(shapes, id, [&](Shape& s) {
                        s.x += delta.x;
                        s.y += delta.y;
                    });
                });
            } else if constexpr (std::is_same_v<Kind, drag::LayerResize>) {
                // The total pointer offset since the press is applied to the starting box, so the
                // result depends only on where the pointer is now, not on the moves in between.
                const Box box =
                    resizeBox(d.start, d.handle, p.x - d.startPoint.x, p.y - d.startPoint.y, d.keepAspect || shiftNow);
                ctx.changeOverlays(imageId, [id = d.layerId, box](const QList<Layer>& layers) {
                    return changed<Layer>(layers, id, [&](Layer& l) { setBox(l, box); });
                });
            } else if constexpr (std::is_same_v<Kind, drag::ShapeResize>) {
                const Box box =
                    resizeBox(d.start, d.handle, p.x - d.startPoint.x, p.y - d.startPoint.y, d.keepAspect || shiftNow);
                ctx.changeShapes(imageId, [id = d.shapeId, box](const QList<Shape>& shapes) {
                    return changed<Shape>(shapes, id, [&](Shape& s) { setBox(s, box); });
                });
            }
        },
        *m_drag);
    m_session.repaint();
}

QString SelectTool::hint() const {
    return QStringLiteral("点击选择车位/图层/图形 · 拖拽移动 · 拖角缩放(按住Shift锁比例) · Delete 删除");
}

}  // namespace tarmelo
