#pragma once

#include "host/update_version.h"
#include "ui/modal_layer.h"

#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QScrollArea;
class QVariantAnimation;

namespace tarmelo {

class HostServices;
class UpdateProgressBar;

// The offer of a newer version over the whole window: release notes, and a button that has the
// host download and start the installer, with the download's progress while it runs. A forced
// offer cannot be left; any other closes by its cross or "稍后再说", and once closed it is not
// offered again in this run. Clicks beside the panel do nothing either way.
class UpdateDialog : public ModalLayer {
    Q_OBJECT
public:
    UpdateDialog(QWidget* window, HostServices& services);
    ~UpdateDialog() override;

    // Shows `info`, unless the user already closed the dialog in this run.
    void offer(const VersionInfo& info);

    const std::optional<VersionInfo>& currentOffer() const { return m_offer; }
    bool isDownloading() const { return m_downloading; }
    quint32 progress() const { return m_progress; }
    const std::optional<QString>& error() const { return m_error; }

    QLabel* heading() const { return m_heading; }
    QLabel* versions() const { return m_versions; }
    QLabel* notes() const { return m_notes; }
    QWidget* notesBox() const { return m_notesBox; }
    QWidget* forcedNotice() const { return m_forced; }
    QToolButton* closeButton() const { return m_close; }
    QWidget* progressBlock() const { return m_progressBlock; }
    QLabel* progressValue() const { return m_progressValue; }
    UpdateProgressBar* progressBar() const { return m_bar; }
    QLabel* errorLabel() const { return m_errorText; }
    QPushButton* laterButton() const { return m_later; }
    QPushButton* updateButton() const { return m_update; }
    QLabel* updateButtonText() const { return m_updateText; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHead();
    QWidget* makeBody();
    QWidget* makeProgressBlock();
    QWidget* makeErrorBlock();
    QWidget* makeFoot();
    void closeByUser();
    void startUpdate();
    void setProgress(quint32 percent, bool jump);
    void refresh();
    void fitNotes();
    void turnSpinner(qreal angle);

    QPointer<HostServices> m_services;
    std::function<void()> m_unsubscribe;
    std::optional<VersionInfo> m_offer;
    bool m_downloading = false;
    quint32 m_progress = 0;
    std::optional<QString> m_error;
    bool m_closedByUser = false;

    QLabel* m_heading = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_versions = nullptr;
    QWidget* m_notesBox = nullptr;
    QScrollArea* m_notesScroll = nullptr;
    QLabel* m_notes = nullptr;
    QWidget* m_forced = nullptr;
    QWidget* m_progressBlock = nullptr;
    QLabel* m_progressValue = nullptr;
    UpdateProgressBar* m_bar = nullptr;
    QWidget* m_errorBlock = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_update = nullptr;
    QLabel* m_updateGlyph = nullptr;
    QLabel* m_updateText = nullptr;
    QVariantAnimation* m_spinner = nullptr;
};

}  // namespace tarmelo
