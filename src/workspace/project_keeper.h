#pragma once

#include "project/project_file.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

namespace tarmelo {

class WorkspaceController;

// Saves and opens project files for the controller, and keeps unsaved work safe: while there are
// unsaved changes the queue is written to a recovery file now and then, which the next start
// offers to restore. Files are written and read off the UI thread; only gathering the state
// (shared copies) happens on it.
class ProjectKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultAutosaveMs = 60000;

    explicit ProjectKeeper(WorkspaceController& controller);
    ~ProjectKeeper() override;

    // The open project's file, or empty while the work has never been saved.
    QString path() const { return m_path; }
    // The project's name for the title: the file's name without ".tarmelo", or "未命名项目".
    QString displayName() const;
    // Whether the documents differ from what was last saved or opened.
    bool isModified() const;

    // Writes the queue to `path` (".tarmelo" is added when missing); ends in saved() or an alert.
    void saveAs(const QString& path);
    // Reads `path`; a file that cannot be opened gives an alert and changes nothing. Opening is
    // one undo step.
    void open(const QString& path);

    // Where unsaved work is kept; empty turns the autosave off (the default).
    void setRecoveryFile(const QString& path);
    void setAutosaveInterval(int ms);
    // Whether a previous run left unsaved work behind.
    bool hasRecovery() const;
    // Puts that work in place (as one undo step, unsaved), or forgets it.
    void restoreRecovery();
    void discardRecovery();
    // Brings the recovery file up to date before the program ends: written when there is unsaved
    // work, removed when there is none. Blocks until done.
    void keepForRecovery();

Q_SIGNALS:
    void changed();  // the name or the unsaved mark changed
    void saved(const QString& path);
    void saveFailed(const QString& message);
    void opened(const QString& path);
    void openFailed(const QString& message);
    void recoveryWritten();
    void recoveryRestored();

private:
    ProjectContent gather(bool forRecovery) const;
    WorkspaceState adopt(ProjectContent content) const;
    void setPath(const QString& path);
    void autosave();

    WorkspaceController& m_controller;
    QString m_path;
    bool m_opening = false;
    quint64 m_revision = 0;  // counts changes to the history
    // One writer at a time, in order: a removal of the recovery file never overtakes its writing.
    QThreadPool m_writer;
    QString m_recoveryFile;
    QTimer m_autosave;
    quint64 m_recoveryRevision = 0;
    bool m_recoveryWriting = false;
};

}  // namespace tarmelo
