/*
 * Turns a list of symbols into picker options, keeping its order and any duplicates, with the
 * optional "all" entry in front.
 */
#include "widget_kit/symbol_options.h"

#include "core/json_coercion.h"

namespace widget_kit {

QList<ui::QuickPickOption> buildSymbolQuickPickOptions(const QStringList &symbols, const std::optional<QString> &allLabel,
                                                       const QString &allValue)
{
    QList<ui::QuickPickOption> out;
    // An empty label still counts as given.
    if (allLabel)
        out.append(ui::QuickPickOption{allValue, *allLabel, true});
    for (const QString &symbol : symbols)
        out.append(ui::QuickPickOption{symbol, symbol, true});
    return out;
}

} // namespace widget_kit
