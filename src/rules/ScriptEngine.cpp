/*
 * Runs one-line statements of a small script language against a table of named variables. tokenize
 * turns the text into tokens ending in an End token, Parser builds the statement (an optional If
 * condition, a target name and a value expression tree), and Evaluator walks the trees while
 * reading the engine's variable table. Syntax problems are thrown as SyntaxError while tokenizing
 * or parsing, and run-time problems as RuntimeError while evaluating; execute catches both and
 * keeps the message. The hard flag marks values written as literals, and compare uses it to decide
 * how a number meets a string. Variable names are stored in lower case, so lookups ignore case.
 */
#include "ScriptEngine.h"

#include "common/VbText.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vk::rules {

namespace {

// Thrown by tokenize and Parser; execute puts "Syntax error: " in front of the message.
struct SyntaxError {
    QString message;
};
// Thrown while evaluating; execute stores the message as it is.
struct RuntimeError {
    QString message;
};

// Tokens ---------------------------------------------------------------------

enum class Tok { Ident, Number, String, Op, End };

// value is filled, with hard set, only for Number and String tokens.
struct Token {
    Tok kind;
    QString text;  // identifier (as written), operator, or string contents
    ScriptValue value;
};

// Identifiers must start with an ASCII letter; digits and underscores may follow.
bool isIdentStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'_';
}
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whole numbers that fit in 32 bits stay whole; larger ones are doubles, as the
// language reads them.
ScriptValue wholeNumber(const QString& digits)
{
    bool ok = false;
    const long long v = digits.toLongLong(&ok);
    if (ok && v <= std::numeric_limits<int>::max())
        return ScriptValue::fromInt(v);
    return ScriptValue::fromDouble(digits.toDouble());
}

