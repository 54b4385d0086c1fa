#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>

namespace tarmelo {

class WorkspaceController;

// The active image's slots as list rows, read from the controller. Label edits keep the rows (and
// an open label editor) in place; only a change of the slots themselves resets the list.
class SlotListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole,
        SelectedRole,   // bool: the controller's selected slot
        DuplicateRole,  // bool: another slot of the image has the same label
    };

    explicit SlotListModel(WorkspaceController& controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Reads the active image again.
    void refresh();

private:
    void refreshSelection();

    WorkspaceController& m_controller;
    QStringList m_ids;
    QStringList m_labels;
    QSet<QString> m_duplicates;  // labels held by more than one slot
    QString m_selectedId;
};

}  // namespace tarmelo
