#pragma once

#include <QList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace tarmelo {

class LayersDetail;
class LayersModel;
class LayersView;
class WorkspaceController;

// The active image's picture layers: add pictures from files or map icons, then order, show or
// hide, rename, delete and set up each one. Everything is dimmed and inactive without an image.
class LayersPanel : public QWidget {
    Q_OBJECT
public:
    explicit LayersPanel(WorkspaceController& controller, QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_add; }
    const QList<QToolButton*>& presetButtons() const { return m_presets; }
    QFrame* iconStrip() const { return m_strip; }
    QLabel* hint() const { return m_hint; }
    LayersView* view() const { return m_view; }
    LayersModel* model() const { return m_model; }
    LayersDetail* detail() const { return m_detail; }

    // The panel's height without layers at `width`: its heading, the icon strip and the hint.
    // The column sizes the queue above by this, so adding layers never moves the strip.
    int restingHeight(int width) const;

Q_SIGNALS:
    // "添加图片" was pressed: the owner chooses the files and adds them.
    void addRequested();

private:
    QFrame* makeIconStrip();
    void refresh();

    WorkspaceController& m_controller;
    QPushButton* m_add = nullptr;
    QFrame* m_strip = nullptr;
    QList<QToolButton*> m_presets;
    QLabel* m_hint = nullptr;
    LayersModel* m_model = nullptr;
    LayersView* m_view = nullptr;
    LayersDetail* m_detail = nullptr;
};

}  // namespace tarmelo
