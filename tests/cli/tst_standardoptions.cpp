// SPDX-License-Identifier: MIT
#include "cli/standardoptions.h"

#include <QCommandLineParser>
#include <QtTest>

// Feeds command lines to the shared option handling and compares what it answers, without starting
// a program. Each row of a data table builds a fresh Program, whose parser carries the shared
// options plus three of the test's own, and hands parse() a list of arguments. An empty result
// means that the program would go on; otherwise the result carries an exit code, an error text and
// an output text. The instance name is checked in a second step, on the same parser once parse()
// has filled it.
Q_DECLARE_METATYPE(Cli::StandardOptions::Help)

// What every program of the package answers before it runs: the words of a mistake and the status
// it exits with, its help and its version.
class TestStandardOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the slots by name: answers_data() fills a table, then answers() runs once for
    // each of its rows.
    void answers_data();
    void answers();
    void instanceNames_data();
    void instanceNames();
};

namespace {

struct Program
{
    explicit Program(Cli::StandardOptions::Help help)
        : standard(parser, QStringLiteral("vantrel-x"), help)
    {
        // The body runs after standard was built on the parser, so these three follow the shared
        // options in the help text; answers() checks that order for --version and --instance.
        parser.addOption(instance);
        parser.addOption(
            QCommandLineOption(QStringLiteral("speed"), QStringLiteral("A speed."), QStringLiteral("0-6")));
        parser.addOption(QCommandLineOption(QStringLiteral("start"), QStringLiteral("Start.")));
    }

    // Members are built in the order they stand here: parser must come before standard, whose
    // constructor takes it, and instance is ready when the constructor's body adds it.
    QCommandLineParser parser;
    const Cli::StandardOptions standard;
    const QCommandLineOption instance = Cli::instanceOption(QStringLiteral("The banner."));
};

constexpr auto QtHelp = Cli::StandardOptions::Help::Qt;
constexpr auto OwnHelp = Cli::StandardOptions::Help::Own;

} // namespace

void TestStandardOptions::answers_data()
{
    QTest::addColumn<Cli::StandardOptions::Help>("help");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("output"); // "HELP" for the help text, "HELP+QT" with what --help-all adds
    const QString none;
    // No answer means that the program runs, so the exit code, error and output of this row are
    // not compared.
    QTest::newRow("options to run with")
        << QtHelp << QStringList{"--speed", "3", "--start"} << false << 0 << none << none;
    QTest::newRow("an unknown option")
        << QtHelp << QStringList{"--bogus"} << true << int(Cli::Usage)
        << "vantrel-x: --bogus: no such option; vantrel-x --help lists them" << none;
    QTest::newRow("an unknown letter")
        << OwnHelp << QStringList{"-x"} << true << int(Cli::Usage)
        << "vantrel-x: -x: no such option; vantrel-x --help lists them" << none;
    // --speed stands last, so no argument is left to be its value.
    QTest::newRow("a value missing") << QtHelp << QStringList{"--start", "--speed"} << true << int(Cli::Usage)
                                     << "vantrel-x: --speed: needs a value" << none;
    QTest::newRow("a value to a flag") << QtHelp << QStringList{"--start=1"} << true << int(Cli::Usage)
                                       << "vantrel-x: --start: takes no value" << none;
    // The mistake wins over the request for help: the status is Usage and no help text comes out.
    QTest::newRow("a mistake before the help")
        << QtHelp << QStringList{"--bogus", "--help"} << true << int(Cli::Usage)
        << "vantrel-x: --bogus: no such option; vantrel-x --help "
           "lists them"
        << none;
    QTest::newRow("the version") << QtHelp << QStringList{"--speed", "2", "-v"} << true << int(Cli::Done)
                                 << none << QStringLiteral("vantrel-x " VANTREL_VERSION "\n");
    // The help wins whatever the order: --version stands first on the line, yet its text is not
    // printed.
    QTest::newRow("the help before the version")
        << QtHelp << QStringList{"--version", "-h"} << true << int(Cli::Done) << none << "HELP";
    QTest::newRow("Qt's help: --help-all")
        << QtHelp << QStringList{"--help-all"} << true << int(Cli::Done) << none << "HELP+QT";
    QTest::newRow("a help of its own")
        << OwnHelp << QStringList{"--help"} << true << int(Cli::Done) << none << "HELP";
    QTest::newRow("a help of its own has no --help-all")
        << OwnHelp << QStringList{"--help-all"} << true << int(Cli::Usage)
        << "vantrel-x: --help-all: no such option; vantrel-x --help lists them" << none;
}

