#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "additioneditor.h"
#include "clickablelabel.h"
#include "commands/batch.h"
#include "commands/matchsettings.h"
#include "grouppanel.h"
#include "keptsettings.h"
#include "mainwindow.h"
#include "matchoptionsdialog.h"
#include "skins.h"
#include "splashwindow.h"
#include "tablemodel.h"
#include "tableview.h"
#include "version.h"

using namespace tabrimo;

namespace
{
void fillTable(Table &t, const std::vector<std::vector<std::string>> &rows)
{
    t.setRowCount(static_cast<int>(rows.size()));
    t.setColumnCount(static_cast<int>(rows[0].size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            t.writeCell(static_cast<int>(r), static_cast<int>(c), rows[r][c]);
}

// Sets the window's workspace up as a command would: through the gate, the only way in.
void change(MainWindow &w, const std::function<void(Workspace &)> &setUp)
{
    QVERIFY(w.gate().run(Access::Changes, setUp) == CommandOutcome::Done);
}

// The window's widgets by their names, as a person finds them by their roles.
template<typename T>
T *named(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromUtf8(name));
    if (!widget)
        qFatal("no widget named %s", name);
    return widget;
}

const char *groupName(Group g)
{
    return g == Group::Query ? "query" : g == Group::Source ? "source" : "result";
}
QTabWidget *tabsOf(QWidget &window, Group g)
{
    return named<QTabWidget>(window, (std::string(groupName(g)) + "Tabs").c_str());
}
QTableView *tableView(QWidget &window, Group g, int number)
{
    return named<QTableView>(window, (std::string(groupName(g)) + "Table" + std::to_string(number)).c_str());
}
TableModel *tableModel(QWidget &window, Group g, int number)
{
    return qobject_cast<TableModel *>(tableView(window, g, number)->model());
}
// The menu a right-click on a table of the group opens, or null while it is refused.
QMenu *groupMenu(QWidget &window, Group g)
{
    auto *panel = window.findChild<GroupPanel *>(QString::fromUtf8(groupName(g)) + QStringLiteral("Group"));
    if (!panel)
        qFatal("no group panel for %s", groupName(g));
    return panel->createMenu(&window);
}

// The frame a first start gives the window: 90 % of its screen, no smaller than 765 × 582.
QSize firstFrame(QWidget &window)
{
    const QRect free = window.screen()->availableGeometry();
    return {std::max(765, free.width() * 9 / 10), std::max(582, free.height() * 9 / 10)};
}

QCheckBox *participationBox(QWidget &window, Group group, int number)
{
    const QString name = QStringLiteral("%1%2").arg(group == Group::Query ? "选择框_需" : "选择框_被").arg(number);
    QCheckBox *box = window.findChild<QCheckBox *>(name);
    if (!box)
        qFatal("no participation box %d", number);
    return box;
}

QAction *action(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}
} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private slots:
    void initTestCase()
    {
        // Other tests of the suite start programs named Thunder.exe; a window opened meanwhile
        // asks about them. Answer such a question with No, as a user who keeps it running.
        auto *watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                if (box->text().contains(QStringLiteral("迅雷")))
                    box->reject();
        });
        watch->start(50);
        // The tests answer file and folder dialogs through Qt's own; Windows would show its
        // native ones, which a test cannot reach.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    // Each test starts as a first start: what windows keep goes to a file of its own, emptied
    // before every test, never to the person's settings.
    void init()
    {
        QVERIFY(m_settingsDir.isValid());
        const QString file = m_settingsDir.filePath(QStringLiteral("kept.ini"));
        QFile::remove(file);
        KeptSettings::useFile(file);
    }

    void splashChoicesAct()
    {
        SplashWindow splash;
        splash.show();
        QSignalSpy enter(&splash, &SplashWindow::enterRequested);
        QSignalSpy quit(&splash, &SplashWindow::quitRequested);
        QTest::mouseClick(splash.quitLabel(), Qt::LeftButton);
        QCOMPARE(quit.count(), 1);
        QCOMPARE(enter.count(), 0);
        QTest::mouseClick(splash.enterLabel(), Qt::LeftButton);
        QCOMPARE(enter.count(), 1);
        // Enter opens the program; Esc quits.
        QTest::keyClick(&splash, Qt::Key_Return);
        QCOMPARE(enter.count(), 2);
        QCOMPARE(quit.count(), 1);
        QTest::keyClick(&splash, Qt::Key_Escape);
        QCOMPARE(quit.count(), 2);
    }

    void startState()
    {
        MainWindow w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Tabrimo    当前版本:" TABRIMO_VERSION)); // the packages' version
        QCOMPARE(tabsOf(w, Group::Result)->tabText(9), QStringLiteral("表十"));
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            QVERIFY(!participationBox(w, Group::Query, n)->isEnabled());
            QVERIFY(!participationBox(w, Group::Source, n)->isChecked());
        }
        QCOMPARE(named<QLabel>(w, "statusLine")->text(), QStringLiteral("文档提取结果"));
        QScopedPointer<QMenu> menu(groupMenu(w, Group::Query));
        QCOMPARE(menuTexts(menu.data()),
            (QStringList{"导入", "最近导入", "粘贴", "—", "调整列宽", "—", "插入行", "—", "插入多行", "—", "插入列",
                "—", "整行删除", "—", "整列删除", "—", "清除", "—", "撤销", "重做", "—", "换肤", "选择皮肤",
                "恢复默认设置"}));
        QVERIFY(!action(menu.data(), QStringLiteral("调整列宽"))->isEnabled());
        QScopedPointer<QMenu> sourceMenu(groupMenu(w, Group::Source));
        QCOMPARE(menuTexts(sourceMenu.data()),
            (QStringList{"导入", "最近导入", "—", "整行删除", "—", "整列删除", "—", "调整列宽", "—", "清除", "—",
                "撤销", "重做", "—", "换肤", "选择皮肤", "恢复默认设置"}));
        QScopedPointer<QMenu> resultMenu(groupMenu(w, Group::Result));
        QCOMPARE(menuTexts(resultMenu.data()),
            (QStringList{"导出", "导出并打开", "—", "调整列宽", "—", "删除选定行", "删除选定列", "—", "复制", "—",
                "清除", "—", "撤销", "重做", "—", "换肤", "选择皮肤", "恢复默认设置"}));
        change(w, [](Workspace &ws) { ws.runInProgress = true; });
        QVERIFY(groupMenu(w, Group::Result) == nullptr);
    }

    void typingIntoQueryTableTicksItsBox()
    {
        MainWindow w;
        w.show();
        TableModel *model = tableModel(w, Group::Query, 2);
        QVERIFY(model->setData(model->index(1, 0), QStringLiteral("张三"), Qt::EditRole));
        QVERIFY(participationBox(w, Group::Query, 2)->isChecked());
        QVERIFY(participationBox(w, Group::Query, 2)->isEnabled());
        QScopedPointer<QMenu> menu(groupMenu(w, Group::Query));
        QVERIFY(action(menu.data(), QStringLiteral("调整列宽"))->isEnabled());
    }

    void compareExtractInTheWindow()
    {
        MainWindow w;
        w.show();
        change(w, [](Workspace &ws) {
            fillTable(ws.query().table(1), {{"姓名"}, {"李四"}, {"王五"}});
            ws.query().box(1) = CheckBox{"", true, true};
            fillTable(
                ws.source().table(1), {{"临时序号", "姓名", "电话"}, {"A1", "张三", "111"}, {"A2", "李四", "222"}});
            ws.source().box(1) = CheckBox{"", true, true};
        });
        w.refresh();

        // Typed as one key event carrying the text, as an input method delivers it.
        QTest::sendKeyEvent(
            QTest::Press, named<QLineEdit>(w, "condition1"), Qt::Key_unknown, QStringLiteral("姓 名"), Qt::NoModifier);
        QTest::mouseClick(named<QPushButton>(w, "按钮_比对提取"), Qt::LeftButton);

        QCOMPARE(named<QLabel>(w, "statusLine")->text(),
            QStringLiteral("§文档比对提取结果§  共找到项: 1   未找到项: 1  空查找内容不在统计内 "));
        QTableView *view = tableView(w, Group::Result, 1);
        QAbstractItemModel *model = view->model();
        // Row 0 of the result is its fixed header row, shown as the column header.
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("姓名"));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->columnCount(), 4);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("A2"));
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("222"));
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("1"));
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("王五"));
        QCOMPARE(model->index(1, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
        QCOMPARE(tabsOf(w, Group::Result)->currentIndex(), 0);
        QVERIFY(named<QPushButton>(w, "按钮_比对提取")->isEnabled());
    }

    // The commands' keys work anywhere in the window and show in the menus: Ctrl+Enter runs,
    // Ctrl+E exports (its save dialog comes up), Ctrl+O imports into the side with the focus,
    // F1 has its shortcut.
    void keysInvokeTheirCommands()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        change(w, [](Workspace &ws) {
            fillTable(ws.query().table(1), {{"姓名"}, {"李四"}});
            ws.query().box(1) = CheckBox{"", true, true};
            fillTable(ws.source().table(1), {{"临时序号", "姓名"}, {"A1", "李四"}});
            ws.source().box(1) = CheckBox{"", true, true};
            ws.settings.condition1.text = "姓名";
        });
        w.refresh();
        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(named<QLabel>(w, "statusLine")->text().contains(QStringLiteral("共找到项: 1")));

        QString title;
        auto cancelDialog = [&] {
            QTimer::singleShot(0, this, [&title] {
                if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    title = dialog->windowTitle() + QStringLiteral("|") + QString::number(dialog->acceptMode());
                    dialog->reject();
                }
            });
        };
        cancelDialog();
        QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
        QVERIFY2(title.endsWith(QStringLiteral("|1")), qPrintable(title)); // a save dialog

        // Ctrl+O with the focus in a source table: the open dialog of the source side.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        tableView(w, Group::Source, 1)->setFocus();
        QCOMPARE(w.groupForImport(), Group::Source);
        QTimer::singleShot(0, this, [] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                dialog->selectFile(QStringLiteral(TABRIMO_TEST_DATA "/import/gbk.csv"));
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(w.workspace().sourceFileLabel.text, std::string("gbk.csv"));

        QVERIFY(w.findChild<QShortcut *>(QStringLiteral("key_F1")));
        QMenu *menu = groupMenu(w, Group::Query);
        QVERIFY(menu);
        QCOMPARE(action(menu, QStringLiteral("导入"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        delete menu;
        // Leave without the close question.
        change(w, [](Workspace &ws) { ws.resultsExported = true; });
    }

    // What a session leaves, the next start finds: the skin, the frame, the match settings and
    // options, the batch folder and the recent imports (one gone shows greyed). 恢复默认设置
    // forgets it all and puts the window back as at the first start.
    void settingsKeptFromOneSessionToTheNext()
    {
        {
            MainWindow w;
            w.show();
            QCOMPARE(w.skin(), 13); // the first start as always
            QCOMPARE(w.size(), firstFrame(w));
            w.setSkin(7);
            w.resize(900, 650);
            change(w, [](Workspace &ws) {
                condition1Changed(ws, "姓名");
                ws.settings.condition2.text = "工号";
                operator2Clicked(ws);   // 包含
                conjunctionClicked(ws); // or
                ws.settings.options.ignoreCase = true;
                ws.settings.options.similar = true;
                ws.settings.options.thresholdPermille = 850;
                ws.rememberImport("/no/such/folder/名单.xlsx");
                ws.batchFolder = "/tmp/批量结果";
            });
            QVERIFY(w.close());
        }
        MainWindow again;
        again.show();
        QCOMPARE(again.skin(), 7);
        QCOMPARE(again.size(), QSize(900, 650));
        const MatchSettings &m = again.workspace().settings;
        QCOMPARE(m.condition1.text, std::string("姓名"));
        QCOMPARE(m.condition2.text, std::string("工号"));
        QVERIFY(m.op1 == MatchOperator::Equal && m.op2 == MatchOperator::Contains && m.join == Conjunction::Or);
        QVERIFY(m.options.ignoreCase && m.options.similar && !m.options.numeric);
        QCOMPARE(m.options.thresholdPermille, 850);
        QCOMPARE(again.workspace().batchFolder, std::string("/tmp/批量结果"));
        QScopedPointer<QMenu> menu(groupMenu(again, Group::Query));
        auto *recent = menu->findChild<QMenu *>(QStringLiteral("recentImports"));
        QVERIFY(recent);
        QCOMPARE(recent->actions().size(), 1);
        QCOMPARE(
            recent->actions().first()->text(), QDir::toNativeSeparators(QStringLiteral("/no/such/folder/名单.xlsx")));
        QVERIFY(!recent->actions().first()->isEnabled());
        auto *skins = menu->findChild<QMenu *>(QStringLiteral("skinsByName"));
        QVERIFY(skins);
        QCOMPARE(skins->actions().size(), 33);
        QVERIFY(skins->actions().at(6)->isChecked() && !skins->actions().at(12)->isChecked());
        skins->actions().at(2)->trigger();
        QCOMPARE(again.skin(), 3);

        action(menu.data(), QStringLiteral("恢复默认设置"))->trigger();
        QCOMPARE(again.skin(), 13);
        QCOMPARE(again.size(), firstFrame(again));
        QVERIFY(m.condition1.text.empty() && m.condition2.text.empty());
        QVERIFY(m.op1 == MatchOperator::Equal && m.op2 == MatchOperator::Equal && m.join == Conjunction::And);
        QVERIFY(!m.options.any() && m.options.thresholdPermille == 900);
        QVERIFY(again.workspace().recentImports.empty() && again.workspace().batchFolder.empty());
        QCOMPARE(again.kept().skin(0), 0); // nothing kept
    }

    // Ctrl+Z takes back what was typed (the tick it gave the table too), Ctrl+Y brings it again;
    // the menus offer 撤销 and 重做 when there is something to take back or bring again.
    void undoAndRedoInTheWindow()
    {
        MainWindow w;
        w.show();
        TableModel *model = tableModel(w, Group::Query, 1);
        QVERIFY(model->setData(model->index(1, 0), QStringLiteral("张三"), Qt::EditRole));
        QVERIFY(participationBox(w, Group::Query, 1)->isChecked());
        QScopedPointer<QMenu> menu(groupMenu(w, Group::Source));
        QVERIFY(action(menu.data(), QStringLiteral("撤销"))->isEnabled());
        QVERIFY(!action(menu.data(), QStringLiteral("重做"))->isEnabled());
        QCOMPARE(action(menu.data(), QStringLiteral("撤销"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));

        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(model->index(1, 0).data().toString(), QString());
        QVERIFY(!participationBox(w, Group::Query, 1)->isChecked());
        QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("张三"));
        QVERIFY(participationBox(w, Group::Query, 1)->isChecked());

        // 清除 from the menu, taken back from the menu.
        QScopedPointer<QMenu> queryMenu(groupMenu(w, Group::Query));
        action(queryMenu.data(), QStringLiteral("清除"))->trigger();
        QCOMPARE(model->index(1, 0).data().toString(), QString());
        QScopedPointer<QMenu> again(groupMenu(w, Group::Query));
        action(again.data(), QStringLiteral("撤销"))->trigger();
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("张三"));
    }

    // A file dialog starts where it was last left; a document imported once is in 最近导入 of both
    // sides, and imports from there.
    void dialogsStartWhereTheyWereLeft()
    {
        MainWindow w;
        w.show();
        QString startedIn;
        auto answer = [&](const QString &file) {
            QTimer::singleShot(0, this, [&startedIn, file] {
                if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    startedIn = dialog->directory().absolutePath();
                    if (file.isEmpty()) {
                        dialog->reject();
                        return;
                    }
                    dialog->selectFile(file);
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
            });
        };
        const QString csv = QStringLiteral(TABRIMO_TEST_DATA "/import/gbk.csv");
        answer(csv);
        w.invoke(CommandId::Import, Group::Query);
        QTRY_COMPARE(w.workspace().queryFileLabel.text, std::string("gbk.csv"));
        answer(QString());
        w.invoke(CommandId::Import, Group::Source);
        QCOMPARE(startedIn, QFileInfo(csv).absolutePath());
        QCOMPARE(w.kept().folder(FileDialogKind::Import), QFileInfo(csv).absolutePath());

        QScopedPointer<QMenu> menu(groupMenu(w, Group::Source));
        auto *recent = menu->findChild<QMenu *>(QStringLiteral("recentImports"));
        QVERIFY(recent && recent->isEnabled());
        QCOMPARE(recent->actions().size(), 1);
        recent->actions().first()->trigger();
        QTRY_COMPARE(w.workspace().sourceFileLabel.text, std::string("gbk.csv"));
        QCOMPARE(w.workspace().recentImports.size(), std::size_t(1)); // each document once
    }

    // Closing with results that were never exported asks first: 取消 keeps the window, 不导出直接
    // 退出 closes it.
    void closingAsksAboutUnexportedResults()
    {
        MainWindow w;
        w.show();
        QVERIFY(w.close()); // nothing run: no question
        w.show();
        change(w, [](Workspace &ws) {
            fillTable(ws.query().table(1), {{"姓名"}, {"李四"}});
            ws.query().box(1) = CheckBox{"", true, true};
            fillTable(ws.source().table(1), {{"临时序号", "姓名"}, {"A1", "李四"}});
            ws.source().box(1) = CheckBox{"", true, true};
            ws.settings.condition1.text = "姓名";
        });
        w.refresh();
        QTest::mouseClick(named<QPushButton>(w, "按钮_比对提取"), Qt::LeftButton);
        QString asked;
        auto answer = [&](const QString &button) {
            QTimer::singleShot(0, this, [&asked, button] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                QVERIFY(box);
                asked = box->text();
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == button)
                        b->click();
            });
        };
        answer(QStringLiteral("取消"));
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(asked, QStringLiteral("比对结果尚未导出，确定退出吗？"));
        answer(QStringLiteral("不导出直接退出"));
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
    }

    // 匹配选项 opens its dialog; what is ticked there is what the next run compares by, and the
    // panel says that options are on.
    void matchOptionsDialogSetsTheRun()
    {
        MainWindow w;
        w.show();
        change(w, [](Workspace &ws) {
            fillTable(ws.query().table(1), {{"姓名"}, {"ＡＢＣ"}});
            ws.query().box(1) = CheckBox{"", true, true};
            fillTable(ws.source().table(1), {{"临时序号", "姓名"}, {"A1", "abc"}});
            ws.source().box(1) = CheckBox{"", true, true};
            ws.settings.condition1.text = "姓名";
        });
        const Workspace &ws = w.workspace();
        w.refresh();
        QCOMPARE(named<QLabel>(w, "matchOptionsState")->text(), QStringLiteral("未开启"));

        bool answered = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            named<QCheckBox>(*dialog, "ignoreCase")->setChecked(true);
            named<QCheckBox>(*dialog, "foldWidth")->setChecked(true);
            answered = true;
            dialog->accept();
        });
        QTest::mouseClick(named<ClickableLabel>(w, "matchOptions"), Qt::LeftButton);
        QVERIFY(answered);
        QVERIFY(ws.settings.options.ignoreCase && ws.settings.options.foldWidth && !ws.settings.options.similar);
        QCOMPARE(named<QLabel>(w, "matchOptionsState")->text(), QStringLiteral("已开启 2 项"));

        QTest::mouseClick(named<QPushButton>(w, "按钮_比对提取"), Qt::LeftButton);
        QCOMPARE(named<QLabel>(w, "statusLine")->text(),
            QStringLiteral("§文档比对提取结果§  共找到项: 1   未找到项: 0  空查找内容不在统计内   "
                           "（匹配选项：忽略大小写、全角半角视为相同）"));

        // A cancelled dialog changes nothing.
        QTimer::singleShot(0, this, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                named<QCheckBox>(*dialog, "ignoreCase")->setChecked(false);
                dialog->reject();
            }
        });
        QTest::mouseClick(named<ClickableLabel>(w, "matchOptions"), Qt::LeftButton);
        QVERIFY(ws.settings.options.ignoreCase);

        // Under 相似匹配 a row found by similarity has its own colour and says, on hovering, for
        // which value and how alike; an identical find says nothing.
        change(w, [](Workspace &ws) {
            ws.settings.options = MatchOptions{};
            ws.settings.options.similar = true;
            ws.settings.options.thresholdPermille = 500;
            fillTable(ws.query().table(1), {{"姓名"}, {"abd"}, {"abc"}});
        });
        QTest::mouseClick(named<QPushButton>(w, "按钮_比对提取"), Qt::LeftButton);
        QAbstractItemModel *model = tableView(w, Group::Result, 1)->model();
        QCOMPARE(
            model->index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("相似匹配：查找值“abd”，相似度 66%"));
        QCOMPARE(model->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(192, 80, 0));
        QVERIFY(model->index(1, 1).data(Qt::ToolTipRole).isNull());
        QVERIFY(named<QLabel>(w, "statusLine")->text().contains(QStringLiteral("其中相似匹配 1 项")));
    }

    // Labels that act as buttons show a hand, underline under the mouse and say what a click does.
    void labelsThatActLookClickable()
    {
        MainWindow w;
        w.show();
        QVERIFY(named<ClickableLabel>(w, "operator1")->isEnabled());
        QVERIFY(!named<ClickableLabel>(w, "operator2")->isEnabled());
        for (const char *name : {"operator1", "operator2", "conjunction", "resultToggle", "matchOptions"}) {
            auto *label = named<ClickableLabel>(w, name);
            QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY2(!label->toolTip().isEmpty(), name);
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(label, &enter);
            // Not while it cannot be clicked (operator2 without a second condition).
            QCOMPARE(label->font().underline(), label->isEnabled());
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(label, &leave);
            QVERIFY2(!label->font().underline(), name);
        }
    }

    // The 匹配选项 dialog shows every explanatory line whole, also at 125 % (the test runs a
    // second time with QT_SCALE_FACTOR=1.25).
    void matchOptionsDialogShowsEveryLineWhole()
    {
        MatchOptionsDialog dialog{MatchOptions{}};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (!label->wordWrap() || !label->isVisible())
                continue;
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        }
        // The whole dialog, title bar and taskbar included, fits a 1366 × 768 screen at this
        // scaling, so its buttons can be reached.
        const qreal scale = dialog.devicePixelRatioF();
        const int room = int(768 / scale) - 40 - 30;
        QVERIFY2(dialog.height() <= room && dialog.width() <= int(1366 / scale),
            qPrintable(QStringLiteral("%1 × %2 at %3, room %4")
                           .arg(dialog.width())
                           .arg(dialog.height())
                           .arg(scale)
                           .arg(room)));
    }

    // What the view highlights is what the commands act on, and the other way round.
    void viewShowsTheSelectionCommandsUse()
    {
        MainWindow w;
        w.show();
        change(w, [](Workspace &ws) {
            Table &r = ws.result().table(1);
            fillTable(r, {{"h"}, {"r1"}, {"r2"}, {"r3"}, {"r4"}, {"r5"}, {"r6"}, {"r7"}});
            r.setHeaderRowCount(1);
        });
        const Table &r = w.workspace().result().table(1);
        w.refresh();
        // Rows 2 to 4 dragged downwards: the current cell ends on the bottom row.
        QTableView *view = tableView(w, Group::Result, 1);
        QItemSelectionModel *sm = view->selectionModel();
        sm->setCurrentIndex(view->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
        sm->select(QItemSelection(view->model()->index(1, 0), view->model()->index(3, 0)),
            QItemSelectionModel::ClearAndSelect);
        sm->setCurrentIndex(view->model()->index(3, 0), QItemSelectionModel::NoUpdate);
        QScopedPointer<QMenu> menu(groupMenu(w, Group::Result));
        action(menu.data(), QStringLiteral("删除选定行"))->trigger();
        QCOMPARE(r.rowCount(), 5);
        QCOMPARE(QString::fromStdString(std::string(r.text(1, 0))), QStringLiteral("r1"));
        QCOMPARE(QString::fromStdString(std::string(r.text(2, 0))), QStringLiteral("r5"));
        // The view shows the selection the table kept, clipped to the rows left.
        QCOMPARE(sm->selectedIndexes().size(), r.selectionBottom() - r.selectionTop() + 1);
        QCOMPARE(sm->currentIndex().row(), r.cursorRow() - 1);

        // 插入行 changes the row count: the highlight stays where the table's cursor is.
        change(w, [](Workspace &ws) {
            Table &q = ws.query().table(1);
            fillTable(q, {{"a"}, {"b"}, {"c"}});
        });
        const Table &q = w.workspace().query().table(1);
        w.refresh();
        QTableView *queryView = tableView(w, Group::Query, 1);
        queryView->selectionModel()->setCurrentIndex(
            queryView->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
        QScopedPointer<QMenu> queryMenu(groupMenu(w, Group::Query));
        action(queryMenu.data(), QStringLiteral("插入行"))->trigger();
        QCOMPARE(q.rowCount(), 4);
        QCOMPARE(queryView->selectionModel()->currentIndex().row(), q.cursorRow());
        QVERIFY(queryView->selectionModel()->isSelected(queryView->model()->index(q.selectionTop(), 0)));
        // A command that drops the table's selection drops the highlight too.
        change(w, [](Workspace &ws) { ws.query().table(1).clearSelection(); });
        w.refresh();
        QVERIFY(!queryView->selectionModel()->hasSelection());
    }

    // The clickable labels work from the keyboard like buttons; Enter in 提取条件1 runs.
    void keyboardWorksLikeTheMouse()
    {
        MainWindow w;
        w.show();
        ClickableLabel *op = named<ClickableLabel>(w, "operator1");
        QCOMPARE(op->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(op->cursor().shape(), Qt::PointingHandCursor);
        const QString before = op->text();
        QTest::keyClick(op, Qt::Key_Space);
        QVERIFY(op->text() != before);
        QTest::keyClick(op, Qt::Key_Return);
        QTest::keyClick(op, Qt::Key_Return);
        QTest::keyClick(op, Qt::Key_Return);
        QCOMPARE(op->text(), before); // four operators round

        change(w, [](Workspace &ws) {
            fillTable(ws.query().table(1), {{"姓名"}, {"李四"}});
            ws.query().box(1) = CheckBox{"", true, true};
            fillTable(ws.source().table(1), {{"临时序号", "姓名"}, {"A1", "李四"}});
            ws.source().box(1) = CheckBox{"", true, true};
        });
        w.refresh();
        QTest::sendKeyEvent(
            QTest::Press, named<QLineEdit>(w, "condition1"), Qt::Key_unknown, QStringLiteral("姓名"), Qt::NoModifier);
        QTest::keyClick(named<QLineEdit>(w, "condition1"), Qt::Key_Return);
        QVERIFY(named<QLabel>(w, "statusLine")->text().startsWith(QStringLiteral("§文档比对提取结果§  共找到项: 1")));
    }

    void aSkinReachesEveryWidget()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto headerLightness = [&] {
            QHeaderView *header = tableView(w, Group::Result, 1)->horizontalHeader();
            const QImage image = header->grab().toImage();
            return image.pixelColor(image.width() / 2 + 40, image.height() / 2).lightness();
        };
        w.setSkin(33); // dark
        QVERIFY(headerLightness() < 128);
        w.setSkin(13); // light again: the table headers follow
        QVERIFY(headerLightness() > 160);
    }

    // On every skin: the current cell is never red or green (colours that mean something here),
    // the blue 备注序号 heading reads on the header's colour, and on the dark skins disabled
    // texts read on the window they are drawn on.
    void everySkinStaysReadable()
    {
        auto luminance = [](const QColor &c) {
            auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        auto contrast = [&](const QColor &a, const QColor &b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        Table numbered;
        fillTable(numbered, {{"姓名", "备注序号"}, {"张三", "1"}});
        numbered.setHeaderRowCount(1);
        numbered.setTextColourRange({0, 1, 1, 1}, colours::blue);
        TableModel model(numbered);
        for (int n = 1; n <= 33; ++n) {
            applySkin(n);
            const QPalette p = QApplication::palette();
            const QColor highlight = p.color(QPalette::Highlight);
            const int hue = highlight.hslHue();
            if (highlight.hslSaturation() > 40)
                QVERIFY2(hue >= 30 && hue <= 330 && (hue <= 75 || hue >= 165), qPrintable(QString::number(n)));
            const QColor heading = model.headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color();
            QVERIFY2(contrast(heading, p.color(QPalette::Button)) >= 3.0, qPrintable(QString::number(n)));
            if (skinIsDark(n)) {
                for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                    QVERIFY2(
                        contrast(p.color(QPalette::Disabled, role), p.color(QPalette::Disabled, QPalette::Base)) >= 4.5,
                        qPrintable(QString::number(n)));
                // A disabled check box's square stands out from the window it sits on.
                QVERIFY2(contrast(p.color(QPalette::Disabled, QPalette::Base), p.color(QPalette::Window)) >= 1.4,
                    qPrintable(QString::number(n)));
            }
        }
        applySkin(13);
    }

    void emptyTablesSayHowToBegin()
    {
        MainWindow w;
        w.show();
        auto *view = qobject_cast<GroupTableView *>(tableView(w, Group::Query, 1));
        QVERIFY(view);
        QVERIFY(view->showsHint());
        QVERIFY(view->emptyHint().contains(QStringLiteral("导入")));
        QVERIFY(!qobject_cast<GroupTableView *>(tableView(w, Group::Result, 1))->showsHint());
        change(w, [](Workspace &ws) { fillTable(ws.query().table(1), {{"姓名"}}); });
        w.refresh();
        QVERIFY(!view->showsHint());
    }

    // 取消 beside the progress bar stops a run started in the window; meanwhile a drop on the
    // source tabs is refused and the window cannot be closed.
    void longWorkCanBeCancelledAndHoldsTheTables()
    {
        MainWindow w;
        w.show();
        change(w, [](Workspace &ws) {
            Table &query = ws.query().table(1);
            query.setColumnCount(1);
            query.setRowCount(200001); // long enough that the window handles events many times
            query.writeCell(0, 0, "姓名");
            for (int r = 1; r < query.rowCount(); ++r)
                query.writeCell(r, 0, "n" + std::to_string(r * 3));
            Table &source = ws.source().table(1);
            source.setColumnCount(2);
            source.setRowCount(200001);
            source.writeCell(0, 0, "临时序号");
            source.writeCell(0, 1, "姓名");
            for (int r = 1; r < source.rowCount(); ++r)
                source.writeCell(r, 1, "n" + std::to_string(r));
            ws.query().box(1) = CheckBox{"", true, true};
            ws.source().box(1) = CheckBox{"", true, true};
            ws.settings.condition1.text = "姓名";
        });
        const Workspace &ws = w.workspace();
        w.refresh();
        auto *cancel = w.findChild<QPushButton *>(QStringLiteral("取消"));
        QVERIFY(cancel);
        QVERIFY(!cancel->isVisible());

        bool dropRefused = false, closeRefused = false, looksBusy = false;
        QString refusalNote, optionsNote;
        QTimer poke;
        poke.setInterval(1);
        connect(&poke, &QTimer::timeout, this, [&] {
            if (!cancel->isVisible())
                return;
            // What cannot act now looks disabled; what stays enabled answers with a note.
            looksBusy = true;
            for (const char *name : {"按钮_比对提取", "按钮_深入提取", "autoCompare", "documentLists"})
                looksBusy = looksBusy && !named<QPushButton>(w, name)->isEnabled();
            looksBusy = looksBusy && groupMenu(w, Group::Query) == nullptr;
            w.dropPaths(Group::Source, {QStringLiteral(TABRIMO_TEST_DATA "/import/basic.xlsx")});
            dropRefused = ws.source().table(1).rowCount() == 200001 && ws.sourceFileLabel.text.empty();
            refusalNote = named<QLabel>(w, "statusLine")->text();
            named<QLabel>(w, "statusLine")->clear();
            QTest::mouseClick(named<ClickableLabel>(w, "matchOptions"), Qt::LeftButton);
            optionsNote = named<QLabel>(w, "statusLine")->text();
            closeRefused = !w.close() && w.isVisible();
            QTest::mouseClick(cancel, Qt::LeftButton);
            poke.stop();
        });
        poke.start();
        QTest::mouseClick(named<QPushButton>(w, "按钮_比对提取"), Qt::LeftButton);
        QVERIFY(dropRefused);
        QVERIFY(closeRefused);
        QVERIFY(looksBusy);
        QCOMPARE(refusalNote, QStringLiteral("正在比对提取，请稍候或按取消"));
        QCOMPARE(optionsNote, QStringLiteral("正在比对提取，请稍候或按取消"));
        QCOMPARE(named<QLabel>(w, "statusLine")->text(), QStringLiteral("§文档比对提取结果§  已取消，结果表已清空"));
        QVERIFY(!cancel->isVisible());
        QVERIFY(!ws.busy());
        QCOMPARE(ws.result().table(1).rowCount(), 7);
    }

    void matchSettingsFollowClicks()
    {
        MainWindow w;
        w.show();
        QTest::mouseClick(named<QCheckBox>(w, "allEqual"), Qt::LeftButton);
        QVERIFY(w.workspace().settings.allEqual.checked);
        QVERIFY(named<QCheckBox>(w, "allEqual")->isChecked());
        QCOMPARE(w.workspace().query().table(1).textColour(), colours::green);
        QTest::mouseClick(named<QCheckBox>(w, "allEqual"), Qt::LeftButton);
        QCOMPARE(w.workspace().query().table(1).textColour(), colours::black);

        QTest::mousePress(named<ClickableLabel>(w, "operator1"), Qt::LeftButton);
        QCOMPARE(named<ClickableLabel>(w, "operator1")->text(), QStringLiteral("包含"));
        QVERIFY(!named<QCheckBox>(w, "allEqual")->isEnabled());
        QCOMPARE(w.workspace().query().table(1).textColour(), colours::magenta);
    }

    void additionEditorFeedsTheContainsRun()
    {
        MainWindow w;
        w.show();
        const QRect before = w.frameGeometry();
        QTest::mouseClick(named<QPushButton>(w, "addition"), Qt::LeftButton);
        AdditionEditor *editor = w.findChild<AdditionEditor *>();
        QVERIFY(editor && editor->isVisible());
        QVERIFY(editor->hideButton()->isEnabled());
        QTest::keyClicks(editor->input(), QStringLiteral("B C"));
        QTest::keyClick(editor->input(), Qt::Key_Return);
        QCOMPARE(w.workspace().additionsText, std::string("BC\r\n"));
        QCOMPARE(editor->list()->toPlainText(), QStringLiteral("BC\n"));
        QVERIFY(!editor->hideButton()->isEnabled());
        QTest::mouseClick(named<QPushButton>(w, "addition"), Qt::LeftButton); // a list with entries keeps it open
        QVERIFY(editor->isVisible());

        change(w, [](Workspace &ws) {
            fillTable(ws.query().table(1), {{"编号"}, {"A"}});
            ws.query().box(1) = CheckBox{"", true, true};
            fillTable(ws.source().table(1), {{"序", "编号"}, {"S1", "xA"}, {"S2", "xBCx"}, {"S3", "C"}});
            ws.source().box(1) = CheckBox{"", true, true};
        });
        w.refresh();
        QTest::mouseClick(named<QCheckBox>(w, "includeAdditions"), Qt::LeftButton);
        QTest::mousePress(named<ClickableLabel>(w, "operator1"), Qt::LeftButton); // 包含
        QTest::sendKeyEvent(
            QTest::Press, named<QLineEdit>(w, "condition1"), Qt::Key_unknown, QStringLiteral("编号"), Qt::NoModifier);
        QTest::mouseClick(named<QPushButton>(w, "按钮_比对提取"), Qt::LeftButton);
        QCOMPARE(named<QLabel>(w, "statusLine")->text(), QStringLiteral("§文档比对提取结果§  共找到项: 2"));

        QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
        QVERIFY(editor->hideButton()->isEnabled());
        QTest::mouseClick(editor->hideButton(), Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        // The window takes back the room it gave up to the editor.
        QCOMPARE(w.frameGeometry().left(), before.left());
        QCOMPARE(w.frameGeometry().width(), before.width());
    }

    // The macro-name bar below the window: the window makes room for it on the screen and takes
    // that room back when 表包含宏 is unticked.
    void macroBarGivesBackItsRoom()
    {
        MainWindow w;
        w.show();
        const QRect area = w.screen()->availableGeometry();
        w.move(area.topLeft());
        w.resize(w.width(), area.height() - 10);
        const int height = w.height();
        QTest::mouseClick(named<QCheckBox>(w, "macro"), Qt::LeftButton);
        QVERIFY(w.height() < height);
        QTest::mouseClick(named<QCheckBox>(w, "macro"), Qt::LeftButton);
        QCOMPARE(w.height(), height);
    }

    void droppingAWorkbookImportsIt()
    {
        MainWindow w;
        w.show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral(TABRIMO_TEST_DATA "/import/basic.xlsx"))});
        QTabWidget *target = tabsOf(w, Group::Query);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QCOMPARE(target->tabText(0), QStringLiteral("名单"));
        QCOMPARE(tableModel(w, Group::Query, 1)->index(1, 0).data().toString(), QStringLiteral("张三"));
        QVERIFY(participationBox(w, Group::Query, 1)->isChecked());
    }

    void batchInTheWindow()
    {
        MainWindow w;
        w.show();
        QTest::mouseClick(named<QCheckBox>(w, "multiDocument"), Qt::LeftButton);
        QVERIFY(named<QPushButton>(w, "autoCompare")->isEnabled());
        QVERIFY(!named<QPushButton>(w, "按钮_比对提取")->isEnabled());
        QTest::mouseClick(named<QPushButton>(w, "documentLists"), Qt::LeftButton);
        QVERIFY(named<QWidget>(w, "documentListsPanel")->isVisible());
        QVERIFY(!tabsOf(w, Group::Result)->isVisible());
        QCOMPARE(named<QPushButton>(w, "documentLists")->text(), QStringLiteral("退出添加文档"));
        // Empty lists say how to fill them, as the empty tables do; their heading row is no content.
        for (const char *list : {"queryDocumentList", "sourceDocumentList"}) {
            QVERIFY(named<GroupTableView>(w, list)->showsHint());
            QCOMPARE(named<GroupTableView>(w, list)->emptyHint(), QStringLiteral("右键→添加文件"));
        }

        change(w, [&](Workspace &ws) {
            // A query document whose every table has the header: the pair finishes.
            addDocumentPaths(ws, w.ui(), Side::Query, {TABRIMO_TEST_DATA "/import/gbk.csv"});
        });
        change(w, [&](Workspace &ws) {
            addDocumentPaths(ws, w.ui(), Side::Source, {TABRIMO_TEST_DATA "/import/basic.xls"});
        });
        w.refresh();
        QVERIFY(!named<GroupTableView>(w, "queryDocumentList")->showsHint());
        QTest::sendKeyEvent(
            QTest::Press, named<QLineEdit>(w, "condition1"), Qt::Key_unknown, QStringLiteral("姓名"), Qt::NoModifier);

        QTemporaryDir out;
        // Answer the folder browser when it comes up.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                answer.stop();
                // In folder mode an empty name accepts the folder shown; naming the folder
                // itself would race the dialog's listing and could land on its parent.
                dialog->setDirectory(out.path());
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        answer.start(20);
        QTest::mouseClick(named<QPushButton>(w, "autoCompare"), Qt::LeftButton);
        QVERIFY2(QFile::exists(out.path() + QStringLiteral("/gbk◇basic.xls")),
            qPrintable(named<QLabel>(w, "statusLine")->text() + " | " + QDir(out.path()).entryList().join(",")));
        auto *status = named<QLabel>(w, "statusLine");
        QVERIFY(status->text().contains(QStringLiteral("写出 1 个工作簿，保存在“")));
        // The status line names the folder and opens it on a click: it looks like it does.
        QCOMPARE(status->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(status->font().underline());
        QCOMPARE(status->toolTip(), QStringLiteral("单击打开保存结果的文件夹"));
        QVERIFY(!w.workspace().batchMode);
        // Still in multi-document mode: the single-run buttons stay off after the batch too.
        QVERIFY(!named<QPushButton>(w, "按钮_比对提取")->isEnabled());
        QVERIFY(!named<QPushButton>(w, "按钮_深入提取")->isEnabled());

        QTest::mouseClick(named<QCheckBox>(w, "multiDocument"), Qt::LeftButton); // off: the result tables come back
        QVERIFY(tabsOf(w, Group::Result)->isVisible());
        // The next status text is plain again.
        change(w, [](Workspace &ws) { ws.statusLine.show("就绪"); });
        w.refresh();
        QVERIFY(!status->font().underline());
        QVERIFY(status->toolTip().isEmpty());
        QCOMPARE(status->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(named<QPushButton>(w, "documentLists")->text(), QStringLiteral("设置多文档"));
    }

    void pasteSortAndSkinInTheWindow()
    {
        MainWindow w;
        w.show();
        QCOMPARE(w.skin(), 13);
        // Ctrl+V into a query table.
        QApplication::clipboard()->setText(QStringLiteral("姓名\n张三\n李四"));
        QTableView *query = tableView(w, Group::Query, 1);
        query->setFocus();
        QTest::keyClick(query, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(tableModel(w, Group::Query, 1)->rowCount(), 3);
        QCOMPARE(tableModel(w, Group::Query, 1)->index(2, 0).data().toString(), QStringLiteral("李四"));
        QVERIFY(participationBox(w, Group::Query, 1)->isChecked());

        // A result table sorted by a double-click on its title.
        change(w, [](Workspace &ws) {
            Table &r = ws.result().table(1);
            fillTable(r, {{"序", "名", "备注序号"}, {"1", "b", "1"}, {"2", "c", "2"}, {"3", "a", "3"}});
            r.setHeaderRowCount(1);
        });
        w.refresh();
        QTableView *resultView = tableView(w, Group::Result, 1);
        QHeaderView *header = resultView->horizontalHeader();
        QVERIFY(!header->isSortIndicatorShown());
        resultView->selectColumn(1); // what the double-click's first click does
        emit header->sectionDoubleClicked(1);
        QCOMPARE(tableModel(w, Group::Result, 1)->index(0, 1).data().toString(), QStringLiteral("c"));
        // The arrow says which column and which way; nothing is left selected over the rows.
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(!resultView->selectionModel()->isColumnSelected(1, QModelIndex()));
        QVERIFY(resultView->selectionModel()->selectedIndexes().size() <= 1); // the cursor's cell at most
        emit header->sectionDoubleClicked(1);
        QCOMPARE(tableModel(w, Group::Result, 1)->index(0, 1).data().toString(), QStringLiteral("a"));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // A change to the table takes the arrow away.
        change(w, [](Workspace &ws) { ws.result().table(1).writeCell(1, 1, "z"); });
        w.refresh();
        QVERIFY(!header->isSortIndicatorShown());

        // 换肤 puts on another of the thirty-three skins (the start skin is 13; a few tries reach
        // another at random) and its colours with it; aSkinReachesEveryWidget shows the window
        // wears them.
        const QColor startWindow = QApplication::palette().color(QPalette::Window);
        for (int tries = 0; tries < 20 && w.skin() == 13; ++tries) {
            QScopedPointer<QMenu> menu(groupMenu(w, Group::Result));
            action(menu.data(), QStringLiteral("换肤"))->trigger();
        }
        QVERIFY(w.skin() != 13 && w.skin() >= 1 && w.skin() <= 33);
        QVERIFY(QApplication::palette().color(QPalette::Window) != startWindow);
        applySkin(13);
    }

    // 调整列宽 measures each text in the table's own font, as it is drawn, not by its bytes.
    void fittingMeasuresTheFont()
    {
        MainWindow w;
        w.show();
        const QString wide = QStringLiteral("北京市朝阳区第一中学WWW");
        change(w, [&](Workspace &ws) { fillTable(ws.result().table(1), {{toStd(wide)}, {"i"}}); });
        w.refresh();
        QScopedPointer<QMenu> menu(groupMenu(w, Group::Result));
        action(menu.data(), QStringLiteral("调整列宽"))->trigger();
        const Table &t = w.workspace().result().table(1);
        QFont font(QString::fromStdString(t.fontName()));
        font.setPointSize(t.fontSize());
        const int expected = QFontMetrics(font).horizontalAdvance(wide) + 15;
        QCOMPARE(t.columnWidth(0), expected);
        QCOMPARE(tableView(w, Group::Result, 1)->columnWidth(0), expected);
    }

    void maximizeAndRestoreTheResultArea()
    {
        MainWindow w;
        w.resize(765, 580);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect normal = tabsOf(w, Group::Result)->geometry();
        QCOMPARE(normal.width(), 745);
        QTest::mouseClick(named<ClickableLabel>(w, "resultToggle"), Qt::LeftButton);
        QCOMPARE(named<ClickableLabel>(w, "resultToggle")->text(), QStringLiteral("还原"));
        QVERIFY(!named<QLabel>(w, "statusLine")->isVisible());
        QVERIFY(named<QLabel>(w, "statusLine2")->isVisible());
        QVERIFY(!tabsOf(w, Group::Query)->isVisible());
        QCOMPARE(tabsOf(w, Group::Result)->geometry().top(), tabsOf(w, Group::Query)->geometry().top());
        QVERIFY(tabsOf(w, Group::Result)->geometry().height() > normal.height());
        QTest::mouseClick(named<ClickableLabel>(w, "resultToggle"), Qt::LeftButton);
        QCOMPARE(named<ClickableLabel>(w, "resultToggle")->text(), QStringLiteral("最大化"));
        QCOMPARE(tabsOf(w, Group::Result)->geometry(), normal);
        QVERIFY(named<QLabel>(w, "statusLine")->isVisible());
    }

    void clearFromTheMenu()
    {
        MainWindow w;
        w.show();
        change(w, [](Workspace &ws) { fillTable(ws.result().table(3), {{"a", "b"}, {"c", "d"}}); });
        tabsOf(w, Group::Result)->setCurrentIndex(2);
        w.refresh();
        QScopedPointer<QMenu> menu(groupMenu(w, Group::Result));
        action(menu.data(), QStringLiteral("清除"))->trigger();
        QCOMPARE(tableModel(w, Group::Result, 3)->rowCount(), 7);
        QCOMPARE(tableModel(w, Group::Result, 3)->index(0, 0).data().toString(), QString());
        QCOMPARE(named<QLabel>(w, "statusLine")->text(), QStringLiteral("文档比对提取结果"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
