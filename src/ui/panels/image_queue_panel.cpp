/*
 * Keeps a QListWidget in step with the WorkspaceController: any change to the image list, the
 * files being read or the active image rebuilds every entry, while a document change only updates
 * that entry's slot count and accessible text. Thumbnails are made on the pool through
 * runInBackground and kept by image id in m_thumbnails, with m_pendingThumbnails stopping
 * duplicate requests; each rebuild keeps only those of images still listed. A timer turns the
 * delegate's spinner while any file is being read. One close button, a child of the list's
 * viewport, follows the pointer through the event filter and removes the image under it through
 * the controller.
 */
#include "ui/panels/image_queue_panel.h"

#include "core/background.h"
#include "ui/icons.h"
#include "ui/panels/image_queue_delegate.h"
#include "ui/panels/panel_heading.h"
#include "workspace/workspace_controller.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarmelo {

namespace {

constexpr int kIdRole = ImageQueueDelegate::IdRole;
// Matches the 18 px the delegate leaves free to the right of the text.
constexpr int kCloseSize = 18;

// The screenshot filled and cropped into a 64 × 48 box on a dark background. Safe on any thread.
QImage makeThumbnail(const QImage& picture) {
    // Expanding scaling always covers the whole box, so the fill only shows for a null picture,
    // which is the placeholder rebuild uses.
    QImage box(64, 48, QImage::Format_RGB32);
    box.fill(QColor(0x0b, 0x0f, 0x17));
    if (!picture.isNull()) {
        // A nearest-pixel step first keeps a 4K screenshot from costing a smooth pass over every pixel.
        const QImage reduced = picture.width() > 512 || picture.height() > 384
                                   ? picture.scaled(512, 384, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation)
                                   : picture;
        const QImage scaled = reduced.scaled(64, 48, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter p(&box);
        // Centring crops the overflow equally on both sides: a 3840 × 2160 shot becomes 683 × 384,
        // then 85 × 48, drawn at x = (64 − 85) / 2 = −10.
        p.drawImage(QPoint((64 - scaled.width()) / 2, (48 - scaled.height()) / 2), scaled);
    }
    return box;
}

}  // namespace

ImageQueuePanel::ImageQueuePanel(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addLayout(panelHeading(QStringLiteral("图片队列"), m_badge));

    auto* import =
        new QPushButton(outlineIcon(QStringLiteral("image-plus"), Qt::white, 16), QStringLiteral("批量选择图片"));
    import->setObjectName(QStringLiteral("primaryButton"));
    // The panel only relays the click; whoever listens opens the files.
    connect(import, &QPushButton::clicked, this, &ImageQueuePanel::importRequested);
    column->addWidget(import);

    m_body = new QStackedWidget;
    auto* hint = new QLabel(QStringLiteral("还没有图片\n点击上方按钮批量导入货场截图"));
    hint->setObjectName(QStringLiteral("hintBox"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setMinimumHeight(72);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("queueList"));
    m_delegate = new ImageQueueDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    // Valid because the delegate's size hint is the same for every index.
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(3);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tracking makes MouseMove reach the filter with no button held, so the close button follows a
    // plain hover.
    m_list->viewport()->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    // A child of the viewport: its clicks never reach the list, so removing does not activate.
    m_close = new QToolButton(m_list->viewport());
    m_close->setObjectName(QStringLiteral("queueClose"));
    m_close->setIcon(outlineIcon(QStringLiteral("x"), QColor(0xe2, 0xe8, 0xf0), 12));
    m_close->setIconSize(QSize(12, 12));
    m_close->setFixedSize(kCloseSize, kCloseSize);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(QStringLiteral("移除"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { background: rgba(11,15,23,0.85); border: none; border-radius: "
                                          "4px; } QToolButton:hover { background: rgba(225,29,42,0.9); }"));
    m_close->hide();
    connect(m_close, &QToolButton::clicked, this, [this] {
        // The id is taken first because the member is cleared before the controller is called; an
        // empty id, meaning no entry was hovered, removes nothing.
        const QString id = m_hoveredId;
        m_close->hide();
        m_hoveredId.clear();
        if (!id.isEmpty())
            m_controller.removeImage(id);
    });
    // Scrolling moves entries under a still pointer without any MouseMove, so the button is placed
    // again from the cursor's position.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { placeCloseButton(m_list->viewport()->mapFromGlobal(QCursor::pos())); });
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    // Page 0 is the empty hint and page 1 the list, the indices rebuild switches between.
    m_body->addWidget(empty);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Entries for files still being read carry no id, so clicking them activates nothing.
        if (const QString id = item->data(kIdRole).toString(); !id.isEmpty())
            m_controller.setActiveImage(id);
    });
    connect(&m_controller, &WorkspaceController::imagesChanged, this, &ImageQueuePanel::rebuild);
    connect(&m_controller, &WorkspaceController::readingChanged, this, &ImageQueuePanel::rebuild);
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &ImageQueuePanel::rebuild);
    connect(&m_controller, &WorkspaceController::documentChanged, this, &ImageQueuePanel::refreshEntry);
    // Fills the list once for the controller's current state.
    rebuild();
}

