#include "editor/editor_view.h"

#include "core/background.h"
#include "editor/array_tool.h"
#include "editor/pan_tool.h"
#include "editor/polygon_tool.h"
#include "editor/region_tool.h"
#include "editor/select_tool.h"
#include "editor/shape_tool.h"
#include "editor/wand_tool.h"
#include "render/asset_images.h"
#include "render/map_measures.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>

namespace tarmelo {

namespace {

constexpr int kFloatMargin = 12;

// Delete and Backspace belong to the field being typed in.
bool isInputControl(const QWidget* w) {
    if (!w)
        return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QCheckBox*>(w)
        || qobject_cast<const QRadioButton*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

bool dialogOpenIn(const QWidget* window) {
    for (const QObject* child : window->children())
        if (const auto* w = qobject_cast<const QWidget*>(child);
            w && w->isVisible() && w->property(EditorView::keyBarrierProperty).toBool())
            return true;
    return false;
}

}  // namespace

EditorView::EditorView(EditorContext& context, Recognition recognition, QWidget* parent)
    : QWidget(parent), m_session(context), m_painter([this] { update(); }) {
    setObjectName(QStringLiteral("editorView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    m_session.repaint = [this] { scheduleRepaint(); };

    m_hintBar = new QLabel(this);
    m_hintBar->setObjectName(QStringLiteral("hintBar"));
    m_hintBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A hint longer than a narrow canvas wraps instead of running off both sides.
    m_hintBar->setWordWrap(true);
    m_hintBar->setAlignment(Qt::AlignCenter);
    m_hintBar->setStyleSheet(
        QStringLiteral("QLabel#hintBar { background: rgba(10, 12, 16, 0.78); color: #e5e7eb; border-radius: 13px;"
                       " padding: 5px 14px; font-size: 12px; }"));

    const auto add = [this](const QString& id, std::unique_ptr<PointerTool> tool) {
        m_tools.insert(id, tool.get());
        m_overlayOrder.append(tool.get());
        m_ownedTools.push_back(std::move(tool));
    };
    add(tools::select, std::make_unique<SelectTool>(m_session));
    add(tools::polygon, std::make_unique<PolygonTool>(m_session));
    add(tools::wand, std::make_unique<WandTool>(m_session, recognition, this));
    add(tools::region, std::make_unique<RegionTool>(m_session, recognition));
    add(tools::array, std::make_unique<ArrayTool>(m_session, this));
    add(tools::pan, std::make_unique<PanTool>(m_session));
    for (const QString& kind : {tools::rect, tools::ellipse, tools::line, tools::arrow})
        add(kind, std::make_unique<ShapeTool>(m_session, kind));

    // Keys act for the whole window while the editor exists.
    qApp->installEventFilter(this);

    m_tool = context.tool();
    loadDocumentPicture();
    fit();
    scheduleRepaint();
}

EditorView::~EditorView() { qApp->removeEventFilter(this); }

QString EditorView::hintText() const {
    const PointerTool* tool = currentTool();
    return tool ? tool->hint() : QString();
}

void EditorView::fit() {
    const ImageDocument* doc = m_session.doc();
    if (!doc)
        return;
    m_fittedStrip = bannerStrip(m_session.context.effectiveSettings(), doc->width);
    m_session.view = fitView(QSizeF(size()), doc->width, doc->height, m_fittedStrip);
    scheduleRepaint();
}

void EditorView::setViewTransform(const ViewTransform& view) {
    m_session.view = view;
    scheduleRepaint();
}

void EditorView::refresh() {
    syncTool();
    loadDocumentPicture();
    // A banner moved above the picture (or back) changes the map's height: fit it again.
    if (const ImageDocument* doc = m_session.doc();
        doc && bannerStrip(m_session.context.effectiveSettings(), doc->width) != m_fittedStrip)
        fit();
    scheduleRepaint();
}

PointerTool* EditorView::currentTool() const { return m_tools.value(m_tool, nullptr); }

void EditorView::syncTool() {
    const QString tool = m_session.context.tool();
    if (tool == m_tool)
        return;
    if (PointerTool* left = currentTool())
        left->deactivate();
    m_tool = tool;
    scheduleRepaint();
}

void EditorView::loadDocumentPicture() {
    const ImageDocument* doc = m_session.doc();
    if (!doc)
        return;
    if (!doc->bitmap.isNull()) {
        if (doc->bitmap.cacheKey() != m_session.picture.cacheKey())
            m_session.picture = doc->bitmap;
        return;
    }
    if (!m_session.picture.isNull() || m_decoding || doc->src.isEmpty())
        return;
    // Decoded once off the UI thread; the watcher dies with this editor, dropping a late result.
    m_decoding = true;
    runInBackground(
        this, [src = doc->src] { return loadImageNow(src); },
        [this](const QImage& picture) {
            if (picture.isNull())
                return;  // an undecodable picture is simply not drawn
            m_session.picture = picture;
            fit();
        });
}

void EditorView::scheduleRepaint() {
    const QString hint = hintText();
    if (m_hintBar->text() != hint)
        m_hintBar->setText(hint);
    m_hintBar->setVisible(!hint.isEmpty());
    placeFloating();
    update();
}

void EditorView::reserveCorners(int px) {
    m_cornerRoom = px;
    placeFloating();
}

void EditorView::placeFloating() {
    // One line as wide as the text where it fits, otherwise the full width less the margins.
    m_hintBar->ensurePolished();
    const int frame = m_hintBar->width() - m_hintBar->contentsRect().width();
    const int oneLine =
        m_hintBar->fontMetrics()
            .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignCenter, m_hintBar->text())
            .width();
    const int side = std::max(kFloatMargin, m_cornerRoom);
    const int hintWidth = std::min(oneLine + frame, std::max(0, width() - 2 * side));
    m_hintBar->resize(hintWidth, m_hintBar->heightForWidth(hintWidth));
    m_hintBar->move((width() - m_hintBar->width()) / 2, height() - kFloatMargin - m_hintBar->height());
    for (const PointerTool* tool : m_overlayOrder) {
        if (QWidget* panel = tool->panel()) {
            panel->adjustSize();
            panel->move(width() - kFloatMargin - panel->width(), kFloatMargin);
        }
    }
}

void EditorView::paintEvent(QPaintEvent*) {
    const ImageDocument* doc = m_session.doc();
    setCursor(cursorFor(m_tool, m_session.hover, doc, m_session.selection(), m_session.view.scale));
    QPainter p(this);
    m_painter.paint(p, m_session, m_overlayOrder,
                    [this](const QString& ref) { return cachedAssetImage(ref, this, [this] { update(); }); });
}

void EditorView::resizeEvent(QResizeEvent*) {
    fit();
    placeFloating();
}

PointerEvent EditorView::pointerEvent(const QMouseEvent* event) const {
    const QPointF screen = event->position();
    return {m_session.view.toImage(screen), screen, event->button(), event->modifiers()};
}

void EditorView::startPress(const PointerEvent& event, Qt::MouseButtons held, bool doubleClick) {
    if (m_dragOwner && !(held & ~event.button)) {
        // No other button is down, so the release of the drag under way never arrived (a popup
        // took the pointer, say): end it where the pointer was last seen.
        PointerEvent last = event;
        if (m_session.hover) {
            last.image = *m_session.hover;
            last.screen = m_session.view.toScreen(*m_session.hover);
        }
        endDrag(last);
    }
    syncTool();
    if (m_dragOwner || !m_session.doc())
        return;  // one drag at a time; another button joining in does not start a second
    PointerTool* tool = event.button == Qt::MiddleButton ? m_tools.value(tools::pan) : currentTool();
    if (!tool)
        return;
    if (doubleClick)
        tool->doubleClick(event);
    else
        tool->press(event);
    m_dragOwner = tool->dragging() ? tool : nullptr;
}

void EditorView::mousePressEvent(QMouseEvent* event) {
    startPress(pointerEvent(event), event->buttons(), false);
    event->accept();
}

void EditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    startPress(pointerEvent(event), event->buttons(), true);
    event->accept();
}

void EditorView::mouseMoveEvent(QMouseEvent* event) {
    syncTool();
    const PointerEvent e = pointerEvent(event);
    m_session.hover = e.image;
    if (m_dragOwner)
        m_dragOwner->dragMove(e);
    else if (PointerTool* tool = currentTool())
        tool->hover(e);
}

void EditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragOwner)
        endDrag(pointerEvent(event));
}

