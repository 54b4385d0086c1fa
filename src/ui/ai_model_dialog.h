#pragma once

#include "ui/modal_layer.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tarmelo {

class AiSetup;

// "AI 模型": where the AI model comes from and what it costs on disk, importing a copy of the
// published model from a folder, removing it, emptying the download cache, and the service address.
class AiModelDialog : public ModalLayer {
    Q_OBJECT
public:
    using FolderChooser = std::function<QString(QWidget* parent)>;

    AiModelDialog(AiSetup& setup, QWidget* window);

    // Shows the dialog with what holds now.
    void present();
    // Tests put their own in instead of the system's folder dialog.
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // The outcome of the last action: an error (red) or a confirmation.
    QString message() const;
    bool messageIsError() const { return m_messageIsError; }
    bool isBusy() const { return m_busy; }

    QPushButton* importButton() const { return m_import; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* clearCacheButton() const { return m_clearCache; }
    QLineEdit* addressField() const { return m_address; }
    QPushButton* saveAddressButton() const { return m_saveAddress; }
    QToolButton* closeButton() const { return m_close; }

Q_SIGNALS:
    // An import or an address check ended (with its message set).
    void actionFinished();

private:
    void refresh();
    void importFolder();
    void saveAddress();
    void importEnded(const std::optional<QString>& refusal);
    void addressChecked(const std::optional<QString>& refusal);
    void setBusy(bool busy);
    void showMessage(const QString& text, bool error);

    AiSetup& m_setup;
    FolderChooser m_chooseFolder;
    QLabel* m_status = nullptr;
    QLabel* m_source = nullptr;
    QLabel* m_cache = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_clearCache = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_saveAddress = nullptr;
    QToolButton* m_close = nullptr;
    bool m_busy = false;
    bool m_messageIsError = false;
};

// A byte count for people: "512 B", "3.4 KB", "25.0 MB".
QString readableBytes(qint64 bytes);

}  // namespace tarmelo
