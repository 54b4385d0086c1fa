#include "ui/tool_bar.h"

#include "ui/icons.h"
#include "workspace/ai_setup.h"
#include "workspace/workspace_controller.h"

#include <QAction>
#include <QPainter>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>

namespace tarmelo {

namespace {
const QColor kControlGrey(0xcb, 0xd5, 0xe1);

constexpr int kSidePadding = 16;
constexpr int kEndPadding = 10;  // above the first line and below the last
constexpr int kGap = 8;          // between pieces on a line, and between lines
constexpr int kSliderWidth = 120;
constexpr int kStripMargin = 12;     // from the editor's top-left corner
constexpr int kStripPadding = 8;     // inside the floating strip
constexpr int kMinStripSlider = 48;  // shorter, its 57 steps get too fine to set by hand
constexpr int kMarkGap = 4;          // the status mark sits close to the switch it belongs to

const QString kDetectText = QStringLiteral("自动识别货场");
const QString kClearText = QStringLiteral("清空");
const QString kToleranceText = QStringLiteral("魔棒容差");

QString drawTip(const QString& shapeName) { return QStringLiteral("绘制") + shapeName; }

QString aiToggleText(bool on) {
    return QStringLiteral("AI 智能识别 ") + (on ? QStringLiteral("开") : QStringLiteral("关"));
}

const QString kAiToggleTip = QStringLiteral("AI 智能识别：点选即精准抠出车位/货场轮廓");

// The status mark's word and colour for each source of the model.
struct MarkLook {
    QString word;
    QColor colour;
};
MarkLook markLook(AiSetup::Source source) {
    switch (source) {
    case AiSetup::Source::Local:
        return {QStringLiteral("本地"), QColor(0x22, 0xc5, 0x5e)};
    case AiSetup::Source::Online:
        return {QStringLiteral("在线"), QColor(0x38, 0xbd, 0xf8)};
    case AiSetup::Source::Missing:
        break;
    }
    return {QStringLiteral("未安装"), QColor(0xf5, 0x9e, 0x0b)};
}
const AiSetup::Source kSources[] = {AiSetup::Source::Local, AiSetup::Source::Online, AiSetup::Source::Missing};

QIcon dotIcon(const QColor& colour, qreal dpr) {
    constexpr int kSize = 8;
    QPixmap dot(QSize(kSize, kSize) * dpr);
    dot.setDevicePixelRatio(dpr);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, kSize - 1, kSize - 1));
    return QIcon(dot);
}

// What QPushButton::sizeHint() answers for this text, without setting it: the row weighs a
// button's full and icon-only forms whichever it shows at the moment.
QSize pushButtonHint(const QPushButton* button, const QString& text) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    int w = 0;
    int h = 0;
    if (!option.icon.isNull()) {
        w = option.iconSize.width() + 4;
        h = option.iconSize.height();
    }
    const QSize textSize =
        button->fontMetrics().size(Qt::TextShowMnemonic, text.isEmpty() ? QStringLiteral("XXXX") : text);
    if (!text.isEmpty() || w == 0)
        w += textSize.width();
    if (!text.isEmpty() || h == 0)
        h = std::max(h, textSize.height());
    option.rect.setSize(QSize(w, h));
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(w, h), button);
}

void setTextIfChanged(QPushButton* button, const QString& text) {
    if (button->text() != text)
        button->setText(text);
}

QRect centredIn(int x, int top, int lineHeight, QSize size) {
    return QRect(x, top + (lineHeight - size.height()) / 2, size.width(), size.height());
}
}  // namespace

// The sizes the row is made of, read from the children's fonts and style sheet.
struct ToolBar::Measures {
    QSize groups[2];
    QSize detect, detectCompact, clear, clearCompact;
};

// The sizes of the wand's strip; measured only while it shows, apart from the row, which is
// weighed many times over while the window is laid out.
struct ToolBar::StripMeasures {
    QSize toggle, mark, caption, slider, value;

    int stripHeight() const {
        return std::max({toggle.height(), mark.height(), caption.height(), slider.height(), value.height()});
    }
    // The switch with its status mark.
    int aiWidth() const { return toggle.width() + kMarkGap + mark.width(); }
    int stripFull() const { return aiWidth() + kGap + caption.width() + kGap + kSliderWidth + kGap + value.width(); }
};

