/*
 * Declares the tool row widget, which holds its controller by reference. toolButton looks up a
 * tool's button by id and returns null for an unknown id.
 */
#pragma once

#include <QHash>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace tarmelo {

class WorkspaceController;

// The row above the editor: tool buttons, "自动识别货场", "清空" and the wand options strip.
class ToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ToolBar(WorkspaceController& controller, QWidget* parent = nullptr);

    QToolButton* toolButton(const QString& toolId) const { return m_toolButtons.value(toolId); }

private:
    QWidget* makeGroup(const QList<std::pair<QString, QString>>& tools, const QStringList& icons);
    void refresh();

    WorkspaceController& m_controller;
    // Filled by makeGroup, keyed by tool id.
    QHash<QString, QToolButton*> m_toolButtons;
    QPushButton* m_detect = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_wandStrip = nullptr;
    QPushButton* m_aiToggle = nullptr;
    QWidget* m_tolerance = nullptr;
    QSlider* m_toleranceSlider = nullptr;
    QLabel* m_toleranceValue = nullptr;
};

}  // namespace tarmelo
