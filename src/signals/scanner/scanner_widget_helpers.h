#pragma once
// What the scanner widgets share: seeding the workspace's shared coin from a widget's own stored
// coin, and one legend entry (a dot and its label).
#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace widget_kit { class SharedSymbolSource; }

namespace sig {

// Selects `symbol` (trimmed, upper-cased) in `shared` only while it holds no symbol; "ALL" counts
// as a symbol held. An empty symbol changes nothing and tells nobody.
void seedSharedSymbol(widget_kit::SharedSymbolSource *shared, const std::optional<QString> &symbol);

// One legend entry sized to its content: an 8 x 8 filled circle of `color`, a 4 px gap and the
// label at the scaled size 11 of `context`'s layout.
QWidget *buildScannerLegendDot(const QColor &color, const QString &label, const QWidget *context);

inline constexpr int kScannerLegendDotSize = 8;
inline constexpr int kScannerLegendDotGap = 4;

} // namespace sig
