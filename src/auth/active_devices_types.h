#pragma once
// One backend session of the signed-in user as the Active Devices page shows it, read once from
// its object in the reply (readActiveSession; the page never reads the JSON itself).
#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace auth {

struct ActiveSession {
    std::optional<qint64> id;         // `id` read as an integer; nothing when it is none
    QStringList deviceParts;          // device_model, os_name, browser_name: their non-empty texts, in that order
    std::optional<QString> ipAddress; // present when the reply has `ip_address` (null reads as "")
    QString lastSeenAt;               // the text of `last_seen_at`; "" when absent or null
    bool current = false;             // `current` is the JSON value true
};

ActiveSession readActiveSession(const json::Object &session);

// The row title of a session: device model, system and browser, the empty ones left out, joined
// with " · "; "Unknown device" when none is left.
QString sessionTitle(const ActiveSession &session, const QString &unknownDevice);

} // namespace auth
