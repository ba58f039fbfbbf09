#pragma once
// How the background alert jobs read a backend list of alerts (kept while fresh) and one stored
// alert of it: loose flags and texts, and the id that every later request names.
#include "core/json.h"
#include "services/data_sync_notification_service/announcement_memory.h"
#include "services/data_sync_notification_service/announcements_job.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

#include <optional>

namespace services {

// True only for a JSON `true` under `key`.
bool alertFlag(const json::Value &alert, const char *key);
// The text form of `key`, empty when absent.
QString alertText(const json::Value &alert, const char *key);
// The alert's id: a number, truncated; anything else throws std::runtime_error naming `what`.
qint64 alertId(const json::Value &alert, const char *what);

// One run of a background alert job: nothing (false) while the last one still runs (`*busy`, held
// until the run ends); then the stored session, and `check` with it. No stored session answers
// true, one without a token or an address false. A failure (an unreadable record, an address
// `deps` refuses, a failed check) is printed after `failurePrefix` and answers false.
using BackgroundAlertCheck = std::function<QCoro::Task<bool>(DataSyncSessionRecord session)>;
QCoro::Task<bool> runBackgroundAlertJob(DataSyncDeps deps, bool *busy, const char *failurePrefix,
                                        BackgroundAlertCheck check);

// Reads the list at `listUrl` into `alerts` again when it was never read or is older than its age
// limit. Empty: the job goes on with `alerts`. Else the job's answer: a refused session (401, 403)
// empties the list and answers readDataSyncSessionToken's answer for `authToken`; any other status
// answers false. An unreadable reply throws.
QCoro::Task<std::optional<bool>> refreshBackgroundAlertList(DataSyncDeps deps, QList<json::Value> *alerts,
                                                            std::optional<QDateTime> *lastLoadedAt, QString listUrl,
                                                            QByteArray authorization, QString authToken);

} // namespace services
