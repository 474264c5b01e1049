#pragma once

#include <QDialog>

#include "model/matchoptions.h"

class QCheckBox;
class QDoubleSpinBox;

namespace tabrimo
{
// 匹配选项: each option with a line that says what it does, by example.
class MatchOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    MatchOptionsDialog(const MatchOptions &options, QWidget *parent = nullptr);
    MatchOptions options() const;

private:
    MatchOptions m_start;
    QCheckBox *m_ignoreCase;
    QCheckBox *m_foldWidth;
    QCheckBox *m_ignoreWhitespace;
    QCheckBox *m_numeric;
    QCheckBox *m_similar;
    QDoubleSpinBox *m_threshold;
    QCheckBox *m_summary;
};
} // namespace tabrimo
