#include "render/export_flow.h"

#include "core/background.h"
#include "render/map_export.h"
#include "render/zip_writer.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <algorithm>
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
    QDateTime stamp;  // every entry's time
    quint64 serial = 0;
    ZipWriter zip;
    int done = 0;    // maps written into the archive, in order
    int handed = 0;  // maps handed to the pool
    // Maps rendered ahead of their turn, or the failure of one, by document index.
    QHash<int, RenderedMap> ready;
};

ExportFlow::ExportFlow(QObject* parent) : QObject(parent) {
    // A worker per core, below the UI thread's priority (where the platform honours it), so the
    // window keeps the processor it needs.
    setWorkerCount(QThread::idealThreadCount());
    m_pool.setThreadPriority(QThread::LowPriority);
}

void ExportFlow::setWorkerCount(int workers) { m_pool.setMaxThreadCount(std::max(1, workers)); }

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
    batch->stamp = QDateTime::currentDateTimeUtc();
    batch->serial = ++m_batches;
    m_batch = std::move(batch);
    Q_EMIT batchProgress(0, static_cast<int>(m_batch->docs.size()));
    renderMore();
}

void ExportFlow::renderMore() {
    // Every worker busy and one map ahead, but no more pictures held at once than that: a map
    // waits for its turn only while the one before it is being rendered.
    const int inFlight = m_pool.maxThreadCount() + 1;
    Batch* batch = m_batch.get();
    while (batch->handed < batch->docs.size() && batch->handed - batch->done < inFlight) {
        const int index = batch->handed++;
        runAsync<RenderedMap>(
            this, &m_pool, [doc = batch->docs[index]] { return renderMapPng(doc, doc.settings); },
            [this, serial = batch->serial, index](const RenderedMap& map) {
                if (!m_batch || m_batch->serial != serial)
                    return;  // the batch ended (a failure before this map)
                m_batch->ready.insert(index, map);
                writeReady();
            });
    }
}

void ExportFlow::writeReady() {
    Batch* batch = m_batch.get();
    // Entries go into the archive in the documents' order, so the archive is the same whatever
    // order the maps finish in; a failure ends the batch when its turn comes.
    while (batch->ready.contains(batch->done)) {
        const RenderedMap map = batch->ready.take(batch->done);
        if (!map.error.isEmpty()) {
            endBatch(map.error);
            return;
        }
        // The writer keeps entry names flat whatever a file name holds.
        batch->zip.addEntry(exportFileName(batch->docs[batch->done].fileName), map.png, batch->stamp);
        ++batch->done;
        Q_EMIT batchProgress(batch->done, static_cast<int>(batch->docs.size()));
    }
    if (batch->done == batch->docs.size())
        packBatch();
    else
        renderMore();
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
