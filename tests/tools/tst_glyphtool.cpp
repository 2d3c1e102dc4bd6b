#include "glyphchecks.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QStringList errLines;
};

// Runs the built tool. Without a platform of its own choosing it must still draw headless.
Run runTool(const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    QProcessEnvironment env = environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VANTREL_GLYPHS_TOOL), arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errLines = QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return run;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestGlyphTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesACompleteSetHeadless();
    void refusesToReplaceWithoutForce();
    void errorsExitWithOneLine_data();
    void errorsExitWithOneLine();
    void unknownFontSaysWhichWasUsed();
    void helpAndVersion();
};

void TestGlyphTool::writesACompleteSetHeadless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    QTemporaryDir root;
    const QString out = root.filePath("new/led");
    const Run run = runTool({out}, env);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errLines, QStringList());
    verifyCompleteSet(out);
}

void TestGlyphTool::refusesToReplaceWithoutForce()
{
    QTemporaryDir dir;
    QCOMPARE(runTool({"--color", "red", dir.path()}).exitCode, 0);
    const QByteArray red = contents(dir.filePath("A.bmp"));

    const Run refused = runTool({dir.path()});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.errLines.size(), 1);
    QVERIFY2(refused.errLines[0].contains("--force"), qPrintable(refused.errLines[0]));
    QCOMPARE(contents(dir.filePath("A.bmp")), red);

    const Run forced = runTool({"--force", dir.path()});
    QCOMPARE(forced.exitCode, 0);
    QVERIFY(contents(dir.filePath("A.bmp")) != red);
    verifyCompleteSet(dir.path());
}

void TestGlyphTool::errorsExitWithOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // OUT is replaced by a folder that does not exist yet; FILE by a plain file.
    QTest::newRow("bad colour") << QStringList{"--color", "blue", "OUT"} << 2
                                << "bad colour \"blue\" for --color";
    QTest::newRow("bad background") << QStringList{"--background", "000000", "OUT"} << 2
                                    << "bad colour \"000000\" for --background";
    QTest::newRow("bad size") << QStringList{"--size", "20by26", "OUT"} << 2 << "bad size \"20by26\"";
    QTest::newRow("zero size") << QStringList{"--size", "0x26", "OUT"} << 2 << "bad size \"0x26\"";
    QTest::newRow("too small for led")
        << QStringList{"--size", "5x26", "OUT"} << 2 << "too small for the led style";
    QTest::newRow("unknown style") << QStringList{"--style", "neon", "OUT"} << 2 << "unknown style \"neon\"";
    QTest::newRow("unknown option") << QStringList{"--colour", "red", "OUT"} << 2
                                    << "Unknown option 'colour'";
    QTest::newRow("a Qt option") << QStringList{"-platform", "xcb", "OUT"} << 2
                                 << "Unknown option 'platform'";
    QTest::newRow("no folder") << QStringList{} << 2 << "no OUTDIR given";
    QTest::newRow("two folders") << QStringList{"OUT", "OUT2"} << 2 << "only one OUTDIR";
    QTest::newRow("folder is a file") << QStringList{"FILE"} << 1 << "exists and is not a folder";
    QTest::newRow("parent is a file") << QStringList{"FILE/set"} << 1 << "cannot create folder";
    QTest::newRow("unwritable place") << QStringList{"/proc/vantrel-glyphs"} << 1 << "cannot";
}

// Each error is one line on stderr and a non-zero exit, and leaves nothing on disk.
void TestGlyphTool::errorsExitWithOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir root;
    QFile file(root.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    for (QString &argument : arguments) {
        argument.replace("OUT", root.filePath("out"));
        argument.replace("FILE", root.filePath("file"));
    }

    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.errLines.size(), 1);
    QVERIFY2(run.errLines[0].startsWith("vantrel-glyphs: "), qPrintable(run.errLines[0]));
    QVERIFY2(run.errLines[0].contains(message), qPrintable(run.errLines[0]));
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"file"});
    QVERIFY(!QFileInfo::exists("/proc/vantrel-glyphs"));
}

void TestGlyphTool::unknownFontSaysWhichWasUsed()
{
    QTemporaryDir dir;
    const Run run = runTool({"--style", "font", "--font", "No Such Family", "--bold", dir.path()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errLines.size(), 1);
    const QRegularExpression warning("^vantrel-glyphs: warning: font \"No Such Family\" is not installed; "
                                     "using \"[^\"]+\" instead$");
    QVERIFY2(warning.match(run.errLines[0]).hasMatch(), qPrintable(run.errLines[0]));
    verifyCompleteSet(dir.path());
}

void TestGlyphTool::helpAndVersion()
{
    const Run help = runTool({"--help"});
    QCOMPARE(help.exitCode, 0);
    for (const char *option : {"--style", "--color", "--background", "--font", "--size", "--force", "OUTDIR"})
        QVERIFY2(help.out.contains(option), option);

    const Run version = runTool({"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out.trimmed(), QStringLiteral("vantrel-glyphs " VANTREL_VERSION));
}

QTEST_MAIN(TestGlyphTool)
#include "tst_glyphtool.moc"
