// SPDX-License-Identifier: MIT
#include "ctl/ctlcommand.h"

#include "cli/standardoptions.h"

#include <QCommandLineParser>
#include <QFileInfo>

using Remote::Command;

namespace {

const char Description[] = R"(Controls a running vantrel banner.

Commands:
  status             Print the banner's state as one line of JSON.
  start              Start the banner, as its Start button does.
  stop               Stop it.
  text TEXT          Show TEXT (the Text source). While the banner runs, the next pass shows it.
  next-text [--literal] TEXT
                     Hand TEXT over for the next pass without stopping the run, and return
                     once the banner has taken it; --literal shows /n, /d and /t as they are.
  file PATH          Show the text file PATH (the File source); a running banner starts again.
  picture-folder [--force] DIR
                     Draw from the glyphs in DIR for this run only. A folder without
                     space.bmp, from which the banner could not start, only with --force.
  speed 0-6          Select a speed, 0 the slowest (1000 ms a frame) to 6 the fastest (1 ms).
  cells N|fill       Make the row N cells wide (1 to 1000), or as wide as its monitor (a docked
                     strip: its edge); a running banner takes it when its next pass begins.
  zoom 1-8           Show the row 1 to 8 times its natural size, sharp; from the next pass.
  motion step|smooth Move the row a cell a frame, or pixel by pixel as the display shows
                     frames, at the same apparent speed; from the next pass.
  pixels-per-second N
                     Smooth motion's rate, 1 to 2000 pixels a second; 0 as the speed says.
  shrink             Show the compact strip.
  restore            Show the whole window.
  show               Bring the window up.
  move X Y           Put the window's top-left corner at X,Y on the desktop.
  at PLACE [SCREEN]  Put the window at PLACE of a monitor's work area (top-left, top,
                     top-right, left, centre, right, bottom-left, bottom, bottom-right);
                     SCREEN is a monitor's number (1 is the primary) or name.
  on-top on|off      Keep the window above other windows, or not.
  dock top|bottom|off [left|centre|right] [SCREEN]
                     Dock the compact strip at an edge of a monitor, or end docking.
  stamps [DATE [TIME]] | stamps locale
                     How /d and /t are written from the next pass: Qt's QDate and QTime
                     formats ("" for month/day/year or h:mm AM/PM), or the desktop's own.
  wait-pass [N] [--before MS]
                     Wait until N passes (default 1) have ended, or with --before until
                     shortly before the last of them ends, at least MS ms ahead.
  pause              Hold the banner on its frame.
  resume             Go on from the frame it was paused on.
  watch              Print one JSON line per event (started, stopped, paused, resumed,
                     pass-started, pass-ended) until the banner closes.
  quit               Close the banner's window, which ends it.
  list               Print one JSON line for each banner of this user that is running.)";

const char Epilogue[] = R"(
Exit status: 0 done, 1 the command failed (the reason on standard error; wait-pass: the
banner stopped first), 2 usage error, 3 no banner of that name is running.)";

CtlCommand answer(const Cli::Answer &given)
{
    CtlCommand result;
    static_cast<Cli::Answer &>(result) = given;
    return result;
}

CtlCommand usage(const QString &message)
{
    return answer(Cli::usageError(QStringLiteral("vantrel-ctl"), message));
}

} // namespace

