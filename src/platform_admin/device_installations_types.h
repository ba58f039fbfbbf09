#pragma once
// The device installations report as its page shows it: the summary's counts and chips and one
// record per row. Read once where the reply arrives (`readDeviceInstallations`, in
// device_installations_api.cpp).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace boost::json { class array; class object; }

namespace platform_admin {

struct DeviceInstallationsSummary {
    // The counts' texts, "0" when absent, null or empty.
    QString total, new24h, new7d;
    // The entries of "by_platform" and "by_app_version", largest count first.
    QList<QPair<QString, qint64>> byPlatform, byAppVersion;
};

// One row. The fields' texts are trimmed; an empty one is shown as "not set".
struct DeviceInstallation {
    QString reference;
    QString platform, deviceType, osName, osVersion, appVersion;
    // The times as sent (shown in the user's time zone).
    QString firstSeenAt, lastSeenAt;
    // "linked_accounts_30d" in its text form; nothing when absent or null.
    std::optional<QString> linkedAccounts;
    // "email (name)", or the e-mail alone without a name; an entry that is not an object counts
    // as one without either.
    QStringList linkedUsers;
};
DeviceInstallation readDeviceInstallation(const boost::json::object &row);

// The reply's rows as they arrived, each read into a record when it is asked for: a page of
// thousands of rows reads only those it shows.
class DeviceInstallationRows {
public:
    DeviceInstallationRows() = default;
    explicit DeviceInstallationRows(std::shared_ptr<const boost::json::array> rows) : m_rows(std::move(rows)) {}
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // Nothing for an entry that is not an object: it takes no place in the list.
    std::optional<DeviceInstallation> at(qsizetype index) const;

private:
    std::shared_ptr<const boost::json::array> m_rows;
};

struct DeviceInstallationsReply {
    std::optional<DeviceInstallationsSummary> summary;
    DeviceInstallationRows rows;
    qint64 total = 0;
    qint64 page = 1;
};

// The reply read by key; a member of another type than expected throws. The rows are moved out
// of `reply`, not copied.
DeviceInstallationsReply readDeviceInstallations(boost::json::object reply, qint64 askedPage);

} // namespace platform_admin
