// corvane: the stand-in host. It opens its database and the demo project, loads the plug-in by
// name from its own folder and offers every export of it in its main window.

#include "HostCore.h"
#include "MainWindow.h"
#include "PluginLibrary.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <memory>

namespace {

struct Command {
    corvane::HostOptions host;
    bool openManager = false;
    QString screenshot;
    QString exportPack;
    QString importPack;
    QStringList ticks;
};

Command parseCommand(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("审计作业平台（演示）"));
    parser.addHelpOption();
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("postgresql://user:password@host:port/database, or a SQLite file."),
        QStringLiteral("URL"));
    const QCommandLineOption project(QStringLiteral("project"),
                                     QStringLiteral("The serial of the open project, or none."),
                                     QStringLiteral("SERIAL"));
    const QCommandLineOption openManager(QStringLiteral("open-manager"),
                                         QStringLiteral("Open the template manager at start."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"), QStringLiteral("Save a picture of the main window and quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption exportPack(
        QStringLiteral("export-pack"),
        QStringLiteral("Export the ticked templates to a data pack FILE and quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption importPack(
        QStringLiteral("import-pack"),
        QStringLiteral("Import the ticked entries of the data pack FILE and quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption tick(
        QStringLiteral("tick"),
        QStringLiteral("With a pack option: tick the node so named (repeatable; default: all)."),
        QStringLiteral("LABEL"));
    parser.addOptions({database, project, openManager, screenshot, exportPack, importPack, tick});
    parser.process(app);
    if (parser.isSet(exportPack) && parser.isSet(importPack)) {
        std::fprintf(stderr, "corvane: --export-pack and --import-pack go to separate runs\n");
        parser.showHelp(2);
    }

    Command command;
    command.host.database =
        parser.isSet(database) ? parser.value(database) : qEnvironmentVariable("CORVANE_DATABASE");
    if (parser.isSet(project)) {
        const QString serial = parser.value(project);
        command.host.project = serial == QLatin1String("none") ? QString() : serial;
    }
    command.openManager = parser.isSet(openManager);
    command.screenshot = parser.value(screenshot);
    command.exportPack = parser.value(exportPack);
    command.importPack = parser.value(importPack);
    command.ticks = parser.values(tick);
    return command;
}

int fail(const QString& message) {
    std::fprintf(stderr, "corvane: %s\n", qPrintable(message));
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QMessageBox::critical(nullptr, QStringLiteral("审计作业平台（演示）"), message);
    return 1;
}

// One pass of the data-pack cycle, its outcome printed; the screenshot is of its frame dialog.
int runDataPackCycle(corvane::MainWindow& window, const Command& command) {
    try {
        const auto outcome =
            command.exportPack.isEmpty()
                ? window.importPackFrom(command.importPack, command.ticks, command.screenshot)
                : window.exportPackTo(command.exportPack, command.ticks, command.screenshot);
        for (const QString& line : outcome.nodes + QStringList{outcome.text})
            std::printf("%s\n", line.toUtf8().constData());
        return outcome.done ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane: %s\n", e.what());
        return 1;
    }
}

// The window and its plug-in: the window (and every plug-in object it owns) goes first.
int run(QApplication& app, const Command& command) {
    std::unique_ptr<corvane::PluginLibrary> plugin;
    try {
        plugin = std::make_unique<corvane::PluginLibrary>();
    } catch (const std::exception& e) {
        return fail(
            QStringLiteral("无法加载文档模板插件：%1").arg(QString::fromLocal8Bit(e.what())));
    }
    corvane::MainWindow window(*plugin);
    window.show();
    if (command.openManager)
        QTimer::singleShot(0, &window, [&window] { window.runApp(1); });
    int status = 0;
    if (!command.exportPack.isEmpty() || !command.importPack.isEmpty()) {
        QTimer::singleShot(0, &window, [&] {
            status = runDataPackCycle(window, command);
            app.quit();
        });
    } else if (!command.screenshot.isEmpty()) {
        QTimer::singleShot(800, &window, [&] {
            if (!window.grab().save(command.screenshot, "PNG"))
                status = fail(QStringLiteral("无法保存截图 %1").arg(command.screenshot));
            app.quit();
        });
    }
    const int result = app.exec();
    return status ? status : result;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvane"));
    // The settings (the plug-in's remembered layout too) live under ~/.config/corvane/.
    QApplication::setOrganizationName(QStringLiteral("corvane"));
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(font);
    // The host speaks Chinese, Qt's own buttons and file dialogs included.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);

    const Command command = parseCommand(app);
    try {
        corvane::startHost(command.host);
    } catch (const std::exception& e) {
        return fail(QStringLiteral("无法启动：%1").arg(QString::fromLocal8Bit(e.what())));
    }
    const int status = run(app, command);
    corvane::stopHost();
    return status;
}
