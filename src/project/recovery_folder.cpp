#include "project/recovery_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcProject)

namespace tarmelo {

namespace {

// Also matches "unsaved.tarmelo", the one shared file of earlier versions.
const QString kPattern = QStringLiteral("unsaved*.tarmelo");

QString lockOf(const QString& file) { return file + QStringLiteral(".lock"); }

// Taken once per process, so every name this copy makes carries the same start.
qint64 processStart() {
    static const qint64 start = QDateTime::currentMSecsSinceEpoch();
    return start;
}

std::shared_ptr<QLockFile> tryLock(const QString& file) {
    auto lock = std::make_shared<QLockFile>(lockOf(file));
    // Held for as long as the copy runs: only a dead owner makes a lock stale, never its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

}  // namespace

RecoveryFolder::RecoveryFolder(const QString& folder) : m_folder(QDir::cleanPath(folder)) {}

RecoveryFolder::~RecoveryFolder() = default;

bool RecoveryFolder::claim(const QString& file) {
    if (m_locks.contains(file))
        return true;
    std::shared_ptr<QLockFile> lock = tryLock(file);
    if (!lock)
        return false;
    m_locks.insert(file, std::move(lock));
    return true;
}

QString RecoveryFolder::ownFile(QString* error) {
    if (!m_own.isEmpty())
        return m_own;
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(m_folder));
        return {};
    }
    // Several keepers in one process (tests, a second window) get one name each.
    static std::atomic<int> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int n = counter.fetch_add(1);
        QString name = QStringLiteral("unsaved-%1-%2").arg(QCoreApplication::applicationPid()).arg(processStart());
        if (n > 0)
            name += QStringLiteral("-%1").arg(n);
        const QString file = QDir(m_folder).filePath(name + QStringLiteral(".tarmelo"));
        // A name already on disk belongs to an earlier process with the same id and start.
        if (QFile::exists(file) || QFile::exists(lockOf(file)))
            continue;
        auto lock = std::make_shared<QLockFile>(lockOf(file));
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_locks.insert(file, std::move(lock));
            m_own = file;
            return m_own;
        }
        if (lock->error() == QLockFile::PermissionError || lock->error() == QLockFile::UnknownError) {
            if (error)
                *error = QStringLiteral("文件夹 %1 不可写入").arg(QDir::toNativeSeparators(m_folder));
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("无法在 %1 中建立恢复文件").arg(QDir::toNativeSeparators(m_folder));
    return {};
}

QStringList RecoveryFolder::claimLeftBehind() {
    const QFileInfoList files = QDir(m_folder).entryInfoList({kPattern}, QDir::Files, QDir::Time);
    QStringList left;
    for (const QFileInfo& info : files) {
        const QString file = info.absoluteFilePath();
        if (file == m_own)
            continue;
        if (m_locks.contains(file) || claim(file))
            left.append(file);
    }
    // QDir::Time sorts newest first already; equal times keep a stable order by name.
    return left;
}

QStringList RecoveryFolder::claimed() const {
    QStringList files = m_locks.keys();
    files.removeAll(m_own);
    std::sort(files.begin(), files.end());
    return files;
}

void RecoveryFolder::remove(const QString& file) {
    if (file.isEmpty())
        return;
    if (!m_locks.contains(file)) {
        qCWarning(lcProject) << "not removing a recovery file this copy does not hold:" << file;
        return;
    }
    if (QFile::exists(file) && !QFile::remove(file))
        qCWarning(lcProject) << "cannot remove" << file;
    // The own file keeps its lock: the name stays this copy's for the next autosave.
    if (file != m_own)
        m_locks.take(file)->unlock();
}

void RecoveryFolder::release(const QString& file) {
    if (file == m_own)
        return;
    if (const std::shared_ptr<QLockFile> lock = m_locks.take(file))
        lock->unlock();
}

bool RecoveryFolder::isHeld(const QString& file) {
    const std::shared_ptr<QLockFile> lock = tryLock(file);
    if (!lock)
        return true;
    lock->unlock();
    return false;
}

}  // namespace tarmelo
