#pragma once

#include "ui/panels/painted_rows.h"

namespace tarmelo {

class LayersModel;
class LayersRowDelegate;

// The layer rows. It is as tall as its rows: the column around it does the scrolling. A press on
// a row's button acts on that layer without selecting it, on the name opens its field, anywhere
// else on the row selects the layer. The detail block, a widget of its own, is laid into the
// selected row; presses inside it stay with it.
class LayersView : public PaintedRowsView {
    Q_OBJECT
public:
    explicit LayersView(LayersModel* model, QWidget* parent = nullptr);

    LayersRowDelegate* rowDelegate() const { return m_delegate; }
    // Takes the detail block; it shows only in the selected row.
    void setDetail(QWidget* detail);
    // Lays the rows out again for the current selection and detail height, fits the height to
    // them and puts the detail block in place.
    void fitToRows();

Q_SIGNALS:
    void selectRequested(const QString& layerId);
    void visibilityToggled(const QString& layerId);
    void moveRequested(const QString& layerId, int step);
    void removeRequested(const QString& layerId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void placeDetail();

    LayersModel* m_model = nullptr;
    LayersRowDelegate* m_delegate = nullptr;
    QWidget* m_detail = nullptr;
};

}  // namespace tarmelo
