#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <span>

namespace vk {

class Database;

// The database files of the database folder.
enum class DbFile { Sales, Program, StateMatrix, Finance, Pool };

namespace dbfile {
QString name(DbFile f);  // "VKP.MDB", "VKPMISC.MDB", "STMatrix.mdb", "Finance.mdb", "vkcp.sfx"
// The path of a file in a folder, matching an existing file's name without regard to
// case; the canonical name when none exists.
QString path(const QString& folder, const QString& fileName);
QString path(const QString& folder, DbFile f);
} // namespace dbfile

enum class FieldType { Counter, Long, Integer, Number, Currency, YesNo, Date, Text, Memo };

struct FieldDef {
    const char* name;
    FieldType type;
    int size = 0;                    // maximum length of a text field; 0 when not fixed
    const char* defaultValue = nullptr;  // SQL literal; nullptr for no default
    int addedInStep = 0;             // the upgrade step that creates the field, 0 when original
};

struct IndexDef {
    const char* name;
    const char* field;
    bool unique = false;
    const char* field2 = nullptr;  // a second field of a two-field index
};

struct TableDef {
    DbFile file;
    const char* name;
    std::span<const FieldDef> fields;
    std::span<const IndexDef> indexes = {};
    int createdInStep = 0;  // the upgrade step that creates the table, 0 when original
};

// One step of the schema upgrade: creates a table, or adds fields (in this order)
// to an existing one, in one database file.
struct UpgradeStep {
    int number;
    DbFile file;
    const char* table;
    std::span<const char* const> fields;  // empty for a new table: all its fields
};

namespace schema {

std::span<const TableDef> tables();
std::span<const UpgradeStep> upgradeSteps();
const TableDef* table(DbFile file, QAnyStringView name);
const FieldDef* field(const TableDef& table, QAnyStringView name);

// SQL column definition of a field: quoted name, type, collation and default.
QString columnSql(const FieldDef& f);
QString createTableSql(const TableDef& t, int uptoStep);
QString createIndexSql(const TableDef& t, const IndexDef& i, bool ifNotExists = false);

// Creates the tables of a database file. With uptoStep = the last step the file
// gets the current schema; with 0 it gets the schema from before any upgrade step
// (tests build old files this way).
void create(Database& db, DbFile file, int uptoStep);
int lastStep();

// Rows a new file is supplied with (the options row, the report row, the hand-off row).
void seedNewFile(Database& db, DbFile file);

} // namespace schema
} // namespace vk
