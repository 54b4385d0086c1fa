/*
 * Builds the editor's tool row and keeps it in step with the controller. The constructor lays out
 * two groups of checkable tool buttons, the recognise and clear buttons, and the wand options
 * strip. Every control writes straight to the controller, and refresh reads the controller back
 * whenever the tool, the wand options or the active image change. Buttons are registered by tool
 * id in m_toolButtons, so refresh can check the current tool's button and callers can look one up.
 */
#include "workspace/tool_bar.h"

#include "workspace/icons.h"
#include "workspace/workspace_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace tarmelo {

namespace {
// Colour of unchecked tool icons; checked buttons show a white pixmap instead.
const QColor kControlGrey(0xcb, 0xd5, 0xe1);

QString drawTip(const QString& shapeName) { return QStringLiteral("绘制") + shapeName; }
}  // namespace

ToolBar::ToolBar(WorkspaceController& controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("toolRow"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);

    // Tool pairs and icon names are matched by position: the n-th icon goes with the n-th pair, so
    // both lists must keep the same length and order.
    row->addWidget(makeGroup({{tools::select, QStringLiteral("选择 / 编辑")},
                              {tools::polygon, QStringLiteral("多边形勾勒")},
                              {tools::wand, QStringLiteral("魔棒 / AI 点选识别")},
                              {tools::region, QStringLiteral("框选批量识别 (AI)")},
                              {tools::array, QStringLiteral("矩形阵列生成")},
                              {tools::pan, QStringLiteral("平移")}},
                             {QStringLiteral("pointer"), QStringLiteral("pen"), QStringLiteral("wand"),
                              QStringLiteral("scan"), QStringLiteral("grid"), QStringLiteral("hand")}));
    row->addWidget(makeGroup({{tools::rect, drawTip(QStringLiteral("矩形"))},
                              {tools::ellipse, drawTip(QStringLiteral("椭圆 / 圆"))},
                              {tools::line, drawTip(QStringLiteral("直线"))},
                              {tools::arrow, drawTip(QStringLiteral("箭头"))}},
                             {QStringLiteral("square"), QStringLiteral("circle"), QStringLiteral("minus"),
                              QStringLiteral("arrow-up-right")}));

    m_detect = new QPushButton(outlineIcon(QStringLiteral("sparkles"), Qt::white, 16), QStringLiteral("自动识别货场"));
    m_detect->setObjectName(QStringLiteral("primaryButton"));
    connect(m_detect, &QPushButton::clicked, &m_controller, &WorkspaceController::autoDetect);
    row->addWidget(m_detect);

    m_clear = new QPushButton(outlineIcon(QStringLiteral("trash"), QColor(0xe2, 0xe8, 0xf0), 16), QStringLiteral("清空"));
    m_clear->setObjectName(QStringLiteral("ghostButton"));
    m_clear->setToolTip(QStringLiteral("清空当前图所有车位"));
    connect(m_clear, &QPushButton::clicked, &m_controller, &WorkspaceController::clearSlots);
    row->addWidget(m_clear);
    row->addStretch(1);

    // Wand options, shown while the wand is the tool.
    m_wandStrip = new QWidget;
    auto* strip = new QHBoxLayout(m_wandStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(8);
    m_aiToggle = new QPushButton;
    m_aiToggle->setObjectName(QStringLiteral("aiToggle"));
    m_aiToggle->setToolTip(QStringLiteral("AI 智能识别：点选即精准抠出车位/货场轮廓（首次使用需加载模型）"));
    m_aiToggle->setIcon(outlineIcon(QStringLiteral("sparkles"), Qt::white, 14));
    // Toggles from the controller's value, not the button's state. The label and look follow in
    // refresh through wandOptionsChanged.
    connect(m_aiToggle, &QPushButton::clicked, this, [this] { m_controller.setAiWand(!m_controller.aiWand()); });
    strip->addWidget(m_aiToggle);

    m_tolerance = new QWidget;
    auto* tolerance = new QHBoxLayout(m_tolerance);
    tolerance->setContentsMargins(0, 0, 0, 0);
    tolerance->setSpacing(8);
    auto* toleranceLabel = new QLabel(QStringLiteral("魔棒容差"));
    toleranceLabel->setObjectName(QStringLiteral("caption"));
    m_toleranceSlider = new QSlider(Qt::Horizontal);
    // The slider keeps its own range; setWandTolerance clamps again to the controller's limits.
    m_toleranceSlider->setRange(4, 60);
    m_toleranceSlider->setSingleStep(1);
    m_toleranceSlider->setFixedWidth(120);
    m_toleranceValue = new QLabel;
    m_toleranceValue->setObjectName(QStringLiteral("caption"));
    m_toleranceValue->setMinimumWidth(20);
    // The value label is not set here. It changes when the controller emits wandOptionsChanged,
    // which happens only when the clamped value differs.
    connect(m_toleranceSlider, &QSlider::valueChanged, &m_controller, &WorkspaceController::setWandTolerance);
    tolerance->addWidget(toleranceLabel);
    tolerance->addWidget(m_toleranceSlider);
    tolerance->addWidget(m_toleranceValue);
    strip->addWidget(m_tolerance);
    row->addWidget(m_wandStrip);

    connect(&m_controller, &WorkspaceController::toolChanged, this, &ToolBar::refresh);
    connect(&m_controller, &WorkspaceController::wandOptionsChanged, this, &ToolBar::refresh);
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &ToolBar::refresh);
    // Run once so the row matches the controller before any signal arrives.
    refresh();
}

