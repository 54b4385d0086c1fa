/*
 * Builds the array generator's floating panel: four number fields in a grid, an angle slider, a
 * live cell count and two buttons, all styled by one sheet keyed on object names. m_params is the
 * panel's only state. Typing in a field or moving the slider writes into it and emits
 * paramsChanged with the whole struct, while setParams and showValues copy it back into the
 * widgets under signal blockers, so those updates emit nothing. The buttons only forward their
 * clicks as generateRequested and cancelRequested.
 */
#include "editor/array_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace tarmelo {

namespace {
// The selectors match the object names set in the constructor and in addField; renaming one of
// those objects drops its style.
const char kStyle[] = R"(
QFrame#arrayDialog { background: rgba(17, 19, 24, 0.96); border: 1px solid #2a2f3a; border-radius: 10px; }
QFrame#arrayDialog QLabel { color: #e5e7eb; background: transparent; }
QLabel#arrayTitle { font-weight: 600; }
QLabel#arrayCount, QLabel#arrayFieldLabel { color: #9ca3af; font-size: 11px; }
QLabel#arrayTip { color: #9ca3af; font-size: 10px; }
QFrame#arrayDialog QLineEdit { background: #0b0d12; color: #f3f4f6; border: 1px solid #2a2f3a;
                               border-radius: 6px; padding: 3px 6px; }
QFrame#arrayDialog QLineEdit:focus { border-color: #e11d2a; }
QPushButton#arrayGenerate { background: #e11d2a; color: white; border: none; border-radius: 6px;
                            padding: 6px; font-weight: 600; }
QPushButton#arrayGenerate:hover { background: #f0313d; }
QPushButton#arrayCancel { background: #262b35; color: #e5e7eb; border: none; border-radius: 6px; padding: 6px 12px; }
QPushButton#arrayCancel:hover { background: #323846; }
QSlider#angleSlider::groove:horizontal { height: 4px; background: #2a2f3a; border-radius: 2px; }
QSlider#angleSlider::sub-page:horizontal { background: #e11d2a; border-radius: 2px; }
QSlider#angleSlider::handle:horizontal { background: #f3f4f6; width: 14px; margin: -5px 0; border-radius: 7px; }
)";

QString angleText(int angle) { return QStringLiteral("旋转角度 %1°").arg(angle); }
}  // namespace

