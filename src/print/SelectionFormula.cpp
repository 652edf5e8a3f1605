/*
 * Translates a selection formula into an SQL condition with positional parameters. Lexer turns the
 * text into tokens, resolving each {Table.Field} through the field lookup and column mapper and
 * turning text, numbers and dates into values. Parser is a recursive descent over or, and, not,
 * parentheses and single comparisons, emitting the SQL text with each literal written as "?" and
 * collected into params in the order met. Each error throws through fail with a 1-based position,
 * and an empty formula gives an empty condition.
 */
#include "SelectionFormula.h"

#include "common/Error.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <utility>
#include <vector>

namespace vk::print {

namespace {

const QString kSource = QStringLiteral("SelectionFormula");

enum class Tok { Field, Value, Op, And, Or, Not, Open, Close, End };

struct Token {
    Tok kind = Tok::End;
    int pos = 0;      // 1-based
    QString source;   // as written, for messages
    QString sql;      // column reference or operator
    QVariant value;   // a literal's value
};

// Every lexer and parser error ends here as an InvalidArgument error of the Data category.
[[noreturn]] void fail(const QString& what, int pos)
{
    throw Error(err::InvalidArgument, QStringLiteral("Selection formula: %1 at position %2").arg(what).arg(pos),
                kSource, Error::Category::Data);
}

// A piece of the formula for a message, kept short.
QString shown(const QString& text)
{
    // Longer text keeps 27 characters plus "...", 30 in all.
    return text.size() > 30 ? text.left(27) + QStringLiteral("...") : text;
}

// Only ASCII digits count, unlike QChar::isDigit, which also accepts digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

class Lexer {
public:
    Lexer(const QString& text, const SelectionFormula::FieldLookup& lookup,
          const SelectionFormula::ColumnMapper& columnOf)
        : m_s(text), m_lookup(lookup), m_columnOf(columnOf)
    {
    }

    // Whitespace between tokens is skipped. The End token at size + 1 is the parser's sentinel and
    // places end-of-formula errors just past the last character.
    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            while (m_i < m_s.size() && m_s[m_i].isSpace())
                ++m_i;
            if (m_i >= m_s.size())
                break;
            out.push_back(next());
        }
        Token end;
        end.kind = Tok::End;
        end.pos = int(m_s.size()) + 1;
        out.push_back(end);
        return out;
    }

private:
    int pos() const { return int(m_i) + 1; }
    // Lookahead past the end yields a null QChar, so the checks below never index beyond the
    // string.
    QChar at(qsizetype i) const { return i < m_s.size() ? m_s[i] : QChar(); }

    Token make(Tok kind, qsizetype start)
    {
        Token t;
        t.kind = kind;
        t.pos = int(start) + 1;
        t.source = m_s.mid(start, m_i - start);
        return t;
    }

