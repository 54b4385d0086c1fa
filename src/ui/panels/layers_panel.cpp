/*
 * Builds the layers panel: a heading with the add button, a strip of preset icon buttons, a hint
 * shown when there are no layers, and the layer list with the detail block inside it. User actions
 * from the row delegate, the view and the detail block become controller calls. Each preset button
 * calls addPresetLayer. The controller's changes come back through LayersModel::changed into
 * refresh. refresh enables or dims the controls, swaps the hint and the list, shows the selected
 * layer in the detail block and resizes the list. The panel never writes to the model directly.
 */
#include "ui/panels/layers_panel.h"

#include "core/blobs_and_pictures.h"
#include "ui/icons.h"
#include "ui/panels/layers_detail.h"
#include "ui/panels/layers_model.h"
#include "ui/panels/layers_row_delegate.h"
#include "ui/panels/layers_view.h"
#include "ui/small_copies.h"
#include "workspace/icon_presets.h"
#include "workspace/workspace_controller.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

// Preset buttons are 28 pixels square and hold icons kPresetIcon points across.
constexpr int kPresetButton = 28;
constexpr int kPresetIcon = kPresetStripIcon;

// The panel's own look; what it shares with the other panels comes from the theme.
const char* const kStyle = R"(
#layersAdd { background: rgba(255,255,255,0.05); color: #e2e8f0; border: none; border-radius: 10px;
             padding: 5px 10px; font-size: 12px; font-weight: 500; }
#layersAdd:hover { background: rgba(255,255,255,0.1); }
#layersAdd:disabled { color: rgba(226,232,240,0.4); background: rgba(255,255,255,0.02); }
#iconStrip { background: rgba(255,255,255,0.02); border: 1px solid rgba(255,255,255,0.05); border-radius: 12px; }
#iconStripLabel { font-size: 11px; color: #94a3b8; background: transparent; }
#iconStripLabel:disabled { color: rgba(148,163,184,0.4); }
#presetButton { background: #ffffff; border: 1px solid rgba(255,255,255,0.1); border-radius: 6px; padding: 0; }
#presetButton:hover { background: #e2e8f0; }
#presetButton:pressed { background: #cbd5e1; }
#presetButton:disabled { background: rgba(255,255,255,0.4); }
#layerList { background: transparent; border: none; outline: none; }
#layerDetail { background: transparent; }
#layerDetail QLabel { background: transparent; }
#sliderValue { font-size: 12px; color: #e2e8f0; }
#layerNameField { background: rgba(11,15,23,0.6); border: 1px solid rgba(225,29,42,0.7); border-radius: 8px;
                  padding: 0 7px; color: #f1f5f9; font-size: 13px; }
#layerNumberField { background: rgba(11,15,23,0.6); border: 1px solid rgba(255,255,255,0.1); border-radius: 8px;
                    padding: 4px 8px; color: #f1f5f9; font-size: 12px; }
#layerNumberField:focus { border-color: rgba(225,29,42,0.7); }
#colorText { background: rgba(255,255,255,0.05); border: 1px solid rgba(255,255,255,0.1); border-radius: 8px;
             padding: 5px 8px; font-family: monospace; font-size: 12px; color: #e2e8f0; }
)";

