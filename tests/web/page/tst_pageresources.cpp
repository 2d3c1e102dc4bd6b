// SPDX-License-Identifier: MIT
// The page and the overlay as the program carries them: every file they load is among the
// resources, nothing comes from elsewhere or inline (the server's policy would block it), and every
// command the page sends is one the control socket takes, with its arguments' names and bounds.
#include "remote/commands.h"
#include "remote/protocol.h"
#include "run/runcontroller.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString resource(const QString &name)
{
    QFile file(u":/web/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList matches(const QString &text, const QString &pattern, int group = 1)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(group);
    return found;
}

// A value the argument takes, for a request of the page's shape.
QString sample(const Remote::Argument &argument)
{
    using Remote::Value;
    switch (argument.value) {
    case Value::Whole:
    case Value::Coordinate:
        return QString::number(argument.low);
    case Value::Switch:
        return u"true"_s;
    case Value::Choice:
        return u"\""_s + Remote::words(argument).constFirst() + u'"';
    case Value::Text:
    case Value::Path:
    case Value::Name:
        return u"\"/x\""_s;
    }
    return {};
}

} // namespace

class TestPageResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filesLoadOnlyFromTheBanner_data();
    void filesLoadOnlyFromTheBanner();
    void commandsAreTheSocketsOwn();
    void controlsMatchTheTable();
    void speedsMatchTheRun();
};

void TestPageResources::filesLoadOnlyFromTheBanner_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = QDir(u":/web"_s).entryList(QDir::Files);
    QVERIFY(names.contains(u"index.html"_s));
    QVERIFY(names.contains(u"banner.html"_s));
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestPageResources::filesLoadOnlyFromTheBanner()
{
    QFETCH(QString, name);
    const QString text = resource(name);
    QVERIFY(!text.isEmpty());

    for (const QString &loaded : matches(text, uR"re(/static/([^"'\s)]+))re"_s))
        QVERIFY2(QFile::exists(u":/web/"_s + loaded), qPrintable(loaded + u" is not among the resources"_s));
    if (name.endsWith(u".svg"))
        return;
    QVERIFY2(!text.contains(QRegularExpression(uR"re((https?:)?//[a-z0-9])re"_s)), "an address elsewhere");
    // What the banner shows comes from feeds and other people's texts: it goes in as text only.
    if (name.endsWith(u".js")) {
        for (const char16_t *markup : {u"innerHTML", u"outerHTML", u"insertAdjacentHTML", u"document.write",
                                       u"eval(", u"new Function"})
            QVERIFY2(!text.contains(QString::fromUtf16(markup)), qPrintable(QString::fromUtf16(markup)));
    }
    if (name.endsWith(u".html")) {
        QVERIFY2(!text.contains(QRegularExpression(uR"re(<script(?![^>]*\bsrc=))re"_s)), "an inline script");
        QVERIFY2(!text.contains(u"<style"), "an inline style sheet");
        QVERIFY2(!text.contains(QRegularExpression(uR"re(\s(style|on[a-z]+)=)re"_s)),
                 "an inline style or handler");
    }
}

// Each command object page.js writes, and each button's data-command, read as the socket would.
void TestPageResources::commandsAreTheSocketsOwn()
{
    const QString script = resource(u"page.js"_s);
    const QRegularExpression literal(
        uR"re(\{\s*command:\s*"([a-z-]+)"((?:,\s*[a-z]+(?::[^,}]+)?)*)\s*\})re"_s);
    QStringList commands = matches(resource(u"index.html"_s), uR"re(data-command="([a-z-]+)")re"_s);
    QRegularExpressionMatchIterator it = literal.globalMatch(script);
    QVERIFY(it.hasNext());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        const Remote::CommandRow *row = Remote::rowNamed(name);
        QVERIFY2(row, qPrintable(name + u" is no command"_s));
        QVERIFY2(row->command != Remote::Command::Watch, "watch goes by /events");
        QString line = u"{\"command\":\""_s + name + u'"';
        for (const QString &key : matches(match.captured(2), uR"re(,\s*([a-z]+))re"_s)) {
            const auto given = row->given();
            const auto argument = std::find_if(given.begin(), given.end(), [&](const Remote::Argument &a) {
                return key == QStringView(a.key);
            });
            QVERIFY2(argument != given.end(), qPrintable(name + u" takes no "_s + key));
            line += u",\""_s + key + u"\":"_s + sample(*argument);
        }
        line += u'}';
        const auto request = Remote::parseRequest(line.toUtf8());
        if (const QString *problem = std::get_if<QString>(&request))
            QFAIL(qPrintable(line + u": "_s + *problem));
        commands << name;
    }
    for (const char16_t *wanted :
         {u"text", u"next-text", u"start", u"stop", u"pause", u"resume", u"speed", u"motion"})
        QVERIFY2(commands.contains(QString::fromUtf16(wanted)),
                 qPrintable(u"no control sends "_s + QString::fromUtf16(wanted)));
}

// The speed slider's range and the motion choices are the table's.
void TestPageResources::controlsMatchTheTable()
{
    const QString page = resource(u"index.html"_s);
    const Remote::Argument &speed = Remote::rowNamed(u"speed")->given().front();
    const QRegularExpressionMatch slider =
        QRegularExpression(uR"re(id="speed" min="(\d+)" max="(\d+)")re"_s).match(page);
    QVERIFY(slider.hasMatch());
    QCOMPARE(slider.captured(1).toInt(), speed.low);
    QCOMPARE(slider.captured(2).toInt(), speed.high);

    QStringList motions = matches(page, uR"re(name="motion"[^>]*value="([a-z]+)")re"_s);
    QCOMPARE(motions, Remote::words(Remote::rowNamed(u"motion")->given().front()));
}

void TestPageResources::speedsMatchTheRun()
{
    const QRegularExpressionMatch table =
        QRegularExpression(uR"re(const SpeedMs = \[([\d, ]+)\])re"_s).match(resource(u"page.js"_s));
    QVERIFY(table.hasMatch());
    QStringList run;
    for (const auto ms : RunController::SpeedIntervals)
        run << QString::number(ms);
    QCOMPARE(table.captured(1).split(u", "_s), run);
}

QTEST_GUILESS_MAIN(TestPageResources)
#include "tst_pageresources.moc"