QWidget* ToolBar::makeGroup(const QList<std::pair<QString, QString>>& toolList, const QStringList& icons) {
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("toolGroup"));
    group->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    for (qsizetype i = 0; i < toolList.size(); ++i) {
        const auto& [id, tip] = toolList[i];
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("toolButton"));
        button->setToolTip(tip);
        button->setCheckable(true);
        button->setFixedSize(40, 40);
        button->setIconSize(QSize(18, 18));
        // Grey for the normal state. The On pixmap used by checked buttons is white and rendered
        // at the widget's device pixel ratio.
        QIcon icon = outlineIcon(icons[i], kControlGrey);
        icon.addPixmap(outlinePixmap(icons[i], Qt::white, 18, devicePixelRatioF()), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        // The id is copied into its own capture, since a structured binding cannot be captured
        // directly before C++20.
        connect(button, &QToolButton::clicked, this, [this, id = id] {
            m_controller.setTool(id);
            refresh();  // a click on the current tool must stay checked
        });
        m_toolButtons.insert(id, button);
        layout->addWidget(button);
    }
    return group;
}

void ToolBar::refresh() {
    // Without an active image, every tool, both action buttons and the wand strip are disabled,
    // though the current tool still shows as checked.
    const bool enabled = m_controller.activeImage() != nullptr;
    for (auto it = m_toolButtons.cbegin(); it != m_toolButtons.cend(); ++it) {
        it.value()->setChecked(it.key() == m_controller.tool());
        it.value()->setEnabled(enabled);
    }
    m_detect->setEnabled(enabled);
    m_clear->setEnabled(enabled);
    m_wandStrip->setEnabled(enabled);

    m_wandStrip->setVisible(m_controller.tool() == tools::wand);
    const bool ai = m_controller.aiWand();
    m_aiToggle->setText(QStringLiteral("AI 智能识别 ") + (ai ? QStringLiteral("开") : QStringLiteral("关")));
    // Style sheet selectors on a dynamic property are not re-evaluated on their own, so the button
    // is unpolished and polished again after the property changes.
    m_aiToggle->setProperty("on", ai);
    m_aiToggle->style()->unpolish(m_aiToggle);
    m_aiToggle->style()->polish(m_aiToggle);
    // Tolerance only applies to the non-AI wand, so it is hidden while AI is on.
    m_tolerance->setVisible(!ai);
    // Blocks valueChanged, so setting the slider from the controller does not call
    // setWandTolerance back.
    const QSignalBlocker block(m_toleranceSlider);
    m_toleranceSlider->setValue(m_controller.wandTolerance());
    m_toleranceValue->setText(QString::number(m_controller.wandTolerance()));
}

}  // namespace tarmelo
