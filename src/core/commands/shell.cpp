/*
 * Builds and opens the help page, asks at start to end a conflicting process, opens the folder
 * link on the status line and removes scratch files. helpDocument joins fixed HTML with three
 * generated pieces: the match option table, the command-line flags, both from kMatchOptions, and
 * the readable formats from documentFormats. It also includes keysText. The help therefore follows
 * those tables without edits here. helpCommand writes the page into the data folder and hands it
 * to the default application, falling back to a status-line message.
 */
#include "commands/shell.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/commandtable.h"
#include "commands/messages.h"
#include "formats/documentreader.h"
#include "model/matchoptions.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/processes.h"

namespace tabrimo
{
void conflictingProgramGuard(Ui &ui)
{
    // Nothing is asked unless the process is running.
    if (!isProcessRunning("Thunder.exe"))
        return;
    // Only the first matching process is ended, and only if the person agrees.
    if (ui.question(messages::kHeaderTitle, kThunderQuestion))
        endProcess(firstProcessId("Thunder.exe", true));
}

namespace
{
// The help's table of 匹配选项, a row for each option.
std::string matchOptionRows()
{
    std::string rows;
    // Each option entry gives one row of caption, effect and example, inserted unchanged into the
    // HTML.
    for (const MatchOptionEntry &e : kMatchOptions) {
        if (!rows.empty())
            rows += "\n";
        rows += std::string("<tr><td>") + e.caption + "</td><td>" + e.helpEffect + "</td><td>" + e.helpExample
            + "</td></tr>";
    }
    return rows;
}

// How the options are written on the command line: "<code>--ignore-case</code>、…和 <code>--summary</code>".
std::string matchOptionFlags()
{
    std::string out;
    const std::size_t count = std::size(kMatchOptions);
    for (std::size_t i = 0; i < count; ++i) {
        const MatchOptionEntry &e = kMatchOptions[i];
        // Separators run "、" between entries and "和 " before the last. Three flags read f1、f2和 f3,
        // and a single flag gets none.
        if (i > 0)
            out += i + 1 == count ? "和 " : "、";
        const std::string flag = e.flag;
        // Only the similarity option shows its threshold forms and the 90% default.
        out += e.role == OptionRole::Similar
            ? "<code>" + flag + " 0.9</code>（或 <code>" + flag + " 90%</code>，不写阈值即 90%）"
            : "<code>" + flag + "</code>";
    }
    return out;
}
// "Excel 工作簿（.xls、.xlsx、.xlsm）、…和文本文件（.csv、.txt）", from the table of formats.
std::string readableFormatsText()
{
    std::vector<std::pair<std::string, std::string>> byLabel; // label, its extensions
    for (const DocumentFormat &f : documentFormats()) {
        // Formats with the same label merge in first-seen order. Labels X{xls} and X{xlsx, xlsm}
        // give "X（.xls、.xlsx、.xlsm）".
        auto it = std::find_if(byLabel.begin(), byLabel.end(), [&](const auto &l) { return l.first == f.label; });
        if (it == byLabel.end())
            it = byLabel.insert(byLabel.end(), {std::string(f.label), ""});
        for (const std::string_view e : f.extensions)
            it->second += (it->second.empty() ? "." : "、.") + std::string(e);
    }
    std::string text;
    // The first group takes no separator, the last takes "和" and the others "、".
    for (std::size_t i = 0; i < byLabel.size(); ++i)
        text += (i == 0                           ? ""
                        : i + 1 == byLabel.size() ? "和"
                                                  : "、")
            + byLabel[i].first + "（" + byLabel[i].second + "）";
    return text;
}

} // namespace

std::string helpDocument()
{
    // The generated pieces are concatenated into the raw literals, so editing the page means
    // keeping each R"( … )" pair balanced around them.
    return R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>Tabrimo 使用说明</title>
<style>body{font-family:"Noto Sans CJK SC","Microsoft YaHei",sans-serif;max-width:48em;margin:2em auto;line-height:1.6;color:#222}
h1{color:#124;border-bottom:2px solid #08a}h2{color:#146;margin-top:1.6em}code{background:#eef;padding:0 .2em}
td,th{border:1px solid #bbb;padding:.2em .5em}table{border-collapse:collapse}</style></head><body>
<h1>Tabrimo 文档比对提取</h1>
<p>Tabrimo 把两类表格文档放在一起比对：<b>需提取</b>的文档（要查找的内容）和<b>被提取</b>的文档（被查找的数据），
按您指定的列和比对方式，把符合条件的行提取到下方的结果表格中，再导出为新的工作簿。</p>

<h2>一、导入文档</h2>
<p>在左上（需提取）或右上（被提取）的表格上单击右键，选择“导入”，或者把文件直接拖到表格上。
支持 )" + readableFormatsText()
        + R"(。工作簿的每张工作表（最多十张）进入一个表格，表名显示在标签上；
被提取的表格前面会加一列“临时序号”，标明每一行来自哪张表的第几行。文档无法读取时会说明原因，表格保持原样。</p>
<p>表格上方的小方框（参与比对的表）表示该表格是否参与比对。也可以直接在需提取表格里输入或粘贴要查找的内容。</p>

<h2>二、设置比对条件</h2>
<p>在“提取条件1:列头”框中填入要比对的列的标题（例如“身份证号”），程序会在表格中找到这一标题所在的列。
标题中的空格（包括全角空格）不影响查找。</p>
<table><tr><th>比对方式</th><th>含义</th></tr>
<tr><td>等同</td><td>被提取文档中的内容与查找内容完全相同</td></tr>
<tr><td>包含</td><td>被提取文档中的内容包含查找内容</td></tr>
<tr><td>不含</td><td>提取不包含任何查找内容的行（字母不分大小写）</td></tr>
<tr><td>不等</td><td>提取与所有查找内容都不相同的行</td></tr></table>
<p>单击“等同”字样可在四种方式间切换。填入“提取条件2:列头”可以同时比对两列，单击“and”在“并且（and）”与“或者（or）”之间切换。
勾选“所有等同”时提取所有相同的行，而不只是第一行；在“不含”“不等”方式下，这个框叫“分表提取”，
勾选时为每个需提取表格分别提取。</p>

<h3>匹配选项</h3>
<p>单击控制区右侧的“匹配选项”，可以让比对忽略肉眼看不出的差别。各选项默认关闭，全部关闭时比对结果与以往完全相同；
选项在程序关闭前一直有效，开启后控制区显示“已开启 N 项”，比对后状态栏注明开启了哪些选项，导出时建议的文件名也会带上它们。</p>
<table><tr><th>选项</th><th>作用</th><th>例子</th></tr>
)" + matchOptionRows()
        + R"(
</table>

<h2>三、比对提取</h2>
<p>单击“比对提取”开始。结果显示在下方的表格中：找到的行依次列出，未找到的查找内容以红色显示，
最后一列“备注序号”为行号。相邻的相同结果以蓝色文字和同一底色成组显示，相似匹配找到的行以橙色文字显示（见“匹配选项”）。
导出的工作簿保留这些颜色。状态栏显示找到和未找到的数目。双击结果表格的标题可按该列排序，再次双击则反向排序。</p>

<h2>四、深入提取</h2>
<p>单击“深入提取”，把结果表格复制到被提取表格中，然后换一个条件再次比对，就能在上一次的结果中进一步筛选。</p>

<h2>五、增添查找内容</h2>
<p>单击“增添”打开增添编辑窗口，在下方输入框中逐条输入并按回车，或用“导入”读取一个文本文件（每行一条）。
勾选“含增添”后，这些内容在“包含”和“不含”“不等”（不分表）比对时一起参与查找。</p>

<h2>六、导出</h2>
<p>在结果表格上单击右键，选择“导出”或“导出并打开”。程序建议的文件名由两个文档的名称和比对方式组成，
每张结果表格成为工作簿中的一张工作表，所有单元格都保存为文本。保存过程不会损坏已有的文件。</p>

<h2>七、批量比对</h2>
<p>勾选“开启多文档”，单击“添加比对文档”，在出现的两个列表上单击右键“添加文件”，分别加入需提取和被提取的文档；
单击列表中某一行的勾选框可以让这个文档不参与。填好列头条件后单击“自动比对”，选择保存结果的文件夹，
程序会把每个需提取文档与每个被提取文档逐对比对，每对导出一个工作簿。结束时状态栏会说明写出了多少个工作簿，
如有失败的文档对也会列出。</p>

<h2>八、表格编辑</h2>
<p>右键菜单中还有粘贴、复制、插入行、插入多行、插入列、删除行和列、清除、调整列宽和换肤等命令。
也可以使用 Ctrl+C 复制、Ctrl+V 粘贴到需提取表格、Delete 清空选中的单元格。
对表格的编辑（输入、粘贴、插入、删除、清除、排序、调整列宽）可以用“撤销”（Ctrl+Z）取消、用“重做”（Ctrl+Y）恢复，最多 30 步；
导入、比对、深入提取和批量比对不能撤销。</p>

<h2>九、记住的设置</h2>
<p>程序会记住皮肤、窗口大小和位置、匹配选项、上次填写的列头和运算符、批量比对的文件夹，以及每个文件对话框上次所在的文件夹，
下次启动时恢复。右键菜单的“最近导入”列出最近导入的十个文档（已不存在的显示为灰色），单击即可再次导入；
“选择皮肤”按名称列出全部皮肤；“恢复默认设置”清除记住的一切，回到第一次启动时的样子。</p>

<h2>快捷键</h2>
<p>)" + keysText()
        + R"(（Ctrl+O 导入到正在使用的需提取或被提取表格，或鼠标所在的一侧）；Esc 取消正在进行的导入、比对、导出或批量比对。</p>

<h2>命令行</h2>
<p>不打开窗口也可以使用：<code>tabrimo-cli dump</code> 查看文档的导入结果，<code>tabrimo-cli compare</code> 比对两个文档，
<code>tabrimo-cli batch</code> 批量比对。运行 <code>tabrimo-cli --help</code> 查看用法。
匹配选项在命令行上写作 )"
        + matchOptionFlags() + R"(。</p>
</body></html>
)";
}

