#pragma once
// The company's dashboard rules as the member side reads them (readDashboardRestrictionReply),
// the one place that reply's JSON is read. Defined in widget_access_policy.cpp.
#include "core/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace dashboard {

struct DashboardRestriction {
    bool restricted = false;                       // only the JSON boolean true
    QHash<QString, QStringList> allowedViewsBySection;  // `sections`: each list's items as text ("null" for none)
    QHash<QString, QString> lockedGroupBySection;  // `locked`: each value as text ("null" for none)
    bool showLocked = false;                       // only the JSON boolean true
};

// `sections` and `locked` read leniently: a member that is no object gives an empty map, a
// section whose value is no list allows no view.
DashboardRestriction readDashboardRestrictionReply(const json::Object &reply);

} // namespace dashboard
