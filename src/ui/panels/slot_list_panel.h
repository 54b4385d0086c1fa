#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tarmelo {

class SlotListModel;
class SlotListView;
class WorkspaceController;

// The active image's slots: count, rename in place, select, delete, and renumber in reading order.
class SlotListPanel : public QWidget {
    Q_OBJECT
public:
    explicit SlotListPanel(WorkspaceController& controller, QWidget* parent = nullptr);

    SlotListView* view() const { return m_view; }
    SlotListModel* model() const { return m_model; }
    QLabel* badge() const { return m_badge; }
    QLabel* hint() const { return m_hint; }
    QPushButton* renumberButton() const { return m_renumber; }

    // Relabels every slot of the active image in reading order with the current prefix, as one change.
    void renumber();

private:
    void refresh();

    WorkspaceController& m_controller;
    SlotListModel* m_model = nullptr;
    SlotListView* m_view = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_renumber = nullptr;
};

}  // namespace tarmelo