    Token next()
    {
        const QChar c = m_s[m_i];
        if (c == u'{')
            return field();
        if (c == u'\'' || c == u'"')
            return text(c);
        if (c == u'#')
            return hashDate();
        if (isDigit(c) || (c == u'.' && isDigit(at(m_i + 1))))
            return number();
        // A sign is part of a number only when a digit or ".digit" follows, so "-5" and "-.5" are
        // numbers and a lone "-" is an unexpected character.
        if ((c == u'-' || c == u'+') && (isDigit(at(m_i + 1)) || (at(m_i + 1) == u'.' && isDigit(at(m_i + 2)))))
            return number();
        if (c.isLetter())
            return word();
        const qsizetype start = m_i;
        if (c == u'(' || c == u')') {
            ++m_i;
            return make(c == u'(' ? Tok::Open : Tok::Close, start);
        }
        // Recognised operators are =, <, >, <>, <= and >=; "=<" lexes as "=" followed by "<" and
        // fails in the parser.
        if (c == u'=' || c == u'<' || c == u'>') {
            ++m_i;
            if (c == u'<' && (at(m_i) == u'>' || at(m_i) == u'='))
                ++m_i;
            else if (c == u'>' && at(m_i) == u'=')
                ++m_i;
            Token t = make(Tok::Op, start);
            t.sql = t.source;
            return t;
        }
        if (c.isPrint())
            fail(QStringLiteral("unexpected '%1'").arg(c), pos());
        // A non-printable character is reported as its code in four upper-case hex digits.
        fail(QStringLiteral("unexpected character U+%1")
                 .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))),
             pos());
    }

    // The name splits at its first dot, so "{Deal.Warranty Start}" gives table "Deal" and field
    // "Warranty Start". "{A.B.C}" fails because the field "B.C" contains a dot; brackets, braces
    // and control characters are refused as well.
    Token field()
    {
        const qsizetype start = m_i;
        const qsizetype close = m_s.indexOf(u'}', start + 1);
        if (close < 0)
            fail(QStringLiteral("unterminated field name starting"), int(start) + 1);
        const QString inner = m_s.mid(start + 1, close - start - 1);
        m_i = close + 1;
        const qsizetype dot = inner.indexOf(u'.');
        FormulaField f;
        if (dot > 0) {
            f.table = inner.left(dot);
            f.field = inner.mid(dot + 1);
        }
        static const QRegularExpression bad(QStringLiteral("[\\[\\]{}.\\x00-\\x1f\\x7f]"));
        if (f.table.isEmpty() || f.field.isEmpty() || f.table.contains(bad) || f.field.contains(bad))
            fail(QStringLiteral("expected a field written {Table.Field}"), int(start) + 1);
        Token t = make(Tok::Field, start);
        // With no lookup every field is unknown. The mapper, or quotedColumn when there is none,
        // writes the column from the lookup's spelling of the field.
        const std::optional<FormulaField> known = m_lookup ? m_lookup(f) : std::nullopt;
        if (!known)
            fail(QStringLiteral("unknown field %1").arg(shown(t.source)), t.pos);
        t.sql = m_columnOf ? m_columnOf(*known) : SelectionFormula::quotedColumn(*known);
        return t;
    }

    // Either quote character opens text, and a doubled quote inside stands for one, so 'it''s'
    // gives it's. The text becomes a bound value, never SQL.
    Token text(QChar quote)
    {
        const qsizetype start = m_i;
        QString value;
        ++m_i;
        for (;;) {
            if (m_i >= m_s.size())
                fail(QStringLiteral("unterminated text starting"), int(start) + 1);
            if (m_s[m_i] == quote) {
                if (at(m_i + 1) == quote) {
                    value += quote;
                    m_i += 2;
                    continue;
                }
                ++m_i;
                break;
            }
            value += m_s[m_i++];
        }
        Token t = make(Tok::Value, start);
        t.value = value;
        return t;
    }

    // Whole numbers that fit a 64-bit integer stay integers. "99999999999999999999" overflows and
    // becomes the double 1e20, and "1.5" is a double; "5." lexes as "5" followed by a stray ".".
    Token number()
    {
        const qsizetype start = m_i;
        if (m_s[m_i] == u'-' || m_s[m_i] == u'+')
            ++m_i;
        while (isDigit(at(m_i)))
            ++m_i;
        bool whole = true;
        if (at(m_i) == u'.' && isDigit(at(m_i + 1))) {
            whole = false;
            ++m_i;
            while (isDigit(at(m_i)))
                ++m_i;
        }
        Token t = make(Tok::Value, start);
        bool ok = false;
        if (whole) {
            const qlonglong n = t.source.toLongLong(&ok);
            if (ok) {
                t.value = n;
                return t;
            }
        }
        const double d = t.source.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            fail(QStringLiteral("the number %1 is out of range").arg(shown(t.source)), t.pos);
        t.value = d;
        return t;
    }

    // Impossible dates such as month 13 or day 30 of February are rejected here.
    Token dateValue(qsizetype start, const QDate& date)
    {
        Token t = make(Tok::Value, start);
        if (!date.isValid())
            fail(QStringLiteral("%1 is not a valid date").arg(shown(t.source)), t.pos);
        t.value = date;
        return t;
    }

    // In #M/D/YYYY# the first number is the month; #YYYY-MM-DD# is read in ISO order. Blanks just
    // inside the hashes are ignored.
    Token hashDate()
    {
        const qsizetype start = m_i;
        const qsizetype close = m_s.indexOf(u'#', start + 1);
        if (close < 0)
            fail(QStringLiteral("unterminated date starting"), int(start) + 1);
        const QString inner = m_s.mid(start + 1, close - start - 1).trimmed();
        m_i = close + 1;
        static const QRegularExpression us(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
        static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
        QRegularExpressionMatch m = us.match(inner);
        if (m.hasMatch())
            return dateValue(start, QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt()));
        m = iso.match(inner);
        if (m.hasMatch())
            return dateValue(start, QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()));
        fail(QStringLiteral("expected a date written #M/D/YYYY# or #YYYY-MM-DD#"), int(start) + 1);
    }

    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }

    // One argument of Date(year,month,day), followed by `after`.
    int dateArgument(const QString& name, QChar after)
    {
        skipBlanks();
        const qsizetype start = m_i;
        while (isDigit(at(m_i)) && m_i - start < 4)
            ++m_i;
        if (m_i == start || isDigit(at(m_i)))
            fail(QStringLiteral("expected the %1 of Date(year,month,day)").arg(name), int(start) + 1);
        const int value = m_s.mid(start, m_i - start).toInt();
        skipBlanks();
        if (at(m_i) != after)
            fail(QStringLiteral("expected '%1' in Date(year,month,day)").arg(after), pos());
        ++m_i;
        return value;
    }

    // Words are letters, digits and underscores. Apart from and/or/not, matched in any case, a
    // word is accepted only as Date( , also in any case and with blanks allowed before the
    // parenthesis.
    Token word()
    {
        const qsizetype start = m_i;
        while (at(m_i).isLetterOrNumber() || at(m_i) == u'_')
            ++m_i;
        const QString w = m_s.mid(start, m_i - start);
        Token t = make(Tok::Value, start);
        // Keywords first: "not (" is no function call.
        if (w.compare(QLatin1String("and"), Qt::CaseInsensitive) == 0)
            t.kind = Tok::And;
        else if (w.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0)
            t.kind = Tok::Or;
        else if (w.compare(QLatin1String("not"), Qt::CaseInsensitive) == 0)
            t.kind = Tok::Not;
        if (t.kind != Tok::Value)
            return t;
        skipBlanks();
        if (at(m_i) == u'(') {
            if (w.compare(QLatin1String("Date"), Qt::CaseInsensitive) != 0)
                fail(QStringLiteral("unknown function '%1' (only Date(year,month,day) is allowed)").arg(shown(w)),
                     int(start) + 1);
            ++m_i;
            const int y = dateArgument(QStringLiteral("year"), u',');
            const int mo = dateArgument(QStringLiteral("month"), u',');
            const int d = dateArgument(QStringLiteral("day"), u')');
            return dateValue(start, QDate(y, mo, d));
        }
        fail(QStringLiteral("unexpected word '%1'").arg(shown(w)), t.pos);
    }

    // These are references to toSql's formula and the formula object's callbacks; the lexer lives
    // only within that call.
    const QString& m_s;
    const SelectionFormula::FieldLookup& m_lookup;
    const SelectionFormula::ColumnMapper& m_columnOf;
    qsizetype m_i = 0;
};

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    SqlSelection run()
    {
        SqlSelection out;
        // An empty or all-blank formula gives an empty condition and no parameters.
        if (cur().kind == Tok::End)
            return out;
        out.where = orExpr(0);
        if (cur().kind == Tok::Close)
            fail(QStringLiteral("')' without a matching '('"), cur().pos);
        if (cur().kind != Tok::End)
            fail(QStringLiteral("expected 'and', 'or' or the end of the formula after %1").arg(previous()), cur().pos);
        out.params = std::move(m_params);
        return out;
    }

