/*
 * Turns a report template, which is text with `<!--marker-->` comments and `{...}` placeholders,
 * into a ReportTemplate. Parser::run walks the text from one marker to the next. The text between
 * markers goes through addText into the section that target() chooses from the top of a stack of
 * open levels. Markers push and pop those levels (page header, page footer, group, detail) or set
 * the page. Each problem throws vk::Error through fail, carrying the 1-based line of the marker or
 * placeholder.
 */
#include "TemplateParser.h"

#include "common/Error.h"

#include <QFile>
#include <QRegularExpression>

namespace vk::print {

namespace {

// Source name attached to every Error thrown from this file.
const QString kSource = QStringLiteral("Report template");

// Marked noreturn, so callers go on after a failed check as if it had passed; the line appears
// both in the message and as the Error's own field.
[[noreturn]] void fail(int line, const QString& what)
{
    throw Error(err::InvalidArgument, QStringLiteral("Line %1: %2").arg(line).arg(what), kSource,
                Error::Category::Data, line);
}

// Twips from a page attribute: a whole number, or a number with "in", "mm" or "pt".
int twips(const QString& value, int line)
{
    // Digits with an optional fraction and an optional lower-case unit, with no sign, so negative
    // lengths and units such as "IN" are rejected.
    static const QRegularExpression re(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*(in|mm|pt)?$"));
    const auto m = re.match(value.trimmed());
    if (!m.hasMatch())
        fail(line, QStringLiteral("\"%1\" is not a length").arg(value));
    const double n = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    // With no unit the number is taken as twips already.
    double t = n;
    if (unit == QLatin1String("in"))
        t = n * 1440.0;
    else if (unit == QLatin1String("mm"))
        t = n * 1440.0 / 25.4;
    else if (unit == QLatin1String("pt"))
        t = n * 20.0;
    // Rounds half up, e.g. "10mm" gives 10*1440/25.4 = 566.93, so 567; "0.5in" gives 720.
    return static_cast<int>(t + 0.5);
}

// Applies `key=value` settings in the order written, straight into `page`, so a later setting
// overrides an earlier one on the same marker or on an earlier page marker.
void parsePage(const QString& args, int line, PageSetup& page)
{
    // A value is either quoted, and may then hold blanks, or a run of non-blanks; keys are
    // lower-case letters only.
    static const QRegularExpression attr(QStringLiteral("([a-z]+)\\s*=\\s*(\"[^\"]*\"|\\S+)"));
    bool landscape = false;
    auto it = attr.globalMatch(args);
    int consumed = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        consumed += m.capturedLength();
        const QString key = m.captured(1);
        QString value = m.captured(2);
        if (value.startsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // A named size sets both sides; "size=a4 width=8in" ends with width 11520 because width
        // comes later. Size names ignore case, while orientation words do not.
        if (key == QLatin1String("size")) {
            const QString v = value.toLower();
            if (v == QLatin1String("letter")) {
                page.widthTwips = 12240;
                page.heightTwips = 15840;
            } else if (v == QLatin1String("legal")) {
                page.widthTwips = 12240;
                page.heightTwips = 20160;
            } else if (v == QLatin1String("a4")) {
                page.widthTwips = 11906;
                page.heightTwips = 16838;
            } else {
                fail(line, QStringLiteral("unknown page size \"%1\"").arg(value));
            }
        } else if (key == QLatin1String("width")) {
            page.widthTwips = twips(value, line);
        } else if (key == QLatin1String("height")) {
            page.heightTwips = twips(value, line);
        } else if (key == QLatin1String("orientation")) {
            // Landscape is only noted here and applied after every setting, so its position among
            // the settings makes no difference.
            if (value == QLatin1String("landscape"))
                landscape = true;
            else if (value != QLatin1String("portrait"))
                fail(line, QStringLiteral("unknown orientation \"%1\"").arg(value));
        } else if (key == QLatin1String("left")) {
            page.leftTwips = twips(value, line);
        } else if (key == QLatin1String("right")) {
            page.rightTwips = twips(value, line);
        } else if (key == QLatin1String("top")) {
            page.topTwips = twips(value, line);
        } else if (key == QLatin1String("bottom")) {
            page.bottomTwips = twips(value, line);
        } else {
            fail(line, QStringLiteral("unknown page setting \"%1\"").arg(key));
        }
    }
    // Removing every match leaves whatever was not a setting, e.g. "size=letter junk" leaves "
    // junk" and fails.
    QString rest = args;
    rest.remove(attr);
    if (!rest.trimmed().isEmpty())
        fail(line, QStringLiteral("unreadable page settings \"%1\"").arg(args.trimmed()));
    // Swaps only a page that is taller than wide, so letter becomes 15840 by 12240, while a page
    // that is already wide stays as it is.
    if (landscape && page.widthTwips < page.heightTwips)
        std::swap(page.widthTwips, page.heightTwips);
    // Checked against the final size after any swap; margins that exactly fill the width also
    // fail.
    if (page.leftTwips + page.rightTwips >= page.widthTwips || page.topTwips + page.bottomTwips >= page.heightTwips)
        fail(line, QStringLiteral("the margins leave no room on the page"));
}

// Splits at the first dot, which must be neither first nor last, and trims both halves; " Deal .
// TransID" becomes "Deal.TransID". Only the table is checked, and its letter case must match. The
// field part is not checked.
QString checkedField(const QString& name, int line)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        fail(line, QStringLiteral("\"%1\" is not a field: write {Table.Field}").arg(name));
    const QString table = name.left(dot).trimmed();
    const QString field = name.mid(dot + 1).trimmed();
    if (!TemplateParser::isKnownTable(table))
        fail(line, QStringLiteral("unknown table \"%1\"").arg(table));
    return table + QLatin1Char('.') + field;
}

// "currency", "date", "date:PATTERN", "number:N", "upper"; empty for none.
void parseFormat(const QString& format, int line, TemplatePart& part)
{
    // A null format, meaning no colon was written, keeps what the part already holds, such as the
    // date defaults of {today}; an empty but non-null one, as in "{Deal.X:}", falls through to
    // "unknown format".
    if (format.isNull())
        return;
    const qsizetype colon = format.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? format : format.left(colon);
    const QString arg = colon < 0 ? QString() : format.mid(colon + 1);
    // currency and upper take no argument, so "currency:2" is an unknown format.
    if (name == QLatin1String("currency") && colon < 0) {
        part.format = TemplatePart::Format::Currency;
    } else if (name == QLatin1String("upper") && colon < 0) {
        part.format = TemplatePart::Format::Upper;
    } else if (name == QLatin1String("date")) {
        part.format = TemplatePart::Format::Date;
        // "date:" with nothing after it gives an empty pattern and fails.
        part.formatArg = colon < 0 ? QStringLiteral("MM/dd/yyyy") : arg;
        if (part.formatArg.isEmpty())
            fail(line, QStringLiteral("empty date pattern"));
    } else if (name == QLatin1String("number")) {
        bool ok = true;
        // A missing argument means 0 decimals; the count is stored back as text, so "number:02"
        // becomes "2".
        const int decimals = colon < 0 ? 0 : arg.toInt(&ok);
        if (!ok || decimals < 0 || decimals > 10)
            fail(line, QStringLiteral("\"%1\" is not a number of decimals (0 to 10)").arg(arg));
        part.format = TemplatePart::Format::Number;
        part.formatArg = QString::number(decimals);
    } else {
        fail(line, QStringLiteral("unknown format \"%1\"").arg(format));
    }
}

// The body is split at its first colon: the head names the placeholder and the rest holds its
// format, or for sum its field and format.
TemplatePart placeholder(const QString& body, int line)
{
    TemplatePart p;
    p.line = line;
    const qsizetype colon = body.indexOf(QLatin1Char(':'));
    const QString head = (colon < 0 ? body : body.left(colon)).trimmed();
    const QString rest = colon < 0 ? QString() : body.mid(colon + 1);
    auto noFormat = [&] {
        if (colon >= 0)
            fail(line, QStringLiteral("{%1} takes no format").arg(head));
    };
    if (head == QLatin1String("page")) {
        noFormat();
        p.kind = TemplatePart::Kind::Page;
    } else if (head == QLatin1String("pages")) {
        noFormat();
        p.kind = TemplatePart::Kind::Pages;
    } else if (head == QLatin1String("count")) {
        noFormat();
        p.kind = TemplatePart::Kind::Count;
    } else if (head == QLatin1String("title")) {
        p.kind = TemplatePart::Kind::Title;
        parseFormat(rest.isNull() ? QString() : rest, line, p);
    } else if (head == QLatin1String("today")) {
        p.kind = TemplatePart::Kind::Today;
        // today and now preset a date format, so a bare {today} prints a date; a format after the
        // colon replaces it, e.g. {today:date:yyyy}.
        p.format = TemplatePart::Format::Date;
        p.formatArg = QStringLiteral("MM/dd/yyyy");
        parseFormat(rest, line, p);
    } else if (head == QLatin1String("now")) {
        p.kind = TemplatePart::Kind::Now;
        p.format = TemplatePart::Format::Date;
        p.formatArg = QStringLiteral("MM/dd/yyyy h:mm AP");
        parseFormat(rest, line, p);
    } else if (head == QLatin1String("sum")) {
        // The rest is "Table.Field" optionally followed by ":format", e.g.
        // {sum:Deal.Amount:currency}; "{sum}" and "{sum:}" both fail here.
        if (rest.isEmpty())
            fail(line, QStringLiteral("{sum} needs a field: {sum:Table.Field}"));
        p.kind = TemplatePart::Kind::Sum;
        const qsizetype c2 = rest.indexOf(QLatin1Char(':'));
        p.field = checkedField(c2 < 0 ? rest : rest.left(c2), line);
        parseFormat(c2 < 0 ? QString() : rest.mid(c2 + 1), line, p);
    } else if (head.contains(QLatin1Char('.'))) {
        p.kind = TemplatePart::Kind::Field;
        p.field = checkedField(head, line);
        parseFormat(rest, line, p);
    } else {
        fail(line, QStringLiteral("unknown placeholder {%1}").arg(body));
    }
    return p;
}

// One level of nesting while parsing: the report itself, a group, the detail or a
// page header/footer.
struct Level {
    enum Kind { Report, Group, Detail, PageHeader, PageFooter } kind;
    int line;
    int group = -1;         // index into groups for a Group level
    bool innerDone = false; // the nested group or detail has been closed
    // Set while the nested group or detail is open; with innerDone it allows each level only one
    // nested section.
    bool innerOpen = false;
};

// Names match the marker words, so error messages quote what the author wrote.
const char* levelName(Level::Kind k)
{
    switch (k) {
    case Level::Report: return "report";
    case Level::Group: return "group";
    case Level::Detail: return "detail";
    case Level::PageHeader: return "pageheader";
    case Level::PageFooter: return "pagefooter";
    }
    return "";
}

// Keeps a reference to the text, so the text must outlive the parser; parse() meets this because
// the caller's string lives through the whole call.
class Parser {
public:
    explicit Parser(const QString& text) : m_text(text) {}

