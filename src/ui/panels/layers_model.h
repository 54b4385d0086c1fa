#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPixmap>

namespace tarmelo {

class WorkspaceController;

// The active image's layers as list rows, topmost first (the reverse of the drawing order). Edits
// of a layer keep the rows (and an open name field) in place; only a change of the layers
// themselves or of their order resets the list.
class LayersModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole,
        VisibleRole,    // bool
        SelectedRole,   // bool: the controller's selected layer
        ThumbnailRole,  // QPixmap, 32 × 32
        TopRole,        // bool: the topmost layer, which cannot move up
        BottomRole,     // bool: the bottom layer, which cannot move down
    };

    explicit LayersModel(WorkspaceController& controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row of the selected layer, or -1.
    int selectedRow() const;
    // Reads the active image again.
    void refresh();

Q_SIGNALS:
    // After every reading of the controller: the rows, a layer's fields or the selection may have changed.
    void changed();

private:
    struct Row {
        QString id;
        QString name;
        bool visible = true;
        qint64 pictureKey = 0;
    };

    void refreshSelection();

    WorkspaceController& m_controller;
    QList<Row> m_rows;
    QString m_selectedId;
    // Made once per layer picture, not at every paint; by the picture's cache key.
    QHash<qint64, QPixmap> m_thumbnails;
};

}  // namespace tarmelo
