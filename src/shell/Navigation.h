#pragma once

#include <QString>
#include <QVector>

namespace vk {

class AppContext;

struct NavItem {
    QString key;
    QString caption;
    QString picture;
};

struct NavGroup {
    QString caption;
    QVector<NavItem> items;
};

// The navigation bar's groups and items, and what a click on an item does.
class Navigation {
public:
    explicit Navigation(AppContext& ctx) : m_ctx(ctx) {}

    // BuildMenu: the three groups with the items whose conditions hold.
    QVector<NavGroup> buildMenu();

    // What the main window does after the core handled a click.
    enum class Action { None, ShowBackground, OpenWindow, CloseMainWindow };

    // Item click: refuses while a transmission runs; closes the child windows;
    // runs compaction and repair itself. Returns what is left for the window.
    Action click(const QString& key);

    // The organization type of the dealer's organization record.
    QString orgType();

    // The sound to play when the mouse enters an item, or when another group is
    // chosen: empty when sounds are off or the file is missing.
    QString itemSound() const;
    QString groupSound() const;

    // GoToWebSite: asks first when the user logs on through a separate service,
    // then opens the address with the system's browser.
    void goToWebSite(const QString& webSite);

private:
    AppContext& m_ctx;
};

} // namespace vk
