#pragma once

#include <vector>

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
    std::vector<QCheckBox *> m_boxes; // one per entry of kMatchOptions, in its order
    QDoubleSpinBox *m_threshold = nullptr;
};
} // namespace tabrimo
