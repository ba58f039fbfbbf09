#pragma once
// The 37 MACD state tags in their fixed order: "MACD_NEUTRAL", then "MACD_" + stage + "_" + state
// for the stages EARLY, SETUP, CONFIRM, TREND and the nine states of each. Made once.
#include <QStringList>

namespace sig {

const QStringList &macdStateCodes();

} // namespace sig
