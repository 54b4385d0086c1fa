/*
 * Shows the controller's images as a list, each with a thumbnail and a status line, or a hint page
 * when there are none. It also has a count badge and an import button whose click is forwarded as
 * importRequested. Adding, removing or switching images rebuilds the whole list, while an edit to
 * one document only rewrites that entry's text. Thumbnails are cached by image id across rebuilds
 * and dropped for ids that disappear.
 */
#include "workspace/panels/image_queue_panel.h"

#include "workspace/icons.h"
#include "workspace/workspace_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

constexpr int kIdRole = Qt::UserRole;

// The screenshot filled and cropped into a 64 × 48 box on a dark background.
QPixmap makeThumbnail(const QImage& picture) {
    QPixmap box(64, 48);
    box.fill(QColor(0x0b, 0x0f, 0x17));
    if (!picture.isNull()) {
        // A nearest-pixel step first keeps a 4K screenshot from costing a smooth pass over every pixel.
        const QImage reduced = picture.width() > 512 || picture.height() > 384
                                   ? picture.scaled(512, 384, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation)
                                   : picture;
        const QImage scaled = reduced.scaled(64, 48, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter p(&box);
        p.drawImage(QPoint((64 - scaled.width()) / 2, (48 - scaled.height()) / 2), scaled);
    }
    return box;
}

QString entryText(const ImageDocument& doc) {
    // With three slots the second line reads "✓ 3 个车位".
    const QString state =
        doc.slots.isEmpty() ? QStringLiteral("未标注") : QStringLiteral("✓ %1 个车位").arg(doc.slots.size());
    return doc.fileName + QLatin1Char('\n') + state;
}

}  // namespace

ImageQueuePanel::ImageQueuePanel(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("图片队列"));
    title->setObjectName(QStringLiteral("panelTitle"));
    m_badge = new QLabel(QStringLiteral("0"));
    m_badge->setObjectName(QStringLiteral("badge"));
    heading->addWidget(title);
    heading->addStretch(1);
    heading->addWidget(m_badge);
    column->addLayout(heading);

    auto* import = new QPushButton(outlineIcon(QStringLiteral("map"), Qt::white, 16), QStringLiteral("批量选择图片"));
    import->setObjectName(QStringLiteral("primaryButton"));
    connect(import, &QPushButton::clicked, this, &ImageQueuePanel::importRequested);
    column->addWidget(import);

    m_body = new QStackedWidget;
    auto* hint = new QLabel(QStringLiteral("还没有图片\n点击上方按钮批量导入货场截图"));
    hint->setObjectName(QStringLiteral("hintBox"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setMinimumHeight(72);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("queueList"));
    m_list->setIconSize(QSize(64, 48));
    m_list->setSpacing(3);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    // Page 0 is the hint and page 1 the list; rebuild chooses between them by these indexes.
    m_body->addWidget(empty);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_controller.setActiveImage(item->data(kIdRole).toString()); });
    connect(&m_controller, &WorkspaceController::imagesChanged, this, &ImageQueuePanel::rebuild);
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &ImageQueuePanel::rebuild);
    connect(&m_controller, &WorkspaceController::documentChanged, this, &ImageQueuePanel::refreshEntry);
    // Fills the list with any images the controller already holds when the panel is made.
    rebuild();
}

void ImageQueuePanel::rebuild() {
    // Blocking the list's signals keeps the clearing and re-selecting of rows from reporting
    // selection changes during the rebuild.
    const QSignalBlocker block(m_list);
    m_list->clear();
    QHash<QString, QPixmap> kept;
    for (const ImageDocument& doc : m_controller.images()) {
        const QPixmap thumbnail =
            m_thumbnails.contains(doc.id) ? m_thumbnails.value(doc.id) : makeThumbnail(doc.bitmap);
        kept.insert(doc.id, thumbnail);
        // The same picture when selected: the style would otherwise tint it with the highlight.
        QIcon icon(thumbnail);
        icon.addPixmap(thumbnail, QIcon::Selected);
        auto* item = new QListWidgetItem(icon, entryText(doc));
        item->setData(kIdRole, doc.id);
        item->setToolTip(doc.fileName);
        m_list->addItem(item);
        item->setSelected(doc.id == m_controller.activeId());
    }
    // Replacing the cache with only this pass's entries drops the thumbnails of images no longer
    // in the queue.
    m_thumbnails = kept;
    m_badge->setText(QString::number(m_controller.images().size()));
    m_body->setCurrentIndex(m_controller.images().isEmpty() ? 0 : 1);
}

void ImageQueuePanel::refreshEntry(const QString& imageId) {
    const ImageDocument* doc = m_controller.image(imageId);
    // An id the controller no longer knows changes nothing, and the thumbnail is left as it was.
    for (int row = 0; doc && row < m_list->count(); ++row)
        if (m_list->item(row)->data(kIdRole).toString() == imageId)
            m_list->item(row)->setText(entryText(*doc));
}

}  // namespace tarmelo