std::string helpCommand(Workspace &ws, Ui &ui)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overload keeps a folder that cannot be created from throwing.
    fs::create_directories(pathFromUtf8(dataFolder()), ec);
    const std::string path = paths::join(dataFolder(), "Dervala－Tabrimo.html");
    {
        // Binary mode writes the bytes as built, and trunc replaces any earlier page.
        std::ofstream out(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
        out << helpDocument();
    }
    // The inner scope has already closed the stream, so the file is complete before another
    // program opens it.
    if (!ui.openWithDefaultApp(path))
        ws.statusLine.show(messages::helpWrittenNoApplication(path));
    return path;
}

void openStatusLink(const Workspace &ws, Ui &ui)
{
    const std::string &link = ws.statusLine.link;
    // An empty link does nothing. A failed open is reported with the link shown as a folder.
    if (!link.empty() && !ui.openWithDefaultApp(link))
        ui.message(messages::kTitle, messages::cannotOpenFolder(link));
}

void removeScratchFiles()
{
    // Each removal uses the error_code overload, so an absent file neither throws nor stops the
    // other removal.
    std::error_code ec;
    std::filesystem::remove(pathFromUtf8(paths::join(dataFolder(), "linshi.dll")), ec);
    std::filesystem::remove(pathFromUtf8(paths::join(dataFolder(), "bdlj.dll")), ec);
}
} // namespace tabrimo
