#include <memory>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "mainwindow.h"
#include "splashwindow.h"

int main(int argc, char *argv[])
{
#ifndef Q_OS_WIN
    // Qt's file dialogs write dates by the system's time locale ("17 Dec" under an English or C
    // one): Chinese dates like the rest of the program, unless a locale is forced for everything.
    if (qEnvironmentVariableIsEmpty("LC_ALL")) {
        const QByteArray time = qEnvironmentVariableIsEmpty("LC_TIME") ? qgetenv("LANG") : qgetenv("LC_TIME");
        if (!time.startsWith("zh"))
            qputenv("LC_TIME", "zh_CN.UTF-8");
    }
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabrimo"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tabrimo.png")));
#ifdef Q_OS_WIN
    // Chinese texts in the system's Chinese face (also on a Windows whose own language is not
    // Chinese, where the default face would borrow its Chinese characters from whatever font
    // has them): Microsoft YaHei where it is installed, 宋体 otherwise.
    const QStringList families = QFontDatabase::families();
    for (const QString &family :
        {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")}) {
        if (families.contains(family)) {
            QFont font = QApplication::font();
            font.setFamily(family);
            QApplication::setFont(font);
            break;
        }
    }
#endif
    // The standard dialogs (files, folders, message boxes) speak Chinese like the program, and
    // write dates and sizes the Chinese way ("2026/12/18", "1.5 MB"), whatever the system's
    // language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    auto *splash = new tabrimo::SplashWindow;
    std::unique_ptr<tabrimo::MainWindow> mainWindow;

    QObject::connect(splash, &tabrimo::SplashWindow::quitRequested, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(splash, &tabrimo::SplashWindow::enterRequested, &app, [&] {
        splash->hide();
        mainWindow = std::make_unique<tabrimo::MainWindow>();
        mainWindow->show();
        if (mainWindow->isVisible())
            splash->deleteLater();
        else
            splash->show();
    });
    splash->show();
    return app.exec();
}
