/*
 * Keeps undo steps as whole before and after copies of the workspace, and moves picture bytes into
 * and out of each step. A step is built after its change is made, so its first redo only settles
 * blob handles. Every later undo or redo calls moveBlobs, then the Restore callback, then any side
 * effect. Steps with equal merge key and run fold into the earlier one through mergeWith.
 */
#include "project/state_step.h"

#include "core/blobs_and_pictures.h"

namespace tarmelo {

namespace {

// Every mergeable step shares one id; the merge key tells them apart.
constexpr int kMergeableId = 1;

template <typename Record>
void dropPicture(Record& record, const QSet<qint64>& keep) {
    if (!record.bitmap.isNull() && !keep.contains(record.bitmap.cacheKey()))
        record.bitmap = QImage();
}

void dropPictures(WorkspaceState& state, const QSet<qint64>& keep) {
    for (ImageDocument& doc : state.images) {
        dropPicture(doc, keep);
        for (Layer& layer : doc.overlays)
            dropPicture(layer, keep);
    }
}

}  // namespace

StateStep::StateStep(const QString& text, WorkspaceState before, WorkspaceState after, QString focusId,
                     QString mergeKey, quint64 run, Restore restore)
    : m_before(std::move(before)), m_after(std::move(after)), m_focusId(std::move(focusId)),
      m_mergeKey(std::move(mergeKey)), m_run(run), m_restore(std::move(restore)) {
    setText(text);
    // This is worked out once, so only steps whose two states name different blobs ever stash or
    // restore bytes, and merging requires this flag to match on both steps.
    m_movesBlobs = blobsNamedBy(m_before) != blobsNamedBy(m_after);
}

void StateStep::setSideEffects(std::function<void()> onUndo, std::function<void()> onRedo) {
    m_onUndo = std::move(onUndo);
    m_onRedo = std::move(onRedo);
}

void StateStep::undo() {
    moveBlobs(m_after, m_before);
    m_restore(m_before, {m_focusId, m_before.activeId});
    if (m_onUndo)
        m_onUndo();
}

void StateStep::redo() {
    moveBlobs(m_before, m_after);
    // The state is already in place when the step is first redone, so Restore and onRedo are
    // skipped then.
    if (m_firstRedo) {
        m_firstRedo = false;
        return;
    }
    m_restore(m_after, {m_focusId, m_after.activeId});
    if (m_onRedo)
        m_onRedo();
}

// An id of -1 tells QUndoStack never to try merging this step.
int StateStep::id() const { return m_mergeKey.isEmpty() ? -1 : kMergeableId; }

bool StateStep::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const StateStep*>(other);
    if (next->m_mergeKey != m_mergeKey || next->m_run != m_run || next->m_movesBlobs != m_movesBlobs)
        return false;
    m_after = next->m_after;
    if (m_movesBlobs) {
        // The pictures of an import batch arrive one at a time: the step is named after them all,
        // and keeps what the later part released.
        setText(next->text());
        for (auto it = next->m_stash.cbegin(); it != next->m_stash.cend(); ++it)
            m_stash.insert(it.key(), it.value());
    }
    // A slider dragged back to where it started leaves nothing to undo.
    setObsolete(!documentsDiffer(m_before, m_after));
    return true;
}

void StateStep::moveBlobs(const WorkspaceState& from, const WorkspaceState& to) {
    if (!m_movesBlobs)
        return;
    const QSet<QString> had = blobsNamedBy(from);
    const QSet<QString> has = blobsNamedBy(to);
    for (const QString& ref : had) {
        if (has.contains(ref))
            continue;
        // Bytes are read before the handle is released; a handle with no readable bytes is
        // released without being stashed, so a later undo cannot bring it back.
        if (std::optional<QByteArray> bytes = readSource(ref))
            m_stash.insert(ref, *std::move(bytes));
        releaseBlob(ref);
    }
    for (const QString& ref : has) {
        // A handle that can still be read needs nothing; one missing from the stash stays missing.
        if (had.contains(ref) || readSource(ref))
            continue;
        const auto kept = m_stash.constFind(ref);
        if (kept != m_stash.cend())
            restoreBlob(ref, *kept);
    }
}

void StateStep::dropPicturesExcept(const QSet<qint64>& keep) {
    dropPictures(m_before, keep);
    dropPictures(m_after, keep);
}

}  // namespace tarmelo
