// Any bytes as a page of a generic table: decoded, read as the signal tables browser reads a page
// (api::readGenericTablePage), its columns ordered and filtered as each kind of user sees them, and
// every cell of the grid's model formatted for several tables, light and dark (the grid's own
// painting is left out). Nothing may fault.
// Seeds: tests/fixtures/signals/*_page.json and tests/fixtures/trades/open_trades_page.json.
#include "api/generic_table_calls.h"
#include "core/json.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signals/tables/signal_table_columns.h"
#include "signals/tables/signal_table_grid.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<json::Value> decoded = json::tryDecode(bytes);
    if (!decoded || !decoded->is_object())
        return 0;
    const json::Object reply = std::move(decoded->as_object());
    (void)api::readGenericTablePage(reply, 1000000, 50);
    const std::optional<api::GenericTablePage> page = api::readGenericTablePage(reply, 1, 50);
    if (!page)
        return 0;
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    for (const char *name : {"scanner_signals", "scanner_summary", "strategy_trades", "trend_summary", "smc_setups", "other"}) {
        const QString table = QString::fromLatin1(name);
        (void)sig::defaultTableSort(table);
        (void)sig::orderTableColumns(table, page->columns);
        for (const auto &[admin, subadmin] : {std::pair{false, false}, {true, false}, {false, true}}) {
            const QStringList columns = sig::visibleTableColumns(table, page->columns, admin, subadmin);
            (void)sig::repairedSearchField(QStringLiteral("symbol"), columns);
            (void)sig::repairedSearchField(QString(), columns);
            for (const bool dark : {false, true}) {
                sig::SignalTableModel model;
                model.setPage(table, columns, sig::readSignalTableRows(page->rows), *english, dark, scheme);
                if (model.rowCount() != int(page->rows.size()) || model.columnCount() != int(columns.size()))
                    std::abort();
                for (int c = 0; c < model.columnCount(); ++c)
                    (void)model.headerLabel(c);
                for (int r = 0; r < model.rowCount(); ++r) {
                    (void)model.rowValue(r);
                    for (int c = 0; c < model.columnCount(); ++c) {
                        const QModelIndex index = model.index(r, c);
                        for (const int role : {int(Qt::DisplayRole), int(sig::SignalTableModel::FullTextRole), int(Qt::ToolTipRole),
                                               int(Qt::BackgroundRole), int(sig::SignalTableModel::ColumnRole),
                                               int(sig::SignalTableModel::ManualTradeRole),
                                               int(sig::SignalTableModel::TradeTitleRole)})
                            (void)model.data(index, role);
                    }
                }
            }
        }
    }
    return 0;
}
