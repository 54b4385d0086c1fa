#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace tarmelo {

class EditorView;
class StatusPill;
class WorkspaceController;

// The large area below the tool row: the canvas editor of the active image, or the empty-state
// import area while none is active; the status pill floats over both.
class EditorArea : public QWidget {
    Q_OBJECT
public:
    EditorArea(WorkspaceController& controller, QWidget* parent = nullptr);

    EditorView* editor() const { return m_editor; }
    StatusPill* statusPill() const { return m_pill; }
    QWidget* emptyState() const { return m_empty; }
    QToolButton* fitButton() const { return m_fit; }
    // A panel floating at the top of this area (the wand's strip): the pill goes below it where
    // they would meet, so that neither hides the other's text.
    void keepPillClearOf(QWidget* panel);

Q_SIGNALS:
    void importRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openEditor();
    void showStatus();
    void placePill();

    WorkspaceController& m_controller;
    QWidget* m_empty = nullptr;
    EditorView* m_editor = nullptr;
    StatusPill* m_pill = nullptr;
    QToolButton* m_fit = nullptr;
    QWidget* m_panel = nullptr;
};

}  // namespace tarmelo
