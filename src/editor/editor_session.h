#pragma once

#include "editor/array_layout.h"
#include "editor/box.h"
#include "editor/drag_state.h"
#include "editor/editor_context.h"
#include "editor/hit_testing.h"
#include "editor/view_transform.h"

#include <QImage>

#include <functional>
#include <optional>

namespace tarmelo {

// The state of one editor instance, shared by the view, its tools and its painter. It lives as
// long as the editor does, which is as long as its document stays active.
struct EditorSession {
    explicit EditorSession(EditorContext& ctx) : context(ctx) {}

    EditorContext& context;
    ViewTransform view;
    std::optional<Point> hover;
    std::optional<DragState> drag;
    Polygon pending;
    std::optional<Box> arrayBase;
    ArrayParams arrayParams;
    QImage picture;                 // the decoded screenshot; null until it is available
    std::function<void()> repaint;  // schedules a full repaint of the surface

    const ImageDocument* doc() const { return context.activeImage(); }
    QString imageId() const {
        const ImageDocument* d = doc();
        return d ? d->id : QString();
    }
    Selection selection() const {
        return {context.selectedSlotId(), context.selectedLayerId(), context.selectedShapeId()};
    }
    template <typename Kind>
    Kind* dragAs() {
        return drag ? std::get_if<Kind>(&*drag) : nullptr;
    }
    template <typename Kind>
    const Kind* dragAs() const {
        return drag ? std::get_if<Kind>(&*drag) : nullptr;
    }
};

}  // namespace tarmelo