// Scans left to right and skips blanks and tabs. A quote or the word rem ends the scan, so the
// rest of the line is a comment. The End token pushed at the end is what Parser's peek and next
// stop on. Any other character throws "Invalid character", for example '*' or a '&' that is not
// followed by H or O.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        if (c == u'\'')  // a comment runs to the end of the line
            break;
        if (isIdentStart(c)) {
            const qsizetype start = i;
            while (i < n && isIdentChar(s[i]))
                ++i;
            const QString word = s.mid(start, i - start);
            // The whole identifier run is read before this test, so "remark" stays an identifier;
            // only the bare word rem, in any case, starts a comment.
            if (word.compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0)
                break;
            out.push_back({Tok::Ident, word, {}});
            continue;
        }
        // A number may start with a dot when a digit follows, so ".5" reads 0.5; a lone "." falls
        // through to Invalid character.
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(s[i + 1]))) {
            const qsizetype start = i;
            bool isDouble = false;
            while (i < n && isDigit(s[i]))
                ++i;
            if (i < n && s[i] == u'.') {
                isDouble = true;
                ++i;
                while (i < n && isDigit(s[i]))
                    ++i;
            }
            // The exponent is taken only when digits follow its optional sign: "1e5" reads 100000
            // as a Double, while in "1e" the e is left to become the next identifier.
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (s[j] == u'+' || s[j] == u'-'))
                    ++j;
                if (j < n && isDigit(s[j])) {
                    isDouble = true;
                    i = j;
                    while (i < n && isDigit(s[i]))
                        ++i;
                }
            }
            const QString text = s.mid(start, i - start);
            ScriptValue v = isDouble ? ScriptValue::fromDouble(text.toDouble()) : wholeNumber(text);
            // Only Doubles can be infinite here, so "1e999" throws Overflow while tokenizing.
            // Literal numbers are marked hard for compare.
            if (v.kind == ScriptValue::Kind::Double && !std::isfinite(v.number))
                throw SyntaxError{QStringLiteral("Overflow")};
            v.hard = true;
            out.push_back({Tok::Number, text, v});
            continue;
        }
        // &H reads hexadecimal and &O octal. A digit outside the base ends the literal, so "&O78"
        // becomes the number 7 followed by the number 8.
        if (c == u'&' && i + 1 < n && (s[i + 1] == u'H' || s[i + 1] == u'h' || s[i + 1] == u'O' || s[i + 1] == u'o')) {
            const int base = (s[i + 1] == u'H' || s[i + 1] == u'h') ? 16 : 8;
            qsizetype j = i + 2;
            long long v = 0;
            int digits = 0;
            while (j < n) {
                const QChar h = s[j];
                int d = -1;
                if (h >= u'0' && h <= u'9')
                    d = h.unicode() - '0';
                else if (h >= u'a' && h <= u'f')
                    d = h.unicode() - 'a' + 10;
                else if (h >= u'A' && h <= u'F')
                    d = h.unicode() - 'A' + 10;
                if (d < 0 || d >= base)
                    break;
                v = v * base + d;
                ++digits;
                ++j;
                // A ninth digit throws Overflow, for example &H123456789.
                if (digits > 8)
                    throw SyntaxError{QStringLiteral("Overflow")};
            }
            // "&H" with no digit after it is a syntax error.
            if (digits == 0)
                throw SyntaxError{QStringLiteral("Syntax error")};
            // Eight hex digits wrap to a negative 32-bit number, as the language reads them.
            if (v > std::numeric_limits<int>::max())
                v -= 0x100000000LL;
            // &HFFFFFFFF reads -1 and &H80000000 reads -2147483648. Eight octal digits reach at
            // most 16777215, so octal literals never wrap.
            ScriptValue sv = ScriptValue::fromInt(v);
            sv.hard = true;
            out.push_back({Tok::Number, s.mid(i, j - i), sv});
            i = j;
            continue;
        }
        // A doubled quote inside the literal stands for one quote, so "a""b" reads a"b. End of
        // input before the closing quote throws.
        if (c == u'"') {
            QString text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == u'"') {
                    if (i + 1 < n && s[i + 1] == u'"') {
                        text.append(u'"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text.append(s[i++]);
            }
            if (!closed)
                throw SyntaxError{QStringLiteral("Unterminated string constant")};
            ScriptValue v = ScriptValue::fromString(text);
            v.hard = true;
            out.push_back({Tok::String, text, v});
            continue;
        }
        // "<=", ">=" and "<>" become two-character operators; "><" stays two separate tokens.
        if (c == u'<' || c == u'>') {
            if (i + 1 < n && (s[i + 1] == u'=' || (c == u'<' && s[i + 1] == u'>'))) {
                out.push_back({Tok::Op, s.mid(i, 2), {}});
                i += 2;
            } else {
                out.push_back({Tok::Op, QString(c), {}});
                ++i;
            }
            continue;
        }
        // These are the only single-character operators; there is no *, / or & operator.
        if (c == u'=' || c == u'+' || c == u'-' || c == u'(' || c == u')' || c == u',') {
            out.push_back({Tok::Op, QString(c), {}});
            ++i;
            continue;
        }
        throw SyntaxError{QStringLiteral("Invalid character")};
    }
    // The End sentinel is always the last token, even for an empty or comment-only line.
    out.push_back({Tok::End, {}, {}});
    return out;
}

// Syntax tree ------------------------------------------------------------------

struct Node {
    // Const uses value; Var uses name; Unary uses name and a; Binary uses name, a and b; Instr
    // takes the text to search in a and the text to find in b.
    enum class Kind { Const, Var, Unary, Binary, Instr };
    Kind kind;
    ScriptValue value;  // Const
    QString name;       // Var (lower case), operator for Unary/Binary
    std::unique_ptr<Node> a, b;
};
using NodePtr = std::unique_ptr<Node>;