ArrayDialog::ArrayDialog(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("arrayDialog"));
    // Clicks and wheel turns on the panel stay with it instead of reaching the canvas beneath.
    setAttribute(Qt::WA_NoMousePropagation);
    setStyleSheet(QString::fromUtf8(kStyle));
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("矩形阵列生成"));
    title->setObjectName(QStringLiteral("arrayTitle"));
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("arrayCount"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(m_count);
    column->addLayout(titleRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    // Each field puts its caption above its edit, so grid rows 0–1 hold rows and columns and rows
    // 2–3 the gaps; the member pointer ties each edit to one ArrayParams member.
    addField(QStringLiteral("行数"), QStringLiteral("rowsField"), kRowsRange, &ArrayParams::rows, grid, 0, 0);
    addField(QStringLiteral("列数"), QStringLiteral("colsField"), kColsRange, &ArrayParams::cols, grid, 0, 1);
    addField(QStringLiteral("水平间距"), QStringLiteral("gapXField"), kGapRange, &ArrayParams::gapX, grid, 2, 0);
    addField(QStringLiteral("垂直间距"), QStringLiteral("gapYField"), kGapRange, &ArrayParams::gapY, grid, 2, 1);
    column->addLayout(grid);

    m_angleLabel = new QLabel;
    m_angleLabel->setObjectName(QStringLiteral("arrayFieldLabel"));
    m_angle = new QSlider(Qt::Horizontal);
    m_angle->setObjectName(QStringLiteral("angleSlider"));
    m_angle->setRange(kAngleRange.min, kAngleRange.max);
    m_angle->setSingleStep(1);
    m_angle->setPageStep(5);
    // The slider's range already bounds the angle. Unlike field edits, a slider move emits without
    // comparing against the stored value, and showValues blocks this signal so that setting the
    // slider from m_params does not emit.
    connect(m_angle, &QSlider::valueChanged, this, [this](int value) {
        m_params.angle = value;
        m_angleLabel->setText(angleText(value));
        Q_EMIT paramsChanged(m_params);
    });
    column->addWidget(m_angleLabel);
    column->addWidget(m_angle);

    auto* buttons = new QHBoxLayout;
    auto* generate = new QPushButton(QStringLiteral("生成"));
    generate->setObjectName(QStringLiteral("arrayGenerate"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("arrayCancel"));
    // With no focus policy, clicking a button leaves keyboard focus on whichever edit held it.
    for (QPushButton* b : {generate, cancel}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(generate, &QPushButton::clicked, this, &ArrayDialog::generateRequested);
    connect(cancel, &QPushButton::clicked, this, &ArrayDialog::cancelRequested);
    buttons->addWidget(generate, 1);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    auto* tip = new QLabel(
        QStringLiteral("提示：基准矩形为左上角第一个车位。调整行列数/间距/角度可实时预览，满意后点「生成」。"));
    tip->setObjectName(QStringLiteral("arrayTip"));
    tip->setWordWrap(true);
    column->addWidget(tip);

    // Fills every widget from the default ArrayParams, since no setParams call has come yet.
    showValues();
}

QLineEdit* ArrayDialog::addField(const QString& label, const QString& name, IntRange range, int ArrayParams::*value,
                                 QGridLayout* grid, int row, int column) {
    auto* caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("arrayFieldLabel"));
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    // Only a hint to input methods: the edit still accepts any text, and edited() filters it.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    grid->addWidget(caption, row, column);
    grid->addWidget(edit, row + 1, column);
    const Field field{edit, range, value};
    m_fields.append(field);
    // textEdited fires for user typing, not for setText, so each keystroke that yields a number
    // updates m_params at once and drives the live preview.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { edited(field, text); });
    // A text that is no number keeps the previous value; it is shown again once editing ends.
    connect(edit, &QLineEdit::editingFinished, this, [this] { showValues(); });
    return edit;
}

// Example with kRowsRange 1–50: typing "75" parses as 75, is clamped to 50, and the field is
// rewritten to "50"; typing a lone "-" parses to nothing and returns, keeping the old value until
// editing ends.
void ArrayDialog::edited(const Field& field, const QString& text) {
    const auto parsed = parseFieldInt(text);
    if (!parsed)
        return;
    const int value = std::clamp(*parsed, field.range.min, field.range.max);
    if (value != *parsed) {
        // Out of range: the field shows what was stored.
        const QSignalBlocker block(field.edit);
        field.edit->setText(QString::number(value));
    }
    // An unchanged value emits nothing: typing "05" while rows is 5 leaves the text as typed until
    // editingFinished shows "5".
    if (m_params.*field.value == value)
        return;
    m_params.*field.value = value;
    // The count is rows × cols, for example 3 × 5 = 15 with the defaults.
    m_count->setText(QStringLiteral("%1 个车位").arg(m_params.rows * m_params.cols));
    Q_EMIT paramsChanged(m_params);
}

// Replaces the whole state and emits nothing, because showValues writes every widget under a
// signal blocker.
void ArrayDialog::setParams(const ArrayParams& params) {
    m_params = params;
    showValues();
}

// Only fields whose text differs are rewritten, so an edit that already shows the stored value
// keeps its cursor and selection.
void ArrayDialog::showValues() {
    for (const Field& f : m_fields) {
        const QString text = QString::number(m_params.*f.value);
        if (f.edit->text() != text) {
            const QSignalBlocker block(f.edit);
            f.edit->setText(text);
        }
    }
    {
        // Blocked so the valueChanged handler does not emit paramsChanged; the angle label is
        // therefore set directly below.
        const QSignalBlocker block(m_angle);
        m_angle->setValue(m_params.angle);
    }
    m_angleLabel->setText(angleText(m_params.angle));
    m_count->setText(QStringLiteral("%1 个车位").arg(m_params.rows * m_params.cols));
}

}  // namespace tarmelo
