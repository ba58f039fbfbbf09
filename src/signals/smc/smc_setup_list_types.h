#pragma once
// The recorded SMC setups of a reply, read once: the scope and timeframe the backend reports and
// each setup's texts, levels and result.
#include "core/json.h"
#include "core/number_format.h"

#include <QString>

#include <optional>
#include <vector>

namespace sig {

// One recorded setup. Texts are the members' text forms ("" when absent or null); the levels are
// numbers or numeric texts as they came.
struct SmcSetup {
    QString id;
    QString symbol;
    QString timeframe;
    QString direction;  // "LONG" or "SHORT" when the member is that text; anything else matches no side
    QString status;
    QString setupTime;
    numtext::LooseNumber limitPrice;
    numtext::LooseNumber stopPrice;
    numtext::LooseNumber targetPrice;
    // The result in R: nothing when r_multiple is not a finite number (a text included).
    std::optional<double> result;
};

// The setups reply: scope "company" exactly, the timeframe ("15m" when absent, null or not a text),
// the objects of `data` in order (other items skipped). A `data` that is present but not a list
// is malformed: no setups, and the record says so.
struct SmcSetupList {
    bool companyScope = false;
    QString timeframe = QStringLiteral("15m");
    std::vector<SmcSetup> setups;
    bool malformed = false;
};

SmcSetup readSmcSetup(const json::Object &setup);
SmcSetupList readSmcSetupListReply(const json::Object &reply);

// "+1.50R", "-1.00R", "0.00R"; "—" when there is no result.
QString smcSetupResultText(const SmcSetup &setup);

} // namespace sig
