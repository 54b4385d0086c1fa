#pragma once

#include "ui/modal_layer.h"

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace tarmelo {

class LogoPickerModel;
class LogoTileDelegate;
class WorkspaceController;

// "选择公司徽标": the company-logo catalogue as a searchable grid of tiles, plus an uploaded
// picture or the text logo instead. A choice goes to the controller's updateSettings and closes
// the dialog. One dialog serves every opening, so the search stays as it was left.
class LogoPickerDialog : public ModalLayer {
    Q_OBJECT
public:
    // Asks the user for one picture file; an empty path when nothing was chosen. Tests put their own in.
    using ImageChooser = std::function<QString(QWidget* parent)>;

    LogoPickerDialog(WorkspaceController& controller, QWidget* window);

    // Shows the current logo highlighted, with the keyboard focus in the search field.
    void openPicker();
    void setImageChooser(ImageChooser chooser) { m_chooseImage = std::move(chooser); }

    // The columns of the grid for a window `width` pixels wide.
    static int columnsFor(int width);

    QLineEdit* searchField() const { return m_search; }
    QListView* grid() const { return m_grid; }
    LogoPickerModel* model() const { return m_model; }
    QLabel* emptyHint() const { return m_empty; }
    QPushButton* uploadButton() const { return m_upload; }
    QPushButton* textButton() const { return m_useText; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(const QModelIndex& index);
    void upload();
    void useText();
    void search(const QString& text);
    void fitToWindow();

    WorkspaceController& m_controller;
    ImageChooser m_chooseImage;
    QLineEdit* m_search = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_useText = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_head = nullptr;
    QWidget* m_tools = nullptr;
    QListView* m_grid = nullptr;
    LogoPickerModel* m_model = nullptr;
    LogoTileDelegate* m_delegate = nullptr;
    QLabel* m_empty = nullptr;
};

}  // namespace tarmelo
