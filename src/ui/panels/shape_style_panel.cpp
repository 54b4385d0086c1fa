/*
 * Shows and edits the style of the controller's selected shape. Each control builds a ShapePatch
 * that carries only its one field and hands it to patchSelected, which patches whichever shape is
 * selected at that moment. The controller's selection, active-image and document signals then call
 * refresh. It reads the shape back into the controls and hides the whole panel when nothing is
 * selected. Rows that only filled kinds use are hidden by kind and fill mode without giving up
 * their room.
 */
#include "ui/panels/shape_style_panel.h"

#include "ui/icons.h"
#include "ui/panels/color_pair.h"
#include "ui/panels/labeled_slider.h"
#include "ui/panels/panel_fields.h"
#include "workspace/workspace_controller.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

// Unknown kinds fall back to the raw kind string in the title.
QString kindName(const QString& kind) {
    if (kind == QLatin1String("rect"))
        return QStringLiteral("矩形");
    if (kind == QLatin1String("ellipse"))
        return QStringLiteral("椭圆 / 圆");
    if (kind == QLatin1String("line"))
        return QStringLiteral("直线");
    if (kind == QLatin1String("arrow"))
        return QStringLiteral("箭头");
    return kind;
}

// Only rect and ellipse take a fill; line, arrow and any other kind use the stroke rows alone.
bool hasFill(const QString& kind) { return kind == QLatin1String("rect") || kind == QLatin1String("ellipse"); }

// The panel's own look: a violet frame that sets it apart from the map settings below it. The
// shared controls (colour pairs, sliders, segmented bars) take theirs from the theme.
const char* const kStyle = R"(
#shapeStyleBox { background: rgba(139,92,246,0.05); border: 1px solid rgba(139,92,246,0.3); border-radius: 12px; }
#shapeStyleBox QLabel { background: transparent; }
#shapeStyleDivider { background: rgba(255,255,255,0.05); border: none; }
#shapeDelete { background: transparent; border: none; border-radius: 8px; padding: 4px; }
#shapeDelete:hover { background: rgba(244,63,94,0.15); }
)";

}  // namespace

