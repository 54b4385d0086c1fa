#pragma once

#include "editor/editor_painter.h"
#include "editor/editor_session.h"
#include "editor/pointer_tool.h"
#include "editor/recognition.h"

#include <QHash>
#include <QWidget>

#include <memory>

class QLabel;

namespace tarmelo {

// The canvas of the active image. It converts pointer positions to image pixels, hands each event
// and key to the current tool and draws; each tool keeps its own state. One instance lives per
// active image, so opening another image means constructing a new one.
class EditorView : public QWidget {
    Q_OBJECT
public:
    // A dialog drawn inside the window (a child covering it) sets this property to true; while
    // one shows, the canvas's window-wide keys stay off, so Delete in a dialog never reaches the
    // slots behind it.
    static constexpr const char* keyBarrierProperty = "editorKeyBarrier";

    // The classic wand only: the AI tools answer as if their engine were unavailable.
    EditorView(EditorContext& context, VisionClient& vision, QWidget* parent = nullptr)
        : EditorView(context, recognitionThrough(vision), parent) {}
    EditorView(EditorContext& context, WandSelectFn wand, QWidget* parent = nullptr)
        : EditorView(context, Recognition{std::move(wand), {}, {}, {}, {}, {}}, parent) {}
    EditorView(EditorContext& context, Recognition recognition, QWidget* parent = nullptr);
    ~EditorView() override;

    const ViewTransform& viewTransform() const { return m_session.view; }
    // The tool of that id, if it is a `Tool`.
    template <typename Tool>
    const Tool* tool(const QString& id) const {
        return dynamic_cast<const Tool*>(m_tools.value(id, nullptr));
    }
    // The drag under way, named by the tool that carries it out; empty while there is none.
    QString dragKind() const { return m_dragOwner ? m_dragOwner->dragKind() : QString(); }
    QString hintText() const;

    // Centres the whole picture with a 24-pixel margin.
    void fit();
    // Keeps the hint bar `px` away from the view's sides, clear of controls placed over its
    // bottom corners.
    void reserveCorners(int px);
    // Places the view directly, as a zoom and pan would (the next resize fits again).
    void setViewTransform(const ViewTransform& view);
    // Whether repaints copy what earlier ones drew (on); off, each draws from scratch.
    void setRepaintCaching(bool on) {
        m_painter.setCaching(on);
        update();
    }
    // Whether the surface shows a stand-in for a reduced picture still being made.
    bool drawingPending() const { return m_painter.busy(); }

public Q_SLOTS:
    // The workspace changed: repaint, and tell a tool that is no longer current.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PointerTool* currentTool() const;
    int m_fittedStrip = 0;  // the banner strip above the picture at the last fit
    PointerEvent pointerEvent(const QMouseEvent* event) const;
    void startPress(const PointerEvent& event, Qt::MouseButtons held, bool doubleClick);
    void endDrag(const PointerEvent& event);
    void syncTool();
    void scheduleRepaint();
    void placeFloating();
    void loadDocumentPicture();
    bool handleKey(QKeyEvent* event);

    EditorSession m_session;
    EditorPainter m_painter;
    QHash<QString, PointerTool*> m_tools;
    std::vector<std::unique_ptr<PointerTool>> m_ownedTools;
    QList<const PointerTool*> m_overlayOrder;  // every tool, in the order their marks are drawn
    PointerTool* m_dragOwner = nullptr;
    QString m_tool;
    QLabel* m_hintBar = nullptr;
    int m_cornerRoom = 0;
    bool m_decoding = false;
};

}  // namespace tarmelo
