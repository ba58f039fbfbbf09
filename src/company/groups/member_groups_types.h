#pragma once
// The company's member groups document as the groups screen shows it; every reply that holds the
// groups is read once by `readMemberGroups` (in member_groups_screen.cpp).
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace boost::json { class object; }

namespace company {

// One group as the screen reads it.
struct MemberGroup {
    std::optional<qint64> id;
    QString name;
    bool standard = false;              // kind "STANDARD"
    std::optional<qint64> coinLimit;
    QString minTimeframe;
    qint64 members = 0;                 // null or absent: 0
    bool operator==(const MemberGroup &) const = default;
};
struct MemberGroupsDocument {
    QList<MemberGroup> groups;
    std::optional<qint64> maxCoinLimit;
    QStringList timeframes;             // entries that are not text in their text form
};
MemberGroupsDocument readMemberGroups(const boost::json::object &document);

} // namespace company
