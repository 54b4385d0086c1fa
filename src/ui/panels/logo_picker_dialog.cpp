#include "ui/panels/logo_picker_dialog.h"

#include "core/blobs_and_pictures.h"
#include "ui/file_chooser.h"
#include "ui/icons.h"
#include "ui/panels/logo_picker_model.h"
#include "ui/panels/logo_thumbnails.h"
#include "ui/panels/logo_tile_delegate.h"
#include "workspace/company_logos.h"
#include "workspace/workspace_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcLogoPicker, "tarmelo.workspace.logopicker")

namespace {

constexpr int kMaxWidth = 768;
constexpr double kMaxHeightShare = 0.8;
constexpr int kGridMargin = 12;

QString chooseImageWithDialog(QWidget* parent) {
    return chooseFileToOpen(parent, QStringLiteral("选择 Logo 图片"),
                            QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
}

}  // namespace

LogoPickerDialog::LogoPickerDialog(WorkspaceController& controller, QWidget* window)
    : ModalLayer(window), m_controller(controller), m_chooseImage(chooseImageWithDialog) {
    setObjectName(QStringLiteral("logoPicker"));
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const Head head = makeHead(QStringLiteral("选择公司徽标"));
    m_head = head.row;
    m_close = head.close;
    column->addWidget(m_head);

    m_tools = new QWidget;
    auto* toolRow = new QHBoxLayout(m_tools);
    toolRow->setContentsMargins(16, 12, 16, 8);
    toolRow->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("logoSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索公司名称…"));
    m_search->addAction(outlineIcon(QStringLiteral("search"), QColor(0x94, 0xa3, 0xb8), 16),
                        QLineEdit::LeadingPosition);
    m_upload = new QPushButton(outlineIcon(QStringLiteral("upload"), QColor(0xe2, 0xe8, 0xf0), 16),
                               QStringLiteral("上传自定义"));
    m_useText =
        new QPushButton(outlineIcon(QStringLiteral("type"), QColor(0xe2, 0xe8, 0xf0), 16), QStringLiteral("改用文字"));
    for (QPushButton* button : {m_upload, m_useText}) {
        button->setObjectName(QStringLiteral("ghostButton"));
        button->setCursor(Qt::PointingHandCursor);
        // Enter in the search field must not press one of them.
        button->setAutoDefault(false);
    }
    toolRow->addWidget(m_search, 1);
    toolRow->addWidget(m_upload);
    toolRow->addWidget(m_useText);
    column->addWidget(m_tools);

