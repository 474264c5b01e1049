#include "model/workspace.h"

namespace tabrimo
{
namespace
{
Label label(std::string text, bool enabled = true, bool visible = true)
{
    Label l;
    l.text = std::move(text);
    l.enabled = enabled;
    l.visible = visible;
    return l;
}

Button button(std::string caption, bool enabled = true)
{
    return Button{std::move(caption), enabled};
}
} // namespace

std::string windowTitleText()
{
    // TABRIMO_VERSION is given to this file alone (src/core/CMakeLists.txt): a new version
    // rebuilds one file.
    return std::string("Tabrimo    当前版本:") + TABRIMO_VERSION;
}

Workspace::Workspace()
    : random(std::random_device{}())
{
    for (int g = 0; g < 3; ++g) {
        TableGroup &grp = m_groups[g];
        const bool isResult = g == static_cast<int>(Group::Result);
        for (int i = 0; i < kTablesPerGroup; ++i) {
            grp.tables[i] = Table(7, isResult ? 8 : 5);
            grp.tabNames[i] = kDefaultTabNames[i];
            grp.participation[i] = CheckBox{std::string(), false, false};
        }
    }

    queryFileLabel = label("");
    sourceFileLabel = label("");
    statusLine = label(std::string(kStatusIdle));
    statusLine2 = label(std::string(kStatusIdle), true, false);
    queryGroupTitle = label("选择框与工作表对应(右同)  需提取的文档");
    resultToggle = label("最大化");

    settings.condition1 = EditBox{};
    settings.condition2 = EditBox{std::string(), false, false};
    settings.operator1 = label("");
    settings.operator2 = label("", false);
    settings.conjunction = label("");
    settings.setOperator1(MatchOperator::Equal);
    settings.setOperator2(MatchOperator::Equal);
    settings.setConjunction(Conjunction::And);
    settings.allEqual = CheckBox{"所有等同", true, false};
    settings.condition1Title = label("提取条件1:列头");
    settings.condition2Title = label("提取条件2:列头");

    compareExtractButton = button("比对提取");
    deepExtractButton = button("深入提取");
    helpButton = button("帮助更新");
    autoCompareButton = button("自动比对", false);
    documentListButton = button("添加比对文档", false);
    multiDocumentBox = CheckBox{"开启多文档", true, false};
    additionButton = button("增添");
    includeAdditionsBox = CheckBox{"含增添", true, false};
    macroBox = CheckBox{"表包含宏", true, false};

    for (Table *list : {&queryDocuments, &sourceDocuments}) {
        *list = Table(1, 2);
        list->setHeaderRowCount(1);
        list->setEditable(false);
        list->setColumnKind(0, ColumnKind::CheckBox);
    }

    // The query menu's column fitting waits until a query table has content.
    queryFitColumnsEnabled = false;
}

int Workspace::resolveCurrentTableNumber(Group g)
{
    TableGroup &grp = group(g);
    if (grp.currentTab >= 0 && grp.currentTab < kTablesPerGroup)
        grp.currentTable = grp.currentTab;
    return grp.currentTable + 1;
}

const Table &Workspace::shownCurrentTable(Group g) const
{
    const TableGroup &grp = group(g);
    const int index = grp.currentTab >= 0 && grp.currentTab < kTablesPerGroup ? grp.currentTab : grp.currentTable;
    return grp.table(index + 1);
}

Table &Workspace::resolveCurrentTable(Group g)
{
    return group(g).table(resolveCurrentTableNumber(g));
}
} // namespace tabrimo
