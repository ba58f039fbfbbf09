/*
 * Registers a factory that builds the tables browser from a host's view state and wraps it as a
 * hosted widget. The factory translates the untyped state map into SignalTablesInputs, and the
 * resulting widget then reacts to later host parameters by comparing refresh ticks.
 */
#include "signals/tables/signal_tables_kinds.h"

#include "signals/tables/generic_table_view.h"
#include "ui/async.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/widget_kinds.h"

#include <QVariantMap>

namespace sig {

namespace tables_kinds_parts {

// Missing, null and empty values all become nullopt, so the state sees one form of "no filter"
// whichever way the host leaves it out.
std::optional<QString> optionalText(const QVariantMap &state, const char *key)
{
    const QString name = QString::fromLatin1(key);
    if (!state.contains(name) || state.value(name).isNull())
        return std::nullopt;
    const QString text = state.value(name).toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

class HostedSignalTables : public GenericTableView, public widget_kit::HostedWidget {
public:
    // The tick is taken over at construction, so a later setHostParams with the same value doesn't
    // trigger a load.
    HostedSignalTables(SignalTablesServices services, SignalTablesInputs inputs,
                       const widget_kit::HostedWidgetParams &params, std::function<void()> onOpenFullScreen,
                       QWidget *parent)
        : GenericTableView(services, std::move(inputs), params.onBack, std::move(onOpenFullScreen), parent),
          m_tick(params.refreshTick)
    {
    }
    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &params) override
    {
        // The host may pass parameters again without a new tick; returning here avoids a reload
        // each time. Any different value counts, not just a larger one.
        if (params.refreshTick == m_tick)
            return;
        m_tick = params.refreshTick;
        ui::startDetached(this, state().loadSignalTablePage(), "Error fetching data: ");
    }

private:
    int m_tick;
};

} // namespace tables_kinds_parts

void registerSignalTablesKinds(widget_kit::WidgetKinds &kinds, SignalTablesServices services)
{
    using namespace tables_kinds_parts;
    // The services struct is captured by value, but it holds bare pointers, so the objects behind
    // them must outlive every widget the factory makes.
    kinds.registerFactory(
        QString::fromLatin1(widget_kit::kind::kSignalTables),
        [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                   QWidget *parent) -> widget_kit::HostedWidget * {
            // A view state that isn't a map converts to an empty one, which gives empty texts, no
            // filters and embedded false.
            const QVariantMap state = params.viewState.toMap();
            SignalTablesInputs inputs;
            inputs.table = state.value(QStringLiteral("table")).toString();
            inputs.title = state.value(QStringLiteral("title")).toString();
            inputs.searchField = optionalText(state, "filterColumn");
            inputs.searchText = optionalText(state, "filterValue");
            inputs.status = optionalText(state, "status");
            inputs.date = optionalText(state, "date");
            inputs.embedded = state.value(QStringLiteral("embedded")).toBool();
            std::function<void()> onOpenFullScreen;
            // Stays an empty function unless the widget is embedded and the host supplies the
            // action. The action is copied out because params is just a reference for the duration
            // of this call.
            if (inputs.embedded && params.onOpenFullScreen) {
                auto open = params.onOpenFullScreen;
                onOpenFullScreen = [open] { open({}); };
            }
            return new HostedSignalTables(services, std::move(inputs), params, std::move(onOpenFullScreen), parent);
        });
}

} // namespace sig
