/*
 * Builds list rows for the active image's layers from the controller and keeps one thumbnail per
 * distinct picture cache key. The constructor connects the controller's image, document and
 * selection signals to refresh or refreshSelection, and both of those end by emitting changed.
 * data answers each role from the cached rows. SelectedRole compares each row's id with
 * m_selectedId when asked, so no row stores a selection flag.
 */
#include "ui/panels/layers_model.h"

#include "workspace/workspace_controller.h"

#include <QGuiApplication>
#include <QPainter>

namespace tarmelo {

namespace {

constexpr int kThumbnail = 32;

// The whole picture fitted into the box, centred, on transparency.
QPixmap makeThumbnail(const QImage& picture) {
    // The box is drawn in device pixels and tagged with the ratio at the end, so it paints as 32
    // points. At a ratio of 2 it is 64 pixels square. Without an application object the ratio is
    // 1.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    const int side = qRound(kThumbnail * dpr);
    QPixmap box(side, side);
    box.fill(Qt::transparent);
    if (!picture.isNull()) {
        // A nearest-pixel step first keeps a screenshot-sized layer from costing a smooth pass over every pixel.
        const QImage reduced = picture.width() > 8 * side || picture.height() > 8 * side
                                   ? picture.scaled(8 * side, 8 * side, Qt::KeepAspectRatio, Qt::FastTransformation)
                                   : picture;
        // KeepAspectRatio fits the longer side. At side 64, a 200 × 100 picture becomes 64 × 32,
        // and the draw below offsets it by (0, 16) to centre it.
        const QImage scaled = reduced.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&box);
        p.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
    }
    box.setDevicePixelRatio(dpr);
    return box;
}

}  // namespace

LayersModel::LayersModel(WorkspaceController& controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &LayersModel::refresh);
    connect(&m_controller, &WorkspaceController::imagesChanged, this, &LayersModel::refresh);
    // Only edits to the active image rebuild the rows. Changes to other documents are ignored.
    connect(&m_controller, &WorkspaceController::documentChanged, this, [this](const QString& id) {
        if (id == m_controller.activeId())
            refresh();
    });
    connect(&m_controller, &WorkspaceController::selectionChanged, this, &LayersModel::refreshSelection);
    refresh();
}

// Only the invalid root has children, so views never treat a row as a tree node.
int LayersModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows.size(); }

QVariant LayersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.name;
    case IdRole:
        return row.id;
    case VisibleRole:
        return row.visible;
    case SelectedRole:
        // The selection is worked out per query, so refreshSelection only swaps m_selectedId and
        // repaints the affected rows.
        return row.id == m_selectedId;
    case ThumbnailRole:
        // Rows that show the same picture share one thumbnail. A key missing from the hash gives
        // an empty QVariant.
        return m_thumbnails.value(row.pictureKey);
    case TopRole:
        // Row 0 is the topmost layer. With a single row, TopRole and BottomRole are both true.
        return index.row() == 0;
    case BottomRole:
        return index.row() == m_rows.size() - 1;
    default:
        return {};
    }
}

Qt::ItemFlags LayersModel::flags(const QModelIndex& index) const {
    // Every valid row is editable, which lets the delegate open the name editor on it.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

int LayersModel::selectedRow() const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == m_selectedId)
            return i;
    return -1;
}

void LayersModel::refresh() {
    QList<Row> rows;
    QHash<qint64, QPixmap> thumbnails;
    if (const ImageDocument* doc = m_controller.activeImage()) {
        rows.reserve(doc->overlays.size());
        // Reverse iteration puts the last overlay, which is drawn on top, first: overlays [a, b,
        // c] give rows c, b, a.
        for (auto it = doc->overlays.crbegin(); it != doc->overlays.crend(); ++it) {
            const qint64 key = it->bitmap.cacheKey();
            // A thumbnail already in the previous hash is reused, so only pictures not seen before
            // are drawn again.
            if (!thumbnails.contains(key))
                thumbnails.insert(key,
                                  m_thumbnails.contains(key) ? m_thumbnails.value(key) : makeThumbnail(it->bitmap));
            rows.append({it->id, it->name, it->visible, key});
        }
    }
    // Replacing the hash drops thumbnails of pictures no layer uses any more.
    m_thumbnails = thumbnails;
    const QString selected = m_controller.selectedLayerId();

    // Rows count as the same when the ids match position by position. Names, visibility and
    // pictures may still differ.
    bool sameRows = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows[i].id == m_rows[i].id;
    if (sameRows) {
        // Same layers in the same order: a field changed (often the name being typed), so the rows
        // stay and so does the name field.
        m_rows = rows;
        m_selectedId = selected;
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(m_rows.size() - 1));
    } else {
        beginResetModel();
        m_rows = rows;
        m_selectedId = selected;
        endResetModel();
    }
    Q_EMIT changed();
}

void LayersModel::refreshSelection() {
    const QString selected = m_controller.selectedLayerId();
    // An unchanged selection emits nothing, so nothing repaints.
    if (selected == m_selectedId)
        return;
    // The old and new selected rows are each found by id. At most these two rows repaint, and only
    // their SelectedRole. A row of -1 (the id is not listed) is skipped.
    const int before = selectedRow();
    m_selectedId = selected;
    const int after = selectedRow();
    for (int row : {before, after})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    Q_EMIT changed();
}

}  // namespace tarmelo
