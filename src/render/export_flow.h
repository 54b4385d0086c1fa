#pragma once

#include "workspace/model/document.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace tarmelo {

// Hands finished bytes to the host's save service; `done` gets the error text, or nothing when
// the file was written. "Canceled" means the user closed the dialog.
using SaveFileFn = std::function<void(QByteArray data, QString defaultName,
                                      std::function<void(std::optional<QString> error)> done)>;

// The export of one map or of a batch as a ZIP archive: rendering and PNG encoding run on the
// thread pool, one document after another, so the UI thread only collects results; saving goes
// through the host.
//
// Signals: `saveFailed` carries the save service's raw error text (never "Canceled", which is
// silent); the caller builds the alert "保存文件出错: " + text from it. `failed` carries a complete
// status text for a render or packing failure. Every exportCurrent ends with currentFinished and
// every exportBatch with batchFinished, whatever the outcome; a render failure is reported after
// currentFinished, so the caller may clear its busy text first and then show the failure.
class ExportFlow : public QObject {
    Q_OBJECT
public:
    explicit ExportFlow(QObject* parent = nullptr);
    ~ExportFlow() override;

    void setSaveFile(SaveFileFn save);

    void exportCurrent(const ImageDocument& doc);
    // Exports the documents with at least one slot or layer, in order, into one archive named after
    // `activityName`. Ignored while a batch runs.
    void exportBatch(const QList<ImageDocument>& docs, const QString& activityName);
    bool batchRunning() const { return m_batch != nullptr; }

Q_SIGNALS:
    void batchProgress(int done, int total);
    void failed(const QString& message);     // rendering or packing failed: a status message
    void saveFailed(const QString& message); // the save failed (not cancelled): the raw error text
    void currentFinished();                  // exportCurrent ended, whatever the outcome
    void batchFinished();                    // exportBatch ended, whatever the outcome

private:
    struct Batch;
    void renderNext();
    void packBatch();
    void endBatch(const std::optional<QString>& failure);
    void save(const QByteArray& data, const QString& name, std::function<void()> then);

    SaveFileFn m_save;
    std::unique_ptr<Batch> m_batch;
    QThreadPool m_pool;  // declared last, so it is destroyed first and waits for a running render
};

}  // namespace tarmelo