// Where the pieces go for one width of the row, in the row's coordinates.
struct ToolBar::Placement {
    QRect groups[2], detect, clear;
    bool compactDetect = false;
    bool compactClear = false;
    int lines = 0;
    int height = 0;
};

ToolBar::ToolBar(WorkspaceController& controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("toolRow"));
    setAttribute(Qt::WA_StyledBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_groups << makeGroup({{tools::select, QStringLiteral("选择 / 编辑")},
                           {tools::polygon, QStringLiteral("多边形勾勒")},
                           {tools::wand, QStringLiteral("魔棒 / AI 点选识别")},
                           {tools::region, QStringLiteral("框选批量识别 (AI)")},
                           {tools::array, QStringLiteral("矩形阵列生成")},
                           {tools::pan, QStringLiteral("平移")}},
                          {QStringLiteral("pointer"), QStringLiteral("pen"), QStringLiteral("wand"),
                           QStringLiteral("scan"), QStringLiteral("grid"), QStringLiteral("hand")});
    m_groups << makeGroup({{tools::rect, drawTip(QStringLiteral("矩形"))},
                           {tools::ellipse, drawTip(QStringLiteral("椭圆 / 圆"))},
                           {tools::line, drawTip(QStringLiteral("直线"))},
                           {tools::arrow, drawTip(QStringLiteral("箭头"))}},
                          {QStringLiteral("square"), QStringLiteral("circle"), QStringLiteral("minus"),
                           QStringLiteral("arrow-up-right")});

    m_detect = new QPushButton(outlineIcon(QStringLiteral("sparkles"), Qt::white, 16), kDetectText, this);
    m_detect->setObjectName(QStringLiteral("primaryButton"));
    connect(m_detect, &QPushButton::clicked, &m_controller, &WorkspaceController::autoDetect);

    m_clear = new QPushButton(outlineIcon(QStringLiteral("trash"), QColor(0xe2, 0xe8, 0xf0), 16), kClearText, this);
    m_clear->setObjectName(QStringLiteral("ghostButton"));
    m_clear->setToolTip(QStringLiteral("清空当前图所有车位"));
    connect(m_clear, &QPushButton::clicked, &m_controller, &WorkspaceController::clearSlots);

    // Wand options, shown while the wand is the tool, over the editor once it has a host.
    m_wandStrip = new QWidget(this);
    m_wandStrip->setObjectName(QStringLiteral("wandStrip"));
    m_wandStrip->setAttribute(Qt::WA_StyledBackground);
    m_wandStrip->setStyleSheet(QStringLiteral("#wandStrip { background: rgba(10,12,16,0.82); border: 1px solid "
                                              "rgba(255,255,255,0.08); border-radius: 14px; }"));
    m_aiToggle = new QPushButton(m_wandStrip);
    m_aiToggle->setObjectName(QStringLiteral("aiToggle"));
    m_aiToggle->setIcon(outlineIcon(QStringLiteral("sparkles"), Qt::white, 14));
    connect(m_aiToggle, &QPushButton::clicked, this, [this] { m_controller.setAiWand(!m_controller.aiWand()); });
    auto* manage = new QAction(QStringLiteral("AI 模型…"), m_aiToggle);
    connect(manage, &QAction::triggered, this, &ToolBar::aiModelsRequested);
    m_aiToggle->addAction(manage);
    m_aiToggle->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_aiStatus = new QToolButton(m_wandStrip);
    m_aiStatus->setObjectName(QStringLiteral("aiStatus"));
    m_aiStatus->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_aiStatus->setIconSize(QSize(8, 8));
    m_aiStatus->setCursor(Qt::PointingHandCursor);
    connect(m_aiStatus, &QToolButton::clicked, this, &ToolBar::aiModelsRequested);
    // Also when the tool changes: a model put beside the program by hand counts then.
    connect(&m_controller.aiSetup(), &AiSetup::changed, this, &ToolBar::refreshAiStatus);
    connect(&m_controller, &WorkspaceController::toolChanged, this, &ToolBar::refreshAiStatus);

    m_toleranceLabel = new QLabel(kToleranceText, m_wandStrip);
    m_toleranceLabel->setObjectName(QStringLiteral("caption"));
    m_toleranceSlider = new QSlider(Qt::Horizontal, m_wandStrip);
    m_toleranceSlider->setRange(kMinWandTolerance, kMaxWandTolerance);
    m_toleranceSlider->setSingleStep(1);
    // Names the slider when its caption has no room.
    m_toleranceSlider->setToolTip(kToleranceText);
    m_toleranceValue = new QLabel(m_wandStrip);
    m_toleranceValue->setObjectName(QStringLiteral("caption"));
    m_toleranceValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(m_toleranceSlider, &QSlider::valueChanged, &m_controller, &WorkspaceController::setWandTolerance);

    connect(&m_controller, &WorkspaceController::toolChanged, this, &ToolBar::refresh);
    connect(&m_controller, &WorkspaceController::wandOptionsChanged, this, &ToolBar::refresh);
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &ToolBar::refresh);
    refresh();
    refreshAiStatus();
}

