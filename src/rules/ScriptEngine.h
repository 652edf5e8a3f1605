#pragma once

#include <QHash>
#include <QString>
#include <memory>

namespace vk::rules {

// A value of the statement language: Empty, Boolean, whole number, double or text.
// Literals of the statement are "hard": the comparison rules treat them differently
// from values that were computed or read from a variable.
struct ScriptValue {
    enum class Kind { Empty, Boolean, Integer, Double, String };
    Kind kind = Kind::Empty;
    bool boolean = false;
    long long integer = 0;
    double number = 0;
    QString text;
    bool hard = false;

    static ScriptValue fromBool(bool b) { ScriptValue v; v.kind = Kind::Boolean; v.boolean = b; return v; }
    static ScriptValue fromInt(long long i) { ScriptValue v; v.kind = Kind::Integer; v.integer = i; return v; }
    static ScriptValue fromDouble(double d) { ScriptValue v; v.kind = Kind::Double; v.number = d; return v; }
    static ScriptValue fromString(QString s) { ScriptValue v; v.kind = Kind::String; v.text = std::move(s); return v; }

    bool isNumeric() const { return kind == Kind::Boolean || kind == Kind::Integer || kind == Kind::Double; }
    // The value as text the way the language converts it ("True", "2025", "1.5").
    QString toText() const;
};

// Our interpreter of the statement language the conditions are translated into:
// one line "If <test> Then <variable> = <value>" without Else, or a bare assignment;
// = <> < > <= >=, And, Or (bitwise, both sides evaluated), + and -, double-quoted
// strings with "" inside, decimal numbers, Instr(a, b), True, False, Empty; keywords
// in any letter case. A syntax error rejects the statement before anything runs; a
// run-time error (type mismatch) stops it with no assignment.
class ScriptEngine {
public:
    ScriptEngine();
    ~ScriptEngine();

    // Forgets every variable.
    void reset();
    // Runs one statement. Returns false, with error() set, when it was rejected or failed.
    bool execute(const QString& statement);
    const QString& error() const { return m_error; }

    ScriptValue variable(const QString& name) const;
    void setVariable(const QString& name, const ScriptValue& value);

private:
    QHash<QString, ScriptValue> m_vars;  // by lower-case name
    QString m_error;
};

} // namespace vk::rules