void ImageQueuePanel::rebuild() {
    // Blocking the list's signals keeps clear, addItem and setSelected from emitting while the
    // list is refilled.
    const QSignalBlocker block(m_list);
    m_list->clear();
    // Only ids still in the controller are copied here; assigning this to m_thumbnails at the end
    // drops thumbnails of removed images.
    QHash<QString, QPixmap> kept;
    for (const ImageDocument& doc : m_controller.images()) {
        QPixmap thumbnail;
        if (m_thumbnails.contains(doc.id)) {
            thumbnail = m_thumbnails.value(doc.id);
            kept.insert(doc.id, thumbnail);
        } else {
            // Reducing a screenshot takes milliseconds, twenty of them a visible stall: the entry
            // shows the empty box until its thumbnail is made on the pool.
            static const QPixmap empty = QPixmap::fromImage(makeThumbnail(QImage()));
            thumbnail = empty;
            // An id already pending is not requested again, so rebuilds during a slow thumbnail do
            // not queue it twice.
            requestThumbnail(doc.id, doc.bitmap);
        }
        auto* item = new QListWidgetItem(doc.fileName);
        item->setData(Qt::DecorationRole, thumbnail);
        item->setData(kIdRole, doc.id);
        item->setData(ImageQueueDelegate::SlotCountRole, int(doc.slots.size()));
        item->setData(Qt::AccessibleTextRole,
                      doc.fileName + QLatin1Char(' ') + ImageQueueDelegate::stateText(doc.slots.size()));
        item->setToolTip(doc.fileName);
        m_list->addItem(item);
        // Selection marks the active image; with signals blocked this does not reach the
        // controller.
        item->setSelected(doc.id == m_controller.activeId());
    }
    for (const QString& name : m_controller.readingFiles()) {
        auto* item = new QListWidgetItem(name);
        item->setData(ImageQueueDelegate::ReadingRole, true);
        item->setData(Qt::AccessibleTextRole, name + QStringLiteral(" 正在读取…"));
        item->setToolTip(name);
        // Nothing to open yet.
        item->setFlags(Qt::ItemIsEnabled);
        m_list->addItem(item);
    }
    const bool reading = !m_controller.readingFiles().isEmpty();
    // Each 50 ms tick turns the spinner 18°, one full turn every 20 ticks, or once a second; the
    // timer runs only while some file is being read.
    if (reading && !m_spinTimer)
        m_spinTimer = startTimer(50);
    else if (!reading && m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    m_thumbnails = kept;
    m_badge->setText(QString::number(m_controller.images().size()));
    // The hint shows only when there are no images and nothing is being read.
    m_body->setCurrentIndex(m_controller.images().isEmpty() && !reading ? 0 : 1);
    // Entries may have moved under the pointer: the button must never stay over another image.
    QWidget* viewport = m_list->viewport();
    // (-1, -1) lies outside the viewport, so the button hides when the pointer is elsewhere.
    placeCloseButton(viewport->underMouse() ? viewport->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1));
}

void ImageQueuePanel::requestThumbnail(const QString& imageId, const QImage& picture) {
    if (m_pendingThumbnails.contains(imageId))
        return;
    m_pendingThumbnails.insert(imageId);
    runInBackground(
        this, [picture] { return makeThumbnail(picture); },
        [this, imageId](const QImage& made) {
            m_pendingThumbnails.remove(imageId);
            // A result for an image that has gone is dropped before it reaches m_thumbnails, so it
            // is never kept.
            if (!m_controller.image(imageId))
                return;  // removed meanwhile
            const QPixmap thumbnail = QPixmap::fromImage(made);
            m_thumbnails.insert(imageId, thumbnail);
            // Rows are scanned by their id and updated in place, without a rebuild.
            for (int row = 0; row < m_list->count(); ++row)
                if (m_list->item(row)->data(kIdRole).toString() == imageId)
                    m_list->item(row)->setData(Qt::DecorationRole, thumbnail);
        });
}

void ImageQueuePanel::refreshEntry(const QString& imageId) {
    const ImageDocument* doc = m_controller.image(imageId);
    // For an unknown id the loop never runs; only the slot count and accessible text change, while
    // the name and thumbnail stay.
    for (int row = 0; doc && row < m_list->count(); ++row)
        if (m_list->item(row)->data(kIdRole).toString() == imageId) {
            m_list->item(row)->setData(ImageQueueDelegate::SlotCountRole, int(doc->slots.size()));
            m_list->item(row)->setData(Qt::AccessibleTextRole, doc->fileName + QLatin1Char(' ')
                                                                   + ImageQueueDelegate::stateText(doc->slots.size()));
        }
}

void ImageQueuePanel::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_spinTimer)
        return QWidget::timerEvent(event);
    // fmod keeps the angle within 0 to 360.
    m_spinAngle = std::fmod(m_spinAngle + 18, 360.0);
    m_delegate->setSpinAngle(m_spinAngle);
    // The whole viewport is repainted, so every row still being read turns together.
    m_list->viewport()->update();
}

bool ImageQueuePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove)
            placeCloseButton(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave && !m_close->underMouse())
            placeCloseButton({-1, -1});
        else if (event->type() == QEvent::Resize)
            m_close->hide();
    }
    // Events are only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

void ImageQueuePanel::placeCloseButton(const QPoint& viewportPos) {
    // Points outside the viewport, such as (-1, -1), never reach itemAt and count as no entry.
    QListWidgetItem* item = m_list->viewport()->rect().contains(viewportPos) ? m_list->itemAt(viewportPos) : nullptr;
    // A file still being read is not in the queue yet: nothing to remove.
    if (!item || item->data(ImageQueueDelegate::ReadingRole).toBool()) {
        m_close->hide();
        m_hoveredId.clear();
        return;
    }
    m_hoveredId = item->data(kIdRole).toString();
    const QRect entry = m_list->visualItemRect(item);
    // The button sits at the entry's top-right corner, inset 4 px: with the entry's right edge at
    // 250 it spans x 228 to 245.
    m_close->move(entry.right() - kCloseSize - 4, entry.top() + 4);
    m_close->show();
    // Raised so that other children of the viewport never cover it.
    m_close->raise();
}

}  // namespace tarmelo
