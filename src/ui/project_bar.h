#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace tarmelo {

class ProjectKeeper;
class WorkspaceController;

// The header's project group: the project's name with its unsaved mark, "打开项目", "保存项目"
// and the undo and redo buttons, whose tooltips name the step they would take.
class ProjectBar : public QWidget {
    Q_OBJECT
public:
    // Asks for a project file to open, or where to save one; empty when the user cancelled.
    using PathChooser = std::function<QString(QWidget* parent)>;

    ProjectBar(WorkspaceController& controller, ProjectKeeper& project, QWidget* parent = nullptr);

    void setOpenChooser(PathChooser chooser) { m_chooseOpen = std::move(chooser); }
    void setSaveChooser(PathChooser chooser) { m_chooseSave = std::move(chooser); }

    // Saves to the project's file, or asks where first when it has none.
    void save();
    void saveAs();
    void openProject();

    QLabel* nameLabel() const { return m_name; }
    QToolButton* undoButton() const { return m_undo; }
    QToolButton* redoButton() const { return m_redo; }

private:
    QToolButton* makeButton(const QString& icon, const QString& objectName);
    void refresh();

    WorkspaceController& m_controller;
    ProjectKeeper& m_project;
    PathChooser m_chooseOpen;
    PathChooser m_chooseSave;
    QLabel* m_name = nullptr;
    QToolButton* m_open = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
};

}  // namespace tarmelo
