/*
 * Reads the setup status reply into plain values and works out the progress from them. Absent or
 * mistyped parts fall back to defaults, so a partial reply still gives a usable status. Progress
 * walks the fixed step keys and looks each one up, so unknown steps in the reply do not count.
 */
#include "company/common/company_setup_status.h"

#include "company/common/company_api.h"

#include "core/json_coercion.h"

namespace company {

QStringList companySetupStepKeys()
{
    QStringList keys;
    for (const char *key : kCompanySetupStepKeys)
        keys << QString::fromLatin1(key);
    return keys;
}

CompanySetupStatus parseCompanySetupStatus(const json::Object &reply)
{
    CompanySetupStatus status;
    if (const json::Array *steps = json::array(json::find(reply, QStringLiteral("steps")))) {
        for (const json::Value &item : *steps) {
            if (!item.is_object())
                continue;
            const json::Object &step = item.as_object();
            // An item lacking its key or status is kept with empty text.
            status.steps.append({json::textOf(json::find(step, QStringLiteral("key"))).value_or(QString()),
                                 json::textOf(json::find(step, QStringLiteral("status"))).value_or(QString())});
        }
    }
    const json::Value *complete = json::find(reply, QStringLiteral("complete"));
    status.complete = complete && complete->is_bool() && complete->get_bool();
    status.nextStep = json::string(json::find(reply, QStringLiteral("next_step")));
    if (const json::Value *waiting = json::find(reply, QStringLiteral("waiting")); waiting && waiting->is_object()) {
        const json::Value *signups = json::find(waiting->as_object(), QStringLiteral("signups"));
        // A count sent as text, such as "3", is not accepted and leaves 0.
        if (signups && signups->is_number())
            status.waitingSignups = json::coerceInt(signups).value_or(0);
    }
    return status;
}

std::optional<QString> setupStepStatus(const CompanySetupStatus &status, const QString &key)
{
    std::optional<QString> found;
    for (const SetupStepStatus &step : status.steps) {
        if (step.key == key)
            found = step.status;
    }
    return found;
}

SetupProgress setupProgressOf(const CompanySetupStatus &status)
{
    SetupProgress progress;
    progress.complete = status.complete;
    for (const QString &key : companySetupStepKeys()) {
        // A step absent from the reply compares unequal and stays undone.
        if (setupStepStatus(status, key) == QLatin1String(kStepDone))
            ++progress.done;
    }
    return progress;
}

} // namespace company
