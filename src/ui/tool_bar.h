#pragma once

#include <QHash>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace tarmelo {

class WorkspaceController;

// The row above the editor: tool buttons, "自动识别货场" and "清空"; and the wand options strip,
// which floats over the top-left corner of the editor while the wand is the tool.
//
// The row places its pieces itself on one line where they fit (the window's default size
// included), the action buttons dropping their texts before the row takes a second line. Where
// everything goes depends only on the row's width, never on the tool or the wand mode: the wand
// strip lies over the canvas instead of in the row, so choosing the wand or flipping AI moves
// nothing under the pointer, and the row's height (and with it the canvas) stays put.
class ToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ToolBar(WorkspaceController& controller, QWidget* parent = nullptr);

    QToolButton* toolButton(const QString& toolId) const { return m_toolButtons.value(toolId); }
    QPushButton* aiToggle() const { return m_aiToggle; }
    // The small mark beside the AI switch that says where the model comes from; a click opens
    // "AI 模型".
    QToolButton* aiStatusMark() const { return m_aiStatus; }
    // The wand options, a child of the options host once there is one.
    QWidget* wandStrip() const { return m_wandStrip; }
    // The widget the wand strip floats over (the editor area), at its top-left corner.
    void setOptionsHost(QWidget* host);
    // Lines the row takes at its present width.
    int lineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user asked for the "AI 模型" dialog (the status mark, or the AI switch's menu).
    void aiModelsRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Measures;
    struct StripMeasures;
    struct Placement;

    QWidget* makeGroup(const QList<std::pair<QString, QString>>& tools, const QStringList& icons);
    Measures measure() const;
    StripMeasures measureStrip() const;
    Placement place(int width) const;
    Placement flow(int width, const Measures& m, int compact) const;
    void placeStrip(const StripMeasures& m);
    void placeShownStrip();
    void arrange();
    void refresh();
    void refreshAiStatus();

    WorkspaceController& m_controller;
    QHash<QString, QToolButton*> m_toolButtons;
    QList<QWidget*> m_groups;
    QPushButton* m_detect = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_wandStrip = nullptr;
    QPushButton* m_aiToggle = nullptr;
    QToolButton* m_aiStatus = nullptr;
    QLabel* m_toleranceLabel = nullptr;
    QSlider* m_toleranceSlider = nullptr;
    QLabel* m_toleranceValue = nullptr;
    QWidget* m_optionsHost = nullptr;
};

}  // namespace tarmelo
