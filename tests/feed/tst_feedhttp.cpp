// SPDX-License-Identifier: MIT
#include "feedsupport.h"
#include "support/remoterun.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

// Runs the feeder program as a child process against servers that live in the test process, and
// judges it by its printed text, error lines, exit code and announced waits. A test first sets the
// routes, as fixed responses or as functions of the request, then starts a FeederRun, whose
// waiting keeps the event loop turning so that the servers can answer. Runs with --print go to
// their own end; the others hand texts to a banner, or look for one, until a signal ends them.
// Each row starts with an empty cache and new servers, while feeders within one test share the
// cache, which is how the tests of cached text work.
QByteArray rss(const QByteArray &titles, const QByteArray &extra = {})
{
    QByteArray items;
    for (const QByteArray &title : titles.split('|'))
        items += "<item><title>" + title + "</title></item>";
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>" + extra + items + "</channel></rss>";
}

HttpResponse ok(const QByteArray &body, QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    return {200, std::move(headers), body, HttpResponse::Kind::Whole};
}

// The number in "next fetch in 12.5 s", from the last such line.
double nextFetchSeconds(const QStringList &errors)
{
    const QStringList lines = errors.filter(QStringLiteral("next fetch in "));
    // -1 lies below the lower bound of each row that uses this, so a missing line cannot pass for
    // a wait.
    if (lines.isEmpty())
        return -1;
    const QString line = lines.constLast();
    // 14 is the length of "next fetch in ", so at points to the first digit. The number runs to
    // the next blank: "next fetch in 12.5 s" gives 12.5.
    const qsizetype at = line.indexOf(QStringLiteral("next fetch in ")) + 14;
    return line.mid(at, line.indexOf(u' ', at) - at).toDouble();
}

// A figure of /proc/PID/status in kB ("VmHWM:") or of /proc/PID/io ("rchar:"); 0 when there is none.
qint64 procFigure(qint64 pid, const char *file, const QByteArray &field)
{
    // The files exist as long as the process does, so a feeder that has ended gives 0. Callers
    // must read the figure before they end it, and take 0 for no answer.
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1StringView(file)));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = status.readAll();
    const qsizetype at = all.indexOf(field);
    if (at < 0)
        return 0;
    // Takes the rest of the line after the field, trims it and keeps what stands before the first
    // blank: "VmHWM:   1234 kB" gives 1234, and "rchar: 5678", which has no unit, gives 5678.
    return all.mid(at + field.size(), all.indexOf('\n', at) - at - field.size())
        .trimmed()
        .split(' ')
        .value(0)
        .toLongLong();
}

} // namespace

// vantrel-feed against web servers the test runs on 127.0.0.1, over HTTP and over HTTPS with a
// certificate made for the run: what it reads, what it refuses, and how long it leaves a server
// alone.
class TestFeedHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test: making a certificate is left out of the work done for each
    // row.
    void initTestCase();
    // Qt Test calls this before each row of a table too, not just before each test function.
    void init();

    void readsFeedsOverHttpAndHttps_data();
    void readsFeedsOverHttpAndHttps();
    void refusesWhatItMust_data();
    void refusesWhatItMust();
    void readsFilesButNoPipes_data();
    void readsFilesButNoPipes();
    void neverFetchesAnExternalEntity();
    void asksWhetherItChanged();
    void showsTheLastGoodTextWhileAFeedFails();
    void marksTheCachedTextUntilItsFirstFetch();
    void endsACommandWithAllItStarted_data();
    void endsACommandWithAllItStarted();
    void boundsWhatACommandSaysOnStandardError();
    void endsAtOnceWhateverItReads();
    void leavesTheServerAloneAsLongAsItAsks_data();
    void leavesTheServerAloneAsLongAsItAsks();
    void recoversAndHandsTheNewTextOver();

private:
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    // Filled once by initTestCase(); init() passes its address to each HTTPS server. It is
    // declared before m_https and so destroyed after it.
    QSslConfiguration m_tls;
    // New for each row, so that a text cached by one cannot hide a failed fetch in another.
    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<HttpServer> m_https;
};

