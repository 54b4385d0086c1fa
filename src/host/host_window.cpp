#include "host/host_window.h"

#include "host/about_dialog.h"
#include "host/question_dialog.h"
#include "host/recovery_dialog.h"
#include "host/update_check.h"
#include "host/update_dialog.h"
#include "host/window_controls.h"
#include "host/window_edges.h"
#include "project/project_file.h"
#include "ui/main_view.h"
#include "ui/modal_layer.h"
#include "ui/palette.h"
#include "ui/project_bar.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStyleHints>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tarmelo {

namespace {

const QStringList kPictureSuffixes{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")};

bool isProjectFile(const QString& path) { return path.endsWith(QStringLiteral(".tarmelo"), Qt::CaseInsensitive); }

// Local files of a drop, folders replaced by the pictures directly inside them (by name).
QStringList droppedFiles(const QList<QUrl>& urls) {
    QStringList files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isDir()) {
            files << path;
            continue;
        }
        QStringList filters;
        for (const QString& suffix : kPictureSuffixes)
            filters << QStringLiteral("*.") + suffix;
        const QDir dir(path);
        for (const QString& name : dir.entryList(filters, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase))
            files << dir.filePath(name);
    }
    return files;
}

// Text fields keep their own undo, redo and paste keys.
bool textFieldHasFocus() {
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
           || qobject_cast<QAbstractSpinBox*>(focus);
}

}  // namespace

