#include <memory>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "mainwindow.h"
#include "splashwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabrimo"));
    QApplication::setQuitOnLastWindowClosed(true);
    // The standard dialogs (files, folders, message boxes) speak Chinese like the program.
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
