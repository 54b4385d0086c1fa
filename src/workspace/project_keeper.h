#pragma once

#include "project/project_file.h"
#include "project/recovery_folder.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace tarmelo {

class WorkspaceController;

// Saves and opens project files for the controller, and keeps unsaved work safe: while there are
// unsaved changes the queue is written now and then to this copy's own recovery file (see
// RecoveryFolder), which a later start offers to restore once this copy no longer runs. When that
// file cannot be written the user is told, and closing asks first. Files are written and read off
// the UI thread; only gathering the state (shared copies) happens on it.
class ProjectKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultAutosaveMs = 60000;

    explicit ProjectKeeper(WorkspaceController& controller, QObject* parent = nullptr);
    ~ProjectKeeper() override;

    // The open project's file, or empty while the work has never been saved.
    QString path() const { return m_path; }
    // The project's name for the title: the file's name without ".tarmelo", or "未命名项目".
    QString displayName() const;
    // Whether the documents differ from what was last saved or opened.
    bool isModified() const;
    bool isSaving() const { return m_saving > 0; }

    // Writes the queue to `path` (".tarmelo" is added when missing); ends in saved() or an alert.
    void saveAs(const QString& path);
    // Reads `path`; a file that cannot be opened gives an alert and changes nothing. Opening is
    // one undo step.
    void open(const QString& path);

    // The folder where every running copy keeps its unsaved work; empty turns the autosave off
    // (the default).
    void setRecoveryFolder(const QString& folder);
    QString recoveryFolder() const;
    // This copy's own recovery file; empty until it is first written, or while it cannot be.
    QString recoveryFile() const;
    void setAutosaveInterval(int ms);

    // Work left behind by copies that no longer run, newest first. Listing claims them, so no
    // other copy offers them meanwhile.
    QStringList leftRecoveries();
    bool hasRecovery() { return !leftRecoveries().isEmpty(); }
    // Puts the work of one left file in place, as one undo step, unsaved: into an empty queue as
    // it was, behind the queue's images otherwise. The file goes once this copy's own recovery
    // file or a save holds the work.
    void restoreRecovery(const QString& file);
    // Deletes one left file.
    void discardRecovery(const QString& file);

    // Why unsaved work cannot be kept right now (the last write of the recovery file failed), for
    // the user; empty while it is kept.
    QString recoveryProblem() const { return m_recoveryProblem; }
    // Brings the recovery file up to date before the program ends: written when there is unsaved
    // work, removed when there is none. Blocks until done. False when the unsaved work could not
    // be written; at most one try per state of the work, so the window and the program's end do
    // not both write and warn.
    bool keepForRecovery();

Q_SIGNALS:
    void changed();  // the name or the unsaved mark changed
    void saved(const QString& path);
    void saveFailed(const QString& message);
    void opened(const QString& path);
    void openFailed(const QString& message);
    void recoveryWritten();
    void recoveryRestored();
    // Writing the recovery file failed; `message` is for the user.
    void recoveryFailed(const QString& message);

private:
    ProjectContent gather(bool forRecovery) const;
    WorkspaceState adopt(ProjectContent content) const;
    void setPath(const QString& path);
    void autosave();
    void removeOwnRecovery();
    void clearRecoveryProblem();
    bool keepNow();
    void recoveryWriteFinished(quint64 revision, const std::optional<QString>& reason);
    void dropRestored();

    WorkspaceController& m_controller;
    QString m_path;
    bool m_opening = false;
    quint64 m_revision = 0;  // counts changes to the history
    // One writer at a time, in order: a removal of the recovery file never overtakes its writing.
    QThreadPool m_writer;
    int m_saving = 0;
    std::unique_ptr<RecoveryFolder> m_recovery;
    QTimer m_autosave;
    quint64 m_recoveryRevision = 0;
    bool m_recoveryWriting = false;
    QString m_recoveryProblem;
    std::optional<quint64> m_keepFailedRevision;  // the state whose keeping failed already
    QStringList m_restored;                       // left files restored, kept until this copy's own file holds the work
};

}  // namespace tarmelo
