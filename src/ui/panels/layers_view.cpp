#include "ui/panels/layers_view.h"

#include "ui/panels/layers_model.h"
#include "ui/panels/layers_row_delegate.h"

#include <QMouseEvent>

namespace tarmelo {

LayersView::LayersView(LayersModel* model, QWidget* parent)
    : PaintedRowsView(new LayersRowDelegate, parent), m_model(model),
      m_delegate(static_cast<LayersRowDelegate*>(itemDelegate())) {
    setObjectName(QStringLiteral("layerList"));
    setModel(model);
}

void LayersView::setDetail(QWidget* detail) {
    m_detail = detail;
    m_detail->setParent(viewport());
    m_detail->hide();
}

void LayersView::fitToRows() {
    // Only the selected row holds the detail block; with none selected it is not measured (at
    // start-up that would polish and lay out the whole hidden block for nothing).
    if (m_detail && m_model->selectedRow() >= 0)
        m_delegate->setDetailHeight(m_detail->sizeHint().height());
    // The selected row's height follows the selection and the detail block; the list caches row
    // sizes, so it lays them out anew.
    doItemsLayout();
    int height = 2 * frameWidth();
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += sizeHintForRow(row);
    setFixedHeight(height);
    placeDetail();
}

void LayersView::placeDetail() {
    if (!m_detail)
        return;
    const int row = m_model->selectedRow();
    if (row < 0) {
        m_detail->hide();
        return;
    }
    m_detail->setGeometry(LayersRowDelegate::detailRect(visualRect(m_model->index(row)), m_delegate->detailHeight()));
    m_detail->show();
}

void LayersView::updateGeometries() {
    QListView::updateGeometries();
    placeDetail();
}

void LayersView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeDetail();
}

void LayersView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return QListView::mousePressEvent(event);
    const QRect row = visualRect(index);
    const QString id = index.data(LayersModel::IdRole).toString();
    const QPoint at = event->position().toPoint();
    if (LayersRowDelegate::eyeRect(row).contains(at))
        Q_EMIT visibilityToggled(id);
    else if (LayersRowDelegate::upRect(row).contains(at))
        Q_EMIT moveRequested(id, +1);
    else if (LayersRowDelegate::downRect(row).contains(at))
        Q_EMIT moveRequested(id, -1);
    else if (LayersRowDelegate::trashRect(row).contains(at))
        Q_EMIT removeRequested(id);
    else if (LayersRowDelegate::nameRect(row).contains(at))
        edit(index);  // typing in the field does not select the row
    else
        Q_EMIT selectRequested(id);
    event->accept();
}

}  // namespace tarmelo