QWidget* ToolBar::makeGroup(const QList<std::pair<QString, QString>>& toolList, const QStringList& icons) {
    auto* group = new QWidget(this);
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
        QIcon icon = outlineIcon(icons[i], kControlGrey);
        icon.addPixmap(outlinePixmap(icons[i], Qt::white, 18, devicePixelRatioF()), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        connect(button, &QToolButton::clicked, this, [this, id = id] {
            m_controller.setTool(id);
            refresh();  // a click on the current tool must stay checked
        });
        m_toolButtons.insert(id, button);
        layout->addWidget(button);
    }
    return group;
}

ToolBar::Measures ToolBar::measure() const {
    ensurePolished();  // the style sheet sets the fonts and paddings measured here
    Measures m;
    for (int i = 0; i < 2; ++i)
        m.groups[i] = m_groups[i]->sizeHint();
    // Icon-only forms are as tall as the full ones and at least square.
    const auto compact = [](const QPushButton* button, QSize full) {
        const QSize bare = pushButtonHint(button, QString());
        return QSize(std::max(bare.width(), full.height()), full.height());
    };
    m.detect = pushButtonHint(m_detect, kDetectText);
    m.detectCompact = compact(m_detect, m.detect);
    m.clear = pushButtonHint(m_clear, kClearText);
    m.clearCompact = compact(m_clear, m.clear);
    return m;
}

ToolBar::StripMeasures ToolBar::measureStrip() const {
    ensurePolished();
    StripMeasures m;
    // "开" and "关" may differ in width; the toggle keeps the wider so flipping it moves nothing.
    m.toggle =
        pushButtonHint(m_aiToggle, aiToggleText(true)).expandedTo(pushButtonHint(m_aiToggle, aiToggleText(false)));
    // The widest of the mark's words, so a change of source moves nothing either.
    for (AiSetup::Source source : kSources) {
        QStyleOptionToolButton option;
        option.initFrom(m_aiStatus);
        option.toolButtonStyle = Qt::ToolButtonTextBesideIcon;
        option.iconSize = m_aiStatus->iconSize();
        option.icon = m_aiStatus->icon();
        option.text = markLook(source).word;
        const QSize text = m_aiStatus->fontMetrics().size(Qt::TextShowMnemonic, option.text);
        const QSize content(option.iconSize.width() + 4 + text.width(),
                            std::max(option.iconSize.height(), text.height()));
        m.mark = m.mark.expandedTo(
            m_aiStatus->style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, m_aiStatus));
    }
    m.caption = m_toleranceLabel->sizeHint();
    m.slider = m_toleranceSlider->sizeHint();
    const QString widest = QString::number(m_toleranceSlider->maximum());
    m.value =
        QSize(m_toleranceValue->fontMetrics().horizontalAdvance(widest) + 2, m_toleranceValue->sizeHint().height());
    return m;
}

