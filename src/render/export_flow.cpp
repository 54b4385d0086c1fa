#include "render/export_flow.h"

#include "core/background.h"
#include "render/map_export.h"
#include "render/zip_writer.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <new>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcExportFlow, "tarmelo.render.exportflow")

namespace {
const QString kCanceled = QStringLiteral("Canceled");

struct Packed {
    QByteArray archive;
    QString error;
};

// Runs `work` on `pool` and `then` with its result on `owner`'s thread, unless `owner` is gone by
// then. Running out of memory on a huge map or archive becomes a failure text, not a crash.
template <typename T, typename Work, typename Then>
void runAsync(QObject* owner, QThreadPool* pool, Work&& work, Then&& then) {
    runInBackground(
        owner, pool,
        [work = std::forward<Work>(work)]() mutable -> T {
            try {
                return work();
            } catch (const std::bad_alloc&) {
                T failed;
                failed.error = QStringLiteral("导出失败：内存不足");
                return failed;
            }
        },
        std::forward<Then>(then));
}
}  // namespace

struct ExportFlow::Batch {
    QList<ImageDocument> docs;
    QString archiveName;
    ZipWriter zip;
    int done = 0;
};

ExportFlow::ExportFlow(QObject* parent) : QObject(parent) {
    // One worker: documents are rendered one after another anyway, and below the UI thread's
    // priority (where the platform honours it) the window keeps the processor it needs.
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
}

ExportFlow::~ExportFlow() = default;

void ExportFlow::setSaveFile(SaveFileFn save) { m_save = std::move(save); }

void ExportFlow::exportCurrent(const ImageDocument& doc) {
    const QString name = exportFileName(doc.fileName);
    runAsync<RenderedMap>(
        this, &m_pool, [doc] { return renderMapPng(doc, doc.settings); },
        [this, name](const RenderedMap& map) {
            if (!map.error.isEmpty()) {
                Q_EMIT currentFinished();
                Q_EMIT failed(map.error);
                return;
            }
            save(map.png, name, [this](const std::optional<QString>& path) {
                Q_EMIT currentFinished();
                if (path)
                    Q_EMIT currentSaved(*path);
            });
        });
}

void ExportFlow::exportBatch(const QList<ImageDocument>& docs, const QString& activityName) {
    if (m_batch) {
        qCWarning(lcExportFlow) << "a batch export is already running";
        return;
    }
    auto batch = std::make_unique<Batch>();
    for (const ImageDocument& doc : docs)
        if (!doc.slots.isEmpty() || !doc.overlays.isEmpty())
            batch->docs.append(doc);
    if (batch->docs.isEmpty()) {
        Q_EMIT batchFinished();
        return;
    }
    batch->archiveName = batchArchiveName(activityName);
    m_batch = std::move(batch);
    Q_EMIT batchProgress(0, static_cast<int>(m_batch->docs.size()));
    renderNext();
}

void ExportFlow::renderNext() {
    if (m_batch->done == m_batch->docs.size()) {
        packBatch();
        return;
    }
    const ImageDocument doc = m_batch->docs[m_batch->done];
    runAsync<RenderedMap>(
        this, &m_pool, [doc] { return renderMapPng(doc, doc.settings); },
        [this, fileName = doc.fileName](const RenderedMap& map) {
            if (!map.error.isEmpty()) {
                endBatch(map.error);
                return;
            }
            // The writer keeps entry names flat whatever a file name holds.
            m_batch->zip.addEntry(exportFileName(fileName), map.png);
            ++m_batch->done;
            Q_EMIT batchProgress(m_batch->done, static_cast<int>(m_batch->docs.size()));
            renderNext();
        });
}

void ExportFlow::packBatch() {
    // The archive copies every map once; that runs off the UI thread too.
    runAsync<Packed>(
        this, &m_pool,
        [zip = m_batch->zip] {
            Packed packed;
            packed.archive = zip.archive(&packed.error);
            return packed;
        },
        [this](const Packed& packed) {
            if (!packed.error.isEmpty()) {
                endBatch(packed.error);
                return;
            }
            const int maps = static_cast<int>(m_batch->zip.entryCount());
            m_batch->zip = ZipWriter();  // the maps are in the archive now
            save(packed.archive, m_batch->archiveName, [this, maps](const std::optional<QString>& path) {
                endBatch(std::nullopt);
                if (path)
                    Q_EMIT batchSaved(*path, maps);
            });
        });
}

void ExportFlow::endBatch(const std::optional<QString>& failure) {
    m_batch.reset();
    Q_EMIT batchFinished();
    if (failure)
        Q_EMIT failed(*failure);
}

void ExportFlow::save(const QByteArray& data, const QString& name,
                      std::function<void(const std::optional<QString>& path)> then) {
    if (!m_save) {
        qCWarning(lcExportFlow) << "no save service is set";
        Q_EMIT saveFailed(QStringLiteral("保存服务不可用"));
        then(std::nullopt);
        return;
    }
    QPointer<ExportFlow> self(this);
    m_save(data, name, [self, then = std::move(then)](const SaveOutcome& outcome) {
        if (!self)
            return;
        if (outcome.error) {
            if (*outcome.error != kCanceled)
                Q_EMIT self->saveFailed(*outcome.error);
            then(std::nullopt);
            return;
        }
        then(outcome.path);
    });
}

}  // namespace tarmelo
