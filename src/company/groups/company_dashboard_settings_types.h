#pragma once
// The company's dashboard settings document as its screen shows it: the section catalogue, the
// always-on sections, each member group's chosen sections and the locked-sections switch. Read
// once where a reply arrives (`readDashboardSettings`, in company_dashboard_settings_screen.cpp).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace boost::json { class object; }

namespace company {

// Section key to its tab keys, in the reply's order; a tab that is not a text in its text form
// ("null" for null), a section whose tabs are not a list with none.
using DashboardCatalogue = QList<QPair<QString, QStringList>>;

struct DashboardSettingsGroup {
    QString id;  // the id's text form, "null" without one
    QString name;
    DashboardCatalogue sections;
};

struct DashboardSettings {
    DashboardCatalogue catalogue;  // "catalog"
    DashboardCatalogue alwaysOn;   // "always_on"
    QList<DashboardSettingsGroup> groups;  // object entries only, in order
    bool showLocked = false;               // only a JSON true
};
DashboardSettings readDashboardSettings(const boost::json::object &document);

} // namespace company