// The preset's picture at 20 × 20, normal and faded for a disabled strip. At one device pixel per
// point the build's copy has them ready; other densities draw them from the full picture.
QIcon presetIcon(int index, const IconPreset& preset, const QByteArray& stripCopy) {
    // side is in device pixels. Only when it equals kPresetStripIcon, as at a ratio of 1, can the
    // prebuilt images from the strip copy be used.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    const int side = qRound(kPresetIcon * dpr);
    QImage picture;
    QIcon icon;
    // Mode 0 gives the Normal icon and mode 1 the Disabled one. Each mode has its own opacity in
    // kPresetStripOpacity.
    for (const int mode : {0, 1}) {
        QImage image = side == kPresetStripIcon ? presetStripIconFromCopy(stripCopy, index, mode) : QImage();
        // When the copy gives no image for this index and mode, or the density differs, the icon
        // is drawn from the preset's own picture.
        if (image.isNull()) {
            // The full picture is read at most once per preset and shared by both modes. An
            // unreadable source is passed on as an empty byte array.
            if (picture.isNull())
                picture = readBundledPng(readSource(QLatin1Char('/') + preset.file).value_or(QByteArray()));
            image = drawPresetStripIcon(picture, side, kPresetStripOpacity[mode]);
        }
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        // The ratio makes a pixmap `side` pixels across paint at kPresetIcon points.
        pixmap.setDevicePixelRatio(dpr);
        icon.addPixmap(pixmap, mode == 0 ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

}  // namespace

LayersPanel::LayersPanel(WorkspaceController& controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("layersPanel"));
    setStyleSheet(QString::fromUtf8(kStyle));
    // With a fixed vertical policy the panel's height follows its size hint, which grows as
    // fitToRows sets the list's height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(outlinePixmap(QStringLiteral("layers"), QColor(0xe2, 0xe8, 0xf0), 16,
                                  qGuiApp ? qGuiApp->devicePixelRatio() : 1));
    auto* title = new QLabel(QStringLiteral("图层"));
    title->setObjectName(QStringLiteral("panelTitle"));
    m_add = new QPushButton(outlineIcon(QStringLiteral("image-plus"), QColor(0xe2, 0xe8, 0xf0), 14),
                            QStringLiteral("添加图片"));
    m_add->setObjectName(QStringLiteral("layersAdd"));
    m_add->setCursor(Qt::PointingHandCursor);
    heading->addWidget(icon);
    heading->addWidget(title);
    heading->addStretch(1);
    heading->addWidget(m_add);
    column->addLayout(heading);
    // The panel only forwards the click; its owner chooses the files.
    connect(m_add, &QPushButton::clicked, this, &LayersPanel::addRequested);

    column->addWidget(makeIconStrip());

    m_hint = new QLabel(QStringLiteral("暂无图层。点「添加图片」可在底图上叠加 logo / 箭头 / 截图，\n"
                                       "然后用「选择」工具拖动或拖角缩放。"));
    m_hint->setObjectName(QStringLiteral("hintBox"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(12, 12, 12, 12);
    column->addWidget(m_hint);

    m_model = new LayersModel(m_controller, this);
    m_view = new LayersView(m_model);
    m_detail = new LayersDetail;
    // setDetail moves the detail block into the view's viewport and hides it until a row is
    // selected.
    m_view->setDetail(m_detail);
    column->addWidget(m_view);

    connect(m_view->rowDelegate(), &LayersRowDelegate::fieldEdited, this,
            [this](const QString& id, const QString& name) {
                // The patch carries only the new name typed into the row's field.
                LayerPatch patch;
                patch.name = name;
                m_controller.patchLayer(id, patch);
            });
    connect(m_view, &LayersView::visibilityToggled, this, [this](const QString& id) {
        // The current visibility is read from the document when the click arrives, and its
        // opposite is sent. An id no longer in the active image is ignored.
        const ImageDocument* doc = m_controller.activeImage();
        const Layer* layer = doc ? findById(doc->overlays, id) : nullptr;
        if (!layer)
            return;
        LayerPatch patch;
        patch.visible = !layer->visible;
        m_controller.patchLayer(id, patch);
    });
    connect(m_view, &LayersView::selectRequested, &m_controller, &WorkspaceController::selectLayer);
    connect(m_view, &LayersView::moveRequested, &m_controller, &WorkspaceController::reorderLayer);
    connect(m_view, &LayersView::removeRequested, &m_controller, &WorkspaceController::removeLayer);
    // The detail block edits the selected layer, whichever that is when the edit arrives.
    connect(m_detail, &LayersDetail::edited, this,
            [this](const LayerPatch& patch) { m_controller.patchLayer(m_controller.selectedLayerId(), patch); });

    // Every model change (rows, fields or selection) runs refresh. The call after it makes the
    // first state match the controller.
    connect(m_model, &LayersModel::changed, this, &LayersPanel::refresh);
    refresh();
}

int LayersPanel::restingHeight(int width) const {
    // Polishing first applies the style sheet, so the size hints include its fonts and padding.
    ensurePolished();
    const int spacing = layout()->spacing();
    // The list is left out. For example, a heading of 30, a strip of 60, a hint of 50 and spacing
    // of 10 give 160.
    return layout()->itemAt(0)->sizeHint().height() + spacing + m_strip->sizeHint().height() + spacing
           + m_hint->heightForWidth(width);
}

QFrame* LayersPanel::makeIconStrip() {
    m_strip = new QFrame;
    m_strip->setObjectName(QStringLiteral("iconStrip"));
    auto* box = new QVBoxLayout(m_strip);
    box->setContentsMargins(8, 6, 8, 8);
    box->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("欧卡图标:"));
    label->setObjectName(QStringLiteral("iconStripLabel"));
    box->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    // The strip copy is read once and shared by every preset button.
    const QByteArray stripCopy = readSource(QLatin1String(kPresetStripFile)).value_or(QByteArray());
    for (int index = 0; index < iconPresets().size(); ++index) {
        const IconPreset& preset = iconPresets().at(index);
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("presetButton"));
        button->setFixedSize(kPresetButton, kPresetButton);
        button->setIcon(presetIcon(index, preset, stripCopy));
        button->setIconSize(QSize(kPresetIcon, kPresetIcon));
        button->setToolTip(QStringLiteral("添加") + preset.name);
        button->setAccessibleName(QStringLiteral("添加") + preset.name);
        button->setCursor(Qt::PointingHandCursor);
        // Each button's lambda keeps its own copy of the preset id.
        const QString id = preset.id;
        connect(button, &QToolButton::clicked, this, [this, id] { m_controller.addPresetLayer(id); });
        row->addWidget(button);
        m_presets.append(button);
    }
    row->addStretch(1);
    box->addLayout(row);
    return m_strip;
}

void LayersPanel::refresh() {
    const ImageDocument* doc = m_controller.activeImage();
    // Without an active image the add button and the whole strip are disabled. The preset icons
    // then show their Disabled pixmaps and the :disabled styles apply.
    m_add->setEnabled(doc != nullptr);
    m_strip->setEnabled(doc != nullptr);

    // The hint and the list are never shown together.
    const bool empty = m_model->rowCount() == 0;
    m_hint->setVisible(empty);
    m_view->setVisible(!empty);
    // With no selected layer the detail block keeps its last content. placeDetail hides it
    // whenever selectedRow is -1.
    const Layer* selected = doc ? findById(doc->overlays, m_controller.selectedLayerId()) : nullptr;
    if (selected)
        m_detail->showLayer(*selected);
    // This runs after showLayer, so the detail block's size hint reflects the layer just shown.
    m_view->fitToRows();
}

}  // namespace tarmelo