    ReportTemplate run()
    {
        // The report level sits at the bottom and is never popped, because no marker closes it.
        m_stack.push_back({Level::Report, 1, -1, false, false});
        qsizetype pos = 0;
        while (pos < m_text.size()) {
            const qsizetype open = m_text.indexOf(QLatin1String("<!--"), pos);
            // The text up to the next marker, or to the end, goes into the current section.
            const qsizetype end = open < 0 ? m_text.size() : open;
            addText(pos, end);
            if (open < 0)
                break;
            // Searching from after "<!--" keeps its dashes out of the closing "-->", so "<!-->"
            // counts as unclosed.
            const qsizetype close = m_text.indexOf(QLatin1String("-->"), open + 4);
            const int line = lineAt(open);
            if (close < 0)
                fail(line, QStringLiteral("comment not closed with -->"));
            marker(m_text.mid(open + 4, close - open - 4), line);
            pos = close + 3;
        }
        // Reports the innermost section left open.
        if (m_stack.size() > 1) {
            const Level& l = m_stack.back();
            fail(lineAt(m_text.size()), QStringLiteral("section \"%1\" opened on line %2 is not closed")
                                            .arg(QLatin1String(levelName(l.kind)))
                                            .arg(l.line));
        }
        return std::move(m_tpl);
    }

private:
    int lineAt(qsizetype pos)
    {
        // Positions only grow, so count on from the last one.
        if (pos < m_linePos) {
            m_linePos = 0;
            m_line = 1;
        }
        // The line is 1 plus the newlines before `pos`; only the stretch since the last position
        // asked for is counted.
        m_line += static_cast<int>(QStringView(m_text).mid(m_linePos, pos - m_linePos).count(QLatin1Char('\n')));
        m_linePos = pos;
        return m_line;
    }