private:
    const Token& cur() const { return m_t[m_at]; }
    // advance never moves past End, so cur() always stays inside the token vector.
    void advance()
    {
        if (cur().kind != Tok::End)
            ++m_at;
    }
    QString previous() const { return QStringLiteral("'%1'").arg(shown(m_t[m_at - 1].source)); }
    // At the first token there is no previous one to name, so the message omits it.
    QString afterPrevious() const { return m_at == 0 ? QString() : QStringLiteral(" after ") + previous(); }

    // OR binds loosest, then AND, then NOT; SQL uses the same precedence, so "a and b or c" passes
    // through as "a AND b OR c".
    QString orExpr(int depth)
    {
        QString sql = andExpr(depth);
        while (cur().kind == Tok::Or) {
            advance();
            sql += QStringLiteral(" OR ") + andExpr(depth);
        }
        return sql;
    }

    QString andExpr(int depth)
    {
        QString sql = notExpr(depth);
        while (cur().kind == Tok::And) {
            advance();
            sql += QStringLiteral(" AND ") + notExpr(depth);
        }
        return sql;
    }

    QString notExpr(int depth)
    {
        // Depth counts nested not and parentheses, bounding the recursion to MaxDepth levels.
        if (depth > SelectionFormula::MaxDepth)
            fail(QStringLiteral("the formula is nested too deeply"), cur().pos);
        if (cur().kind == Tok::Not) {
            advance();
            return QStringLiteral("NOT ") + notExpr(depth + 1);
        }
        if (cur().kind == Tok::Open) {
            const int open = cur().pos;
            advance();
            const QString inner = orExpr(depth + 1);
            if (cur().kind != Tok::Close)
                fail(QStringLiteral("expected ')' to close the '(' at position %1, found %2")
                         .arg(open)
                         .arg(cur().kind == Tok::End ? QStringLiteral("the end of the formula")
                                                     : QStringLiteral("'%1'").arg(shown(cur().source))),
                     cur().pos);
            advance();
            return QLatin1Char('(') + inner + QLatin1Char(')');
        }
        if (!isOperand())
            fail(QStringLiteral("expected a condition") + afterPrevious(), cur().pos);
        // A condition is exactly operand, operator, operand; either side may be a field or a
        // value, so "5 = {Deal.ID}" is accepted.
        QString sql = operand();
        if (cur().kind != Tok::Op)
            fail(QStringLiteral("expected a comparison operator") + afterPrevious(), cur().pos);
        sql += QLatin1Char(' ') + cur().sql + QLatin1Char(' ');
        advance();
        if (!isOperand())
            fail(QStringLiteral("expected a value") + afterPrevious(), cur().pos);
        return sql + operand();
    }

    bool isOperand() const { return cur().kind == Tok::Field || cur().kind == Tok::Value; }

    // Values are appended as they are met, so the "?" marks and params line up left to right.
    // "{Deal.ID} = 7 or {Deal.ID} = 9" gives "[Deal].[ID] = ? OR [Deal].[ID] = ?" with params 7
    // and 9.
    QString operand()
    {
        const Token& t = cur();
        QString sql;
        if (t.kind == Tok::Field) {
            sql = t.sql;
        } else {
            m_params << t.value;
            sql = QStringLiteral("?");
        }
        advance();
        return sql;
    }

    std::vector<Token> m_t;
    size_t m_at = 0;
    QVariantList m_params;
};

} // namespace

