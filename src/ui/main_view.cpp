#include "ui/main_view.h"

#include "core/app_version.h"
#include "ui/ai_model_dialog.h"
#include "ui/alert_dialog.h"
#include "ui/editor_area.h"
#include "ui/file_chooser.h"
#include "ui/glow_effect.h"
#include "ui/icons.h"
#include "ui/panels/image_queue_panel.h"
#include "ui/panels/layers_panel.h"
#include "ui/panels/map_settings_panel.h"
#include "ui/panels/panel_fields.h"
#include "ui/panels/shape_style_panel.h"
#include "ui/panels/slot_list_panel.h"
#include "ui/project_bar.h"
#include "ui/tool_bar.h"
#include "ui/undo_runs.h"
#include "workspace/workspace_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimerEvent>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>

namespace tarmelo {

namespace {

QStringList chooseImagesWithDialog(QWidget* parent) {
    return chooseFilesToOpen(parent, QStringLiteral("选择图片"),
                             QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
}

// The scrolling column's body, placed in its scroll area while still empty so that what is made
// inside it is styled once, in place.
QWidget* columnBody(QScrollArea* area, const QString& name) {
    auto* widget = new QWidget(area->viewport());
    widget->setObjectName(name);
    widget->setAttribute(Qt::WA_StyledBackground);
    // The scroll area turns on the palette fill and then shows the body, which polishes it: the
    // style sheet turns the fill off again where it gives the body a background of its own. Set
    // up after polishing, a translucent background would be laid on twice.
    area->setWidget(widget);
    return widget;
}

}  // namespace

MainView::MainView(WorkspaceController& controller, ProjectKeeper& project, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_project(project), m_chooseFiles(chooseImagesWithDialog) {
    setObjectName(QStringLiteral("mainView"));
    new UndoRunBoundary(m_controller, this);
    // The window is built from the top down, each part made inside its final parent: with the
    // application's style sheet in place, every finished subtree added to a layout would be
    // restyled widget by widget.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(makeHeader());

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    page->addLayout(body, 1);
    body->addWidget(makeLeftColumn());

    auto* centre = new QWidget(this);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    m_toolBar = new ToolBar(m_controller, centre);
    connect(m_toolBar, &ToolBar::aiModelsRequested, this, &MainView::showAiModels);
    m_editorArea = new EditorArea(m_controller, centre);
    connect(m_editorArea, &EditorArea::importRequested, this, &MainView::chooseAndImport);
    m_toolBar->setOptionsHost(m_editorArea);
    m_editorArea->keepPillClearOf(m_toolBar->wandStrip());
    centreLayout->addWidget(m_toolBar);
    centreLayout->addWidget(m_editorArea, 1);
    centre->setMinimumWidth(0);
    centre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    body->addWidget(centre, 1);

    body->addWidget(makeRightColumn());
    page->addWidget(makeFooter());

    connect(&m_controller, &WorkspaceController::alertRequested, this, [this](const QString& text) {
        auto* alert = new AlertDialog(window(), text);
        alert->open();
        alert->okButton()->setFocus();
    });
}

void MainView::chooseAndImport() {
    const QStringList files = m_chooseFiles(this);
    if (!files.isEmpty())
        m_controller.importImages(files);
}

void MainView::chooseAndAddLayers() {
    // Without an image there is nothing to lay a picture on, so the chooser does not even open.
    if (!m_controller.activeImage())
        return;
    const QStringList files = m_chooseFiles(this);
    if (!files.isEmpty())
        m_controller.addLayersFromFiles(files);
}

void MainView::setWindowControls(QWidget* controls) { m_chromeSlot->addWidget(controls); }

QWidget* MainView::makeHeader() {
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(36, 36);
    icon->setPixmap(headerLogo());
    icon->setGraphicsEffect(new GlowEffect(12, icon));
    row->addWidget(icon);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Tarmelo"));
    title->setObjectName(QStringLiteral("appTitle"));
    auto* subtitle = new QLabel(QStringLiteral("Tarmelo · 批量识别 · 标注 · 导出"));
    subtitle->setObjectName(QStringLiteral("appSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    m_projectBar = new ProjectBar(m_controller, m_project, m_header);
    row->addWidget(m_projectBar);

    m_exportCurrent = new QPushButton(outlineIcon(QStringLiteral("download"), QColor(0xe2, 0xe8, 0xf0), 16),
                                      QStringLiteral("导出当前图"));
    m_exportCurrent->setObjectName(QStringLiteral("ghostButton"));
    connect(m_exportCurrent, &QPushButton::clicked, &m_controller, &WorkspaceController::exportCurrent);
    m_exportBatch = new QPushButton;
    m_exportBatch->setObjectName(QStringLiteral("primaryButton"));
    connect(m_exportBatch, &QPushButton::clicked, &m_controller, &WorkspaceController::exportBatch);
    row->addWidget(m_exportCurrent);
    row->addWidget(m_exportBatch);

    auto* chrome = new QWidget;
    chrome->setObjectName(QStringLiteral("windowControls"));
    chrome->setAttribute(Qt::WA_StyledBackground);  // for its left border
    m_chromeSlot = new QHBoxLayout(chrome);
    m_chromeSlot->setContentsMargins(8, 0, 0, 0);
    m_chromeSlot->setSpacing(0);
    row->addWidget(chrome);

    for (auto signal : {&WorkspaceController::imagesChanged, &WorkspaceController::activeImageChanged,
                        &WorkspaceController::batchProgressChanged})
        connect(&m_controller, signal, this, &MainView::refreshExportButtons);
    connect(&m_controller, &WorkspaceController::documentChanged, this, &MainView::refreshExportButtons);
    refreshExportButtons();
    return m_header;
}

QWidget* MainView::makeLeftColumn() {
    // The layers panel takes the height its content needs and the queue the rest, where its list
    // scrolls; when even the queue's fixed top no longer fits, the whole column scrolls.
    auto* left = new QScrollArea(this);
    left->setObjectName(QStringLiteral("leftColumn"));
    left->setFixedWidth(288);
    left->setWidgetResizable(true);
    left->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left->setFrameShape(QFrame::NoFrame);
    QWidget* body = columnBody(left, QStringLiteral("leftColumnBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    m_queue = new ImageQueuePanel(m_controller, body);
    connect(m_queue, &ImageQueuePanel::importRequested, this, &MainView::chooseAndImport);
    layout->addWidget(m_queue);
    auto* divider = new QFrame(body);
    divider->setObjectName(QStringLiteral("columnDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("#columnDivider { background: rgba(255,255,255,0.05); border: none; }"));
    layout->addWidget(divider);
    m_layers = new LayersPanel(m_controller, body);
    connect(m_layers, &LayersPanel::addRequested, this, &MainView::chooseAndAddLayers);
    layout->addWidget(m_layers);
    layout->addStretch(1);
    m_leftColumn = left;
    left->viewport()->installEventFilter(this);
    return left;
}

QWidget* MainView::makeRightColumn() {
    // The whole column scrolls, so the slot list below grows with its rows instead of scrolling itself.
    auto* right = new QScrollArea(this);
    right->setObjectName(QStringLiteral("rightColumn"));
    right->setFixedWidth(320);
    right->setWidgetResizable(true);
    right->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* body = columnBody(right, QStringLiteral("rightColumnBody"));
    m_rightLayout = new QVBoxLayout(body);
    m_rightLayout->setContentsMargins(16, 16, 16, 16);
    m_rightLayout->setSpacing(20);
    m_mapSettings = new MapSettingsPanel(m_controller, body);
    m_rightLayout->addWidget(m_mapSettings);
    m_rightLayout->addWidget(divider());
    m_slotList = new SlotListPanel(m_controller, body);
    m_rightLayout->addWidget(m_slotList);
    m_rightLayout->addStretch(1);
    m_rightColumn = right;

    // The shape style panel shows itself while a shape is selected, as a card over the foot of
    // the column: inserted above the map settings, it would push them down under the pointer,
    // and over their head it would cover the event name, the field most often reached for.
    m_shapeCard = new QFrame(right);
    m_shapeCard->setObjectName(QStringLiteral("shapeCard"));
    m_shapeCard->setStyleSheet(QStringLiteral(
        "#shapeCard { background: #111726; border: 1px solid rgba(255,255,255,0.08); border-radius: 14px; }"));
    auto* card = new QVBoxLayout(m_shapeCard);
    card->setContentsMargins(6, 6, 6, 6);
    m_shapeStyle = new ShapeStylePanel(m_controller, m_shapeCard);
    card->addWidget(m_shapeStyle);
    card->addStretch(1);
    // Its divider parts it from the settings below it in the column; on the card it has no use.
    if (auto* divider = m_shapeStyle->findChild<QFrame*>(QStringLiteral("shapeStyleDivider")))
        divider->setFixedHeight(0);
    m_shapeCard->setVisible(m_shapeStyle->isVisibleTo(m_shapeCard));
    m_shapeStyle->installEventFilter(this);
    m_shapeCard->installEventFilter(this);
    right->viewport()->installEventFilter(this);
    return right;
}

QWidget* MainView::makeFooter() {
    auto* footer = new QWidget(this);
    m_footer = footer;
    footer->setObjectName(QStringLiteral("footer"));
    footer->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 6, 20, 6);
    auto* version = new QLabel(QStringLiteral("Tarmelo v") + QLatin1String(appVersion));
    version->setObjectName(QStringLiteral("footerVersion"));
    row->addWidget(version);
    row->addStretch(1);
    auto* about =
        new QPushButton(outlineIcon(QStringLiteral("info"), QColor(0x94, 0xa3, 0xb8), 13), QStringLiteral("关于"));
    about->setObjectName(QStringLiteral("footerButton"));
    connect(about, &QPushButton::clicked, this, &MainView::aboutRequested);
    row->addWidget(about);
    return footer;
}

QWidget* MainView::shapeCard() const { return m_shapeCard; }

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    // The left column is placed in the window before the right one is made.
    const auto viewportOf = [](QWidget* column) {
        return column ? static_cast<QScrollArea*>(column)->viewport() : nullptr;
    };
    const auto type = event->type();
    if (watched == viewportOf(m_leftColumn) && type == QEvent::Resize) {
        placeQueue();
    } else if (watched == m_shapeStyle && (type == QEvent::ShowToParent || type == QEvent::HideToParent)) {
        m_shapeCard->setVisible(type == QEvent::ShowToParent);
        placeShapeCard();
    } else if ((watched == m_shapeCard && type == QEvent::LayoutRequest)
               || (watched == viewportOf(m_rightColumn) && type == QEvent::Resize)) {
        placeShapeCard();
    }
    return QWidget::eventFilter(watched, event);
}

// The queue takes what the column leaves with no layers; layers then grow below the icon strip
// (the column scrolls) instead of pushing the strip up.
void MainView::placeQueue() {
    QWidget* viewport = static_cast<QScrollArea*>(m_leftColumn)->viewport();
    const QMargins margins = m_queue->parentWidget()->layout()->contentsMargins();
    const int spacing = m_queue->parentWidget()->layout()->spacing();
    const int inner = viewport->width() - margins.left() - margins.right();
    const int room =
        viewport->height() - margins.top() - margins.bottom() - 2 * spacing - 1 - m_layers->restingHeight(inner);
    m_queue->setFixedHeight(std::max(room, m_queue->minimumSizeHint().height()));
}

void MainView::placeShapeCard() {
    if (!m_shapeCard->isVisible())
        return;
    QWidget* viewport = static_cast<QScrollArea*>(m_rightColumn)->viewport();
    const QRect area = viewport->geometry().adjusted(8, 8, -8, -8);
    // The panel keeps the room of rows a shape does not use, so the card's height is the same for
    // every shape.
    const int height = std::min(m_shapeCard->sizeHint().height(), area.height());
    m_shapeCard->setGeometry(area.x(), area.bottom() + 1 - height, area.width(), height);
    m_shapeCard->raise();
}

void MainView::refreshExportButtons() {
    m_exportCurrent->setEnabled(m_controller.activeImage() != nullptr);
    const auto progress = m_controller.batchProgress();
    const int annotated = m_controller.annotatedCount();
    if (progress) {
        m_exportBatch->setText(QStringLiteral("导出中 %1/%2").arg(progress->done).arg(progress->total));
        if (!m_spinTimer)
            m_spinTimer = startTimer(33);
    } else {
        m_exportBatch->setText(QStringLiteral("批量导出 (%1)").arg(annotated));
        m_exportBatch->setIcon(outlineIcon(QStringLiteral("package"), Qt::white, 16));
        if (m_spinTimer)
            killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    m_exportBatch->setEnabled(annotated > 0 && !progress);
}

void MainView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_spinTimer)
        return QWidget::timerEvent(event);
    // The batch button's spinning indicator.
    m_spinAngle = (m_spinAngle + 12) % 360;
    const QPixmap turned = spinnerFrame(Qt::white, 16, devicePixelRatioF(), m_spinAngle);
    // A disabled button would draw the icon dimmed; the spinner stays bright.
    QIcon icon;
    icon.addPixmap(turned, QIcon::Normal);
    icon.addPixmap(turned, QIcon::Disabled);
    m_exportBatch->setIcon(icon);
}

void MainView::paintEvent(QPaintEvent*) {
    // The window's background glow: centred at 80 % of the width, 10 % of the height above the top.
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0b, 0x0f, 0x17));
    const QPointF centre(width() * 0.8, -height() * 0.1);
    QRadialGradient glow(QPointF(0, 0), 1);
    glow.setColorAt(0, QColor(0x1a, 0x22, 0x34));
    glow.setColorAt(0.55, QColor(0x0b, 0x0f, 0x17));
    glow.setColorAt(1, QColor(0x0b, 0x0f, 0x17));
    glow.setCoordinateMode(QGradient::LogicalMode);
    p.translate(centre);
    p.scale(1200, 600);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(0, 0), 1.0, 1.0);
}

AiModelDialog* MainView::aiModelDialog() {
    // Made on first use, over the whole window, like the window's other dialogs.
    if (!m_aiModels)
        m_aiModels = new AiModelDialog(m_controller.aiSetup(), window());
    return m_aiModels;
}

void MainView::showAiModels() { aiModelDialog()->present(); }

}  // namespace tarmelo
