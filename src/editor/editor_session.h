#pragma once

#include "editor/box.h"
#include "editor/editor_context.h"
#include "editor/hit_testing.h"
#include "editor/view_transform.h"

#include <QImage>

#include <functional>
#include <optional>

namespace tarmelo {

// What the view, its tools and its painter share of one editor instance; each tool keeps what it
// is in the middle of itself. It lives as long as the editor does, which is as long as its
// document stays active.
struct EditorSession {
    explicit EditorSession(EditorContext& ctx) : context(ctx) {}

    EditorContext& context;
    ViewTransform view;
    std::optional<Point> hover;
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
};

}  // namespace tarmelo