void TestStandardOptions::answers()
{
    QFETCH(Cli::StandardOptions::Help, help);
    QFETCH(QStringList, arguments);
    QFETCH(bool, answered);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QString, output);
    Program program(help);
    const QString epilogue = QStringLiteral("\nExit status: ...\n");
    const QString qtOptions = QStringLiteral("\nQt's options:\n");
    // The program's name goes first, as in argv, because QCommandLineParser does not read the
    // first entry as an argument.
    const std::optional<Cli::Answer> answer =
        program.standard.parse(QStringList{QStringLiteral("vantrel-x")} + arguments, epilogue, qtOptions);
    QCOMPARE(answer.has_value(), answered);
    // answer holds nothing here, so it must not be dereferenced below.
    if (!answer)
        return;
    QCOMPARE(answer->exitCode, exitCode);
    QCOMPARE(answer->error, error);
    // HELP and HELP+QT stand for a text built here from the same parser: HELP becomes helpText()
    // followed by the epilogue, and HELP+QT puts qtOptions between the two.
    if (output.startsWith(u"HELP")) {
        const QString text = program.parser.helpText();
        // The options every program lists first.
        QVERIFY(text.contains(QLatin1String("-h, --help")));
        QCOMPARE(text.contains(QLatin1String("--help-all")), help == QtHelp);
        QVERIFY(text.contains(QLatin1String("-v, --version")));
        // indexOf() gives -1 for a missing text, so this fails as well when --instance is not
        // listed.
        QVERIFY(text.indexOf(QLatin1String("--version")) < text.indexOf(QLatin1String("--instance")));
        output = text + (output == u"HELP+QT" ? qtOptions : QString()) + epilogue;
    }
    QCOMPARE(answer->output, output);
}

void TestStandardOptions::instanceNames_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");    // empty when refused
    QTest::addColumn<QString>("mistake"); // how the refusal begins
    QTest::newRow("none: the default") << QStringList{} << "default" << QString();
    QTest::newRow("a name") << QStringList{"--instance", "lobby-2.east_wing"} << "lobby-2.east_wing"
                            << QString();
    QTest::newRow("a path") << QStringList{"--instance", "../x"} << QString()
                            << "--instance: a name of letters";
    QTest::newRow("a hidden file") << QStringList{"--instance", ".x"} << QString()
                                   << "--instance: a name that does not begin with '.'";
    // 65 letters, one more than the message allows.
    QTest::newRow("too long") << QStringList{"--instance", QString(65, u'a')} << QString()
                              << "--instance: a name of at most 64 characters";
    QTest::newRow("empty") << QStringList{"--instance", ""} << QString() << "--instance: ";
}

void TestStandardOptions::instanceNames()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QString, mistake);
    Program program(QtHelp);
    // A bad name is no mistake to parse(): it must let each row pass, and instanceName() refuses
    // the name afterwards.
    QVERIFY(!program.standard.parse(QStringList{QStringLiteral("vantrel-x")} + arguments));
    QString said;
    const std::optional<QString> named = Cli::instanceName(program.parser, program.instance, &said);
    // A refusal is compared as the empty string, which is what the table gives for a refused name.
    QCOMPARE(named.value_or(QString()), name);
    // Exactly one of the two is there: a name without a message, or a message without a name.
    QCOMPARE(said.isEmpty(), !name.isEmpty());
    // Each text starts with the empty one, so the accepted names pass here with their empty
    // mistake.
    QVERIFY2(said.startsWith(mistake), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestStandardOptions)
#include "tst_standardoptions.moc"
