#include "shell/signal_tables_pages.h"

#include "dashboard/dashboard_loaders.h"
#include "dashboard/record_details_view.h"
#include "dashboard/widget_kinds.h"
#include "shell/app_context.h"
#include "signals/signals_api.h"
#include "signals/tables/generic_table_view.h"

#include <QVariantMap>

namespace shell {

namespace signal_tables_wiring {

std::optional<QString> optionalText(const QVariantMap &state, const char *key)
{
    const QString name = QString::fromLatin1(key);
    if (!state.contains(name) || state.value(name).isNull())
        return std::nullopt;
    const QString text = state.value(name).toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

class HostedSignalTables : public sig::GenericTableView, public dashboard::HostedWidget {
public:
    HostedSignalTables(sig::SignalTablesServices services, sig::SignalTablesInputs inputs,
                       const dashboard::HostedWidgetParams &params, std::function<void()> onOpenFullScreen,
                       QWidget *parent)
        : sig::GenericTableView(std::move(services), std::move(inputs), params.onBack, std::move(onOpenFullScreen),
                                parent),
          m_tick(params.refreshTick)
    {
    }
    QWidget *widget() override { return this; }
    void setHostParams(const dashboard::HostedWidgetParams &params) override
    {
        // A new refresh tick reloads the page.
        if (params.refreshTick == m_tick)
            return;
        m_tick = params.refreshTick;
        ui::startDetached(this, state().loadSignalTablePage(), "Error fetching data: ");
    }

private:
    int m_tick;
};

} // namespace signal_tables_wiring

QCoro::Task<json::Object> readSignalTablePage(api::ApiClient &client, sig::SignalTableRequest request)
{
    dashboard::GenericTableQuery query;
    query.table = request.table;
    query.pageSize = request.pageSize;
    query.status = request.status;
    query.timezone = request.timezone;
    query.page = request.page;
    query.sortBy = request.sortBy;
    query.sortDir = request.sortDir;
    query.searchField = request.searchField;
    query.searchValues = request.searchValues;
    query.date = request.date;
    auto reading = dashboard::fetchGenericTableData(client, std::move(query));
    co_return co_await std::move(reading);
}

void registerSignalTablesKinds(AppContext &context)
{
    using namespace signal_tables_wiring;
    AppContext *c = &context;
    context.widgetKinds.registerFactory(
        QString::fromLatin1(dashboard::kind::kSignalTables),
        [c](const dashboard::WidgetKind &, const dashboard::HostedWidgetParams &params,
            QWidget *parent) -> dashboard::HostedWidget * {
            const QVariantMap state = params.viewState.toMap();
            sig::SignalTablesInputs inputs;
            inputs.table = state.value(QStringLiteral("table")).toString();
            inputs.title = state.value(QStringLiteral("title")).toString();
            inputs.searchField = optionalText(state, "filterColumn");
            inputs.searchText = optionalText(state, "filterValue");
            inputs.status = optionalText(state, "status");
            inputs.date = optionalText(state, "date");
            inputs.embedded = state.value(QStringLiteral("embedded")).toBool();
            std::function<void()> onOpenFullScreen;
            if (inputs.embedded && params.onOpenFullScreen) {
                auto open = params.onOpenFullScreen;
                onOpenFullScreen = [open] { open({}); };
            }
            sig::SignalTablesServices services{&c->signalsApi, &c->session, &c->signalsHooks,
                                                &dashboard::isTableColumnVisible};
            return new HostedSignalTables(std::move(services), std::move(inputs), params, std::move(onOpenFullScreen),
                                          parent);
        });
}

} // namespace shell
