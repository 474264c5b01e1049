#include <memory>

#include <QApplication>

#include "mainwindow.h"
#include "splashwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabrimo"));
    QApplication::setQuitOnLastWindowClosed(true);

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