void TestFeedHttp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_certificate.make(m_dir.path()), "openssl could not make a certificate");
    // Must follow make(), which produces the certificate that the configuration is for.
    m_tls = m_certificate.serverConfiguration();
}

void TestFeedHttp::init()
{
    // Assigning a new object destroys the one of the previous row, and with it the cached texts,
    // the routes and the recorded requests.
    m_cache = std::make_unique<QTemporaryDir>();
    m_http = std::make_unique<HttpServer>();
    m_https = std::make_unique<HttpServer>(&m_tls);
    QVERIFY(m_http->isListening());
    QVERIFY(m_https->isListening());
}

void TestFeedHttp::readsFeedsOverHttpAndHttps_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // rss() splits its titles at '|' and makes an item of each; the feeder joins them again with
    // the separator " | " that the test passes.
    QTest::newRow("RSS over HTTP") << false << rss("One|Two") << "One | Two";
    QTest::newRow("Atom over HTTPS")
        << true
        << QByteArray(R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry><title>A</title></entry></feed>)")
        << "A";
    QTest::newRow("JSON Feed over HTTPS")
        << true << QByteArray(R"({"version":"https://jsonfeed.org/version/1.1","items":[{"title":"J"}]})")
        << "J";
    // Byte 0x80 is the euro sign in windows-1252 but no valid UTF-8 on its own, so the expected
    // text comes out just when the declared encoding is followed.
    QTest::newRow("windows-1252 over HTTP")
        << false
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel><item><title>"
                      "\x80 5</title></item></channel></rss>")
        << QStringLiteral("€ 5");
    // Two levels of escapes are undone: XML turns &amp;amp; into &amp;, and HTML turns that into
    // &. The tags go, and so do the right-to-left override U+202E, its end U+202C and the control
    // character U+009B. The literal is split before "bad" because b, a and d are hexadecimal
    // digits and would be read as part of \xae.
    QTest::newRow("HTML and bidirectional controls in titles")
        << false
        << rss("&lt;b&gt;Big&lt;/b&gt; &amp;amp; \xe2\x80\xae"
               "bad\xe2\x80\xac|line\xc2\x9btwo")
        << "Big & bad | linetwo";
}

void TestFeedHttp::readsFeedsOverHttpAndHttps()
{
    QFETCH(bool, https);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    HttpServer &server = https ? *m_https : *m_http;
    server.route("/feed", ok(body));
    FeederRun feeder(m_cache->path());
    QStringList args{"--print", "--separator", " | ", server.url(QStringLiteral("/feed"))};
    // The certificate was made for this run and no system store knows it, so the feeder has to be
    // told to accept it.
    if (https)
        args << "--ca-file" << m_certificate.certFile;
    QCOMPARE(feeder.run(args), 0);
    QCOMPARE(QString::fromUtf8(feeder.out), expected + u'\n');
    // A good fetch leaves standard error empty, without --verbose.
    QCOMPARE(feeder.errors, QStringList());
}

