#pragma once
// The device risk report of one account (a typed record read from the reply): the level, event and
// flag vocabularies with their texts and colours, and the lines of a device card and of an event.
#include "core/json.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace company {

// The level upper-cased, then matched exactly: "Low Risk", "Medium Risk", "High Risk",
// "Critical Risk"; "No Risk Detected" for anything else.
QString deviceRiskLabel(const l10n::AppLocalizations &l, const QString &level);
// Blue, amber 800, deep orange, `error` for CRITICAL, `outline` for anything else.
QColor deviceRiskColor(const QString &level, const QColor &error, const QColor &outline);
// ACCOUNT_REGISTERED, LOGIN_SUCCEEDED; any other code unchanged.
QString deviceEventTypeLabel(const l10n::AppLocalizations &l, const QString &code);
// The five flag codes matched exactly; any other code unchanged.
QString deviceRiskFlagText(const l10n::AppLocalizations &l, const QString &code);

// An event of a device: its type code, level (upper-cased, "NONE" when absent) and score in its
// JSON text ("0"), its time and address as written, and its flag codes.
struct DeviceRiskEvent {
    QString type;
    QString level = QStringLiteral("NONE");
    QString score = QStringLiteral("0");
    QString createdAt;
    QString ipAddress;
    QStringList flags;
};

// A device of the report: its reference ("-" when absent), linked accounts ("0"), the information
// texts trimmed, the first and last seen times as written, and its events.
struct DeviceRiskDevice {
    QString reference = QStringLiteral("-");
    QString linkedAccounts = QStringLiteral("0");
    QString platform, deviceType, osName, osVersion, deviceModel, appVersion, appBuild, browserName, browserVersion;
    QString firstSeenAt, lastSeenAt;
    QList<DeviceRiskEvent> events;
};

struct DeviceRiskReport;
DeviceRiskReport readDeviceRiskReply(json::Object &&reply);

// The devices of a report in the reply's order (elements that are no object skipped). The reply is
// kept as it came and a device is read when it is asked for: a report of thousands of devices
// reads only the cards it shows.
class DeviceRiskDevices {
public:
    qsizetype size() const { return qsizetype(m_devices.size()); }
    bool isEmpty() const { return m_devices.empty(); }
    // The device at `index` (0 <= index < size()), read now.
    DeviceRiskDevice operator[](qsizetype index) const;

private:
    friend DeviceRiskReport readDeviceRiskReply(json::Object &&reply);
    std::shared_ptr<const json::Object> m_reply;
    std::vector<const json::Object *> m_devices;  // inside m_reply
};

// The report: the account's level and score and its devices. A `devices` or `events` member that is
// neither a list nor null marks it malformed (read as empty); elements that are no object are skipped.
struct DeviceRiskReport {
    QString level = QStringLiteral("NONE");
    QString score = QStringLiteral("0");
    DeviceRiskDevices devices;
    bool malformed = false;
};

DeviceRiskReport readDeviceRiskReply(json::Object &&reply);
inline DeviceRiskReport readDeviceRiskReply(const json::Object &reply) { return readDeviceRiskReply(json::Object(reply)); }
DeviceRiskDevice readDeviceRiskDevice(const json::Object &device, bool *malformed = nullptr);
DeviceRiskEvent readDeviceRiskEvent(const json::Object &event);

// The information rows (label, value) in order, those with an empty value left out; the first and
// last seen times in the user's time zone `timeZone` (formatTimestampInZone).
QList<QPair<QString, QString>> deviceInfoRows(const l10n::AppLocalizations &l, const DeviceRiskDevice &device,
                                              const QString &timeZone);
// An event's title ("type · level (score)") and its subtitle lines, its time in `timeZone`.
QString deviceEventTitle(const l10n::AppLocalizations &l, const DeviceRiskEvent &event);
QStringList deviceEventLines(const l10n::AppLocalizations &l, const DeviceRiskEvent &event, const QString &timeZone);

} // namespace company