    // For the report and for a group, text before the nested section goes to the header and text
    // after it to the footer; e.g. text after `<!--/detail-->` inside a group lands in that
    // group's footer.
    Section& target()
    {
        Level& l = m_stack.back();
        switch (l.kind) {
        case Level::Report: return l.innerDone ? m_tpl.reportFooter : m_tpl.reportHeader;
        case Level::Group: return l.innerDone ? m_tpl.groups[l.group].footer : m_tpl.groups[l.group].header;
        case Level::Detail: return m_tpl.detail;
        case Level::PageHeader: return m_tpl.pageHeader;
        case Level::PageFooter: return m_tpl.pageFooter;
        }
        return m_tpl.reportHeader;
    }

    // Scans [from, to): "{{" yields a literal "{"; "{" followed by a letter starts a placeholder;
    // any other character, including a lone "}", is literal.
    void addText(qsizetype from, qsizetype to)
    {
        Section& s = target();
        const bool inPage = m_stack.back().kind == Level::PageHeader || m_stack.back().kind == Level::PageFooter;
        QString literal;
        // Appends to a Text part that already ends the section, so text split by a dropped comment
        // stays in one part.
        auto flush = [&] {
            if (literal.isEmpty())
                return;
            if (!s.empty() && s.back().kind == TemplatePart::Kind::Text)
                s.back().text += literal;
            else
            {
                TemplatePart t;
                t.text = literal;
                s.push_back(std::move(t));
            }
            literal.clear();
        };
        qsizetype i = from;
        while (i < to) {
            const QChar c = m_text[i];
            if (c == QLatin1Char('{') && i + 1 < to && m_text[i + 1] == QLatin1Char('{')) {
                literal += QLatin1Char('{');
                i += 2;
            } else if (c == QLatin1Char('{') && i + 1 < to && m_text[i + 1].isLetter()) {
                const int line = lineAt(i);
                qsizetype close = i + 1;
                // Stops at "}", a newline or the next marker, so a placeholder must close on its
                // own line and cannot span a marker.
                while (close < to && m_text[close] != QLatin1Char('}') && m_text[close] != QLatin1Char('\n'))
                    ++close;
                if (close >= to || m_text[close] != QLatin1Char('}'))
                    fail(line, QStringLiteral("placeholder not closed with }"));
                TemplatePart p = placeholder(m_text.mid(i + 1, close - i - 1), line);
                if (!inPage && (p.kind == TemplatePart::Kind::Page || p.kind == TemplatePart::Kind::Pages))
                    fail(line, QStringLiteral("{page} and {pages} belong in the page header or footer"));
                // Flushed first so the literal text keeps its place before the placeholder.
                flush();
                s.push_back(std::move(p));
                i = close + 1;
            } else {
                literal += c;
                ++i;
            }
        }
        flush();
    }

