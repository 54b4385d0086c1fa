/*
 * Builds the header row of the project name and four tool buttons, and keeps it in step with the
 * project keeper and the controller's undo stack. The open and save buttons go through path
 * choosers, which default to chooseProjectToOpen and chooseWhereToSave and can be replaced through
 * the setters. An empty path means the user cancelled, and nothing else happens. refresh rewrites
 * the name, its unsaved mark, its tooltip and the undo and redo states whenever the history, the
 * project or the stack's clean state changes.
 */
#include "ui/project_bar.h"

#include "ui/file_chooser.h"
#include "ui/icons.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUndoStack>

namespace tarmelo {

namespace {

const QString kFilter = QStringLiteral("Tarmelo 项目 (*.tarmelo)");
// The width in pixels that the project name is elided to, before the unsaved mark is added.
constexpr int kNameWidth = 180;

QString chooseProjectToOpen(QWidget* parent) { return chooseFileToOpen(parent, QStringLiteral("打开项目"), kFilter); }

QString chooseWhereToSave(QWidget* parent) {
    return chooseFileToSave(parent, QStringLiteral("保存项目"), QString(), kFilter);
}

// "撤销：移动车位 (Ctrl+Z)", or the action alone when there is no step to take.
QString stepTip(const QString& action, const QString& step, const QString& keys) {
    return (step.isEmpty() ? action : action + QStringLiteral("：") + step) + QStringLiteral(" (") + keys
           + QLatin1Char(')');
}

}  // namespace

ProjectBar::ProjectBar(WorkspaceController& controller, ProjectKeeper& project, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_project(project), m_chooseOpen(chooseProjectToOpen),
      m_chooseSave(chooseWhereToSave) {
    setObjectName(QStringLiteral("projectBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("projectName"));
    // At the window's narrowest the name gives way, so the header never sets the window's minimum.
    m_name->setMinimumWidth(48);
    row->addWidget(m_name);
    row->addSpacing(4);

    m_open = makeButton(QStringLiteral("folder-open"), QStringLiteral("openProject"));
    m_open->setToolTip(QStringLiteral("打开项目 (Ctrl+O)"));
    connect(m_open, &QToolButton::clicked, this, &ProjectBar::openProject);
    m_save = makeButton(QStringLiteral("device-floppy"), QStringLiteral("saveProject"));
    m_save->setToolTip(QStringLiteral("保存项目 (Ctrl+S)"));
    connect(m_save, &QToolButton::clicked, this, &ProjectBar::save);
    m_undo = makeButton(QStringLiteral("undo"), QStringLiteral("undoButton"));
    connect(m_undo, &QToolButton::clicked, &m_controller, &WorkspaceController::undo);
    m_redo = makeButton(QStringLiteral("redo"), QStringLiteral("redoButton"));
    connect(m_redo, &QToolButton::clicked, &m_controller, &WorkspaceController::redo);
    for (QToolButton* button : {m_open, m_save, m_undo, m_redo})
        row->addWidget(button);

    connect(&m_controller, &WorkspaceController::historyChanged, this, &ProjectBar::refresh);
    connect(&m_project, &ProjectKeeper::changed, this, &ProjectBar::refresh);
    // cleanChanged also refreshes, so the bar is redrawn when the stack reaches or leaves its
    // clean state.
    connect(m_controller.undoStack(), &QUndoStack::cleanChanged, this, &ProjectBar::refresh);
    refresh();
}

QToolButton* ProjectBar::makeButton(const QString& icon, const QString& objectName) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setProperty("headerButton", true);
    button->setFixedSize(32, 32);
    button->setIconSize(QSize(16, 16));
    QIcon shown = outlineIcon(icon, QColor(0xe2, 0xe8, 0xf0), 16);
    // A grey pixmap is added for the Disabled mode, so undo and redo look greyed out whenever
    // refresh disables them.
    shown.addPixmap(outlinePixmap(icon, QColor(0x64, 0x74, 0x8b), 16, devicePixelRatioF()), QIcon::Disabled);
    button->setIcon(shown);
    return button;
}

void ProjectBar::refresh() {
    const ProjectKeeper& project = m_project;
    const bool modified = project.isModified();
    // A long name is cut in the middle rather than widen the header.
    const QString mark = modified ? QStringLiteral(" •") : QString();
    // The mark is appended after eliding, so a long name never cuts it off.
    m_name->setText(m_name->fontMetrics().elidedText(project.displayName(), Qt::ElideMiddle, kNameWidth) + mark);
    // With no path, an unmodified project has no tooltip and a modified one is called unsaved.
    // With a path, the tooltip is the path, plus a second line when there are unsaved changes.
    m_name->setToolTip(project.path().isEmpty()
                           ? (modified ? QStringLiteral("尚未保存的项目") : QString())
                           : project.path() + (modified ? QStringLiteral("\n有未保存的更改") : QString()));
    const QUndoStack* stack = m_controller.undoStack();
    // Buttons follow canUndo and canRedo, and their tooltips name the step from undoText and
    // redoText.
    m_undo->setEnabled(stack->canUndo());
    m_undo->setToolTip(stepTip(QStringLiteral("撤销"), stack->undoText(), QStringLiteral("Ctrl+Z")));
    m_redo->setEnabled(stack->canRedo());
    m_redo->setToolTip(stepTip(QStringLiteral("重做"), stack->redoText(), QStringLiteral("Ctrl+Shift+Z")));
}

void ProjectBar::save() {
    const QString path = m_project.path();
    // A project that has never been saved has no path, so saving first asks where.
    if (path.isEmpty())
        saveAs();
    else
        m_project.saveAs(path);
}

void ProjectBar::saveAs() {
    const QString path = m_chooseSave(this);
    // An empty path from the chooser means the user cancelled, and nothing is saved.
    if (!path.isEmpty())
        m_project.saveAs(path);
}

void ProjectBar::openProject() {
    const QString path = m_chooseOpen(this);
    // Likewise, a cancelled open leaves the current project as it is.
    if (!path.isEmpty())
        m_project.open(path);
}

}  // namespace tarmelo
