#pragma once

#include "workspace/model/document.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tarmelo {

// Hands finished bytes to the host's save service; `done` gets the error text, or nothing when
// the file was written. "Canceled" means the user closed the dialog.
using SaveFileFn = std::function<void(QByteArray data, QString defaultName,
                                      std::function<void(std::optional<QString> error)> done)>;

// The export of one map or of a batch as a ZIP archive: rendering and PNG encoding run off the
// UI thread, one document after another; saving goes through the host.
class ExportFlow : public QObject {
    Q_OBJECT
public:
    explicit ExportFlow(QObject* parent = nullptr);
    ~ExportFlow() override;

    void setSaveFile(SaveFileFn save);

    void exportCurrent(const ImageDocument& doc);
    void exportBatch(const QList<ImageDocument>& docs, const QString& activityName);

Q_SIGNALS:
    void batchProgress(int done, int total);
    void failed(const QString& message);     // rendering or packing failed: a status message
    void saveFailed(const QString& message); // the save failed (not cancelled): a modal alert
    void currentFinished();                  // exportCurrent ended, whatever the outcome
    void batchFinished();                    // exportBatch ended, whatever the outcome
};

}  // namespace tarmelo