void EditorView::endDrag(const PointerEvent& event) {
    std::exchange(m_dragOwner, nullptr)->release(event);
    scheduleRepaint();
}

void EditorView::wheelEvent(QWheelEvent* event) {
    // Qt's angle delta is positive when the wheel rolls away from the user; that zooms in, and
    // everything else (a sideways scroll too) zooms out one step.
    m_session.view = zoomAt(m_session.view, event->position(), event->angleDelta().y() > 0);
    scheduleRepaint();
    event->accept();
}

void EditorView::contextMenuEvent(QContextMenuEvent* event) {
    // No platform menu over the surface: the secondary click is the tool's.
    event->accept();
    syncTool();
    if (PointerTool* tool = currentTool())
        tool->contextClick();
}

bool EditorView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // A key unhandled by the focus widget travels up its parents; act on it only once.
    const QWidget* focus = QApplication::focusWidget();
    if (target->window() != window() || (focus ? target != focus : target != window()) || dialogOpenIn(window()))
        return false;
    return handleKey(static_cast<QKeyEvent*>(event));
}

bool EditorView::handleKey(QKeyEvent* event) {
    syncTool();
    const bool typing = isInputControl(QApplication::focusWidget());
    // The tool acts on its keys even while a field has focus; the field still gets them.
    if (PointerTool* tool = currentTool(); tool && tool->key(event->key()))
        return !typing;
    switch (event->key()) {
    case Qt::Key_Escape:
        return !typing;
    case Qt::Key_0:
        if (!(event->modifiers() & Qt::ControlModifier))
            return false;
        fit();
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (typing)
            return false;
        m_session.context.deleteSelection();
        scheduleRepaint();
        return true;
    default:
        return false;
    }
}

}  // namespace tarmelo
