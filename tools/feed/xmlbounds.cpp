// SPDX-License-Identifier: MIT
#include "feed/xmlbounds.h"

#include "feed/feedinterrupt.h"
#include "feed/feedparser.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringConverter>

namespace Feed {

namespace {

// What an entity that cannot be measured here may expand to: all that the parser lets it.
constexpr qint64 Unmeasured = EntityExpansionLimit + 1;
// Entities within entities, deeper than this, are taken as unmeasured.
constexpr int MaxEntityNesting = 32;
// How many bytes go by between two looks at the interrupt.
constexpr qsizetype InterruptSlice = 64 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Walks the bytes from front to back, with m_at as the shared position that the scanning methods
// move on. It adds up how many characters the text and attribute values would come to with
// entities expanded, taking the entities' values from the DOCTYPE as it passes them; nothing is
// really expanded. The first limit exceeded sets m_problem, on which the scanning ends. The data
// is only viewed, so the caller must keep the bytes alive during run(), and one Scanner serves one
// run.
class Scanner
{
public:
    Scanner(QByteArrayView data, qint64 maxChars)
        : m_data(data)
        , m_max(maxChars)
    {}

    QString run()
    {
        while (m_at < m_data.size() && m_problem.isEmpty()) {
            // Looks before the first byte, then at the first turn of this loop that is 65,536
            // bytes or more further on. A long comment or tag is passed in one turn, without a
            // look.
            if (m_at >= m_nextLook) {
                m_nextLook = m_at + InterruptSlice;
                if (interruptRequested())
                    return QStringLiteral("interrupted");
            }
            const char c = m_data[m_at];
            if (c == '<')
                markup();
            else if (c == '&')
                reference();
            else
                addText(1), ++m_at;
        }
        return m_problem;
    }

private:
    bool at(QByteArrayView what) const { return m_data.sliced(m_at).startsWith(what); }

    // When the end never comes, m_at goes to the end of the data, which stops the scan without a
    // problem being set.
    void skipPast(QByteArrayView end)
    {
        const qsizetype found = QByteArrayView(m_data).indexOf(end, m_at);
        m_at = found < 0 ? m_data.size() : found + end.size();
    }

    // Plain text adds 1 for each byte, so a two-byte UTF-8 letter counts as 2. A total of exactly
    // m_max is still accepted, and the first problem found is the one kept.
    void addText(qint64 chars)
    {
        m_total += chars;
        if (m_total > m_max && m_problem.isEmpty())
            m_problem = QStringLiteral("its entities expand to more than %1 characters in all").arg(m_max);
    }

    // At "&": a reference as the text or attribute value holds it.
    void reference()
    {
        const QByteArrayView rest =
            m_data.sliced(m_at + 1, std::min<qsizetype>(m_data.size() - m_at - 1, 64));
        const qsizetype semicolon = rest.indexOf(';');
        if (semicolon <= 0) {
            addText(1);
            ++m_at;
            return;
        }
        addText(referenceLength(rest.first(semicolon), 0));
        // Past the "&", the name and the semicolon: for "&lt;" the semicolon is at index 2 of
        // rest, so m_at moves on by 4.
        m_at += semicolon + 2;
    }

    qint64 referenceLength(QByteArrayView name, int nesting)
    {
        if (name.startsWith('#'))
            return 2; // a pair at most
        for (const char *predefined : {"amp", "lt", "gt", "quot", "apos"}) {
            if (name == QByteArrayView(predefined))
                return 1;
        }
        return entityLength(name.toByteArray(), nesting + 1);
    }

    // The expanded length of an entity, with nested references measured by recursion through
    // referenceLength. With a declared as "xx" and b as "&a;&a;!", b comes to 2 + 2 + 1 = 5. The
    // result is capped at Unmeasured.
    qint64 entityLength(const QByteArray &name, int nesting)
    {
        if (m_external.contains(name))
            return 0; // never fetched
        // A parameter entity may have declared anything; nothing of it is seen here.
        if (m_parameterReferences || !m_values.contains(name) || nesting > MaxEntityNesting)
            return Unmeasured;
        // Keeps each value from being walked more than once; otherwise a chain of entities that
        // each name the one before twice would double the work at every level. The test for
        // parameter references comes first, so that lengths stored before one was seen are no
        // longer used.
        if (const auto known = m_lengths.constFind(name); known != m_lengths.constEnd())
            return *known;
        m_lengths.insert(name, Unmeasured); // a loop, should it refer to itself
        const QByteArray value = m_values.value(name);
        qint64 length = 0;
        for (qsizetype i = 0; i < value.size() && length < Unmeasured; ++i) {
            const char c = value[i];
            // No name a reference could use is longer; a search without end would be quadratic.
            const qsizetype semicolon =
                c == '&' || c == '%'
                    ? QByteArrayView(value).sliced(i, std::min<qsizetype>(value.size() - i, 66)).indexOf(';')
                    : -1;
            if (semicolon > 1) {
                const QByteArrayView body = QByteArrayView(value).sliced(i + 1, semicolon - 1);
                length += c == '&' ? referenceLength(body, nesting) : Unmeasured;
                i += semicolon;
            } else {
                ++length;
            }
        }
        length = std::min(length, Unmeasured);
        m_lengths.insert(name, length);
        return length;
    }

    void markup()
    {
        // The longer openings are tested first, since the bare "<!" further down would match them
        // too.
        if (at("<!--")) {
            skipPast("-->");
        } else if (at("<![CDATA[")) {
            const qsizetype start = m_at + 9;
            skipPast("]]>");
            // CDATA counts as it stands: an "&" in it adds 1 and is not looked up as a reference.
            addText(m_at - start);
        } else if (at("<?")) {
            skipPast("?>");
        } else if (at("<!DOCTYPE")) {
            m_at += 9;
            doctype();
        } else if (at("</") || at("<!")) {
            skipPast(">");
        } else {
            ++m_at;
            startTag();
        }
    }

