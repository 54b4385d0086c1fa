/*
 * Moves the controller's workspace to and from project files, and keeps unsaved work in this
 * copy's own recovery file. On the UI thread, gather takes shared copies of the state and of the
 * picture bytes it names; background jobs then write or read the file. When a file is read back,
 * adopt turns its bytes into fresh handles before the controller's replaceState puts the work in
 * place as one undo step. A revision counter, bumped on every history change, lets save and
 * autosave completions tell whether the work moved while they ran. Every write and removal goes
 * through the one-thread pool m_writer, so keepForRecovery can drain it before writing
 * synchronously.
 */
#include "workspace/project_keeper.h"

#include "core/background.h"
#include "core/blobs_and_pictures.h"
#include "workspace/workspace_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUndoStack>

Q_DECLARE_LOGGING_CATEGORY(lcProject)

namespace tarmelo {

namespace {

const QString kSuffix = QStringLiteral(".tarmelo");

// The test ignores case: "a/plan" becomes "a/plan.tarmelo", while "a/Plan.TARMELO" comes back
// unchanged.
QString withSuffix(const QString& path) { return path.endsWith(kSuffix, Qt::CaseInsensitive) ? path : path + kSuffix; }

// A file that is already gone is not an error. Only an existing file whose removal fails is
// logged, and nothing is reported to the caller.
void removeFile(const QString& path) {
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcProject) << "cannot remove" << path;
}

// A logo whose reference is among the read pictures is pointed at that picture's new handle. A
// reference not in the map stays as it was, and an unset logo is left alone.
void mapLogo(MapSettings& settings, const QHash<QString, QString>& handles) {
    if (settings.logoImage)
        settings.logoImage = handles.value(*settings.logoImage, *settings.logoImage);
}

}  // namespace

// The autosave timer is configured here but only starts once a recovery folder is set.
ProjectKeeper::ProjectKeeper(WorkspaceController& controller, QObject* parent)
    : QObject(parent), m_controller(controller) {
    // With one thread, queued jobs run strictly one after another, so a save, a recovery write and
    // a removal never overlap.
    m_writer.setMaxThreadCount(1);
    m_autosave.setInterval(kDefaultAutosaveMs);
    connect(&m_autosave, &QTimer::timeout, this, &ProjectKeeper::autosave);
    // Every pushed step, undo and redo advances the counter. An undo back to the saved state
    // therefore still differs by revision, while isModified follows the undo stack's clean flag.
    connect(&m_controller, &WorkspaceController::historyChanged, this, [this] { ++m_revision; });
    // The clean flag is what isModified reports, so each flip of it refreshes the unsaved mark
    // through changed().
    connect(m_controller.undoStack(), &QUndoStack::cleanChanged, this, &ProjectKeeper::changed);
}

// Blocks until every job queued on the writer (saves, recovery writes, removals) has finished,
// before the pool goes away.
ProjectKeeper::~ProjectKeeper() { m_writer.waitForDone(); }

QString ProjectKeeper::displayName() const {
    // completeBaseName cuts at the last dot, so "site.v2.tarmelo" shows as "site.v2".
    return m_path.isEmpty() ? QStringLiteral("未命名项目") : QFileInfo(m_path).completeBaseName();
}

// Undoing back to the step that was marked clean makes the work unmodified again.
bool ProjectKeeper::isModified() const { return !m_controller.undoStack()->isClean(); }

void ProjectKeeper::setPath(const QString& path) {
    // Only a real change emits changed(), so the repeated calls from saveAs and the undo side
    // effects stay quiet.
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT changed();
}

// The state and the bytes of every picture it names, as shared copies: cheap on the UI thread
// however large the pictures.
ProjectContent ProjectKeeper::gather(bool forRecovery) const {
    ProjectContent content;
    content.state = m_controller.state();
    // Each blob the state names is read back to bytes. A reference readSource cannot resolve is
    // left out, and adopt then keeps that reference as it stands.
    for (const QString& ref : blobsNamedBy(content.state))
        if (std::optional<QByteArray> bytes = readSource(ref))
            content.pictures.insert(ref, *std::move(bytes));
    // Overlay sources that are not blobs, such as preset icon paths, are stored too, so the file
    // carries their bytes. Each one is read once even when several layers use it.
    for (const ImageDocument& doc : std::as_const(content.state.images))
        for (const Layer& layer : doc.overlays)
            if (!isBlob(layer.src) && !content.pictures.contains(layer.src))
                if (std::optional<QByteArray> bytes = readSource(layer.src))
                    content.pictures.insert(layer.src, *std::move(bytes));
    // Only a recovery file records the project path, so a restore can reattach the work to its
    // file. A saved project does not set it.
    if (forRecovery)
        content.projectPath = m_path;
    return content;
}

