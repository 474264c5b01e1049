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
    return label->fontMetrics().horizontalAdvance(QStringLiteral("汉")) * 38;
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

    m_ignoreCase = addOption(layout, this, "ignoreCase", QStringLiteral("忽略大小写"),
        QStringLiteral("字母不分大小写：身份证号末位 x 与 X 相同；希腊、俄文字母同样。"), options.ignoreCase);
    m_foldWidth = addOption(layout, this, "foldWidth", QStringLiteral("全角半角视为相同"),
        QStringLiteral("全角字母、数字、符号按半角比较：“ＡＢＣ１２３”与“ABC123”相同；。和、不变。"),
        options.foldWidth);
    m_ignoreWhitespace = addOption(layout, this, "ignoreWhitespace", QStringLiteral("忽略所有空白"),
        QStringLiteral("除空格外，制表符、换行和网页复制来的不换行空格也不计：单元格里多出的换行不再使“张三”对不上。"),
        options.ignoreWhitespace);
    m_numeric = addOption(layout, this, "numeric", QStringLiteral("数字按数值比较"),
        QStringLiteral("两边都是数字时按数值比较：“00123”“123”“123.0”相同，“1,234”与“1234”相同，“5%”即 0.05；"
                       "夹有其他字符的（如“A00123”）仍按文字比较。"),
        options.numeric);
    m_similar = addOption(layout, this, "similar", QStringLiteral("相似匹配"),
        QStringLiteral(
            "“等同”取相似度不低于下面阈值的行，“不等”取与所有值都不相似的行。相似度 = 1 − 改动的字数 ÷ 较长一方的字数："
            "“北京市朝阳区第一中学”与“北京朝阳区第一中学”少一个字，相似度 90%。只取第一个匹配时取最相似的一行。"),
        options.similar);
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
    m_threshold->setEnabled(options.similar);
    connect(m_similar, &QCheckBox::toggled, m_threshold, &QWidget::setEnabled);
    thresholdRow->addWidget(m_threshold);
    thresholdRow->addStretch();
    layout->addLayout(thresholdRow);
    layout->addSpacing(6);
    m_summary = addOption(layout, this, "exportSummary", QStringLiteral("导出摘要"),
        QStringLiteral("导出的工作簿最后加一张“比对摘要”表：两个文档、条件和选项，以及每张需提取表查找、找到、未找到和"
                       "空值的个数。"),
        options.exportSummary);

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
    o.ignoreCase = m_ignoreCase->isChecked();
    o.foldWidth = m_foldWidth->isChecked();
    o.ignoreWhitespace = m_ignoreWhitespace->isChecked();
    o.numeric = m_numeric->isChecked();
    o.similar = m_similar->isChecked();
    o.thresholdPermille = static_cast<int>(std::lround(m_threshold->value() * 10));
    o.exportSummary = m_summary->isChecked();
    return o;
}
} // namespace tabrimo
