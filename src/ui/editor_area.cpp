/*
 * Hosts either a clickable empty-state import area or an EditorView for the controller's active
 * image, with a fit button and a status pill floating above both. The constructor wires the
 * controller's signals: a change of active image rebuilds the editor through openEditor, and
 * status or download changes reach showStatus, which fills the pill. placePill centres the pill at
 * the top and moves it below a watched panel, whose show, hide, move and resize events reach it
 * through the event filter. resizeEvent re-places the pill and pins the fit button to the
 * bottom-right corner.
 */
#include "ui/editor_area.h"

#include "editor/editor_view.h"
#include "engines/ai_client.h"
#include "ui/ai_model_dialog.h"
#include "ui/icons.h"
#include "ui/status_pill.h"
#include "workspace/ai_setup.h"
#include "workspace/workspace_controller.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

// Gap between the pill and the area's top and sides; half of it separates the pill from a panel it
// is pushed below.
constexpr int kPillMargin = 16;
// Distance of the fit button from the right and bottom edges, also counted into the corner the
// editor reserves.
constexpr int kFitButtonMargin = 12;

// One large clickable import area while no image is active.
class EmptyState : public QWidget {
public:
    // The widget is created without a parent and is taken over by the EditorArea's layout when it
    // is added.
    explicit EmptyState(std::function<void()> onClick, QWidget* parent = nullptr)
        : QWidget(parent), m_onClick(std::move(onClick)) {
        setObjectName(QStringLiteral("emptyState"));
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setAlignment(Qt::AlignCenter);
        column->setSpacing(12);
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("emptyIcon"));
        icon->setFixedSize(80, 80);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(outlinePixmap(QStringLiteral("map"), QColor(0x94, 0xa3, 0xb8), 28, devicePixelRatioF()));
        auto* title = new QLabel(QStringLiteral("导入货场截图开始绘制"));
        title->setObjectName(QStringLiteral("emptyTitle"));
        auto* hint = new QLabel(QStringLiteral("支持批量选择 · 自动识别货场轮廓 · 标注车位号与路线"));
        hint->setObjectName(QStringLiteral("emptyHint"));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addWidget(hint, 0, Qt::AlignHCenter);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

}  // namespace

// Only m_empty and each editor go into the layout; the fit button and the pill are plain children
// that float above them and are moved by hand.
EditorArea::EditorArea(WorkspaceController& controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("editorArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The click is only re-emitted as importRequested, so EmptyState itself knows nothing of
    // importing.
    m_empty = new EmptyState([this] { Q_EMIT importRequested(); });
    layout->addWidget(m_empty);

    // Back to the whole picture after zooming in, also by Ctrl+0.
    m_fit = new QToolButton(this);
    m_fit->setObjectName(QStringLiteral("fitButton"));
    m_fit->setToolTip(QStringLiteral("适应窗口（Ctrl+0）"));
    m_fit->setIcon(outlineIcon(QStringLiteral("fit"), QColor(0xcb, 0xd5, 0xe1), 16));
    m_fit->setIconSize(QSize(16, 16));
    m_fit->setFixedSize(32, 32);
    m_fit->setCursor(Qt::PointingHandCursor);
    // The button stays hidden until openEditor finds an active image.
    m_fit->hide();
    connect(m_fit, &QToolButton::clicked, this, [this] {
        // m_editor is null while the empty state shows, so a click then does nothing.
        if (m_editor)
            m_editor->fit();
    });

    // The pill stays hidden until showStatus has a message to show.
    m_pill = new StatusPill(this);
    m_pill->hide();

    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &EditorArea::openEditor);
    connect(&m_controller, &WorkspaceController::statusMessageChanged, this, &EditorArea::showStatus);
    // Both sources feed the same showStatus, which re-reads both on every call, so either signal
    // gives a full update.
    connect(&m_controller.ai(), &AiClient::downloadChanged, this, &EditorArea::showStatus);
    connect(m_pill, &StatusPill::cancelRequested, &m_controller.ai(), &AiClient::cancelDownload);
    // Called once so that the first state matches whatever image is already active.
    openEditor();
}