// The read pictures become handles of this run, and the records name those.
WorkspaceState ProjectKeeper::adopt(ProjectContent content) const {
    // Each stored key maps to a handle made from its bytes. Records whose source is not a key keep
    // their source unchanged.
    QHash<QString, QString> handles;
    for (auto it = content.pictures.cbegin(); it != content.pictures.cend(); ++it)
        handles.insert(it.key(), makeBlob(it.value()));
    WorkspaceState& state = content.state;
    mapLogo(state.defaultSettings, handles);
    for (ImageDocument& doc : state.images) {
        doc.src = handles.value(doc.src, doc.src);
        for (Layer& layer : doc.overlays)
            layer.src = handles.value(layer.src, layer.src);
        mapLogo(doc.settings, handles);
    }
    // An active id that names no image in the file falls back to the first image, or to empty when
    // the file holds none.
    if (!findById(state.images, state.activeId))
        state.activeId = state.images.isEmpty() ? QString() : state.images.first().id;
    return state;
}

void ProjectKeeper::saveAs(const QString& pathIn) {
    const QString path = withSuffix(pathIn);
    // Captured before gathering, so the completion can tell whether any history change happened
    // while the file was being written.
    const quint64 revision = m_revision;
    m_controller.setBusy(QStringLiteral("正在保存项目…"));
    // A counter rather than a flag: two saves can be in flight at once, and isSaving stays true
    // until both have finished.
    ++m_saving;
    // The content is gathered here on the UI thread, when the lambda is built. The writer thread
    // only serialises it.
    runInBackground(
        this, &m_writer, [path, content = gather(false)] { return writeProjectFile(path, content); },
        [this, path, revision](const std::optional<QString>& error) {
            --m_saving;
            m_controller.setBusy(std::nullopt);
            // On failure, the undo stack's clean state and the project path stay as they were.
            if (error) {
                Q_EMIT saveFailed(*error);
                Q_EMIT m_controller.alertRequested(*error);
                return;
            }
            // Changes made while the file was written are not in it.
            if (revision == m_revision)
                m_controller.undoStack()->setClean();
            setPath(path);
            // The saved file holds the work now; a recovery file would only offer it again.
            if (m_recovery && !isModified()) {
                // Queued on the writer after this save, so the removal cannot overtake an autosave
                // write that is still pending.
                removeOwnRecovery();
                // Left files restored earlier are removed now that the saved file holds their
                // work.
                dropRestored();
                clearRecoveryProblem();
            }
            m_controller.showTimedMessage(QStringLiteral("已保存项目 ") + QFileInfo(path).fileName(), kFileMessageMs);
            // Emitted unconditionally, on top of any changed() from setPath or the clean flag, so
            // listeners refresh even when neither moved.
            Q_EMIT changed();
            Q_EMIT saved(path);
        });
}

void ProjectKeeper::open(const QString& path) {
    // A second open, or a restore, while one read is running is ignored, not queued.
    if (m_opening)
        return;
    m_opening = true;
    m_controller.setBusy(QStringLiteral("正在打开项目…"));
    runInBackground(
        this, [path] { return readProjectFile(path); },
        [this, path](const ProjectReadResult& result) {
            m_opening = false;
            m_controller.setBusy(std::nullopt);
            // A failed read leaves the workspace, the path and the history untouched.
            if (!result.content) {
                Q_EMIT openFailed(result.error);
                Q_EMIT m_controller.alertRequested(result.error);
                return;
            }
            // The old path is captured so undoing the open puts the title back, and redoing it
            // sets the opened path again.
            const QString before = m_path;
            m_controller.replaceState(
                adopt(*result.content), QStringLiteral("打开项目「%1」").arg(QFileInfo(path).completeBaseName()),
                [this, before] { setPath(before); }, [this, path] { setPath(path); });
            // Marked clean after the open step is pushed: the opened file is the saved state, and
            // undoing the open counts as a modification.
            m_controller.undoStack()->setClean();
            setPath(path);
            Q_EMIT changed();
            Q_EMIT opened(path);
        });
}

// --- recovery ------------------------------------------------------------------------------------