CtlCommand parseCtlCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Everything after the command is its argument, even what looks like an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.setApplicationDescription(QString::fromUtf8(Description));
    const Cli::StandardOptions standard(parser, QStringLiteral("vantrel-ctl"));
    const QCommandLineOption instance =
        Cli::instanceOption(QStringLiteral("The banner started with --instance NAME (default \"default\")."));
    parser.addOption(instance);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("One of the commands above."),
                                 QStringLiteral("command [argument]"));

    if (const std::optional<Cli::Answer> early =
            standard.parse(arguments, QString::fromUtf8(Epilogue) + u'\n'))
        return answer(*early);
    CtlCommand result;
    QString mistake;
    const std::optional<QString> named = Cli::instanceName(parser, instance, &mistake);
    if (!named)
        return usage(mistake);
    result.instance = *named;

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usage(QStringLiteral("no command; see vantrel-ctl --help"));
    // Not a request to one banner, but one to each of them.
    if (words.constFirst() == u"list") {
        if (words.size() > 1)
            return usage(QStringLiteral("list takes no argument"));
        result.send = true;
        result.list = true;
        return result;
    }
    const std::optional<Command> command = Remote::commandFromName(words.constFirst());
    if (!command)
        return usage(QStringLiteral("unknown command: ") + words.constFirst());
    Remote::Request &request = result.request;
    request.command = *command;
    const QString name = words.constFirst();
    QStringList rest = words.mid(1);
    const auto arity = [&](qsizetype low, qsizetype high) {
        return rest.size() >= low && rest.size() <= high;
    };

    switch (*command) {
    case Command::Text:
        if (!arity(1, 1))
            return usage(QStringLiteral("text takes one argument, the text"));
        request.text = rest.constFirst();
        break;
    case Command::PictureFolder:
        if (!rest.isEmpty() && rest.constFirst() == u"--force") {
            request.force = true;
            rest.removeFirst();
        }
        [[fallthrough]];
    case Command::File:
        if (!arity(1, 1) || rest.constFirst().isEmpty())
            return usage(QStringLiteral("%1 takes one argument, a path").arg(name));
        request.text = QFileInfo(rest.constFirst()).absoluteFilePath();
        break;
    case Command::Move: {
        bool okX = false;
        bool okY = false;
        const int x = arity(2, 2) ? rest[0].toInt(&okX) : 0;
        const int y = arity(2, 2) ? rest[1].toInt(&okY) : 0;
        if (!okX || !okY)
            return usage(QStringLiteral("move takes two whole numbers, X and Y"));
        request.point = QPoint(x, y);
        break;
    }
    case Command::At:
        if (!arity(1, 2))
            return usage(QStringLiteral("at takes a place, and a monitor where given"));
        request.place = rest[0];
        request.screen = rest.value(1);
        break;
    case Command::OnTop:
        if (!arity(1, 1) || (rest[0] != u"on" && rest[0] != u"off"))
            return usage(QStringLiteral("on-top takes on or off"));
        request.on = rest[0] == u"on";
        break;
    case Command::Dock: {
        if (!arity(1, 3))
            return usage(
                QStringLiteral("dock takes top, bottom or off, then where along the edge and the monitor "
                               "where given"));
        request.text = rest[0];
        QStringList more = rest.mid(1);
        const QStringList along = {QStringLiteral("left"), QStringLiteral("centre"), QStringLiteral("center"),
                                   QStringLiteral("right")};
        if (!more.isEmpty() && along.contains(more.constFirst()))
            request.place = more.takeFirst();
        if (more.size() > 1)
            return usage(
                QStringLiteral("dock takes top, bottom or off, then where along the edge and the monitor "
                               "where given"));
        request.screen = more.value(0);
        break;
    }
    case Command::Stamps:
        if (!arity(0, 2))
            return usage(QStringLiteral("stamps takes a date format and a time format, or locale"));
        if (rest.size() == 1 && rest[0] == u"locale") {
            request.on = true;
        } else {
            request.dateFormat = rest.value(0);
            request.timeFormat = rest.value(1);
        }
        break;
    case Command::Speed: {
        bool ok = false;
        const int speed = arity(1, 1) ? rest.constFirst().toInt(&ok) : -1;
        if (!ok || speed < 0 || speed >= Remote::SpeedCount)
            return usage(QStringLiteral("speed takes one argument, 0 to 6"));
        request.number = speed;
        break;
    }
    case Command::Cells: {
        bool ok = arity(1, 1);
        int cells = Remote::FillCells;
        if (ok && rest[0] != u"fill") {
            cells = rest[0].toInt(&ok);
            ok = ok && cells >= 1 && cells <= Remote::MaxCells;
        }
        if (!ok)
            return usage(
                QStringLiteral("cells takes a number of cells, 1 to %1, or fill").arg(Remote::MaxCells));
        request.number = cells;
        break;
    }
    case Command::Motion:
        if (!arity(1, 1) || (rest[0] != u"step" && rest[0] != u"smooth"))
            return usage(QStringLiteral("motion takes step or smooth"));
        request.number = rest[0] == u"smooth" ? Remote::SmoothMotion : Remote::StepMotion;
        break;
    case Command::PixelsPerSecond: {
        bool ok = false;
        const int pixels = arity(1, 1) ? rest.constFirst().toInt(&ok) : -1;
        if (!ok || pixels < 0 || pixels > Remote::MaxPixelsPerSecond)
            return usage(QStringLiteral("pixels-per-second takes one argument, 0 to %1")
                             .arg(Remote::MaxPixelsPerSecond));
        request.number = pixels;
        break;
    }
    case Command::Zoom: {
        bool ok = false;
        const int zoom = arity(1, 1) ? rest.constFirst().toInt(&ok) : 0;
        if (!ok || zoom < 1 || zoom > Remote::MaxZoom)
            return usage(QStringLiteral("zoom takes one argument, 1 to %1").arg(Remote::MaxZoom));
        request.number = zoom;
        break;
    }
    case Command::NextText: {
        QStringList words = rest;
        if (!words.isEmpty() && words.constFirst() == u"--literal") {
            request.literal = true;
            words.removeFirst();
        }
        // "--" lets a text begin with "--literal".
        if (words.size() == 2 && words.constFirst() == u"--")
            words.removeFirst();
        if (words.size() != 1)
            return usage(QStringLiteral("next-text takes one argument, the text, after --literal if given"));
        request.text = words.constFirst();
        break;
    }
    case Command::WaitPass: {
        QStringList words = rest;
        if (const qsizetype at = words.indexOf(QStringLiteral("--before")); at >= 0) {
            bool ok = false;
            const int ms = at + 1 < words.size() ? words.at(at + 1).toInt(&ok) : -1;
            if (!ok || ms < 0 || ms > Remote::MaxNoticeMs)
                return usage(QStringLiteral("wait-pass --before takes 0 to %1 ms").arg(Remote::MaxNoticeMs));
            request.before = ms;
            words.remove(at, 2);
        }
        bool ok = words.isEmpty();
        const int passes = words.isEmpty() ? 1 : (words.size() == 1 ? words.constFirst().toInt(&ok) : 0);
        if (!ok || passes < 1 || passes > Remote::MaxPasses)
            return usage(QStringLiteral("wait-pass takes at most one count, 1 to %1, and --before MS")
                             .arg(Remote::MaxPasses));
        request.number = passes;
        break;
    }
    default:
        if (!rest.isEmpty())
            return usage(QStringLiteral("%1 takes no argument").arg(name));
        break;
    }
    result.send = true;
    return result;
}
