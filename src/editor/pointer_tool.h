#pragma once

#include "model/document.h"

#include <QPointF>
#include <QString>
#include <Qt>

class QPainter;

namespace tarmelo {

struct EditorSession;

// One pointer event, already converted to image pixels.
struct PointerEvent {
    Point image;
    QPointF screen;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;
};

// One editor tool. The view converts coordinates and dispatches; a tool that starts a drag
// (by setting the session's drag) receives that drag's moves and its release.
class PointerTool {
public:
    explicit PointerTool(EditorSession& session) : m_session(session) {}
    virtual ~PointerTool() = default;
    PointerTool(const PointerTool&) = delete;
    PointerTool& operator=(const PointerTool&) = delete;

    virtual void press(const PointerEvent& event) = 0;
    // A move while no drag is under way.
    virtual void hover(const PointerEvent&) {}
    virtual void dragMove(const PointerEvent&) {}
    // The drag's release; the view ends the drag and repaints afterwards.
    virtual void release(const PointerEvent&) {}
    // Qt delivers the second press of a double-click as a double-click.
    virtual void doubleClick(const PointerEvent& event) { press(event); }
    // The hint bar's text for this tool; empty shows no hint.
    virtual QString hint() const = 0;
    // Draws, in screen pixels, what this tool is in the middle of (a dragged box, a preview), whether
    // or not it is the current tool: an array base outlives a change of tool. Drawn under the
    // selection marks.
    virtual void paintOverlay(QPainter&) const {}
    // The same, drawn over the selection marks.
    virtual void paintOverlayOnTop(QPainter&) const {}

protected:
    EditorSession& m_session;
};

}  // namespace tarmelo