void ProjectKeeper::setRecoveryFolder(const QString& folder) {
    // Each call builds a new RecoveryFolder, even for the same folder; an empty folder stops the
    // autosave timer.
    m_recovery = folder.isEmpty() ? nullptr : std::make_unique<RecoveryFolder>(folder);
    if (m_recovery)
        m_autosave.start();
    else
        m_autosave.stop();
}

QString ProjectKeeper::recoveryFolder() const { return m_recovery ? m_recovery->folder() : QString(); }

QString ProjectKeeper::recoveryFile() const { return m_recovery ? m_recovery->claimedOwnFile() : QString(); }

void ProjectKeeper::setAutosaveInterval(int ms) { m_autosave.setInterval(ms); }

QStringList ProjectKeeper::leftRecoveries() {
    if (!m_recovery)
        return {};
    // Claiming happens on every call, including each call made through hasRecovery.
    QStringList left = m_recovery->claimLeftBehind();
    // Restored work waits in its file only until this copy keeps it; it is not offered again.
    for (const QString& file : std::as_const(m_restored))
        left.removeAll(file);
    return left;
}

// Runs on the writer so it comes after any recovery write already queued. removeFile checks again
// for existence when the job runs.
void ProjectKeeper::removeOwnRecovery() {
    const QString own = recoveryFile();
    if (!own.isEmpty() && QFile::exists(own))
        runInBackground(
            this, &m_writer, [own] { removeFile(own); }, [] {});
}

// Restored files are let go once this copy's own file or a saved project holds their work.
void ProjectKeeper::dropRestored() {
    if (!m_recovery)
        return;
    // The list is emptied after one pass, so each restored file is handed to remove once.
    for (const QString& file : std::as_const(m_restored))
        m_recovery->remove(file);
    m_restored.clear();
}

// Common end of every autosave attempt, including one that found no own file to write. revision is
// the state that was written.
void ProjectKeeper::recoveryWriteFinished(quint64 revision, const std::optional<QString>& reason) {
    if (reason) {
        const QString message = QStringLiteral("无法写入恢复文件：%1，请尽快保存项目").arg(*reason);
        qCWarning(lcProject) << "autosave failed:" << *reason;
        // Kept so clearRecoveryProblem clears the status only while it still shows this message.
        // It also makes autosave retry the same revision.
        m_recoveryProblem = message;
        // Until the next write succeeds: a timed message would hide the risk again.
        m_controller.setBusy(message);
        Q_EMIT recoveryFailed(message);
        return;
    }
    // From now on, autosave skips ticks until the history moves past this revision.
    m_recoveryRevision = revision;
    clearRecoveryProblem();
    // A successful write of this copy's own file now holds the restored work, so the files it came
    // from can go.
    dropRestored();
    Q_EMIT recoveryWritten();
}

void ProjectKeeper::clearRecoveryProblem() {
    if (m_recoveryProblem.isEmpty())
        return;
    // The status line is cleared only if it still shows this problem, so a newer busy message is
    // not wiped.
    if (m_controller.statusMessage() == m_recoveryProblem)
        m_controller.setBusy(std::nullopt);
    m_recoveryProblem.clear();
    // Also lets keepNow try again for the revision whose keeping failed.
    m_keepFailedRevision.reset();
}

void ProjectKeeper::autosave() {
    // Skips while a recovery write is in flight, so at most one runs at a time, and while an open
    // or a restore is reading.
    if (m_recoveryWriting || m_opening || !m_recovery)
        return;
    // Nothing unsaved: nothing to keep.
    if (!isModified() || m_controller.images().isEmpty()) {
        removeOwnRecovery();
        // Marks the current revision as kept, so later ticks do nothing until the history moves.
        m_recoveryRevision = m_revision;
        clearRecoveryProblem();
        return;
    }
    // After a failed write, m_recoveryProblem stays set, so the next tick writes the same revision
    // again.
    if (m_revision == m_recoveryRevision && m_recoveryProblem.isEmpty())
        return;
    QString problem;
    const QString file = m_recovery->ownFile(&problem);
    const quint64 revision = m_revision;
    // An empty name means no own file could be claimed. problem says why, and it takes the failure
    // path without using the writer.
    if (file.isEmpty()) {
        recoveryWriteFinished(revision, problem);
        return;
    }
    m_recoveryWriting = true;
    runInBackground(
        this, &m_writer,
        [file, content = gather(true)] {
            // QSaveFile replaces the target only when committed, so a write that stops midway does
            // not leave a half-written recovery file in its place.
            QSaveFile out(file);
            return writeProject(out, content);
        },
        [this, revision](const std::optional<QString>& reason) {
            m_recoveryWriting = false;
            recoveryWriteFinished(revision, reason);
        });
}