    // Only the report or a group may hold a nested section, one each, so the levels form a single
    // chain: the groups list runs outermost first and at most one detail exists.
    void openInner(Level::Kind kind, int line, const QString& field)
    {
        // The parent is updated before the push below, which may move the stack's elements.
        Level& parent = m_stack.back();
        if (parent.kind != Level::Report && parent.kind != Level::Group)
            fail(line, QStringLiteral("\"%1\" cannot stand inside \"%2\"")
                           .arg(QLatin1String(levelName(kind)), QLatin1String(levelName(parent.kind))));
        if (parent.innerOpen || parent.innerDone)
            fail(line, QStringLiteral("only one group or detail section per level"));
        parent.innerOpen = true;
        Level l{kind, line, -1, false, false};
        if (kind == Level::Group) {
            m_tpl.groups.push_back({field, {}, {}});
            l.group = static_cast<int>(m_tpl.groups.size()) - 1;
        } else {
            m_tpl.hasDetail = true;
        }
        m_stack.push_back(l);
    }

    // A group must have closed its nested section before closing itself, so an empty `<!--group
    // X--><!--/group-->` fails.
    void closeLevel(Level::Kind kind, int line)
    {
        const Level& l = m_stack.back();
        if (l.kind != kind) {
            if (l.kind == Level::Report)
                fail(line, QStringLiteral("\"/%1\" closes no open section").arg(QLatin1String(levelName(kind))));
            fail(line, QStringLiteral("\"/%1\" found, but \"%2\" opened on line %3 is not closed")
                           .arg(QLatin1String(levelName(kind)), QLatin1String(levelName(l.kind)))
                           .arg(l.line));
        }
        if (kind == Level::Group && !l.innerDone)
            fail(line, QStringLiteral("the group opened on line %1 holds no detail section").arg(l.line));
        m_stack.pop_back();
        Level& parent = m_stack.back();
        // Closing a page header or footer leaves the parent untouched, so it does not switch the
        // report from header to footer text.
        if (kind == Level::Group || kind == Level::Detail) {
            parent.innerOpen = false;
            parent.innerDone = true;
        }
    }

