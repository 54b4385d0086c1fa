#include "workspace/project_keeper.h"

#include "core/background.h"
#include "core/blobs_and_pictures.h"
#include "workspace/workspace_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUndoStack>

Q_DECLARE_LOGGING_CATEGORY(lcProject)

namespace tarmelo {

namespace {

const QString kSuffix = QStringLiteral(".tarmelo");

QString withSuffix(const QString& path) { return path.endsWith(kSuffix, Qt::CaseInsensitive) ? path : path + kSuffix; }

void removeFile(const QString& path) {
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcProject) << "cannot remove" << path;
}

void mapLogo(MapSettings& settings, const QHash<QString, QString>& handles) {
    if (settings.logoImage)
        settings.logoImage = handles.value(*settings.logoImage, *settings.logoImage);
}

}  // namespace

ProjectKeeper::ProjectKeeper(WorkspaceController& controller) : m_controller(controller) {
    m_writer.setMaxThreadCount(1);
    m_autosave.setInterval(kDefaultAutosaveMs);
    connect(&m_autosave, &QTimer::timeout, this, &ProjectKeeper::autosave);
    connect(&m_controller, &WorkspaceController::historyChanged, this, [this] { ++m_revision; });
    connect(m_controller.undoStack(), &QUndoStack::cleanChanged, this, &ProjectKeeper::changed);
}

ProjectKeeper::~ProjectKeeper() { m_writer.waitForDone(); }

QString ProjectKeeper::displayName() const {
    return m_path.isEmpty() ? QStringLiteral("未命名项目") : QFileInfo(m_path).completeBaseName();
}

bool ProjectKeeper::isModified() const { return !m_controller.undoStack()->isClean(); }

void ProjectKeeper::setPath(const QString& path) {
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
    for (const QString& ref : blobsNamedBy(content.state))
        if (std::optional<QByteArray> bytes = readSource(ref))
            content.pictures.insert(ref, *std::move(bytes));
    for (const ImageDocument& doc : std::as_const(content.state.images))
        for (const Layer& layer : doc.overlays)
            if (!isBlob(layer.src) && !content.pictures.contains(layer.src))
                if (std::optional<QByteArray> bytes = readSource(layer.src))
                    content.pictures.insert(layer.src, *std::move(bytes));
    if (forRecovery)
        content.projectPath = m_path;
    return content;
}

// The read pictures become handles of this run, and the records name those.
WorkspaceState ProjectKeeper::adopt(ProjectContent content) const {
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
    if (!findById(state.images, state.activeId))
        state.activeId = state.images.isEmpty() ? QString() : state.images.first().id;
    return state;
}

void ProjectKeeper::saveAs(const QString& pathIn) {
    const QString path = withSuffix(pathIn);
    const quint64 revision = m_revision;
    m_controller.setBusy(QStringLiteral("正在保存项目…"));
    runInBackground(
        this, &m_writer, [path, content = gather(false)] { return writeProjectFile(path, content); },
        [this, path, revision](const std::optional<QString>& error) {
            m_controller.setBusy(std::nullopt);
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
            if (!m_recoveryFile.isEmpty() && !isModified())
                runInBackground(
                    this, &m_writer, [file = m_recoveryFile] { removeFile(file); }, [] {});
            m_controller.showTimedMessage(QStringLiteral("已保存项目 ") + QFileInfo(path).fileName(), kFileMessageMs);
            Q_EMIT changed();
            Q_EMIT saved(path);
        });
}

void ProjectKeeper::open(const QString& path) {
    if (m_opening)
        return;
    m_opening = true;
    m_controller.setBusy(QStringLiteral("正在打开项目…"));
    runInBackground(
        this, [path] { return readProjectFile(path); },
        [this, path](const ProjectReadResult& result) {
            m_opening = false;
            m_controller.setBusy(std::nullopt);
            if (!result.content) {
                Q_EMIT openFailed(result.error);
                Q_EMIT m_controller.alertRequested(result.error);
                return;
            }
            const QString before = m_path;
            m_controller.replaceState(
                adopt(*result.content), QStringLiteral("打开项目「%1」").arg(QFileInfo(path).completeBaseName()),
                [this, before] { setPath(before); }, [this, path] { setPath(path); });
            m_controller.undoStack()->setClean();
            setPath(path);
            Q_EMIT changed();
            Q_EMIT opened(path);
        });
}

// --- recovery ------------------------------------------------------------------------------------

void ProjectKeeper::setRecoveryFile(const QString& path) {
    m_recoveryFile = path;
    if (path.isEmpty())
        m_autosave.stop();
    else
        m_autosave.start();
}

void ProjectKeeper::setAutosaveInterval(int ms) { m_autosave.setInterval(ms); }

bool ProjectKeeper::hasRecovery() const { return !m_recoveryFile.isEmpty() && QFile::exists(m_recoveryFile); }

void ProjectKeeper::autosave() {
    if (m_recoveryWriting || m_opening)
        return;
    // Nothing unsaved: nothing to keep.
    if (!isModified() || m_controller.images().isEmpty()) {
        if (hasRecovery())
            runInBackground(
                this, &m_writer, [file = m_recoveryFile] { removeFile(file); }, [] {});
        m_recoveryRevision = m_revision;
        return;
    }
    if (m_revision == m_recoveryRevision && hasRecovery())
        return;
    const quint64 revision = m_revision;
    const QString file = m_recoveryFile;
    QDir().mkpath(QFileInfo(file).absolutePath());
    m_recoveryWriting = true;
    runInBackground(
        this, &m_writer, [file, content = gather(true)] { return writeProjectFile(file, content); },
        [this, revision](const std::optional<QString>& error) {
            m_recoveryWriting = false;
            if (error) {
                qCWarning(lcProject) << "autosave failed:" << *error;
                return;
            }
            m_recoveryRevision = revision;
            Q_EMIT recoveryWritten();
        });
}

void ProjectKeeper::restoreRecovery() {
    if (m_opening || !hasRecovery())
        return;
    m_opening = true;
    runInBackground(
        this, [file = m_recoveryFile] { return readProjectFile(file); },
        [this](const ProjectReadResult& result) {
            m_opening = false;
            if (!result.content) {
                // A damaged recovery file would be offered again at every start.
                discardRecovery();
                Q_EMIT m_controller.alertRequested(result.error);
                return;
            }
            const QString before = m_path;
            const QString path = result.content->projectPath;
            // Unsaved, as it was: the file stays until the next autosave or save replaces it.
            m_controller.replaceState(
                adopt(*result.content), QStringLiteral("恢复未保存的工作"), [this, before] { setPath(before); },
                [this, path] { setPath(path); });
            setPath(path);
            Q_EMIT changed();
            Q_EMIT recoveryRestored();
        });
}

void ProjectKeeper::discardRecovery() {
    runInBackground(
        this, &m_writer, [file = m_recoveryFile] { removeFile(file); }, [] {});
}

void ProjectKeeper::keepForRecovery() {
    m_autosave.stop();
    m_writer.waitForDone();
    if (m_recoveryFile.isEmpty())
        return;
    if (!isModified() || m_controller.images().isEmpty()) {
        removeFile(m_recoveryFile);
        return;
    }
    if (m_recoveryRevision == m_revision && hasRecovery())
        return;
    QDir().mkpath(QFileInfo(m_recoveryFile).absolutePath());
    if (const std::optional<QString> error = writeProjectFile(m_recoveryFile, gather(true)))
        qCWarning(lcProject) << "keeping unsaved work failed:" << *error;
    else
        m_recoveryRevision = m_revision;
}

}  // namespace tarmelo
