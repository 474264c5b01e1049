#include "matchoptionsdialog.h"

#include <cmath>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tabrimo
{
namespace
{
// Wide enough that the longest explanation wraps to a few lines: a fixed-size dialog takes the
// width its labels ask for, and wrapped labels ask for little, which made it narrow and taller
// than a 1366 × 768 screen at 125 %.
int explanationWidth(const QWidget *label)
{
    return label->fontMetrics().horizontalAdvance(QStringLiteral("汉")) * 50;
}

QCheckBox *addOption(QVBoxLayout *layout, QWidget *parent, const char *objectName, const QString &caption,
    const QString &explanation, bool checked)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setChecked(checked);
    layout->addWidget(box);
    auto *line = new QLabel(explanation, parent);
    line->setWordWrap(true);
    line->setIndent(22);
    line->setEnabled(false); // drawn in the skin's muted text colour
    line->setMinimumWidth(explanationWidth(line));
    layout->addWidget(line);
    return box;
}
} // namespace

MatchOptionsDialog::MatchOptionsDialog(const MatchOptions &options, QWidget *parent)
    : QDialog(parent)
    , m_start(options)
{
    setObjectName(QStringLiteral("matchOptionsDialog"));
    setWindowTitle(QStringLiteral("匹配选项"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    auto *intro = new QLabel(
        QStringLiteral("比对时两边的内容先按下面选中的规则整理，再比较。全部不选时与以往完全相同。"), this);
    intro->setWordWrap(true);
    intro->setMinimumWidth(explanationWidth(intro));
    layout->addWidget(intro);
    layout->addSpacing(6);

    for (const MatchOptionEntry &e : kMatchOptions) {
        if (e.role == OptionRole::Exports)
            layout->addSpacing(6);
        QCheckBox *box = addOption(
            layout, this, e.jsonKey, QString::fromUtf8(e.caption), QString::fromUtf8(e.explanation), options.*e.member);
        m_boxes.push_back(box);
        if (e.role != OptionRole::Similar)
            continue;
        auto *thresholdRow = new QHBoxLayout;
        thresholdRow->addSpacing(22);
        thresholdRow->addWidget(new QLabel(QStringLiteral("相似度阈值"), this));
        m_threshold = new QDoubleSpinBox(this);
        m_threshold->setObjectName(QStringLiteral("threshold"));
        m_threshold->setRange(kMinSimilarityPermille / 10.0, 100.0);
        m_threshold->setDecimals(1);
        m_threshold->setSingleStep(1.0);
        m_threshold->setSuffix(QStringLiteral(" %"));
        m_threshold->setValue(options.thresholdPermille / 10.0);
        m_threshold->setEnabled(box->isChecked());
        connect(box, &QCheckBox::toggled, m_threshold, &QWidget::setEnabled);
        thresholdRow->addWidget(m_threshold);
        thresholdRow->addStretch();
        layout->addLayout(thresholdRow);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    // The dialog takes the height its wrapped lines need at its width, at any scaling; left to
    // itself it kept the height of the unwrapped text and cut the lines off at 125 %.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

MatchOptions MatchOptionsDialog::options() const
{
    MatchOptions o = m_start;
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        o.*kMatchOptions[i].member = m_boxes[i]->isChecked();
    o.thresholdPermille = static_cast<int>(std::lround(m_threshold->value() * 10));
    return o;
}
} // namespace tabrimo