// One greedy pass, left to right: the tool groups, then "自动识别货场" with "清空" as one piece.
// `compact` 1 drops "清空"'s text, 2 both texts.
ToolBar::Placement ToolBar::flow(int width, const Measures& m, int compact) const {
    const int room = std::max(0, width - 2 * kSidePadding);
    struct Item {
        int line;
        int x;
        QSize size;
    };
    QList<int> used{0};
    QList<int> heights{0};
    const auto put = [&](QSize size) {
        if (used.last() > 0 && used.last() + kGap + size.width() > room) {
            used << 0;
            heights << 0;
        }
        const int x = used.last() > 0 ? used.last() + kGap : 0;
        used.last() = x + size.width();
        heights.last() = std::max(heights.last(), size.height());
        return Item{int(used.size()) - 1, x, size};
    };

    const Item groups[2] = {put(m.groups[0]), put(m.groups[1])};
    Placement p;
    p.compactClear = compact >= 1;
    p.compactDetect = compact >= 2;
    const QSize detect = p.compactDetect ? m.detectCompact : m.detect;
    const QSize clear = p.compactClear ? m.clearCompact : m.clear;
    const Item actions = put(QSize(detect.width() + kGap + clear.width(), std::max(detect.height(), clear.height())));

    QList<int> tops;
    int y = kEndPadding;
    for (int h : heights) {
        tops << y;
        y += h + kGap;
    }
    p.lines = int(heights.size());
    p.height = y - kGap + kEndPadding;
    const auto rectOf = [&](const Item& item) {
        return centredIn(kSidePadding + item.x, tops[item.line], heights[item.line], item.size);
    };
    for (int i = 0; i < 2; ++i)
        p.groups[i] = rectOf(groups[i]);
    const QRect pair = rectOf(actions);
    p.detect = centredIn(pair.x(), pair.y(), pair.height(), detect);
    p.clear = centredIn(pair.x() + detect.width() + kGap, pair.y(), pair.height(), clear);
    return p;
}

// Full labels unless dropping texts saves a line: "清空"'s first, the primary action's last.
ToolBar::Placement ToolBar::place(int width) const {
    const Measures m = measure();
    Placement best = flow(width, m, 0);
    for (int compact = 1; compact <= 2; ++compact) {
        const Placement fewer = flow(width, m, compact);
        if (fewer.lines < best.lines)
            best = fewer;
    }
    return best;
}

int ToolBar::lineCount() const { return place(width()).lines; }

int ToolBar::heightForWidth(int width) const { return place(width).height; }

QSize ToolBar::sizeHint() const {
    const Measures m = measure();
    const int oneLine = 2 * kSidePadding + m.groups[0].width() + kGap + m.groups[1].width() + kGap + m.detect.width()
                        + kGap + m.clear.width();
    return QSize(oneLine, heightForWidth(oneLine));
}

QSize ToolBar::minimumSizeHint() const {
    const int narrowest = 2 * kSidePadding + measure().groups[0].width();
    return QSize(narrowest, heightForWidth(narrowest));
}

bool ToolBar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutRequest:  // a child's size changed, e.g. once the style sheet reached it
        updateGeometry();
        arrange();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ToolBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void ToolBar::arrange() {
    const Placement p = place(width());
    for (int i = 0; i < 2; ++i)
        m_groups[i]->setGeometry(p.groups[i]);

    // Short of room the action buttons show their icons only; the text moves to the tooltip.
    setTextIfChanged(m_detect, p.compactDetect ? QString() : kDetectText);
    m_detect->setToolTip(p.compactDetect ? kDetectText : QString());
    setTextIfChanged(m_clear, p.compactClear ? QString() : kClearText);
    m_detect->setGeometry(p.detect);
    m_clear->setGeometry(p.clear);
    refresh();
}

void ToolBar::setOptionsHost(QWidget* host) {
    if (m_optionsHost)
        m_optionsHost->removeEventFilter(this);
    m_optionsHost = host;
    m_wandStrip->setParent(host ? host : this);
    if (host)
        host->installEventFilter(this);
    refresh();
}

bool ToolBar::eventFilter(QObject* watched, QEvent* event) {
    // The host's children come and go (the editor opens per image): the strip stays on top.
    if (watched == m_optionsHost && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        m_wandStrip->raise();
        if (event->type() == QEvent::Resize)
            placeShownStrip();
    }
    return QWidget::eventFilter(watched, event);
}