// A route is written as scheme, colon and path: "http:/stall" means /stall on the HTTP server. In
// args, "CA" stands for the certificate's file, which the test puts in.
void TestFeedHttp::refusesWhatItMust_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("a server that stalls")
        << "http:/stall" << QStringList{"--timeout", "500ms"} << "no whole answer within 0.5 s";
    // Bytes keep arriving here, so a limit on silence alone would not end it: the time limit has
    // to cover the whole answer.
    QTest::newRow("a server that answers a byte at a time")
        << "http:/drip" << QStringList{"--timeout", "1s"} << "no whole answer within 1 s";
    QTest::newRow("a server that sends without end")
        << "http:/endless" << QStringList{"--max-size", "100000"} << "larger than 100000 bytes";
    // The declared length is 10,000,000,000 bytes against a limit of 100,000. The row above sends
    // no length, so there the bytes have to be counted as they come.
    QTest::newRow("a length past the limit")
        << "http:/huge" << QStringList{"--max-size", "100000"} << "larger than 100000 bytes";
    QTest::newRow("a redirect from https to http")
        << "https:/down" << QStringList{"--ca-file", "CA"} << "a redirect to a less safe address was refused";
    // The same route and certificate as a good fetch, but without --ca-file.
    QTest::newRow("a self-signed certificate") << "https:/feed" << QStringList() << "certificate";
    QTest::newRow("malformed XML") << "http:/malformed" << QStringList() << "malformed XML at line 1";
    QTest::newRow("an entity-expansion bomb") << "http:/bomb" << QStringList() << "entity expansion limit";
    QTest::newRow("a server error") << "http:/error" << QStringList() << "HTTP 500";
    QTest::newRow("a page that is no feed") << "http:/page" << QStringList() << "not a feed";
    // 304 says that the stored copy is still good; with an empty cache there is no text to fall
    // back on, so it counts as a failure.
    QTest::newRow("a 304 with nothing cached")
        << "http:/unmodified" << QStringList() << "HTTP 304 Not Modified";
    // No --max-size is given, so the message shows the limit in force by default: 4194304 bytes,
    // or 4 MiB.
    QTest::newRow("a compressed body that unpacks past the limit")
        << "http:/packed" << QStringList{"--timeout", "10s"} << "larger than 4194304 bytes unpacked";
    // The tags take 7 bytes for each level, 420,000 in all, well below the 4 MiB limit: it is the
    // depth that is refused, not the size.
    QTest::newRow("elements nested 60,000 deep")
        << "http:/deep" << QStringList() << "nested more than 256 deep";
    // The document is about 300 kB and passes the limit on its size, but 100,000 references to
    // 1,000 characters would expand to 100,000,000.
    QTest::newRow("entities past the bound in all")
        << "http:/entities" << QStringList{"--max-size", "1000000"}
        << "expand to more than 1000000 characters";
    // The attributes come to about 2 MB, again below the limit on size, so their number must be
    // what stops the reading.
    QTest::newRow("an item with 200,000 attributes")
        << "http:/attributes" << QStringList() << "an element has more than 256 attributes";
}