    m_model = new LogoPickerModel(this);
    m_delegate = new LogoTileDelegate(this);
    m_grid = new QListView;
    m_grid->setObjectName(QStringLiteral("logoGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setUniformItemSizes(true);
    m_grid->setSpacing(0);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->verticalScrollBar()->setSingleStep(24);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setMouseTracking(true);
    m_grid->viewport()->setAttribute(Qt::WA_Hover);
    m_grid->setCursor(Qt::PointingHandCursor);
    // Typing always goes to the search field, and a key meant for the map behind never starts
    // from the grid.
    m_grid->setFocusPolicy(Qt::NoFocus);
    // The grid stays see-through: the panel and the layer's picture of the window show between
    // the tiles. A scroll repaints that picture under the grid, which is one copy, not a blur.
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(m_delegate);
    m_empty = new QLabel(QStringLiteral("未找到匹配的公司"));
    m_empty->setObjectName(QStringLiteral("logoEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(160);
    m_empty->hide();
    auto* gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(kGridMargin, 0, kGridMargin, kGridMargin);
    gridBox->addWidget(m_grid, 1);
    gridBox->addWidget(m_empty, 1);
    column->addLayout(gridBox, 1);

    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    connect(m_search, &QLineEdit::textChanged, this, &LogoPickerDialog::search);
    connect(m_upload, &QPushButton::clicked, this, &LogoPickerDialog::upload);
    connect(m_useText, &QPushButton::clicked, this, &LogoPickerDialog::useText);
    connect(m_grid, &QListView::clicked, this, &LogoPickerDialog::choose);
    connect(m_grid, &QListView::activated, this, &LogoPickerDialog::choose);
    // A finished thumbnail shows at once in the tile that asked for it; only that tile is redrawn.
    connect(&LogoThumbnails::instance(), &LogoThumbnails::ready, this, [this](const QString& ref) {
        if (const int row = m_model->rowOf(ref); row >= 0 && m_grid->isVisible())
            m_grid->update(m_model->index(row));
    });
}

int LogoPickerDialog::columnsFor(int width) {
    if (width >= 768)
        return 5;
    if (width >= 640)
        return 4;
    return 3;
}

void LogoPickerDialog::openPicker() {
    const MapSettings& settings = m_controller.effectiveSettings();
    m_model->setCurrentFile(settings.logoImage.value_or(QString()));
    open();
    fitToWindow();
    m_search->setFocus(Qt::PopupFocusReason);
}

void LogoPickerDialog::resizeEvent(QResizeEvent* event) {
    ModalLayer::resizeEvent(event);
    fitToWindow();
}

// At most 768 wide and 80 % of the window high; shorter when the whole catalogue needs less. The grid's
// cells follow from the panel's width, so the column count never waits on a layout pass.
void LogoPickerDialog::fitToWindow() {
    const QSize window = size();
    const int width = std::max(240, std::min(kMaxWidth, window.width() - 32));
    const int columns = columnsFor(window.width());
    const int scrollBar =
        m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid->verticalScrollBar());
    const QSize cell((width - 2 * kGridMargin - scrollBar) / columns,
                     LogoTileDelegate::kTileHeight + LogoTileDelegate::kGap);
    if (cell != m_grid->gridSize()) {
        m_delegate->setCellSize(cell);
        m_grid->setGridSize(cell);
    }
    // Sized for the whole catalogue, not for what the search finds: the panel and its search
    // field stay where they are while the user types.
    const int rows = (int(companyLogos().size()) + columns - 1) / columns;
    const int body = std::max(rows * cell.height(), m_empty->minimumHeight());
    const int wanted = m_head->sizeHint().height() + m_tools->sizeHint().height() + body + kGridMargin + 2;
    panel()->setFixedSize(width, std::min(wanted, int(window.height() * kMaxHeightShare)));
}

void LogoPickerDialog::search(const QString& text) {
    m_model->setSearch(text);
    const bool none = m_model->rowCount() == 0;
    m_grid->setVisible(!none);
    m_empty->setVisible(none);
    m_grid->scrollToTop();
    fitToWindow();
}

void LogoPickerDialog::choose(const QModelIndex& index) {
    if (!index.isValid() || !isVisible())
        return;
    const CompanyLogo& logo = m_model->logoAt(index.row());
    MapSettingsPatch patch;
    patch.logoImage.emplace(logo.file);
    patch.logoName.emplace(logo.name);
    m_controller.updateSettings(patch);
    hide();
}

void LogoPickerDialog::upload() {
    const QString path = m_chooseImage(window());
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLogoPicker) << "cannot read" << path << file.errorString();
        return;
    }
    QByteArray bytes = file.readAll();
    if (pictureFormat(bytes).isEmpty()) {
        qCWarning(lcLogoPicker) << path << "is no picture we read";
        return;
    }
    // The handle is never released: the logo may be chosen again at any time until the program ends.
    MapSettingsPatch patch;
    patch.logoImage.emplace(makeBlob(std::move(bytes)));
    patch.logoName.emplace(QFileInfo(path).fileName());
    m_controller.updateSettings(patch);
    hide();
}

void LogoPickerDialog::useText() {
    // Both fields present in the edit and empty, so the merge removes them.
    MapSettingsPatch patch;
    patch.logoImage.emplace();
    patch.logoName.emplace();
    m_controller.updateSettings(patch);
    hide();
}

}  // namespace tarmelo