// The strip's pieces in one line at their full sizes, in a frame at the host's top-left corner;
// as wide as the host allows, the slider giving way first.
void ToolBar::placeStrip(const StripMeasures& m) {
    const int h = m.stripHeight();
    int sliderWidth = kSliderWidth;
    bool caption = true;
    if (m_optionsHost) {
        const int room = m_optionsHost->width() - 2 * kStripMargin - 2 * kStripPadding;
        int over = m.stripFull() - room;
        // The caption goes before the slider gets too short to set; the slider's tooltip names it.
        if (over > kSliderWidth - kMinStripSlider) {
            caption = false;
            over -= m.caption.width() + kGap;
        }
        sliderWidth = std::clamp(kSliderWidth - over, kMinStripSlider, kSliderWidth);
    }
    const bool ai = m_controller.aiWand();
    m_toleranceLabel->setVisible(!ai && caption);
    int x = kStripPadding;
    m_aiToggle->setGeometry(centredIn(x, kStripPadding, h, m.toggle));
    x += m.toggle.width() + kMarkGap;
    m_aiStatus->setGeometry(centredIn(x, kStripPadding, h, m.mark));
    x += m.mark.width() + kGap;
    if (caption) {
        m_toleranceLabel->setGeometry(centredIn(x, kStripPadding, h, m.caption));
        x += m.caption.width() + kGap;
    }
    m_toleranceSlider->setGeometry(centredIn(x, kStripPadding, h, QSize(sliderWidth, m.slider.height())));
    x += sliderWidth + kGap;
    m_toleranceValue->setGeometry(centredIn(x, kStripPadding, h, m.value));
    // With AI on, only the toggle and its mark show: the frame ends after them.
    const int width = ai ? kStripPadding + m.aiWidth() + kStripPadding : x + m.value.width() + kStripPadding;
    m_wandStrip->setGeometry(kStripMargin, kStripMargin, width, h + 2 * kStripPadding);
    m_wandStrip->raise();
}

void ToolBar::refresh() {
    const bool enabled = m_controller.activeImage() != nullptr;
    for (auto it = m_toolButtons.cbegin(); it != m_toolButtons.cend(); ++it) {
        it.value()->setChecked(it.key() == m_controller.tool());
        it.value()->setEnabled(enabled);
    }
    m_detect->setEnabled(enabled);
    m_clear->setEnabled(enabled);
    m_wandStrip->setEnabled(enabled);

    // Only over an editor: without an image there is nothing to click with the wand.
    m_wandStrip->setVisible(m_controller.tool() == tools::wand && (!m_optionsHost || enabled));
    const bool ai = m_controller.aiWand();
    setTextIfChanged(m_aiToggle, aiToggleText(ai));
    if (m_aiToggle->property("on").toBool() != ai) {
        m_aiToggle->setProperty("on", ai);
        m_aiToggle->style()->unpolish(m_aiToggle);
        m_aiToggle->style()->polish(m_aiToggle);
    }
    m_toleranceSlider->setVisible(!ai);
    m_toleranceValue->setVisible(!ai);
    const QSignalBlocker block(m_toleranceSlider);
    m_toleranceSlider->setValue(m_controller.wandTolerance());
    m_toleranceValue->setText(QString::number(m_controller.wandTolerance()));
    placeShownStrip();
}

// A hidden strip is placed when it is next shown, which only refresh() does.
void ToolBar::placeShownStrip() {
    if (!m_wandStrip->isHidden())
        placeStrip(measureStrip());
}

void ToolBar::refreshAiStatus() {
    const AiSetup::Status status = m_controller.aiSetup().status();
    const QString text = AiSetup::statusText(status);
    const MarkLook look = markLook(status.source);
    if (m_aiStatus->text() != look.word) {
        m_aiStatus->setText(look.word);
        m_aiStatus->setIcon(dotIcon(look.colour, devicePixelRatioF()));
    }
    m_aiStatus->setToolTip(text + QStringLiteral("\n点击管理 AI 模型"));
    m_aiStatus->setAccessibleName(text);
    m_aiToggle->setToolTip(kAiToggleTip + u'\n' + text + QStringLiteral("（右键：AI 模型…）"));
}

}  // namespace tarmelo