SelectionFormula::SelectionFormula(FieldLookup lookup, ColumnMapper columnOf)
    : m_lookup(std::move(lookup)), m_columnOf(std::move(columnOf))
{
}

SelectionFormula::SelectionFormula(const QStringList& allowedFields, ColumnMapper columnOf)
    : SelectionFormula(fieldSet(allowedFields), std::move(columnOf))
{
}

SqlSelection SelectionFormula::toSql(const QString& formula) const
{
    // The whole text is tokenised before parsing, so a lexical error anywhere is reported ahead of
    // any grammar error.
    return Parser(Lexer(formula, m_lookup, m_columnOf).run()).run();
}

QString SelectionFormula::quotedColumn(const FormulaField& field)
{
    return QStringLiteral("[%1].[%2]").arg(field.table, field.field);
}

// Names without a dot after their first character are skipped. Keys are case-folded, so
// "{deal.id}" finds "Deal.ID" and resolves to the listed spelling; a later duplicate replaces an
// earlier one.
SelectionFormula::FieldLookup SelectionFormula::fieldSet(const QStringList& allowedFields)
{
    QHash<QString, FormulaField> known;
    for (const QString& name : allowedFields) {
        const qsizetype dot = name.indexOf(u'.');
        if (dot > 0)
            known.insert(name.toCaseFolded(), FormulaField{name.left(dot), name.mid(dot + 1)});
    }
    // The lambda holds its own copy of the table, independent of allowedFields.
    return [known](const FormulaField& f) -> std::optional<FormulaField> {
        const auto it = known.constFind((f.table + QLatin1Char('.') + f.field).toCaseFolded());
        if (it == known.constEnd())
            return std::nullopt;
        return *it;
    };
}

} // namespace vk::print
