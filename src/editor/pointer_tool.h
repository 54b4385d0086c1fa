#pragma once

#include "model/document.h"

#include <QPointF>
#include <QString>
#include <Qt>

class QPainter;
class QWidget;

namespace tarmelo {

struct EditorSession;

// One pointer event, already converted to image pixels.
struct PointerEvent {
    Point image;
    QPointF screen;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;
};

// One editor tool. It keeps what it is in the middle of (a drag, points not yet a slot); the view
// converts coordinates and dispatches. A tool whose press starts a drag receives that drag's moves
// and its release.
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
    // The drag's release, which ends it; the view repaints afterwards.
    virtual void release(const PointerEvent&) {}
    // Qt delivers the second press of a double-click as a double-click.
    virtual void doubleClick(const PointerEvent& event) { press(event); }
    // The secondary click, which shows no menu over the canvas.
    virtual void contextClick() {}
    // A key pressed anywhere in the window while this is the current tool (a Qt::Key); whether
    // the tool took it.
    virtual bool key(int) { return false; }
    // Another tool became the current one.
    virtual void deactivate() {}
    // The drag under way, named for diagnostics and tests; empty while there is none.
    virtual QString dragKind() const { return {}; }
    bool dragging() const { return !dragKind().isEmpty(); }
    // A panel of this tool's, a child of the canvas, which the view keeps in its top-right corner.
    virtual QWidget* panel() const { return nullptr; }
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
