#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace tarmelo {

// The unsaved work of every running copy of the program, one file per copy in one folder. A
// copy's file is named by its process id and start time and has a lock beside it, held while the
// copy runs. A copy writes and deletes only its own file; a file whose lock no running copy holds
// was left behind (a crash, a killed program, a closed window with unsaved work) and is offered
// at the next start. Taking over a left file takes its lock too, so two copies starting at once
// never offer the same work, and the file is offered again if this copy dies before it is done.
class RecoveryFolder {
public:
    explicit RecoveryFolder(const QString& folder);
    ~RecoveryFolder();
    RecoveryFolder(const RecoveryFolder&) = delete;
    RecoveryFolder& operator=(const RecoveryFolder&) = delete;

    QString folder() const { return m_folder; }

    // This copy's file, claimed on first use: the folder is made and the lock taken. Empty when
    // that fails; `error` then says why.
    QString ownFile(QString* error = nullptr);
    // This copy's file if it was claimed already, else empty.
    QString claimedOwnFile() const { return m_own; }

    // Files left by copies that no longer run, newest first, each claimed by this copy. Live
    // copies' files are never among them, nor this copy's own.
    QStringList claimLeftBehind();
    // Claimed files not yet let go.
    QStringList claimed() const;

    // Deletes a claimed file (left behind or this copy's own) with its lock.
    void remove(const QString& file);
    // Lets go of a claimed left-behind file without deleting it: it is offered again later.
    void release(const QString& file);

    // Whether `file` has a lock that some copy holds now.
    static bool isHeld(const QString& file);

private:
    bool claim(const QString& file);

    QString m_folder;
    QString m_own;
    QHash<QString, std::shared_ptr<QLockFile>> m_locks;
};

}  // namespace tarmelo
