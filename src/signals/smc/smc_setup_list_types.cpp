/*
 * Turns the setups reply into plain records and formats a result for display.
 * readSmcSetupListReply reads the reply's own fields, then passes each row to readSmcSetup, whose
 * optional result smcSetupResultText prints later.
 */
#include "signals/smc/smc_setup_list_types.h"

#include "core/json_coercion.h"
#include "core/number_text.h"

#include <cmath>

namespace sig {

namespace smc_setup_list_types_parts {

std::optional<double> finiteNumber(const json::Value *v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    const double r = v->to_number<double>();
    // An infinite or NaN value becomes nothing here, so the comparison with zero and the
    // two-decimal formatting further on work on a real number.
    if (!std::isfinite(r))
        return std::nullopt;
    return r;
}

} // namespace smc_setup_list_types_parts

using namespace smc_setup_list_types_parts;

SmcSetup readSmcSetup(const json::Object &setup)
{
    SmcSetup s;
    s.id = json::memberText(setup, "id");
    s.symbol = json::memberText(setup, "symbol");
    s.timeframe = json::memberText(setup, "timeframe");
    const json::Value *direction = setup.if_contains("direction");
    if (direction && direction->is_string())
        s.direction = json::toQString(direction->get_string());
    s.status = json::memberText(setup, "status");
    s.setupTime = json::memberText(setup, "setup_time");
    s.limitPrice = numtext::LooseNumber::fromJson(setup.if_contains("limit_price"));
    s.stopPrice = numtext::LooseNumber::fromJson(setup.if_contains("stop_price"));
    s.targetPrice = numtext::LooseNumber::fromJson(setup.if_contains("target_price"));
    s.result = finiteNumber(setup.if_contains("r_multiple"));
    return s;
}

SmcSetupList readSmcSetupListReply(const json::Object &reply)
{
    SmcSetupList list;
    const json::Value *scope = reply.if_contains("scope");
    list.companyScope = scope && scope->is_string() && scope->get_string() == "company";
    const json::Value *timeframe = reply.if_contains("timeframe");
    if (timeframe && timeframe->is_string())
        list.timeframe = json::toQString(timeframe->get_string());
    const json::Value *data = reply.if_contains("data");
    // An absent or null list counts as no setups and is not malformed; an object, a text or a
    // number sets the flag.
    list.malformed = data && !data->is_null() && !data->is_array();
    for (const json::Object *row : json::rowList(data))
        list.setups.push_back(readSmcSetup(*row));
    return list;
}

QString smcSetupResultText(const SmcSetup &setup)
{
    if (!setup.result)
        return QStringLiteral("—");
    // A plus is added by hand above zero, while a negative number brings its own minus: 1.5 gives
    // +1.50R and -1 gives -1.00R.
    return (*setup.result > 0 ? QStringLiteral("+") : QString()) + numtext::fixed(*setup.result, 2) + QStringLiteral("R");
}

} // namespace sig