void TestFeedHttp::refusesWhatItMust()
{
    QFETCH(QString, route);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    // Both servers get the same routes, so a row picks the protocol by its scheme alone.
    for (HttpServer *server : {m_http.get(), m_https.get()}) {
        server->route("/stall", HttpResponse{200, {}, {}, HttpResponse::Kind::Stall});
        server->route("/endless", HttpResponse{200, {}, {}, HttpResponse::Kind::Endless});
        server->route("/drip", HttpResponse{200, {}, rss("slow"), HttpResponse::Kind::Drip});
        server->route(
            "/huge", HttpResponse{200, {{"Content-Length", "10000000000"}}, {}, HttpResponse::Kind::Endless});
        server->route("/feed", ok(rss("fine")));
        // </item> comes while <title> is still open.
        server->route("/malformed", ok("<rss><channel><item><title>x</item></rss>"));
        QByteArray bomb =
            "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
        // Each entity from b to g names the one before it four times, so six levels make &g; stand
        // for 4 to the 6th, or 4096, copies of a, from a document of a few hundred bytes.
        for (char c = 'b'; c <= 'g'; ++c)
            bomb += QByteArray("<!ENTITY ") + c + " \"" + QByteArray("&") + char(c - 1) + ";" +
                    QByteArray("&") + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";\">";
        server->route("/bomb", ok(bomb + "]><rss><channel><item><title>&g;</title></item></channel></rss>"));
        server->route("/error", HttpResponse{500, {}, "oops", HttpResponse::Kind::Whole});
        server->route("/page", ok("<html><body>hello</body></html>"));
        server->route("/unmodified", HttpResponse{304, {}, {}, HttpResponse::Kind::Whole});
        // HTTP's deflate is zlib's format, which qCompress gives after its own four bytes of length.
        static const QByteArray packed = qCompress(QByteArray(64 * 1024 * 1024, 'x'), 9).sliced(4);
        server->route("/packed", ok(packed, {{"Content-Encoding", "deflate"}}));
        server->route(
            "/deep", ok(rss(QByteArray("<b>").repeated(60'000) + "x" + QByteArray("</b>").repeated(60'000))));
        server->route("/entities",
                      ok("<!DOCTYPE rss [<!ENTITY e \"" + QByteArray(1000, 'x') +
                         "\">]><rss><channel><item><title>" + QByteArray("&e;").repeated(100'000) +
                         "</title></item></channel></rss>"));
        static const QByteArray attributes = [] {
            QByteArray many;
            for (int i = 0; i < 200'000; ++i)
                many += " a" + QByteArray::number(i) + "=\"\"";
            return many;
        }();
        server->route("/attributes",
                      ok("<rss><channel><item" + attributes + "><title>t</title></item></channel></rss>"));
    }
    // The target is a good feed on the HTTP server. A feeder that followed the redirect would
    // print "fine" and exit 0, so a refusal cannot be mistaken for a broken target.
    m_https->route("/down", HttpResponse{301,
                                         {{"Location", m_http->url(QStringLiteral("/feed")).toLatin1()}},
                                         {},
                                         HttpResponse::Kind::Whole});
    for (QString &arg : args) {
        if (arg == u"CA")
            arg = m_certificate.certFile;
    }
    HttpServer &server = route.startsWith(u"https:") ? *m_https : *m_http;
    FeederRun feeder(m_cache->path());
    // section(u':', 1) is what follows the first colon: "/stall" from "http:/stall".
    QCOMPARE(feeder.run(QStringList{"--print"} + args + QStringList{server.url(route.section(u':', 1))}), 1);
    // With no text to show, --print still ends its line: the output is one empty line.
    QCOMPARE(feeder.out, QByteArray("\n"));
    // One failed source gives one line, however much was wrong with its answer; the line names the
    // program and the address before the reason.
    QCOMPARE(feeder.errors.size(), 1);
    QVERIFY2(feeder.errors.constFirst().startsWith(QStringLiteral("vantrel-feed: ") +
                                                   server.url(route.section(u':', 1))),
             qPrintable(feeder.errors.constFirst()));
    QVERIFY2(feeder.errors.constFirst().contains(error), qPrintable(feeder.errors.constFirst()));
    // The redirect's target was never asked for.
    QCOMPARE(m_http->requests.size(), server.requests.size() * (&server == m_http.get()));
}

// A feed file is read again whenever it changes; what cannot be read that way is one line, at
// once, and never a feeder stuck in its open.
void TestFeedHttp::readsFilesButNoPipes_data()
{
    // FILE, FIFO and DIR are replaced by real paths in both columns, since the folder is made anew
    // for each row. An empty error means that the path must be read.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::newRow("a plain file") << "FILE" << QString();
    QTest::newRow("a pipe no one writes to") << "FIFO"
                                             << "FIFO: not a plain file";
    QTest::newRow("a device without end") << "/dev/zero"
                                          << "/dev/zero: not a plain file";
    QTest::newRow("a folder") << "DIR"
                              << "DIR: it is a folder";
    // The system's own words follow, in the user's language.
    QTest::newRow("a missing file") << "DIR/missing.xml"
                                    << "DIR/missing.xml: ";
}

void TestFeedHttp::readsFilesButNoPipes()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("feed.xml"));
    QFile feed(file);
    QVERIFY(feed.open(QIODevice::WriteOnly) && feed.write(rss("From a file")) > 0);
    // Closing writes out what QFile still buffers; the feeder, another process, would otherwise
    // find an incomplete file.
    feed.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a pipe for reading normally blocks until someone opens it for writing, and no one
    // does here. The feeder has to see what kind of file it is without such an open.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (QString *text : {&path, &error}) {
        text->replace(QStringLiteral("FILE"), file);
        text->replace(QStringLiteral("FIFO"), fifo);
        text->replace(QStringLiteral("DIR"), dir.path());
    }

    FeederRun feeder(m_cache->path());
    if (error.isEmpty()) {
        QCOMPARE(feeder.run({"--print", path}), 0);
        QCOMPARE(feeder.out, QByteArray("From a file\n"));
        QCOMPARE(feeder.errors, QStringList());
    } else {
        QCOMPARE(feeder.run({"--print", path}), 1);
        // Just the one line about the path, with no second line to sum the run up.
        QCOMPARE(feeder.errors.size(), 1);
        QVERIFY2(feeder.errors.constFirst().startsWith(QStringLiteral("vantrel-feed: ") + error),
                 qPrintable(feeder.errors.constFirst()));
    }
}

