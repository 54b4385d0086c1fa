#pragma once

#include "host/update_version.h"
#include "host/window_placement.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointF>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QSettings;
class QVBoxLayout;

namespace tarmelo {

class AboutDialog;
class HostServices;
class MainView;
class ProjectKeeper;
class UpdateCheck;
class UpdateDialog;
class WindowControls;
class WindowEdges;
class WorkspaceController;

// The one main window: no system frame; the UI's header is its title bar.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(WorkspaceController& controller, QWidget* parent = nullptr);

    // Saving, opening and keeping unsaved work of the controller's documents.
    ProjectKeeper& project() const { return *m_project; }
    MainView* mainView() const { return m_view; }
    WindowControls* windowControls() const { return m_controls; }
    AboutDialog* aboutDialog() const { return m_about; }
    // Made when first asked for (an offer, or a caller): the first frame does not need it.
    UpdateDialog* updateDialog() const;
    UpdateCheck* updateCheck() const { return m_updateCheck; }

    // Asks once, when the window is first shown, whether a newer version exists, and offers it
    // in the update dialog, which downloads through `services`.
    void offerUpdates(HostServices& services);

    // Opens where the window was when it last closed (kept on a visible screen), maximised if it
    // was, and keeps its place in `settings` when it closes. Without a stored place the window
    // stays at 1280 × 820, centred. Call before the window is shown; `settings` must outlive it.
    void rememberPlacementIn(QSettings* settings);
    WindowPlacement placement() const;

    void minimize();
    void toggleMaximize();
    void showAbout();

    // Asks once, for each piece of unsaved work that copies no longer running left behind (newest
    // first), whether to restore it.
    void offerRecovery();
    // Ctrl+V: a picture on the clipboard becomes a new screenshot; copied files go as if dropped.
    void paste();
    // Dropped files and folders: a project file opens; pictures are imported, or become layers
    // when dropped on the layers panel (`pos` in this window's coordinates).
    void dropFiles(const QList<QUrl>& urls, const QPoint& pos);
    // Files from the command line: the first project file opens, every other file is imported as
    // a picture once the project is in place (with the import's usual refusals).
    void openFiles(const QStringList& files);
    // Files a later start handed over: the window comes to the front and opens them.
    void openHandedFiles(const QStringList& files);

Q_SIGNALS:
    // After every change of the window's size, maximising and restoring included.
    void resized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void installShortcuts();
    bool isFramed() const;
    bool recoveryPending() const;
    void updateEdge();
    void offerRecoveries(QStringList files);
    void askBeforeClosing();
    void saveThenClose();

    bool handleHeaderEvent(QEvent* event);
    void beginMove(const QPointF& globalPos);

    WorkspaceController& m_controller;
    ProjectKeeper* m_project = nullptr;
    MainView* m_view = nullptr;
    WindowControls* m_controls = nullptr;
    WindowEdges* m_edges = nullptr;
    QVBoxLayout* m_layout = nullptr;
    AboutDialog* m_about = nullptr;
    mutable UpdateDialog* m_update = nullptr;
    HostServices* m_services = nullptr;
    UpdateCheck* m_updateCheck = nullptr;
    // A press on the header's background waits for the pointer to travel before the window moves:
    // once the window manager's move loop has the pointer, the second click of a double-click
    // never reaches us.
    bool m_pressPending = false;
    QPointF m_pressGlobal;
    // Moving by hand, where the platform has no move loop of its own.
    bool m_movingByHand = false;
    QPoint m_grabOffset;
    QElapsedTimer m_sinceDoubleClick;
    bool m_recoveryOffered = false;
    QSettings* m_placementStore = nullptr;
    std::optional<VersionInfo> m_heldOffer;  // an update offer waiting for the recovery answer
    int m_recoveryCount = 0;
    bool m_closeConfirmed = false;
};

}  // namespace tarmelo
