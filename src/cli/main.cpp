// zqcatalogue: the template catalogue of an installation from the command line, for scripts and
// for administrators. Widget-free: the catalogue and exchange code of the plug-in, nothing else.

#include "CatalogueCommands.h"
#include "Console.h"

#include "HostDatabase.h"
#include "catalogue/RecycleBin.h"
#include "catalogue/TemplateStore.h"
#include "exchange/PackageFolders.h"
#include "util/Error.h"
#include "util/Log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

using namespace zq::cli;

namespace {

constexpr int kFailed = 2;

const char* const kHelp = R"(Usage: zqcatalogue COMMAND [ARGUMENTS] [OPTIONS]

The template catalogue of a corvane installation, from the command line.

Commands:
  list [--class CODE] [--json]
      The class tree with the number of templates in each class, or the templates
      of one class (--class "" lists those filed under no class).
      Example: zqcatalogue list --class 0001
  export OUT.TempFile [--class CODE]...
      Writes a template package of the whole catalogue, or of the classes named
      with everything below them; the same format as the manager window's. A
      template whose file is missing, a link or damaged in the catalogue is left
      out, and a control character stored in a name travels as a space; both are
      listed, with exit status 1.
      Example: zqcatalogue export nightly.TempFile --class 0001 --class 0003
  import PKG.TempFile [--dry-run]
      Adds the package's classes and templates that the catalogue lacks (a class
      by its code, a template by its stored file name); what it has stays as it
      is. --dry-run reports what would be added and refused and changes nothing.
      Exit status 1 when an entry was refused.
      Example: zqcatalogue import nightly.TempFile --dry-run
  check [--json] [--deep]
      The integrity check of the catalogue and its template store. Exit status 0
      when clean, 1 when something is found. --deep also checks the size and
      SHA-256 of every file the catalogue keeps, which reads all their bytes.
      Example: zqcatalogue check --json > findings.json
  repair [--yes]
      The safe repairs of what check finds, each listed and confirmed (--yes
      confirms all): removes store files that no template names, and files the
      templates of classes that do not exist under a class named "未分类"; makes
      the search keys of templates that lack them. Never deletes a catalogue row.
      Example: zqcatalogue repair --yes
  log [--class CODE] [--template ID] [--since DATE] [--json]
      Who changed what in the catalogue, newest first: of one class and its
      templates, of one template, or of the whole catalogue; --since takes a date
      (2026-12-01) or a time (2026-12-01T08:30).
      Example: zqcatalogue log --class 0001 --since 2026-12-01
  bin list [--json] | bin restore ITEM [--class CODE] | bin empty [--yes]
      The recycle bin of deleted templates and class trees: lists its items;
      restores one to its old place (when its code is taken or its class gone,
      under the class given with --class, renumbered as a move is; a file name
      taken meanwhile gives a renamed file); or removes every item for good,
      asking once (--yes does not ask).
      Example: zqcatalogue bin restore 12 --class 0003

Options:
  --database URL|FILE  postgresql://user[:password]@host:port/database, or a SQLite
                       file; also CORVANE_DATABASE. Default: Data/corvane.db in the
                       host folder.
  --host-folder DIR    the installation whose template store and working folders are
                       used. Default: the folder of this program (beside the host's).
  -h, --help           this text.

Exit status: 0 done (check: clean), 1 check found something, import refused
an entry or export left one out or changed a name, 2 an error.
)";

// A message on one line, whatever the database put into it.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\t'), QLatin1Char(' '))
        .simplified();
}

int fail(const QString& message) {
    printError(QStringLiteral("zqcatalogue: ") + oneLine(message));
    return kFailed;
}

struct CommandRule {
    const char* name;
    int arguments;       // positional arguments after the command; -1: the command checks them
    QStringList options; // options that apply to it besides the common ones
};

const QList<CommandRule>& commandRules() {
    static const QList<CommandRule> rules = {
        {"list", 0, {QStringLiteral("class"), QStringLiteral("json")}},
        {"check", 0, {QStringLiteral("json"), QStringLiteral("deep")}},
        {"repair", 0, {QStringLiteral("yes")}},
        {"export", 1, {QStringLiteral("class")}},
        {"import", 1, {QStringLiteral("dry-run")}},
        {"bin", -1, {QStringLiteral("class"), QStringLiteral("json"), QStringLiteral("yes")}},
        {"log",
         0,
         {QStringLiteral("class"), QStringLiteral("template"), QStringLiteral("since"),
          QStringLiteral("json")}},
    };
    return rules;
}

// The log's filter from its options' texts; throws on a template id or date it cannot read.
zq::HistoryFilter historyFilter(const QString& classCode, const QString& templateId,
                                const QString& since) {
    zq::HistoryFilter filter;
    filter.classCode = classCode;
    bool ok = true;
    if (!templateId.isEmpty())
        filter.docId = templateId.toLongLong(&ok);
    if (!ok || (!templateId.isEmpty() && filter.docId <= 0))
        throw zq::Error(QStringLiteral("模板编号“%1”无效").arg(templateId));
    if (!since.isEmpty()) {
        filter.since = QDateTime::fromString(since, Qt::ISODate);
        if (!filter.since.isValid())
            filter.since = QDate::fromString(since, Qt::ISODate).startOfDay();
        if (!filter.since.isValid())
            throw zq::Error(
                QStringLiteral("日期“%1”无效，应为 2026-12-01 或 2026-12-01T08:30").arg(since));
    }
    return filter;
}

