#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;

namespace tarmelo {

class AiModelDialog;
class EditorArea;
class ImageQueuePanel;
class LayersPanel;
class ProjectBar;
class ProjectKeeper;
class MapSettingsPanel;
class ShapeStylePanel;
class SlotListPanel;
class ToolBar;
class WorkspaceController;

// The whole UI inside the window: header, the three columns and the footer.
class MainView : public QWidget {
    Q_OBJECT
public:
    using FileChooser = std::function<QStringList(QWidget* parent)>;

    MainView(WorkspaceController& controller, ProjectKeeper& project, QWidget* parent = nullptr);

    // The header doubles as the window's title bar: the host puts its window controls here and
    // moves the window when the header's own background is pressed.
    QWidget* header() const { return m_header; }
    QWidget* footer() const { return m_footer; }
    void setWindowControls(QWidget* controls);

    // The file chooser for screenshots and layer pictures; tests put their own in.
    void setFileChooser(FileChooser chooser) { m_chooseFiles = std::move(chooser); }
    void chooseAndImport();
    void chooseAndAddLayers();

    ToolBar* toolBar() const { return m_toolBar; }
    EditorArea* editorArea() const { return m_editorArea; }
    QWidget* leftColumn() const { return m_leftColumn; }
    LayersPanel* layersPanel() const { return m_layers; }
    SlotListPanel* slotListPanel() const { return m_slotList; }
    MapSettingsPanel* mapSettingsPanel() const { return m_mapSettings; }
    QWidget* rightColumn() const { return m_rightColumn; }
    ShapeStylePanel* shapeStylePanel() const { return m_shapeStyle; }
    QWidget* shapeCard() const;
    QPushButton* exportCurrentButton() const { return m_exportCurrent; }
    QPushButton* exportBatchButton() const { return m_exportBatch; }
    ProjectBar* projectBar() const { return m_projectBar; }
    // "AI 模型", over the whole window.
    AiModelDialog* aiModelDialog();
    void showAiModels();

Q_SIGNALS:
    void aboutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    QWidget* makeLeftColumn();
    QWidget* makeRightColumn();
    void refreshExportButtons();
    void placeQueue();
    void placeShapeCard();

    WorkspaceController& m_controller;
    ProjectKeeper& m_project;
    FileChooser m_chooseFiles;
    QWidget* m_header = nullptr;
    QWidget* m_footer = nullptr;
    QBoxLayout* m_chromeSlot = nullptr;
    ToolBar* m_toolBar = nullptr;
    EditorArea* m_editorArea = nullptr;
    QWidget* m_leftColumn = nullptr;
    ImageQueuePanel* m_queue = nullptr;
    LayersPanel* m_layers = nullptr;
    QWidget* m_rightColumn = nullptr;
    QBoxLayout* m_rightLayout = nullptr;
    ShapeStylePanel* m_shapeStyle = nullptr;
    QFrame* m_shapeCard = nullptr;
    MapSettingsPanel* m_mapSettings = nullptr;
    SlotListPanel* m_slotList = nullptr;
    QPushButton* m_exportCurrent = nullptr;
    QPushButton* m_exportBatch = nullptr;
    ProjectBar* m_projectBar = nullptr;
    AiModelDialog* m_aiModels = nullptr;
    int m_spinTimer = 0;
    int m_spinAngle = 0;
};

}  // namespace tarmelo