    // Within quotes: an attribute value, or a literal of a declaration.
    void quoted(bool counted)
    {
        // m_at must be on the opening quote, and only the same kind closes it. With no closing
        // quote m_at ends one past the size, so loops over the data must test with < and not with
        // !=.
        const char quote = m_data[m_at++];
        while (m_at < m_data.size() && m_data[m_at] != quote && m_problem.isEmpty()) {
            if (counted && m_data[m_at] == '&') {
                reference();
            } else {
                if (counted)
                    addText(1);
                ++m_at;
            }
        }
        ++m_at;
    }

    void startTag()
    {
        int attributes = 0;
        while (m_at < m_data.size() && m_problem.isEmpty()) {
            const char c = m_data[m_at];
            if (c == '>') {
                ++m_at;
                return;
            }
            if (c == '"' || c == '\'') {
                quoted(true);
                continue;
            }
            // Attributes are counted by their equals signs. Those inside values never get here,
            // because quoted() has consumed them; the 257th outside quotes trips the limit.
            if (c == '=' && ++attributes > MaxAttributes)
                m_problem = QStringLiteral("an element has more than %1 attributes").arg(MaxAttributes);
            ++m_at;
        }
    }

    QByteArray name()
    {
        const qsizetype start = m_at;
        while (m_at < m_data.size() && !isSpace(m_data[m_at]) &&
               !QByteArrayView("<>\"'&;%[]=/").contains(m_data[m_at]))
            ++m_at;
        return m_data.sliced(start, m_at - start).toByteArray();
    }

    void skipSpace()
    {
        while (m_at < m_data.size() && isSpace(m_data[m_at]))
            ++m_at;
    }

    // To the end of a declaration; what its literals hold (an attribute's default) counts as text.
    void declarationEnd()
    {
        while (m_at < m_data.size() && m_data[m_at] != '>' && m_problem.isEmpty()) {
            if (m_data[m_at] == '"' || m_data[m_at] == '\'')
                quoted(true);
            else
                ++m_at;
        }
        ++m_at;
    }

    // A quoted value after the name makes an internal entity, stored unexpanded and counted only
    // where it is referenced. Anything else, such as SYSTEM, makes it external. Of a parameter
    // entity nothing is kept.
    void entityDeclaration()
    {
        skipSpace();
        const bool parameter = m_at < m_data.size() && m_data[m_at] == '%';
        if (parameter) {
            ++m_at;
            skipSpace();
        }
        const QByteArray entity = name();
        skipSpace();
        // The first declaration of a name is the one that holds.
        const bool first = !parameter && !m_values.contains(entity) && !m_external.contains(entity);
        if (m_at < m_data.size() && (m_data[m_at] == '"' || m_data[m_at] == '\'')) {
            // quoted() leaves m_at just behind the closing quote. For "ab" with its opening quote
            // at 10, start is 11 and m_at becomes 14, so the value is 14 - 1 - 11 = 2 bytes long.
            const qsizetype start = m_at + 1;
            quoted(false);
            if (first)
                m_values.insert(entity,
                                m_data.sliced(start, std::max<qsizetype>(m_at - 1 - start, 0)).toByteArray());
        } else if (first) {
            m_external.insert(entity);
        }
        while (m_at < m_data.size() && m_data[m_at] != '>') {
            if (m_data[m_at] == '"' || m_data[m_at] == '\'')
                quoted(false);
            else
                ++m_at;
        }
        ++m_at;
    }

    void doctype()
    {
        while (m_at < m_data.size() && m_data[m_at] != '[' && m_data[m_at] != '>') {
            if (m_data[m_at] == '"' || m_data[m_at] == '\'')
                quoted(false);
            else
                ++m_at;
        }
        // Consumes the ">" or "[" that stopped the loop; after ">" there is no internal subset to
        // read.
        if (m_at >= m_data.size() || m_data[m_at++] == '>')
            return;
        while (m_at < m_data.size() && m_problem.isEmpty()) {
            skipSpace();
            if (at("]")) {
                skipPast(">");
                return;
            }
            if (at("<!--")) {
                skipPast("-->");
            } else if (at("<?")) {
                skipPast("?>");
            } else if (at("<!ENTITY")) {
                m_at += 8;
                entityDeclaration();
            } else if (at("%")) {
                // From here on entityLength gives Unmeasured for every name not recorded as
                // external.
                m_parameterReferences = true;
                skipPast(";");
            } else if (at("<!")) {
                declarationEnd();
            } else {
                ++m_at;
            }
        }
    }

    QByteArrayView m_data;
    qint64 m_max;
    qsizetype m_at = 0;
    qsizetype m_nextLook = 0;
    qint64 m_total = 0;
    QHash<QByteArray, QByteArray> m_values;
    QSet<QByteArray> m_external;
    // Expanded lengths found so far; a name still being measured holds Unmeasured.
    QHash<QByteArray, qint64> m_lengths;
    bool m_parameterReferences = false;
    QString m_problem;
};

} // namespace

QString xmlBoundsProblem(QByteArrayView data, qint64 maxChars)
{
    // Markup is ASCII in every encoding a feed is written in but the wide ones, which are looked
    // at as UTF-8.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data, u'<');
    // No encoding detected, or UTF-8, means the bytes are scanned as they are.
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        // Held in a variable because Scanner keeps only a view of it.
        const QByteArray utf8 = QString(decoder(data)).toUtf8();
        return Scanner(utf8, maxChars).run();
    }
    return Scanner(data, maxChars).run();
}

} // namespace Feed
