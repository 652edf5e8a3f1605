#pragma once

#include <QString>
#include <optional>

namespace vk {

class AppContext;

// The start-up work of the splash window, in its order.
class StartUp {
public:
    explicit StartUp(AppContext& ctx) : m_ctx(ctx) {}

    // Field separator, database folder (asking for it when the sales database is
    // missing; the first start of an installed program offers the demo), replacement database, the "Credit" and "Data" folders, the error
    // trace, the schema upgrade. False when the user cancelled the folder dialog:
    // the program ends.
    bool run();

    // New_DBPath: asks for the sales database until a file named VKP.MDB is chosen;
    // saves and returns its folder; nothing when the dialog was cancelled.
    std::optional<QString> newDbPath(const QString& oldPath);

    // The first start of an installed program that has no "DB Path" yet: offers to
    // create the demo database folder (Yes), to choose an existing sales database
    // (No, New_DBPath) or to end the program (Cancel). The demo folder is made aside
    // and moved in place whole; a demo folder made earlier is taken as it is. Saves
    // and returns the folder; nothing when the user ended the program.
    std::optional<QString> firstStart();

    // The folder the first start offers for the demo database (default: "Velkora
    // Demo" in the home folder).
    void setDemoFolder(const QString& folder) { m_demoFolder = folder; }
    QString demoFolder() const;

    // Check_DB_Replace: unpacks the shipped replacement database once.
    void checkDbReplace();

    // "Version " + major.minor.revision.
    static QString versionLabel();

private:
    AppContext& m_ctx;
    QString m_demoFolder;
};

// Unpacks a password-protected zip archive into a folder, replacing files of the
// same name. Every entry must land inside the folder; an archive with any other
// entry is refused whole. Returns 0 on success, otherwise a non-zero code.
int unpackArchive(const QString& archive, const QString& folder, const QString& password);

} // namespace vk