ShapeStylePanel::ShapeStylePanel(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    // The stylesheet is set on this widget, so its rules reach only this panel and its children.
    setStyleSheet(QString::fromUtf8(kStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("shapeStyleBox"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(12);
    outer->addWidget(box);
    // The divider lies outside the framed box and parts the panel from what follows it.
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("shapeStyleDivider"));
    divider->setFixedHeight(1);
    outer->addWidget(divider);

    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_delete = new QToolButton;
    m_delete->setObjectName(QStringLiteral("shapeDelete"));
    m_delete->setIcon(outlineIcon(QStringLiteral("trash"), QColor(0xfb, 0x71, 0x85), 16));
    m_delete->setToolTip(QStringLiteral("删除图形"));
    m_delete->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_delete);
    column->addLayout(titleRow);

    auto* colors = new QGridLayout;
    colors->setContentsMargins(0, 0, 0, 0);
    colors->setHorizontalSpacing(12);
    m_stroke = new ColorPair;
    m_stroke->setObjectName(QStringLiteral("strokeColor"));
    m_fill = new ColorPair;
    m_fill->setObjectName(QStringLiteral("fillColor"));
    // The fill colour sits inside its captioned box so that refresh can hide caption and swatch
    // together.
    m_fillColorBox = captioned(QStringLiteral("填充颜色"), m_fill);
    colors->addWidget(captioned(QStringLiteral("线条颜色"), m_stroke), 0, 0);
    colors->addWidget(m_fillColorBox, 0, 1);
    // Equal stretch gives the stroke and fill columns the same width.
    colors->setColumnStretch(0, 1);
    colors->setColumnStretch(1, 1);
    column->addLayout(colors);

    m_hollow = segmentButton(QStringLiteral("空心 (无填充)"));
    m_solid = segmentButton(QStringLiteral("实心 (半透明)"));
    m_fillModeBox = captioned(QStringLiteral("图形填充方式"), segmentBar({m_hollow, m_solid}));
    column->addWidget(m_fillModeBox);

    m_strokeWidth =
        new LabeledSlider(QStringLiteral("线条粗细"), 0, 24, 1, LabeledSlider::suffixed(QStringLiteral("px")), true);
    m_strokeWidth->setObjectName(QStringLiteral("strokeWidth"));
    column->addWidget(m_strokeWidth);
    m_fillOpacity = new LabeledSlider(QStringLiteral("填充不透明度"), 0.1, 1, 0.05, LabeledSlider::percent());
    m_fillOpacity->setObjectName(QStringLiteral("fillOpacity"));
    column->addWidget(m_fillOpacity);

    // Rows a kind or a fill mode does not use keep their room, so choosing another shape moves
    // nothing under the pointer.
    for (QWidget* row : {m_fillColorBox, m_fillModeBox, static_cast<QWidget*>(m_fillOpacity)}) {
        QSizePolicy policy = row->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        row->setSizePolicy(policy);
    }

    // Every control sends the one field it edits.
    connect(m_delete, &QToolButton::clicked, this,
            [this] { m_controller.removeShape(m_controller.selectedShapeId()); });
    connect(m_stroke, &ColorPair::colorEdited, this, [this](const QString& c) {
        ShapePatch patch;
        patch.strokeColor = c;
        patchSelected(patch);
    });
    connect(m_fill, &ColorPair::colorEdited, this, [this](const QString& c) {
        ShapePatch patch;
        patch.fillColor = c;
        patchSelected(patch);
    });
    // Hollow is stored as fillOpacity 0, not as a separate flag; refresh reads any opacity above 0
    // as solid.
    connect(m_hollow, &QPushButton::clicked, this, [this] {
        ShapePatch patch;
        patch.fillOpacity = 0.0;
        patchSelected(patch);
    });
    connect(m_solid, &QPushButton::clicked, this, [this] {
        const Shape* shape = m_controller.selectedShape();
        if (!shape)
            return;
        // A solid shape keeps its opacity; one coming from hollow starts at the default.
        ShapePatch patch;
        // For example, a shape at 0.4 stays at 0.4, while a hollow one at 0 takes
        // solidFillOpacity.
        patch.fillOpacity = shape->fillOpacity > 0 ? shape->fillOpacity : solidFillOpacity;
        patchSelected(patch);
    });
    connect(m_strokeWidth, &LabeledSlider::valueChanged, this, [this](double v) {
        ShapePatch patch;
        patch.strokeWidth = v;
        patchSelected(patch);
    });
    connect(m_fillOpacity, &LabeledSlider::valueChanged, this, [this](double v) {
        ShapePatch patch;
        patch.fillOpacity = v;
        patchSelected(patch);
    });

    // These connections use the panel as their context, so they are dropped when the panel is
    // destroyed.
    connect(&m_controller, &WorkspaceController::selectionChanged, this, &ShapeStylePanel::refresh);
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &ShapeStylePanel::refresh);
    // Only a change to the active image's document triggers a refresh; changes under other ids are
    // ignored.
    connect(&m_controller, &WorkspaceController::documentChanged, this, [this](const QString& id) {
        if (id == m_controller.activeId())
            refresh();
    });
    // This first refresh sets the controls and their visibility before any signal arrives.
    refresh();
}

void ShapeStylePanel::patchSelected(const ShapePatch& patch) {
    // The target id is read at call time, so an edit lands on the shape that was selected when the
    // edit was made.
    m_controller.patchShape(m_controller.selectedShapeId(), patch);
}

void ShapeStylePanel::refresh() {
    const Shape* shape = m_controller.selectedShape();
    // With no selection the whole panel hides, and the controls keep their last values.
    setVisible(shape != nullptr);
    if (!shape)
        return;
    const bool fill = hasFill(shape->kind);
    // Any fillOpacity above 0 counts as solid, which matches the 0 that the hollow button writes.
    const bool solid = shape->fillOpacity > 0;
    m_title->setText(QStringLiteral("图形样式 · ") + kindName(shape->kind));
    m_stroke->setColor(shape->strokeColor);
    m_fill->setColor(shape->fillColor);
    m_fillColorBox->setVisible(fill);
    m_fillModeBox->setVisible(fill);
    m_hollow->setChecked(!solid);
    m_solid->setChecked(solid);
    m_strokeWidth->setValue(shape->strokeWidth);
    // The opacity slider shows only for a filled kind in solid mode. A hollow rect (opacity 0)
    // hides the slider but keeps its room, and a line also hides the fill colour and fill mode
    // rows.
    m_fillOpacity->setVisible(fill && solid);
    m_fillOpacity->setValue(shape->fillOpacity);
}

}  // namespace tarmelo