    // The word runs to the first space and is case-sensitive; the settings are the trimmed rest.
    void marker(const QString& body, int line)
    {
        // "<!-- note -->" (a blank first) is an ordinary comment and is dropped.
        if (body.isEmpty() || body[0].isSpace())
            return;
        const qsizetype blank = body.indexOf(QLatin1Char(' '));
        const QString word = blank < 0 ? body.trimmed() : body.left(blank);
        const QString args = blank < 0 ? QString() : body.mid(blank + 1).trimmed();
        auto noArgs = [&] {
            if (!args.isEmpty())
                fail(line, QStringLiteral("\"%1\" takes no settings").arg(word));
        };
        // Allowed only at report level, but any number of times; each one overlays settings on the
        // same page.
        if (word == QLatin1String("page")) {
            if (m_stack.back().kind != Level::Report)
                fail(line, QStringLiteral("\"page\" belongs outside every section"));
            parsePage(args, line, m_tpl.page);
        } else if (word == QLatin1String("pageheader") || word == QLatin1String("pagefooter")) {
            noArgs();
            if (m_stack.back().kind != Level::Report)
                fail(line, QStringLiteral("\"%1\" belongs outside every section").arg(word));
            // Pushed directly, not through openInner, so page sections do not use up the report's
            // one nested section; a second page header appends to the same section.
            m_stack.push_back({word == QLatin1String("pageheader") ? Level::PageHeader : Level::PageFooter, line, -1,
                               false, false});
        } else if (word == QLatin1String("/pageheader")) {
            noArgs();
            closeLevel(Level::PageHeader, line);
        } else if (word == QLatin1String("/pagefooter")) {
            noArgs();
            closeLevel(Level::PageFooter, line);
        } else if (word == QLatin1String("group")) {
            if (args.isEmpty())
                fail(line, QStringLiteral("\"group\" needs a field: <!--group Table.Field-->"));
            // The field may be written with or without braces: "group {Deal.TransID}" and "group
            // Deal.TransID" give the same result.
            QString f = args;
            if (f.startsWith(QLatin1Char('{')) && f.endsWith(QLatin1Char('}')))
                f = f.mid(1, f.size() - 2);
            openInner(Level::Group, line, checkedField(f, line));
        } else if (word == QLatin1String("/group")) {
            noArgs();
            closeLevel(Level::Group, line);
        } else if (word == QLatin1String("detail")) {
            noArgs();
            openInner(Level::Detail, line, {});
        } else if (word == QLatin1String("/detail")) {
            noArgs();
            closeLevel(Level::Detail, line);
        } else {
            fail(line, QStringLiteral("unknown section \"<!--%1-->\"").arg(body));
        }
    }

    const QString& m_text;
    ReportTemplate m_tpl;
    std::vector<Level> m_stack;
    qsizetype m_linePos = 0;
    int m_line = 1;
};

} // namespace

// Exact, case-sensitive match against a fixed list.
bool TemplateParser::isKnownTable(const QString& table)
{
    static const QStringList known = {QStringLiteral("Deal"),        QStringLiteral("Customers"),
                                      QStringLiteral("Selling Dealers"), QStringLiteral("Lienholders"),
                                      QStringLiteral("Employee"),    QStringLiteral("Finance Company"),
                                      QStringLiteral("CreditReport"), QStringLiteral("ProgramA")};
    return known.contains(table);
}

ReportTemplate TemplateParser::parse(const QString& text)
{
    return Parser(text).run();
}

ReportTemplate TemplateParser::parseFile(const QString& path)
{
    // Existence is checked apart from opening, so a missing file raises FileNotFound and an
    // unreadable one raises FileAccess.
    QFile f(path);
    if (!f.exists())
        throw Error(err::FileNotFound, QStringLiteral("Report template not found: %1").arg(path), kSource,
                    Error::Category::File);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(err::FileAccess, QStringLiteral("Cannot read the report template %1").arg(path), kSource,
                    Error::Category::File);
    // The file's bytes are decoded as UTF-8.
    return parse(QString::fromUtf8(f.readAll()));
}

} // namespace vk::print