HostWindow::HostWindow(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_controller(controller) {
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QStringLiteral("Tarmelo"));
    setMinimumSize(960, 640);
    resize(kFirstWindowSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_project = new ProjectKeeper(controller, this);
    m_layout = new QVBoxLayout(this);
    // Made in place: with the application's style sheet, a finished tree added to a layout is
    // restyled widget by widget.
    m_view = new MainView(controller, *m_project, this);
    m_layout->addWidget(m_view);
    updateEdge();
    m_controls = new WindowControls(*this);
    m_view->setWindowControls(m_controls);
    m_view->header()->installEventFilter(this);
    connect(m_view, &MainView::aboutRequested, this, &HostWindow::showAbout);

    m_about = new AboutDialog(this);
    // Last, so the grips lie above the content.
    m_edges = new WindowEdges(this);

    setAcceptDrops(true);
    installShortcuts();
}

void HostWindow::installShortcuts() {
    ProjectBar* bar = m_view->projectBar();
    // While a dialog covers the window, the document behind it is out of reach of the keys too.
    const auto add = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            const QList<ModalLayer*> layers = findChildren<ModalLayer*>();
            if (std::none_of(layers.cbegin(), layers.cend(), [](const ModalLayer* l) { return l->isVisible(); }))
                action();
        });
    };
    // A text field with the focus takes Ctrl+Z, Ctrl+Shift+Z and Ctrl+V itself (it claims them
    // before any shortcut); Ctrl+Y it does not know, so it is held back here.
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { m_controller.undo(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { m_controller.redo(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] {
        if (!textFieldHasFocus())
            m_controller.redo();
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_S), [bar] { bar->save(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [bar] { bar->saveAs(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_O), [bar] { bar->openProject(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_V), [this] { paste(); });
}

void HostWindow::offerRecovery() {
    if (m_recoveryOffered)
        return;
    m_recoveryOffered = true;
    offerRecoveries(project().leftRecoveries());
}

// One question per left file, newest first; each answered, the next is asked. An update offer that
// came meanwhile waits for the last answer.
void HostWindow::offerRecoveries(QStringList files) {
    if (files.isEmpty()) {
        if (m_heldOffer && m_services) {
            updateDialog()->offer(*m_heldOffer);
            m_heldOffer.reset();
        }
        return;
    }
    if (m_recoveryCount == 0)
        m_recoveryCount = int(files.size());
    const QString file = files.takeFirst();
    auto* question =
        new RecoveryDialog(this, RecoveryDialog::questionFor(countProjectImages(file), QFileInfo(file).lastModified()));
    if (m_recoveryCount > 1)
        question->setDetail(
            QStringLiteral("第 %1 份，共 %2 份").arg(m_recoveryCount - int(files.size())).arg(m_recoveryCount));
    // Answered either way, each offer is made once: declined work is gone.
    connect(question, &RecoveryDialog::answered, this, [this, question, file, files](bool restore) {
        ProjectKeeper& project = *m_project;
        question->deleteLater();
        if (!restore) {
            project.discardRecovery(file);
            offerRecoveries(files);
            return;
        }
        // The next question waits until this work is in place, so it joins it rather than racing it.
        connect(
            &project, &ProjectKeeper::recoveryRestored, this, [this, files] { offerRecoveries(files); },
            Qt::SingleShotConnection);
        project.restoreRecovery(file);
    });
    question->open();
    question->restoreButton()->setFocus();
}

bool HostWindow::recoveryPending() const {
    if (!m_recoveryOffered)
        return project().hasRecovery();
    const QList<RecoveryDialog*> questions = findChildren<RecoveryDialog*>();
    return std::any_of(questions.cbegin(), questions.cend(), [](const RecoveryDialog* q) { return q->isVisible(); });
}

void HostWindow::paste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return;
    if (mime->hasImage()) {
        const QImage picture = qvariant_cast<QImage>(mime->imageData());
        const QString name = QStringLiteral("粘贴 ")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"))
                             + QStringLiteral(".png");
        m_controller.importPicture(picture, name);
    } else if (mime->hasUrls()) {
        dropFiles(mime->urls(), QPoint(-1, -1));
    }
}

void HostWindow::dropFiles(const QList<QUrl>& urls, const QPoint& pos) {
    const QStringList files = droppedFiles(urls);
    for (const QString& file : files) {
        if (isProjectFile(file)) {
            project().open(file);
            return;
        }
    }
    if (files.isEmpty())
        return;
    for (QWidget* target = childAt(pos); target; target = target->parentWidget()) {
        if (target->objectName() == QLatin1String("layersPanel")) {
            if (m_controller.activeImage()) {
                m_controller.addLayersFromFiles(files);
                return;
            }
            break;
        }
    }
    m_controller.importImages(files);
}

void HostWindow::openFiles(const QStringList& files) {
    QString projectFile;
    QStringList pictures;
    for (const QString& file : files) {
        if (!isProjectFile(file))
            pictures << file;
        else if (projectFile.isEmpty())
            projectFile = file;
    }
    if (projectFile.isEmpty()) {
        if (!pictures.isEmpty())
            m_controller.importImages(pictures);
        return;
    }
    ProjectKeeper& project = *m_project;
    if (!pictures.isEmpty()) {
        // Opening replaces the queue, so the pictures wait for it, whether it works or not.
        auto* waiter = new QObject(this);
        const auto importPictures = [this, &project, waiter, pictures] {
            QObject::disconnect(&project, nullptr, waiter, nullptr);
            waiter->deleteLater();
            m_controller.importImages(pictures);
        };
        connect(&project, &ProjectKeeper::opened, waiter, importPictures);
        connect(&project, &ProjectKeeper::openFailed, waiter, importPictures);
    }
    project.open(projectFile);
}

void HostWindow::openHandedFiles(const QStringList& files) {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    openFiles(files);
}

void HostWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void HostWindow::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    dropFiles(event->mimeData()->urls(), event->position().toPoint());
}

// Closing asks nothing while unsaved work can be kept: it goes to the recovery file for the next
// start. When that file cannot be written, closing would lose the work, so the user decides.
void HostWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    if (!m_closeConfirmed && !project().keepForRecovery()) {
        event->ignore();
        askBeforeClosing();
        return;
    }
    if (m_placementStore)
        writeWindowPlacement(*m_placementStore, placement());
    hide();
}

void HostWindow::askBeforeClosing() {
    // Asked already (an answered one is only waiting to be deleted).
    for (const QuestionDialog* open : findChildren<QuestionDialog*>(QStringLiteral("closeQuestion")))
        if (open->isVisible())
            return;
    auto* question = new QuestionDialog(this, QStringLiteral("有未保存的工作，且无法写入恢复文件。仍要关闭吗？"),
                                        {QStringLiteral("取消"), QStringLiteral("关闭"), QStringLiteral("保存…")});
    question->setObjectName(QStringLiteral("closeQuestion"));
    question->setDetail(project().recoveryProblem());
    connect(question, &QuestionDialog::answeredWith, this, [this, question](int answer) {
        question->deleteLater();
        if (answer == 1) {
            m_closeConfirmed = true;
            close();
        } else if (answer == 2) {
            saveThenClose();
        }
    });
    question->open();
    question->button(0)->setFocus();
}

// Saved, the work is safe and the window closes; a failed or cancelled save leaves it open.
void HostWindow::saveThenClose() {
    ProjectKeeper& project = *m_project;
    m_view->projectBar()->save();
    if (!project.isSaving())
        return;
    auto* context = new QObject(this);
    connect(&project, &ProjectKeeper::saved, context, [this, context] {
        context->deleteLater();
        close();
    });
    connect(&project, &ProjectKeeper::saveFailed, context, &QObject::deleteLater);
}

void HostWindow::rememberPlacementIn(QSettings* settings) {
    m_placementStore = settings;
    if (!settings)
        return;
    const std::optional<WindowPlacement> stored = readWindowPlacement(*settings);
    if (!stored)
        return;
    QList<QRect> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    setGeometry(placeWindow(stored->normal, screens, minimumSize()));
    if (stored->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

WindowPlacement HostWindow::placement() const {
    const bool maximized = isMaximized();
    const QRect normal = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
    return {normal, maximized};
}

void HostWindow::minimize() { showMinimized(); }

void HostWindow::toggleMaximize() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void HostWindow::showAbout() { m_about->open(); }

UpdateDialog* HostWindow::updateDialog() const {
    if (!m_update && m_services)
        m_update = new UpdateDialog(const_cast<HostWindow*>(this), *m_services);
    return m_update;
}

void HostWindow::offerUpdates(HostServices& services) {
    if (m_services)
        return;
    m_services = &services;
    m_updateCheck = new UpdateCheck(this);
    // Start-up asks one thing at a time: an unanswered recovery question goes first.
    connect(m_updateCheck, &UpdateCheck::offered, this, [this](const VersionInfo& info) {
        if (recoveryPending())
            m_heldOffer = info;
        else
            updateDialog()->offer(info);
    });
    m_updateCheck->runWhenShown(this);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

void HostWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        updateEdge();
        Q_EMIT resized();
    }
}

bool HostWindow::isFramed() const { return !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)); }

// A maximised window meets the screen's edges, where a border would only cost a pixel.
void HostWindow::updateEdge() {
    const int edge = isFramed() ? 1 : 0;
    m_layout->setContentsMargins(edge, edge, edge, edge);
}

// The 1 px edge keeps the dark window apart from a dark desktop.
void HostWindow::paintEvent(QPaintEvent*) {
    if (!isFramed())
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::windowEdge);
    const QRect r = rect();
    painter.drawRect(QRect(r.left(), r.top(), r.width(), 1));
    painter.drawRect(QRect(r.left(), r.bottom(), r.width(), 1));
    painter.drawRect(QRect(r.left(), r.top(), 1, r.height()));
    painter.drawRect(QRect(r.right(), r.top(), 1, r.height()));
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->header() && handleHeaderEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Only the header's own background is a drag region: presses on its icon, texts and buttons
// reach the header only when those children pass them on, and are left alone here.
bool HostWindow::handleHeaderEvent(QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseMove && (m_pressPending || m_movingByHand)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_movingByHand) {
            move(mouse->globalPosition().toPoint() - m_grabOffset);
            return true;
        }
        // A release we never saw (another program took the pointer) ends the wait.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_pressPending = false;
            return false;
        }
        const QPointF travel = mouse->globalPosition() - m_pressGlobal;
        if (travel.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
            m_pressPending = false;
            beginMove(mouse->globalPosition());
        }
        return true;
    }
    if (type == QEvent::MouseButtonRelease && (m_pressPending || m_movingByHand)) {
        m_pressPending = false;
        if (m_movingByHand) {
            m_movingByHand = false;
            m_view->header()->releaseMouse();
        }
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || m_view->header()->childAt(mouse->position().toPoint()))
        return false;

    if (type == QEvent::MouseButtonDblClick) {
        m_pressPending = false;
        m_sinceDoubleClick.start();
        toggleMaximize();
        return true;
    }
    // A third click right after a double-click belongs to the same sequence and does nothing.
    if (m_sinceDoubleClick.isValid()
        && m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
        return true;
    m_pressPending = true;
    m_pressGlobal = mouse->globalPosition();
    return true;
}

// Moving by hand keeps the window under the pointer where the press caught it, so the travel
// spent reaching the drag distance is not lost.
void HostWindow::beginMove(const QPointF& globalPos) {
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_movingByHand = true;
    m_grabOffset = m_pressGlobal.toPoint() - frameGeometry().topLeft();
    m_view->header()->grabMouse();
    move(globalPos.toPoint() - m_grabOffset);
}

}  // namespace tarmelo