// Compares an identifier token with a keyword, ignoring case.
bool isWord(const Token& t, const char* word)
{
    return t.kind == Tok::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Words that cannot name a variable.
bool isReserved(const QString& w)
{
    // instr is listed so it cannot be an assignment target or a variable. True, False and Empty
    // are handled apart from this list, by isConstantWord and primary.
    static const char* const words[] = {
        "if",  "then",  "else",  "elseif", "end",   "and",      "or",    "not",     "xor",   "eqv",   "imp",
        "mod", "is",    "dim",   "set",    "call",  "sub",      "function", "nothing", "null", "me",   "new",
        "class", "do",  "loop",  "for",    "next",  "while",    "wend",  "select",  "case",  "exit",  "each",
        "in",  "to",    "step",  "until",  "with",  "redim",    "const", "private", "public", "option",
        "on",  "error", "resume", "goto",  "let",   "get",      "property", "erase", "stop", "preserve",
        "instr"};
    for (const char* r : words)
        if (w.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A recursive-descent parser. Precedence from lowest to highest is or, and, the comparisons,
// binary + and -, unary sign, then primary. Every binary level groups to the left, so a = b = c is
// (a = b) = c.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    struct Statement {
        NodePtr condition;  // null for a bare assignment
        QString target;     // lower case; empty for an empty statement
        NodePtr value;
    };

    // The accepted forms are an empty line or [If expr Then] name = expr, for example "If x > 1
    // Then y = 2". There is no Else, and nothing may follow the value.
    Statement parse()
    {
        Statement st;
        if (peek().kind == Tok::End)
            return st;
        if (isWord(peek(), "if")) {
            next();
            st.condition = expression();
            if (!isWord(peek(), "then"))
                throw SyntaxError{QStringLiteral("Expected 'Then'")};
            next();
            // "If x Then" with nothing after it is rejected here.
            if (peek().kind == Tok::End)
                throw SyntaxError{QStringLiteral("Expected statement")};
        }
        const Token& t = next();
        // The target must be an identifier that is neither reserved nor True, False or Empty.
        if (t.kind != Tok::Ident || isReserved(t.text) || isConstantWord(t))
            throw SyntaxError{QStringLiteral("Expected statement")};
        st.target = t.text.toLower();
        if (!(peek().kind == Tok::Op && peek().text == QLatin1String("=")))
            throw SyntaxError{QStringLiteral("Expected '='")};
        next();
        st.value = expression();
        if (peek().kind != Tok::End)
            throw SyntaxError{QStringLiteral("Expected end of statement")};
        return st;
    }

private:
    const Token& peek() const { return m_t[m_pos]; }
    // Never advances past the last token, so reading past the end keeps returning End instead of
    // indexing past the vector.
    const Token& next()
    {
        const Token& t = m_t[m_pos];
        if (m_pos + 1 < m_t.size())
            ++m_pos;
        return t;
    }
    bool isOp(const char* op) const { return peek().kind == Tok::Op && peek().text == QLatin1String(op); }
    static bool isConstantWord(const Token& t)
    {
        return isWord(t, "true") || isWord(t, "false") || isWord(t, "empty");
    }

    static NodePtr binary(const QString& op, NodePtr a, NodePtr b)
    {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Binary;
        n->name = op;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    // The depth counter limits nesting through parentheses and Instr arguments. Past 200 levels it
    // throws "Out of stack space" instead of recursing further. A throw skips the decrement, but
    // the Parser is discarded after any error.
    NodePtr expression()
    {
        if (++m_depth > 200)
            throw SyntaxError{QStringLiteral("Out of stack space")};
        NodePtr e = orExpr();
        --m_depth;
        return e;
    }
    NodePtr orExpr()
    {
        NodePtr a = andExpr();
        while (isWord(peek(), "or")) {
            next();
            a = binary(QStringLiteral("or"), std::move(a), andExpr());
        }
        return a;
    }
    NodePtr andExpr()
    {
        NodePtr a = comparison();
        while (isWord(peek(), "and")) {
            next();
            a = binary(QStringLiteral("and"), std::move(a), comparison());
        }
        return a;
    }
    NodePtr comparison()
    {
        NodePtr a = additive();
        while (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=")) {
            const QString op = next().text;
            a = binary(op, std::move(a), additive());
        }
        return a;
    }
    NodePtr additive()
    {
        NodePtr a = unary();
        while (isOp("+") || isOp("-")) {
            const QString op = next().text;
            a = binary(op, std::move(a), unary());
        }
        return a;
    }
    // Each sign in a chain such as "--x" counts toward the same depth limit. A sign binds tighter
    // than binary + and -, so "-a + b" is (-a) + b.
    NodePtr unary()
    {
        if (isOp("-") || isOp("+")) {
            const QString op = next().text;
            if (++m_depth > 200)
                throw SyntaxError{QStringLiteral("Out of stack space")};
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Unary;
            n->name = op;
            n->a = unary();
            --m_depth;
            return n;
        }
        return primary();
    }
    // Consumes one token before deciding. A parenthesised expression returns its inner tree
    // directly, with no extra node.
    NodePtr primary()
    {
        const Token& t = next();
        auto n = std::make_unique<Node>();
        switch (t.kind) {
        case Tok::Number:
        case Tok::String:
            n->kind = Node::Kind::Const;
            n->value = t.value;
            return n;
        case Tok::Op:
            if (t.text == QLatin1String("(")) {
                NodePtr e = expression();
                if (!isOp(")"))
                    throw SyntaxError{QStringLiteral("Expected ')'")};
                next();
                return e;
            }
            throw SyntaxError{QStringLiteral("Expected expression")};
        case Tok::End:
            throw SyntaxError{QStringLiteral("Expected expression")};
        case Tok::Ident:
            break;
        }
        // True and False become hard Boolean literals. Empty leaves the node's default-constructed
        // value.
        if (isWord(t, "true") || isWord(t, "false")) {
            n->kind = Node::Kind::Const;
            n->value = ScriptValue::fromBool(isWord(t, "true"));
            n->value.hard = true;
            return n;
        }
        if (isWord(t, "empty")) {
            n->kind = Node::Kind::Const;
            return n;
        }
        // Instr takes exactly two arguments; a missing comma and a missing closing parenthesis
        // give the same message.
        if (isWord(t, "instr")) {
            if (!isOp("("))
                throw SyntaxError{QStringLiteral("Expected '('")};
            next();
            n->kind = Node::Kind::Instr;
            n->a = expression();
            if (!isOp(","))
                throw SyntaxError{QStringLiteral("Wrong number of arguments or invalid property assignment: 'Instr'")};
            next();
            n->b = expression();
            if (!isOp(")"))
                throw SyntaxError{QStringLiteral("Wrong number of arguments or invalid property assignment: 'Instr'")};
            next();
            return n;
        }
        // Any other reserved word in expression position, such as "then", is rejected. Every
        // remaining identifier becomes a lower-cased variable reference.
        if (isReserved(t.text))
            throw SyntaxError{QStringLiteral("Expected expression")};
        n->kind = Node::Kind::Var;
        n->name = t.text.toLower();
        return n;
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    int m_depth = 0;
};

// Evaluation -------------------------------------------------------------------

RuntimeError typeMismatch()
{
    return RuntimeError{QStringLiteral("Type mismatch")};
}

// Reads a text as a number the way the language converts strings: blanks around,
// sign, digits, decimal point, exponent, or &H/&O.
bool textToNumber(const QString& s, ScriptValue& out)
{
    // Accepts " -1.5e3 " (-1500), "1D2" (100, with D as the exponent mark), ".5" and "5.". Rejects
    // "", "+", "1e" and "12abc". The result is always a Double, even for "3".
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        bool ok = false;
        // t[1] is the H or O letter, so "&HFF" gives 255. Unlike a literal, this text form does
        // not wrap to a negative number.
        const long long v = t.mid(2).toLongLong(&ok, t[1].toUpper() == u'H' ? 16 : 8);
        if (!ok)
            return false;
        out = ScriptValue::fromDouble(static_cast<double>(v));
        return true;
    }
    qsizetype i = 0;
    if (t[i] == u'+' || t[i] == u'-')
        ++i;
    bool digits = false;
    while (i < t.size() && isDigit(t[i])) {
        ++i;
        digits = true;
    }
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E' || t[i] == u'd' || t[i] == u'D')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        bool expDigits = false;
        while (i < t.size() && isDigit(t[i])) {
            ++i;
            expDigits = true;
        }
        if (!expDigits)
            return false;
    }
    if (i != t.size())
        return false;
    QString normal = t;
    normal.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    bool ok = false;
    const double d = normal.toDouble(&ok);
    // "1e999" converts to infinity and is rejected here, so the caller reports Type mismatch.
    if (!ok || !std::isfinite(d))
        return false;
    out = ScriptValue::fromDouble(d);
    return true;
}

// Empty is 0 and True is -1. A string that textToNumber does not accept throws Type mismatch.
double asDouble(const ScriptValue& v)
{
    switch (v.kind) {
    case ScriptValue::Kind::Empty: return 0;
    case ScriptValue::Kind::Boolean: return v.boolean ? -1 : 0;
    case ScriptValue::Kind::Integer: return static_cast<double>(v.integer);
    case ScriptValue::Kind::Double: return v.number;
    case ScriptValue::Kind::String: {
        ScriptValue n;
        if (!textToNumber(v.text, n))
            throw typeMismatch();
        return n.number;
    }
    }
    return 0;
}

// A number operand of arithmetic: strings are converted, Empty is 0, True is -1.
ScriptValue numeric(const ScriptValue& v)
{
    // Unlike asDouble, this keeps an Integer an Integer; a converted string is always a Double.
    switch (v.kind) {
    case ScriptValue::Kind::Empty: return ScriptValue::fromInt(0);
    case ScriptValue::Kind::Boolean: return ScriptValue::fromInt(v.boolean ? -1 : 0);
    case ScriptValue::Kind::Integer:
    case ScriptValue::Kind::Double: return v;
    case ScriptValue::Kind::String: {
        ScriptValue n;
        if (!textToNumber(v.text, n))
            throw typeMismatch();
        return n;
    }
    }
    return v;
}

// Two Integers are computed in 64 bits and stay an Integer while the result fits in 32 bits:
// 2147483647 + 1 gives the Double 2147483648. Any other pair is computed as doubles, and an
// infinite result throws Overflow.
ScriptValue arithmetic(const ScriptValue& x, const ScriptValue& y, bool subtract)
{
    const ScriptValue a = numeric(x), b = numeric(y);
    if (a.kind == ScriptValue::Kind::Integer && b.kind == ScriptValue::Kind::Integer) {
        const long long r = subtract ? a.integer - b.integer : a.integer + b.integer;
        if (r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())
            return ScriptValue::fromInt(r);
        return ScriptValue::fromDouble(static_cast<double>(r));
    }
    const double r = subtract ? asDouble(a) - asDouble(b) : asDouble(a) + asDouble(b);
    if (!std::isfinite(r))
        throw RuntimeError{QStringLiteral("Overflow")};
    return ScriptValue::fromDouble(r);
}

// Empty + Empty is 0. Empty plus any other value returns that value with hard cleared, so "a" +
// Empty is "a". Two strings join, so "1" + "2" is "12". A string and a number go through
// arithmetic, so "1" + 2 is 3 and "a" + 2 throws Type mismatch.
ScriptValue add(const ScriptValue& a, const ScriptValue& b)
{
    using K = ScriptValue::Kind;
    if (a.kind == K::Empty && b.kind == K::Empty)
        return ScriptValue::fromInt(0);
    if (a.kind == K::Empty || b.kind == K::Empty) {
        ScriptValue r = a.kind == K::Empty ? b : a;
        r.hard = false;
        return r;
    }
    if (a.kind == K::String && b.kind == K::String)
        return ScriptValue::fromString(a.text + b.text);
    return arithmetic(a, b, false);
}

// Whole number for And/Or: rounded half to even.
long long toLong(const ScriptValue& v)
{
    using K = ScriptValue::Kind;
    // The texts "true" and "false", in any case and with surrounding blanks, read as -1 and 0
    // before any number conversion.
    if (v.kind == K::String) {
        const QString t = v.text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return -1;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return 0;
    }
    const double d = asDouble(v);
    // Under the default rounding mode, 2.5 rounds to 2 and 3.5 rounds to 4.
    const double r = std::nearbyint(d);
    // A value outside the 32-bit range throws Overflow.
    if (r < -2147483648.0 || r > 2147483647.0)
        throw RuntimeError{QStringLiteral("Overflow")};
    return static_cast<long long>(r);
}

// Bitwise on the whole numbers: 3 Or 4 is 7. The result is a Boolean only when both operands are
// Booleans, so True And 1 gives the Integer 1 (-1 & 1).
ScriptValue logical(const ScriptValue& a, const ScriptValue& b, bool isAnd)
{
    using K = ScriptValue::Kind;
    const long long x = toLong(a), y = toLong(b);
    const long long r = isAnd ? (x & y) : (x | y);
    if (a.kind == K::Boolean && b.kind == K::Boolean)
        return ScriptValue::fromBool(r != 0);
    return ScriptValue::fromInt(r);
}

// Compares two values: negative, zero or positive.
int compare(const ScriptValue& x, const ScriptValue& y)
{
    using K = ScriptValue::Kind;
    // The result is reduced to -1, 0 or 1, and string comparison is case-sensitive.
    auto numCmp = [](double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); };
    auto strCmp = [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    if (x.kind == K::Empty && y.kind == K::Empty)
        return 0;
    // Empty meets a string as the empty text, so Empty = "" is true. It meets any other value as
    // 0.
    if (x.kind == K::Empty)
        return y.kind == K::String ? strCmp(QString(), y.text) : numCmp(0, asDouble(y));
    if (y.kind == K::Empty)
        return x.kind == K::String ? strCmp(x.text, QString()) : numCmp(asDouble(x), 0);
    if (x.isNumeric() && y.isNumeric())
        return numCmp(asDouble(x), asDouble(y));
    if (x.kind == K::String && y.kind == K::String)
        return strCmp(x.text, y.text);

    // One number, one string.
    const bool stringFirst = x.kind == K::String;
    const ScriptValue& s = stringFirst ? x : y;
    const ScriptValue& n = stringFirst ? y : x;
    int r;
    // A variable holding 5 compared with the literal "5" is compared as texts and is equal. The
    // literal 5 against a variable holding "abc" throws Type mismatch. When both are literals, the
    // numeric branch applies. For two variables, a number is always less than a string.
    if (s.hard && !n.hard) {
        // A computed number against a string literal: compared as texts.
        r = strCmp(s.text, n.toText());
    } else if (n.hard) {
        // A number literal: the string must read as a number.
        r = numCmp(asDouble(s), asDouble(n));
    } else {
        // Neither is a literal: a number is less than any string.
        r = 1;
    }
    // The sign is flipped so the result always describes x against y.
    return stringFirst ? r : -r;
}

// Only reads the engine's variable table through a reference; execute does the assignment after
// evaluation.
class Evaluator {
public:
    explicit Evaluator(const QHash<QString, ScriptValue>& vars) : m_vars(vars) {}

    ScriptValue eval(const Node& n)
    {
        switch (n.kind) {
        case Node::Kind::Const:
            return n.value;
        case Node::Kind::Var: {
            // An unknown name yields QHash's default value. hard is cleared so a variable never
            // counts as a literal.
            ScriptValue v = m_vars.value(n.name);
            v.hard = false;
            return v;
        }
        case Node::Kind::Unary: {
            // The operand goes through numeric first, so -"3" is the Double -3, -True is 1 and
            // -Empty is 0.
            const ScriptValue a = numeric(eval(*n.a));
            if (n.name == QLatin1String("+"))
                return a.kind == ScriptValue::Kind::Double ? ScriptValue::fromDouble(a.number) : ScriptValue::fromInt(a.integer);
            if (a.kind == ScriptValue::Kind::Integer)
                return ScriptValue::fromInt(-a.integer);
            return ScriptValue::fromDouble(-a.number);
        }
        case Node::Kind::Instr: {
            // Both operands are turned into text, and the result is a 1-based, case-sensitive
            // position or 0. For example, Instr("abc","c") is 3, Instr("","x") is 0,
            // Instr("abc","") is 1 and Instr(123, 2) is 2.
            const QString hay = eval(*n.a).toText();
            const QString needle = eval(*n.b).toText();
            if (hay.isEmpty())
                return ScriptValue::fromInt(0);
            if (needle.isEmpty())
                return ScriptValue::fromInt(1);
            return ScriptValue::fromInt(hay.indexOf(needle, 0, Qt::CaseSensitive) + 1);
        }
        case Node::Kind::Binary:
            break;
        }
        // Both sides are always evaluated.
        const ScriptValue a = eval(*n.a);
        const ScriptValue b = eval(*n.b);
        const QString& op = n.name;
        if (op == QLatin1String("+"))
            return add(a, b);
        if (op == QLatin1String("-"))
            return arithmetic(a, b, true);
        if (op == QLatin1String("and"))
            return logical(a, b, true);
        if (op == QLatin1String("or"))
            return logical(a, b, false);
        // Every operator left at this point is a comparison built on compare.
        const int c = compare(a, b);
        if (op == QLatin1String("="))
            return ScriptValue::fromBool(c == 0);
        if (op == QLatin1String("<>"))
            return ScriptValue::fromBool(c != 0);
        if (op == QLatin1String("<"))
            return ScriptValue::fromBool(c < 0);
        if (op == QLatin1String(">"))
            return ScriptValue::fromBool(c > 0);
        if (op == QLatin1String("<="))
            return ScriptValue::fromBool(c <= 0);
        return ScriptValue::fromBool(c >= 0);
    }

    // Decides an If condition. "true" and "false" are read directly, and any other string must
    // read as a number: "0" is false, " 2 " is true and "abc" throws Type mismatch.
    bool truth(const ScriptValue& v)
    {
        switch (v.kind) {
        case ScriptValue::Kind::Empty: return false;
        case ScriptValue::Kind::Boolean: return v.boolean;
        case ScriptValue::Kind::Integer: return v.integer != 0;
        case ScriptValue::Kind::Double: return v.number != 0;
        case ScriptValue::Kind::String: {
            const QString t = v.text.trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return false;
            return asDouble(v) != 0;
        }
        }
        return false;
    }

private:
    const QHash<QString, ScriptValue>& m_vars;
};

} // namespace

