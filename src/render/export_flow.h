#pragma once

#include "model/document.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace tarmelo {

// How a save ended: the path of the written file, or the error text ("Canceled" when the user
// closed the dialog).
struct SaveOutcome {
    QString path;
    std::optional<QString> error;
    static SaveOutcome saved(const QString& path) { return {path, std::nullopt}; }
    static SaveOutcome failed(const QString& error) { return {QString(), error}; }
};

// Hands finished bytes to the host's save service, which asks where to save and writes them.
using SaveFileFn =
    std::function<void(QByteArray data, QString defaultName, std::function<void(const SaveOutcome& outcome)> done)>;

// The export of one map or of a batch as a ZIP archive: rendering and PNG encoding run on a pool
// of a worker per core, several documents at once, so the UI thread only collects results and
// writes them into the archive in order; saving goes through the host.
//
// Signals: `saveFailed` carries the save service's raw error text (never "Canceled", which is
// silent); the caller builds the alert "保存文件出错: " + text from it. `failed` carries a complete
// status text for a render or packing failure. Every exportCurrent ends with currentFinished and
// every exportBatch with batchFinished, whatever the outcome; a render failure and a written file
// (currentSaved, batchSaved) are reported after it, so the caller may clear its busy text first
// and then show the outcome.
class ExportFlow : public QObject {
    Q_OBJECT
public:
    explicit ExportFlow(QObject* parent = nullptr);
    ~ExportFlow() override;

    void setSaveFile(SaveFileFn save);
    // How many maps are rendered at once; one renders a batch a document after another.
    void setWorkerCount(int workers);

    void exportCurrent(const ImageDocument& doc);
    // Exports the documents with at least one slot or layer, in order, into one archive named after
    // `activityName`. Ignored while a batch runs.
    void exportBatch(const QList<ImageDocument>& docs, const QString& activityName);
    bool batchRunning() const { return m_batch != nullptr; }

Q_SIGNALS:
    void batchProgress(int done, int total);
    void failed(const QString& message);             // rendering or packing failed: a status message
    void saveFailed(const QString& message);         // the save failed (not cancelled): the raw error text
    void currentFinished();                          // exportCurrent ended, whatever the outcome
    void batchFinished();                            // exportBatch ended, whatever the outcome
    void currentSaved(const QString& path);          // the map was written there
    void batchSaved(const QString& path, int maps);  // the archive, holding that many maps, was written there

private:
    struct Batch;
    void renderMore();
    void writeReady();
    void packBatch();
    void endBatch(const std::optional<QString>& failure);
    // `then` gets the written file's path, or nothing when the save was cancelled or failed.
    void save(const QByteArray& data, const QString& name,
              std::function<void(const std::optional<QString>& path)> then);

    SaveFileFn m_save;
    std::unique_ptr<Batch> m_batch;
    quint64 m_batches = 0;
    QThreadPool m_pool;  // declared last, so it is destroyed first and waits for a running render
};

}  // namespace tarmelo
