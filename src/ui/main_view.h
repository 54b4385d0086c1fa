#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace tarmelo {

class AiModelDialog;
class EditorArea;
class ImageQueuePanel;
class LayersPanel;
class ProjectBar;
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

    explicit MainView(WorkspaceController& controller, QWidget* parent = nullptr);

    // The header doubles as the window's title bar: the host puts its window controls here and
    // moves the window when the header's own background is pressed.
    QWidget* header() const { return m_header; }
    void setWindowControls(QWidget* controls);

    // The file chooser for screenshots and layer pictures; tests put their own in.
    void setFileChooser(FileChooser chooser) { m_chooseFiles = std::move(chooser); }
    void chooseAndImport();
    void chooseAndAddLayers();

    ToolBar* toolBar() const { return m_toolBar; }
    EditorArea* editorArea() const { return m_editorArea; }
    QWidget* leftColumn() const { return m_leftColumn; }
    ImageQueuePanel* imageQueuePanel() const { return m_queue; }
    LayersPanel* layersPanel() const { return m_layers; }
    SlotListPanel* slotListPanel() const { return m_slotList; }
    MapSettingsPanel* mapSettingsPanel() const { return m_mapSettings; }
    QWidget* rightColumn() const { return m_rightColumn; }
    ShapeStylePanel* shapeStylePanel() const { return m_shapeStyle; }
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
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    QWidget* makeLeftColumn();
    QWidget* makeRightColumn();
    void refreshExportButtons();

    WorkspaceController& m_controller;
    FileChooser m_chooseFiles;
    QWidget* m_header = nullptr;
    QBoxLayout* m_chromeSlot = nullptr;
    ToolBar* m_toolBar = nullptr;
    EditorArea* m_editorArea = nullptr;
    QWidget* m_leftColumn = nullptr;
    ImageQueuePanel* m_queue = nullptr;
    LayersPanel* m_layers = nullptr;
    QWidget* m_rightColumn = nullptr;
    QBoxLayout* m_rightLayout = nullptr;
    ShapeStylePanel* m_shapeStyle = nullptr;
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
