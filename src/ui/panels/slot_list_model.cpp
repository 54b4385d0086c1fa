/*
 * Mirrors the active image's slots from the controller as parallel lists of ids and labels, plus
 * the set of labels held by more than one slot and the selected id. Signals for the active image,
 * the image list and the active document call refresh, which rebuilds everything. When the ids
 * come back unchanged, it signals dataChanged; otherwise it resets the model. Selection changes go
 * through refreshSelection, which repaints only the rows that lost or gained the selection.
 */
#include "ui/panels/slot_list_model.h"

#include "workspace/workspace_controller.h"

#include <QHash>

namespace tarmelo {

SlotListModel::SlotListModel(WorkspaceController& controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &SlotListModel::refresh);
    connect(&m_controller, &WorkspaceController::imagesChanged, this, &SlotListModel::refresh);
    // Edits to other images are ignored, since only the active image's slots are rows here.
    connect(&m_controller, &WorkspaceController::documentChanged, this, [this](const QString& id) {
        if (id == m_controller.activeId())
            refresh();
    });
    connect(&m_controller, &WorkspaceController::selectionChanged, this, &SlotListModel::refreshSelection);
    // Fills the lists once, so the model has rows before any controller signal arrives.
    refresh();
}

// A flat list: only the invisible root has children.
int SlotListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_ids.size(); }

QVariant SlotListModel::data(const QModelIndex& index, int role) const {
    // An index past the current rows, such as one kept across a reset, gets an empty variant.
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_labels[row];
    case IdRole:
        return m_ids[row];
    case SelectedRole:
        return m_ids[row] == m_selectedId;
    case DuplicateRole:
        // Labels A1, A2, A1 put A1 in m_duplicates, so both A1 rows report true and A2 reports
        // false.
        return m_duplicates.contains(m_labels[row]);
    case Qt::ToolTipRole:
        return m_duplicates.contains(m_labels[row]) ? QVariant(QStringLiteral("编号重复")) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags SlotListModel::flags(const QModelIndex& index) const {
    // Every valid row is editable, which lets the view open the label field on it.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

void SlotListModel::refresh() {
    QStringList ids;
    QStringList labels;
    QHash<QString, int> uses;
    if (const ImageDocument* doc = m_controller.activeImage()) {
        ids.reserve(doc->slots.size());
        labels.reserve(doc->slots.size());
        for (const Slot& slot : doc->slots) {
            ids.append(slot.id);
            labels.append(slot.label);
            // Counts each label so the loop below can find labels used two or more times.
            ++uses[slot.label];
        }
    }
    QSet<QString> duplicates;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it)
        if (it.value() > 1)
            duplicates.insert(it.key());

    // The ids are compared in order, so an added, removed or reordered slot takes the reset path
    // below.
    if (ids == m_ids) {
        // Same rows: a label changed (often the one being typed), so the rows stay and so does the editor.
        m_labels = labels;
        m_duplicates = duplicates;
        m_selectedId = m_controller.selectedSlotId();
        // On an empty list index(0) and index(-1) would be invalid, so no dataChanged is sent.
        if (!m_ids.isEmpty())
            Q_EMIT dataChanged(index(0), index(m_ids.size() - 1));
        return;
    }
    beginResetModel();
    m_ids = ids;
    m_labels = labels;
    m_duplicates = duplicates;
    m_selectedId = m_controller.selectedSlotId();
    endResetModel();
}

void SlotListModel::refreshSelection() {
    const QString selected = m_controller.selectedSlotId();
    if (selected == m_selectedId)
        return;
    // indexOf gives -1 when there was no selection or the slot is not a row, and such rows are
    // skipped below.
    const qsizetype before = m_ids.indexOf(m_selectedId);
    const qsizetype after = m_ids.indexOf(selected);
    m_selectedId = selected;
    for (qsizetype row : {before, after})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
}

}  // namespace tarmelo
