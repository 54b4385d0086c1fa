#pragma once

#include <QObject>

namespace tarmelo {

class WorkspaceController;

// Edits of one field merge into one undo step until the user does something else: a press, a
// release or a focus move anywhere in the program ends the run, and while a button is held the
// changes of a drag merge into one step. Watches the whole application while it lives.
class UndoRunBoundary : public QObject {
public:
    explicit UndoRunBoundary(WorkspaceController& controller, QObject* parent = nullptr);
    ~UndoRunBoundary() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WorkspaceController& m_controller;
};

}  // namespace tarmelo
