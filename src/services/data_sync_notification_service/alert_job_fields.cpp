#include "services/data_sync_notification_service/alert_job_fields.h"

#include "core/json_coercion.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace services {

bool alertFlag(const json::Value &alert, const char *key)
{
    const json::Value *v = json::find(alert, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}

QString alertText(const json::Value &alert, const char *key)
{
    return json::textOf(json::find(alert, QString::fromLatin1(key))).value_or(QString());
}

qint64 alertId(const json::Value &alert, const char *what)
{
    const json::Value *v = json::find(alert, QStringLiteral("id"));
    if (v && v->is_int64())
        return v->get_int64();
    if (v && v->is_uint64())
        return qint64(v->get_uint64());
    if (v && v->is_double() && std::isfinite(v->get_double()))
        return qint64(std::trunc(v->get_double()));
    throw std::runtime_error(std::string(what) + " without a numeric id");
}

} // namespace services
