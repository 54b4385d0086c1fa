#pragma once

#include "project/workspace_state.h"

#include <QHash>
#include <QUndoCommand>

#include <functional>

namespace tarmelo {

// One undo step: the workspace before and after one user action, as values. Undo and redo hand
// the matching state back to the controller. Pictures whose records leave the state give their
// bytes to the step (their handles are released, as a removal always did) and get them back
// when the step brings the records back.
class StateStep : public QUndoCommand {
public:
    // Puts `state` in place; the active image becomes the first of `activeChoices` that exists.
    using Restore = std::function<void(const WorkspaceState& state, const QStringList& activeChoices)>;

    // The change is already made when the step is built: its first redo only settles the bytes.
    // Steps with the same non-empty merge key in the same run of input merge into one.
    StateStep(const QString& text, WorkspaceState before, WorkspaceState after, QString focusId, QString mergeKey,
              quint64 run, Restore restore);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

    // Extra effects of an undo and a redo, such as the project file a step opened.
    void setSideEffects(std::function<void()> onUndo, std::function<void()> onRedo);

    const WorkspaceState& before() const { return m_before; }
    const WorkspaceState& after() const { return m_after; }
    // Forgets the decoded pictures whose cache keys are not in `keep`; they are decoded again from
    // their bytes when the step restores them.
    void dropPicturesExcept(const QSet<qint64>& keep);

private:
    void moveBlobs(const WorkspaceState& from, const WorkspaceState& to);

    WorkspaceState m_before;
    WorkspaceState m_after;
    QString m_focusId;  // the image the action changed, shown again when the step is undone or redone
    QString m_mergeKey;
    quint64 m_run = 0;
    bool m_movesBlobs = false;
    bool m_firstRedo = true;
    Restore m_restore;
    QHash<QString, QByteArray> m_stash;  // bytes of the handles this step released
    std::function<void()> m_onUndo;
    std::function<void()> m_onRedo;
};

}  // namespace tarmelo