void EditorArea::openEditor() {
    // A fresh editor for every active image: fit, no pending polygon, no drag, no array base.
    delete m_editor;
    // Nulled so that editor() and the fit button see no editor while the empty state shows.
    m_editor = nullptr;
    const bool hasImage = m_controller.activeImage() != nullptr;
    m_empty->setVisible(!hasImage);
    if (hasImage) {
        m_editor = new EditorView(m_controller, m_controller.recognition(), this);
        layout()->addWidget(m_editor);
        // The hint bar stays clear of the fit button, with a small gap.
        m_editor->reserveCorners(kFitButtonMargin + m_fit->width() + 8);
        // Each of these signals only repaints the editor; the connections go away when the editor
        // is deleted on the next change of image.
        for (auto signal : {&WorkspaceController::toolChanged, &WorkspaceController::selectionChanged,
                            &WorkspaceController::settingsChanged, &WorkspaceController::wandOptionsChanged})
            connect(&m_controller, signal, m_editor, &EditorView::refresh);
        connect(&m_controller, &WorkspaceController::documentChanged, m_editor, &EditorView::refresh);
        // The box tool's hint says which recognition will run.
        connect(&m_controller.aiSetup(), &AiSetup::changed, m_editor, &EditorView::refresh);
        // In the Tab chain where it sits, after the tool row, not after the panels made before it.
        QWidget::setTabOrder(m_fit, m_editor);
        m_editor->show();
        m_editor->setFocus();
    }
    m_fit->setVisible(hasImage);
    // A widget added later stacks above earlier siblings, so without these raises the new editor
    // would cover the fit button and the pill.
    m_fit->raise();
    m_pill->raise();
}

// While the AI model downloads, the pill shows how far each file has come and offers to cancel;
// otherwise it shows the controller's status message.
void EditorArea::showStatus() {
    // A non-empty list means a download is running; its text then replaces the controller's
    // message.
    const QList<AiClient::DownloadFile>& files = m_controller.ai().download();
    // An empty optional, with no download running, hides the pill.
    std::optional<QString> message = m_controller.statusMessage();
    if (!files.isEmpty()) {
        QStringList lines{QStringLiteral("正在下载 AI 模型（首次使用）…")};
        for (const AiClient::DownloadFile& f : files) {
            // Only the last path segment is shown, e.g. "dir/model.bin" becomes "model.bin".
            const QString name = f.file.section(u'/', -1);
            // A total of zero or less means the size is unknown, so only the received bytes are
            // shown.
            lines << (f.total > 0
                          ? QStringLiteral("%1  %2 / %3").arg(name, readableBytes(f.received), readableBytes(f.total))
                          : QStringLiteral("%1  %2").arg(name, readableBytes(f.received)));
        }
        message = lines.join(u'\n');
    }
    // Cancel is offered only while files are downloading.
    m_pill->setCancelable(!files.isEmpty());
    m_pill->setVisible(message.has_value());
    if (message) {
        m_pill->setText(*message);
        // Placed after the text is set, because placePill centres the pill by its current width.
        placePill();
        m_pill->raise();
    }
}

// Example: an area 800 wide with a 300-wide pill puts it at (250, 16); if a visible panel whose
// bottom row is 60 meets that rectangle, y becomes 60 + 1 + 8 = 69.
void EditorArea::placePill() {
    m_pill->setMaximumPillWidth(width() - 2 * kPillMargin);
    QPoint at((width() - m_pill->width()) / 2, kPillMargin);
    // isVisibleTo(this) checks the panel relative to this area, so it still counts while the area
    // itself is hidden.
    if (m_panel && m_panel->isVisibleTo(this) && m_panel->geometry().intersects(QRect(at, m_pill->size())))
        at.setY(m_panel->geometry().bottom() + 1 + kPillMargin / 2);
    m_pill->move(at);
}

// Only one panel is watched at a time: the old one loses the filter before the new one gets it,
// and nullptr simply stops watching.
void EditorArea::keepPillClearOf(QWidget* panel) {
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = panel;
    if (m_panel)
        m_panel->installEventFilter(this);
    placePill();
}

// Events are only observed, never consumed.
bool EditorArea::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_panel
        && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize))
        placePill();
    return QWidget::eventFilter(watched, event);
}

void EditorArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePill();
    // Example: in an 800 × 600 area a 32 px button goes to (756, 556).
    m_fit->move(width() - kFitButtonMargin - m_fit->width(), height() - kFitButtonMargin - m_fit->height());
}

}  // namespace tarmelo