void TestFeedHttp::neverFetchesAnExternalEntity()
{
    // The entity points to a route that exists, so a fetch would show twice: as SECRET between a
    // and b, and as a second request.
    m_http->route("/feed", ok("<!DOCTYPE rss [<!ENTITY ext SYSTEM \"" +
                              m_http->url(QStringLiteral("/secret")).toLatin1() +
                              "\">]><rss><channel><item><title>a&ext;b</title></item></channel></rss>"));
    m_http->route("/secret", ok("SECRET"));
    FeederRun feeder(m_cache->path());
    QCOMPARE(feeder.run({"--print", m_http->url(QStringLiteral("/feed"))}), 0);
    // The reference yields nothing and the title around it survives: "a&ext;b" becomes "ab". The
    // document as a whole is not refused.
    QCOMPARE(feeder.out, QByteArray("ab\n"));
    QCOMPARE(m_http->requests.size(), 1);
    QCOMPARE(m_http->requests.constFirst().path, QByteArray("/feed"));
}

void TestFeedHttp::asksWhetherItChanged()
{
    // Redirected from http to https on the way, which is allowed.
    m_http->route("/feed", HttpResponse{302,
                                        {{"Location", m_https->url(QStringLiteral("/feed")).toLatin1()}},
                                        {},
                                        HttpResponse::Kind::Whole});
    // Answers 304 to a request that brings the tag back and the whole feed to one that does not,
    // so the answer shows whether the feeder remembered the tag.
    m_https->route("/feed", [](const HttpRequest &request) {
        if (request.headers.value("if-none-match") == "\"v1\"")
            return HttpResponse{304, {{"ETag", "\"v1\""}}, {}, HttpResponse::Kind::Whole};
        return ok(rss("Cached"), {{"ETag", "\"v1\""}, {"Last-Modified", "Mon, 01 Jan 2024 10:00:00 GMT"}});
    });
    const QStringList args{"--print",   "--stale-mark",         "OLD ",
                           "--ca-file", m_certificate.certFile, m_http->url(QStringLiteral("/feed"))};
    FeederRun first(m_cache->path());
    QCOMPARE(first.run(args), 0);
    QCOMPARE(first.out, QByteArray("Cached\n"));
    // The cache was empty, so there was no tag to send yet.
    QVERIFY(!m_https->requests.constLast().headers.contains("if-none-match"));

    // Another process on the same cache folder: the tag, the date and the text can have come to it
    // through the cache alone.
    FeederRun second(m_cache->path());
    QCOMPARE(second.run(args), 0);
    // Not modified: the cached text, and fresh, so unmarked.
    QCOMPARE(second.out, QByteArray("Cached\n"));
    // Both validators go back exactly as the server gave them, the quotes of the tag included, and
    // to the address the redirect led to.
    QCOMPARE(m_https->requests.constLast().headers.value("if-none-match"), QByteArray("\"v1\""));
    QCOMPARE(m_https->requests.constLast().headers.value("if-modified-since"),
             QByteArray("Mon, 01 Jan 2024 10:00:00 GMT"));
}