QSqlDatabase openCatalogue(const QString& setting) {
    const QString database =
        setting.isEmpty() ? zq::hostFolder() + QStringLiteral("Data/corvane.db") : setting;
    // Opening a SQLite file that is not there would make an empty one.
    if (!corvane::isServerUrl(database) && !QFileInfo(database).isFile())
        throw zq::Error(QStringLiteral("no catalogue database at %1").arg(database));
    return corvane::openNamedDatabase(QStringLiteral("zqcatalogue"), database);
}

// Why the command's arguments and options do not fit it, or the empty text.
QString misuse(const QCommandLineParser& parser, const QString& command, qsizetype arguments,
               const QCommandLineOption& classCode) {
    const auto rule =
        std::find_if(commandRules().begin(), commandRules().end(),
                     [&](const CommandRule& r) { return command == QLatin1String(r.name); });
    if (rule == commandRules().end())
        return QStringLiteral("unknown command \"%1\" (see zqcatalogue --help)").arg(command);
    if (rule->arguments >= 0 && arguments != rule->arguments)
        return QStringLiteral("%1 takes %2 argument(s), not %3 (see zqcatalogue --help)")
            .arg(command)
            .arg(rule->arguments)
            .arg(arguments);
    for (const QString& name : parser.optionNames()) {
        if (name != QLatin1String("database") && name != QLatin1String("host-folder") &&
            !rule->options.contains(name))
            return QStringLiteral("option --%1 does not apply to %2 (see zqcatalogue --help)")
                .arg(name, command);
    }
    if (command != QLatin1String("export") && parser.values(classCode).size() > 1)
        return QStringLiteral("%1 takes one --class at most").arg(command);
    return {};
}

int run(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption database(QStringLiteral("database"), {}, QStringLiteral("URL|FILE"));
    const QCommandLineOption hostFolder(QStringLiteral("host-folder"), {}, QStringLiteral("DIR"));
    const QCommandLineOption classCode(QStringLiteral("class"), {}, QStringLiteral("CODE"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption deep(QStringLiteral("deep"));
    const QCommandLineOption yes(QStringLiteral("yes"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption templateId(QStringLiteral("template"), {}, QStringLiteral("ID"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("DATE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions(
        {database, hostFolder, classCode, json, deep, yes, dryRun, templateId, since, help});
    if (!parser.parse(arguments))
        return fail(parser.errorText() + QStringLiteral(" (see zqcatalogue --help)"));
    if (parser.isSet(help)) {
        print(QString::fromUtf8(kHelp));
        return 0;
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("no command given (see zqcatalogue --help)"));
    const QString command = positional.takeFirst();
    if (const QString problem = misuse(parser, command, positional.size(), classCode);
        !problem.isEmpty())
        return fail(problem);

    if (parser.isSet(hostFolder)) {
        const QFileInfo folder(parser.value(hostFolder));
        if (!folder.isDir())
            return fail(QStringLiteral("no host folder at %1").arg(parser.value(hostFolder)));
        zq::setHostFolder(folder.absoluteFilePath());
    }
    const QString setting =
        parser.isSet(database) ? parser.value(database) : qEnvironmentVariable("CORVANE_DATABASE");
    QSqlDatabase db = openCatalogue(setting);
    zq::sweepInterruptedWork(db);
    zq::ensureRecycleBinTables(db);
    const CommandContext context{db, parser.isSet(json), parser.isSet(yes)};
    if (command == QLatin1String("list"))
        return runList(context, parser.isSet(classCode) ? std::optional(parser.value(classCode))
                                                        : std::nullopt);
    if (command == QLatin1String("check"))
        return runCheck(context, parser.isSet(deep));
    if (command == QLatin1String("export"))
        return runExport(context, QFileInfo(positional.first()).absoluteFilePath(),
                         parser.values(classCode));
    if (command == QLatin1String("import"))
        return runImport(context, QFileInfo(positional.first()).absoluteFilePath(),
                         parser.isSet(dryRun));
    if (command == QLatin1String("bin"))
        return runBin(context, positional,
                      parser.isSet(classCode) ? std::optional(parser.value(classCode))
                                              : std::nullopt);
    if (command == QLatin1String("log"))
        return runLog(context, historyFilter(parser.value(classCode), parser.value(templateId),
                                             parser.value(since)));
    return runRepair(context);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Standard error carries the tool's own messages; the drivers' warnings go to the log.
    zq::routeQtWarningsToLog();
    QCoreApplication::setApplicationName(QStringLiteral("zqcatalogue"));
    int status;
    try {
        status = run(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const zq::Error*>(&e);
        status = fail(error && !error->details().isEmpty()
                          ? error->message() + QLatin1Char(' ') + error->details()
                          : zq::messageOf(e));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("zqcatalogue"));
    return status;
}