void ProjectKeeper::restoreRecovery(const QString& file) {
    // Only a file this copy claimed through leftRecoveries, and not yet restored, is read.
    if (m_opening || !m_recovery || !m_recovery->claimed().contains(file) || m_restored.contains(file))
        return;
    m_opening = true;
    runInBackground(
        this, [file] { return readProjectFile(file); },
        [this, file](const ProjectReadResult& result) {
            m_opening = false;
            if (!result.content) {
                // A damaged recovery file would be offered again at every start.
                discardRecovery(file);
                Q_EMIT m_controller.alertRequested(result.error);
                return;
            }
            // Recorded now, so leftRecoveries stops offering the file and the next successful own
            // write or save removes it.
            m_restored.append(file);
            WorkspaceState state = adopt(*result.content);
            const QString before = m_path;
            // An empty workspace takes over the project path stored in the recovery file.
            QString path = result.content->projectPath;
            const WorkspaceState current = m_controller.state();
            if (!current.images.isEmpty()) {
                // Joining work already open: its project and settings stay, the images go behind.
                path = before;
                // Restored images whose ids clash with open ones get fresh ids, so each id still
                // names one image.
                QSet<QString> ids;
                for (const ImageDocument& doc : current.images)
                    ids.insert(doc.id);
                // The current active image stays active; the restored images are only appended.
                WorkspaceState joined = current;
                for (ImageDocument& doc : state.images) {
                    if (ids.contains(doc.id))
                        doc.id = newId();
                    joined.images.append(std::move(doc));
                }
                state = std::move(joined);
            }
            // Unsaved, as it was.
            m_controller.replaceState(
                state, QStringLiteral("恢复未保存的工作"), [this, before] { setPath(before); },
                [this, path] { setPath(path); });
            // Unlike open, nothing marks the stack clean, so the restored work shows as modified
            // and the next autosave writes it to this copy's own file.
            setPath(path);
            Q_EMIT changed();
            Q_EMIT recoveryRestored();
        });
}

void ProjectKeeper::discardRecovery(const QString& file) {
    // This copy's own claimed file is never removed through here.
    if (m_recovery && file != m_recovery->claimedOwnFile())
        m_recovery->remove(file);
}

bool ProjectKeeper::keepForRecovery() {
    // No autosave may write meanwhile; when the program goes on (closing was cancelled), it resumes.
    const bool autosaving = m_autosave.isActive();
    m_autosave.stop();
    // Drains queued autosave writes and removals, so the synchronous write below cannot overlap
    // them.
    m_writer.waitForDone();
    const bool kept = keepNow();
    if (autosaving)
        m_autosave.start();
    return kept;
}

bool ProjectKeeper::keepNow() {
    // Without a recovery folder there is nothing to keep, which counts as success.
    if (!m_recovery)
        return true;
    if (!isModified() || m_controller.images().isEmpty()) {
        // Removed synchronously, unlike removeOwnRecovery: the writer has been drained and the
        // program may end right after.
        if (const QString own = recoveryFile(); !own.isEmpty())
            removeFile(own);
        return true;
    }
    if (m_recoveryRevision == m_revision && m_recoveryProblem.isEmpty())
        return true;
    // A revision whose keeping already failed returns false at once, without a second write or
    // warning.
    if (m_keepFailedRevision == m_revision)
        return false;
    QString problem;
    const QString file = m_recovery->ownFile(&problem);
    std::optional<QString> reason = file.isEmpty() ? std::optional<QString>(problem) : std::nullopt;
    if (!reason) {
        QSaveFile out(file);
        // Gathering and writing both block on the calling thread here.
        reason = writeProject(out, gather(true));
    }
    if (reason) {
        m_keepFailedRevision = m_revision;
        m_recoveryProblem = QStringLiteral("无法写入恢复文件：%1，请尽快保存项目").arg(*reason);
        qCWarning(lcProject) << "keeping unsaved work failed:" << *reason;
        return false;
    }
    // Same bookkeeping as a successful autosave, but done inline, with no recoveryWritten signal.
    m_recoveryRevision = m_revision;
    m_recoveryProblem.clear();
    dropRestored();
    return true;
}

}  // namespace tarmelo