void TestFeedHttp::showsTheLastGoodTextWhileAFeedFails()
{
    // The routes below capture these three by reference, so changing one between two runs changes
    // what the next request gets.
    bool failing = false;
    bool otherFailing = false;
    QByteArray titles = "Good";
    m_http->route("/feed", [&](const HttpRequest &) {
        return failing ? HttpResponse{500, {}, {}, HttpResponse::Kind::Whole} : ok(rss(titles));
    });
    m_http->route("/other", [&](const HttpRequest &) {
        return otherFailing ? HttpResponse{404, {}, {}, HttpResponse::Kind::Whole} : ok(rss("Other"));
    });
    const QStringList args{"--print",
                           "--separator",
                           "+",
                           "--stale-mark",
                           "(old) ",
                           m_http->url(QStringLiteral("/feed")),
                           m_http->url(QStringLiteral("/other"))};
    FeederRun feeder(m_cache->path());
    QCOMPARE(feeder.run(args), 0);
    QCOMPARE(feeder.out, QByteArray("Good+Other\n"));
    // One broken source holds nobody back, and shows what it last gave, marked.
    failing = true;
    // One source out of two still gave a text, so the run counts as a success; the failed one is
    // reported in one error line.
    QCOMPARE(feeder.run(args), 0);
    QCOMPARE(feeder.out, QByteArray("(old) Good+Other\n"));
    QCOMPARE(feeder.errors.size(), 1);
    QVERIFY(feeder.errors.constFirst().endsWith(QStringLiteral("HTTP 500 Status")));
    // When every source failed, what the cache held is still shown, marked, but that is a failure.
    otherFailing = true;
    QCOMPARE(feeder.run(args), 1);
    QCOMPARE(feeder.out, QByteArray("(old) Good+(old) Other\n"));
    // A line for each of the two sources and a last one for the run. errors starts empty with each
    // run, so the line of the run before is not among them.
    QCOMPARE(feeder.errors.size(), 3);
    QVERIFY2(feeder.errors.constLast().contains(QStringLiteral("no source gave a text in this run")),
             qPrintable(feeder.errors.constLast()));
    otherFailing = false;
    failing = false;
    // A changed title shows that this text was fetched and did not come from the cache without its
    // mark.
    titles = "Better";
    QCOMPARE(feeder.run(args), 0);
    QCOMPARE(feeder.out, QByteArray("Better+Other\n"));
}

void TestFeedHttp::marksTheCachedTextUntilItsFirstFetch()
{
    m_http->route("/feed", ok(rss("Cached")));
    FeederRun first(m_cache->path());
    // Fills the cache for the second feeder; its own output does not matter here.
    QCOMPARE(first.run({"--print", m_http->url(QStringLiteral("/feed"))}), 0);

    // The next run shows what the cache holds at once, while its own fetch has not answered yet.
    m_http->route("/feed", HttpResponse{200, {}, {}, HttpResponse::Kind::Stall});
    RuntimeDir runtime;
    RemoteRun banner;
    // Set up before the feeder starts, so that the first text it hands over is recorded.
    QSignalSpy texts(&banner.run, &RunController::typedTextChanged);
    FeederRun feeder(m_cache->path(), runtime.path());
    feeder.start({"--stale-mark", "(old) ", "--timeout", "1h", "--instance", banner.instance,
                  m_http->url(QStringLiteral("/feed"))});
    QVERIFY(QTest::qWaitFor([&] { return !texts.isEmpty(); }, 30'000));
    // The first signal's first argument. A later text would not do: the mark has to be there from
    // the start.
    QCOMPARE(texts.constFirst().constFirst().toString(), QStringLiteral("(old) Cached"));
    // A fetch is still open at this point; it neither delays the end nor turns it into a failure.
    QCOMPARE(feeder.terminate(), 0);
}

// A command's run ends with everything it started, in its time limit or when the feeder ends;
// what it writes on standard error is bounded as its output is.
void TestFeedHttp::endsACommandWithAllItStarted_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("error");
    // wait keeps the shell alive past the 500 ms. The shell notes the process ids of both sleeps,
    // so the test can look for them after the run.
    QTest::newRow("past its time limit") << "sleep 1001 & echo $! > PIDS; sleep 1002 & echo $! >> PIDS; wait"
                                         << "did not finish within 500 ms";
    // Here the shell ends at once and successfully while its sleep goes on; that is no error, but
    // the sleep must be ended all the same.
    QTest::newRow("leaving something in the background")
        << "sleep 1003 & echo $! > PIDS; echo done" << QString();
}

void TestFeedHttp::endsACommandWithAllItStarted()
{
    QFETCH(QString, command);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString pids = dir.filePath(QStringLiteral("pids"));
    command.replace(QStringLiteral("PIDS"), pids);
    FeederRun feeder(m_cache->path());
    // Returns after the feeder itself has ended, so what is left running below is what it failed
    // to end.
    QCOMPARE(feeder.run({"--print", "--timeout", "500ms", "--command", command}), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QVERIFY2(feeder.errors.join(u'\n').contains(error), qPrintable(feeder.errors.join(u'\n')));
    QFile file(pids);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each id ends with a newline, so the last piece is empty: one id gives two pieces and two ids
    // give three. Hence at least 2, and the empty piece is skipped.
    const QList<QByteArray> started = file.readAll().split('\n');
    QVERIFY(started.size() >= 2);
    for (const QByteArray &pid : started) {
        if (pid.isEmpty())
            continue;
        // Gone, or a zombie that nobody has reaped yet: either way no longer running.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // The state letter follows the program's name in parentheses, as in "123
                         // (sleep) S ...", and Z marks a zombie. The sleeps would last over 16
                         // minutes, so one that is gone within these 10 s was ended and did not
                         // finish.
                         QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
                         return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
                     },
                     10'000),
                 pid.constData());
    }
}

