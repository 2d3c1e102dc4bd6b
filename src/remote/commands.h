// SPDX-License-Identifier: MIT
#pragma once

#include "remote/messages.h"
#include "remote/protocol.h"

#include <QString>
#include <QStringList>

#include <array>
#include <span>

// Every remote command, once: its name, its arguments as a request carries them and as
// vantrel-ctl takes them, its syntax and help line, and what it is answered with. The banner's
// request parser and vantrel-ctl both read this table, so a new command is one row here, the
// controller's slot that runs it, and its test.
namespace Remote {

// What an argument's value is, on the wire and on the command line.
enum class Value {
    Text,       // any string
    Path,       // an absolute path on the wire; the command line's is made absolute
    Name,       // a short string: a place, an edge, a monitor
    Whole,      // a whole number from low to high; `words`, where given, is one word for `special`
    Coordinate, // a whole number from -MaxCoordinate to MaxCoordinate: one of point's
    Choice,     // one of `words`, held as its index
    Switch,     // true or false; "on" or "off" on the command line
};

// Where vantrel-ctl takes an argument from.
enum class Form {
    Positional, // the next word; an optional Name with `words` only when it is one of them
    Flag,       // "--KEY" before the other words: true when given
    Option,     // "--KEY VALUE" anywhere among them
    Alone,      // the word KEY as the command's only one: true when given
};

// What a good reply carries.
enum class Answer {
    Status,  // the banner's status (Remote::Status)
    Done,    // nothing but ok
    Reached, // the pass it waited for (Remote::Reached)
    Events,  // ok, then one event per line until the banner closes (Remote::Event)
};

// What vantrel-ctl prints of a good reply.
enum class Prints {
    Nothing,
    Reply,
    Events,
    Leds, // one line for each LED output of the status, where it lists them
};

// Coordinates a desktop could have, and more.
constexpr int MaxCoordinate = 1'000'000;

struct Argument
{
    const char16_t *key = nullptr; // the request's member on the wire
    Value value = Value::Text;
    Form form = Form::Positional;
    bool optional = false;
    // Whether an optional argument at its fallback is written all the same.
    bool alwaysWritten = false;
    int low = 0;
    int high = 0;
    int fallback = 0;                // a missing optional Whole's value
    const char16_t *words = nullptr; // '|' between them
    int special = 0;
    // Where it goes in a Request: one of these, by value.
    QString Request::*string = nullptr;
    int Request::*number = nullptr;
    bool Request::*flag = nullptr;
    QPoint Request::*point = nullptr;
    bool y = false; // a Coordinate's axis
    // Why the banner refuses it, or vantrel-ctl, where not in the command's words; %1: high.
    const char16_t *mistake = nullptr;
    const char16_t *usage = nullptr;
};

struct CommandRow
{
    Command command;
    const char16_t *name;
    const char16_t *syntax; // on vantrel-ctl's command line
    const char16_t *help;   // '\n' between its lines
    std::array<Argument, 3> arguments{};
    // Why the banner refuses the arguments, and vantrel-ctl; %1: the first Whole's high.
    const char16_t *mistake = nullptr;
    const char16_t *usage = nullptr;
    Answer answer = Answer::Status;
    Prints prints = Prints::Nothing;

    // The arguments the row has, in order.
    std::span<const Argument> given() const;
};

// The table, in the order vantrel-ctl's help lists it.
std::span<const CommandRow> commands();
const CommandRow &rowOf(Command command);
const CommandRow *rowNamed(QStringView name);

// An argument's '|'-separated words.
QStringList words(const Argument &argument);
// The command's wrong-argument words: the argument's own, else the command's, %1 filled.
QString mistakeOf(const CommandRow &command, const Argument &argument);
QString usageOf(const CommandRow &command, const Argument &argument);
QString usageOf(const CommandRow &command);

// What went wrong with command, its reply read as its answer is written (a status, a pass
// reached, a bare ok); nothing when it was done.
std::optional<Failure> answerFailure(Command command, const QJsonObject &reply);

// One command's lines in a help text: the syntax, then its help beside it or below.
QString helpEntry(QStringView syntax, QStringView help);

} // namespace Remote
