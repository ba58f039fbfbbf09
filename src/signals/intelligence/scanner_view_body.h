#pragma once
// What the body of a Scanner Intelligence section shows for the state it is given, and the one
// colour of a scanner direction that the sections, the rotation map and the legends share.
#include "core/json.h"
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QColor>
#include <QString>

#include <optional>

namespace sig {

enum class ScannerBodyContent {
    nothing,   // the breakout feed's section: the page shows the feed instead
    spinner,   // loading with no reply, or the held reply is another section's
    building,  // the backend is still preparing the scanner history
    section,   // the section's own view
};

// In this order: the breakout feed's section; a load running without a reply, or a reply held of
// another section's view (a refresh of the shown section keeps its content); status "building";
// the section (with no reply after a failed first load: its empty state).
ScannerBodyContent scannerBodyContent(IntelligenceView view, bool loading, const std::optional<ScannerIntelligenceReply> &data);

// BULLISH the rising colour (#22C55E with green rising, #EF4444 with red, or the user's own),
// BEARISH the falling colour, anything else the neutral chart colour (#94A3B8); upper-cased.
QColor scannerDirectionColor(const QString &code);

} // namespace sig
