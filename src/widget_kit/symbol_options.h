#pragma once
// Small pieces the dashboard's filter bars share: the quick-pick options of a list of symbols.
#include "ui/widgets/quick_pick.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace widget_kit {

// With an "all" label, first an option of `allValue` under that label; then one option per
// symbol in the given order (value and label the symbol); all enabled.
QList<ui::QuickPickOption> buildSymbolQuickPickOptions(const QStringList &symbols,
                                                       const std::optional<QString> &allLabel = std::nullopt,
                                                       const QString &allValue = QStringLiteral("ALL"));

} // namespace widget_kit