// Booleans print as True and False; Doubles use text::number.
QString ScriptValue::toText() const
{
    switch (kind) {
    case Kind::Empty: return {};
    case Kind::Boolean: return boolean ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Integer: return QString::number(integer);
    case Kind::Double: return text::number(number);
    case Kind::String: return text;
    }
    return {};
}

ScriptEngine::ScriptEngine() = default;
ScriptEngine::~ScriptEngine() = default;

// Drops every variable and the last error message.
void ScriptEngine::reset()
{
    m_vars.clear();
    m_error.clear();
}

// Parses the whole statement before evaluating anything, so a syntax error leaves the variables
// untouched. An empty or comment-only line succeeds and does nothing. A false If condition also
// returns true without assigning. A run-time error returns false and leaves the target unchanged.
// The stored value has hard cleared, so later comparisons treat it as computed.
bool ScriptEngine::execute(const QString& statement)
{
    m_error.clear();
    Parser::Statement st;
    try {
        st = Parser(tokenize(statement)).parse();
    } catch (const SyntaxError& e) {
        m_error = QStringLiteral("Syntax error: ") + e.message;
        return false;
    }
    if (st.target.isEmpty())
        return true;
    try {
        Evaluator ev(m_vars);
        // The condition is evaluated first, and the value is skipped when the condition is false,
        // so errors in the value then never appear.
        if (st.condition && !ev.truth(ev.eval(*st.condition)))
            return true;
        ScriptValue v = ev.eval(*st.value);
        v.hard = false;
        m_vars.insert(st.target, v);
    } catch (const RuntimeError& e) {
        m_error = e.message;
        return false;
    }
    return true;
}

// Looks the name up ignoring case; a missing name gives QHash's default value.
ScriptValue ScriptEngine::variable(const QString& name) const
{
    return m_vars.value(name.toLower());
}

// Stores the value under the lower-cased name with hard cleared, as an assignment would, replacing
// any earlier value.
void ScriptEngine::setVariable(const QString& name, const ScriptValue& value)
{
    ScriptValue v = value;
    v.hard = false;
    m_vars.insert(name.toLower(), v);
}

} // namespace vk::rules