void TestFeedHttp::boundsWhatACommandSaysOnStandardError()
{
    // A stopped banner has the command run once, for its next Start.
    RuntimeDir runtime;
    RemoteRun banner;
    FeederRun feeder(m_cache->path(), runtime.path());
    // A thousand million bytes go to standard error before the command's last words and its exit.
    // The status 3 in the feeder's message shows that the command got to its end.
    feeder.start({"--instance", banner.instance, "--command",
                  "head -c 1000000000 /dev/zero >&2; echo said >&2; exit 3"});
    QVERIFY(feeder.waitForError(QStringLiteral("exit status 3")));
    // VmHWM is the peak of the resident memory, so it tells of a buffer that has been freed again
    // too. It must be read while the feeder runs.
    const qint64 peakKb = procFigure(feeder.processId(), "status", "VmHWM:");
    // The bound is 400 MiB in kB, less than half of the 954 MiB or so written, so keeping it all
    // would exceed it. The test for more than 0 rules out a figure that could not be read.
    QVERIFY2(peakKb > 0 && peakKb < 400 * 1024, qPrintable(QString::number(peakKb)));
    QCOMPARE(feeder.terminate(), 0);
}

void TestFeedHttp::endsAtOnceWhateverItReads()
{
    // A document that takes the feeder about a second to read, as one does under a large --max-size.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("large.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version":"https://jsonfeed.org/version/1.1","items":[)");
    // 23 bytes a million times, about 23 MB. Each item ends with a comma, so one more without it
    // has to close the list.
    file.write(QByteArray(R"({"title":"abcdefghij"},)").repeated(1'000'000));
    file.write(R"({"title":"last"}]})");
    const qint64 documentBytes = file.size();
    file.close();
    FeederRun feeder(m_cache->path());
    // 268435456 bytes are 256 MiB, far above the document, so the size limit cannot end the run
    // first.
    feeder.start({"--print", "--max-size", "268435456", file.fileName()});
    // Once the document is in its memory, the feeder is reading it; a signal then ends it at once,
    // before the reading is done and a text printed.
    QVERIFY(QTest::qWaitFor([&] { return procFigure(feeder.processId(), "io", "rchar:") >= documentBytes; },
                            30'000));
    QCOMPARE(feeder.terminate(), 0);
    // Empty, without even the newline that --print writes when it has no text: the run was cut
    // short, not completed.
    QCOMPARE(feeder.out, QByteArray());
}

void TestFeedHttp::leavesTheServerAloneAsLongAsItAsks_data()
{
    // The wait must lie between low and high, both included; where they are equal, the announced
    // number has to match exactly.
    QTest::addColumn<HttpResponse>("response");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("--every") << ok(rss("x")) << 1.0 << 1.0;
    // 30 minutes are 1800 s. The feeder is started with --every 1s, so the longer wait that the
    // feed asks for must win.
    QTest::newRow("the feed's ttl, in minutes") << ok(rss("x", "<ttl>30</ttl>")) << 1800.0 << 1800.0;
    QTest::newRow("Cache-Control max-age")
        << ok(rss("x"), {{"Cache-Control", "public, max-age=3600"}}) << 3600.0 << 3600.0;
    // After a failure, --every and up to a quarter more; Retry-After when that is longer.
    QTest::newRow("a failure") << HttpResponse{503, {}, {}, HttpResponse::Kind::Whole} << 1.0 << 1.25;
    // The spread of a quarter applies to the server's figure: 120 s up to 120 * 1.25 = 150 s.
    QTest::newRow("429 with Retry-After")
        << HttpResponse{429, {{"Retry-After", "120"}}, {}, HttpResponse::Kind::Whole} << 120.0 << 150.0;
}

void TestFeedHttp::leavesTheServerAloneAsLongAsItAsks()
{
    QFETCH(HttpResponse, response);
    QFETCH(double, low);
    QFETCH(double, high);
    m_http->route("/feed", response);
    RuntimeDir runtime;
    FeederRun feeder(m_cache->path(), runtime.path());
    // No banner runs under this name, yet the feeder fetches and announces its next fetch.
    // --verbose is given because the test reads the wait from standard error.
    feeder.start({"--verbose", "--every", "1s", "--instance", uniqueInstance(QStringLiteral("alone")),
                  m_http->url(QStringLiteral("/feed"))});
    QVERIFY(feeder.waitForError(QStringLiteral("next fetch in")));
    const double next = nextFetchSeconds(feeder.errors);
    QVERIFY2(next >= low && next <= high, qPrintable(QString::number(next)));
    // SIGTERM ends it at once, and that is no failure.
    QCOMPARE(feeder.terminate(), 0);
}

void TestFeedHttp::recoversAndHandsTheNewTextOver()
{
    // A stopped banner takes each hand-over at once, so its typed text is what the feeder last sent.
    RuntimeDir runtime;
    RemoteRun banner;
    // Records each change of the text in order; the last text alone would not show the marked one
    // in between.
    QSignalSpy texts(&banner.run, &RunController::typedTextChanged);
    int answered = 0;
    m_http->route("/feed", [&](const HttpRequest &) {
        // Request 1 gets First, requests 2 and 3 fail, and from the fourth on the answer is
        // Second.
        ++answered;
        if (answered == 1)
            return ok(rss("First"));
        if (answered <= 3)
            return HttpResponse{500, {}, {}, HttpResponse::Kind::Whole};
        return ok(rss("Second"));
    });
    FeederRun feeder(m_cache->path(), runtime.path());
    feeder.start({"--every", "200ms", "--stale-mark", "(old) ", "--instance", banner.instance,
                  m_http->url(QStringLiteral("/feed"))});
    QVERIFY(QTest::qWaitFor([&] { return banner.run.typedText() == u"Second"; }, 30'000));
    // The last good text, marked, while the feed failed; once it answers again, its new one.
    QStringList handed;
    for (const QList<QVariant> &text : std::as_const(texts))
        handed.append(text.constFirst().toString());
    // Two fetches failed but the marked text appears once: the second failure changed nothing in
    // what the banner shows.
    QCOMPARE(handed, (QStringList{"First", "(old) First", "Second"}));
    QVERIFY(banner.run.typedTextIsLiteral());
    // Second is first given to request 4; more requests may have come by now, as the feeder asks
    // again every 200 ms.
    QVERIFY(answered >= 4);
    QCOMPARE(feeder.errors.filter(QStringLiteral("HTTP 500")).size(), 2);
    // SIGINT ends it just as SIGTERM does in the other tests, with status 0.
    QCOMPARE(feeder.signal(SIGINT), 0);
}

QTEST_MAIN(TestFeedHttp)
#include "tst_feedhttp.moc"
