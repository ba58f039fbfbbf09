#pragma once
// The titles of the open charts, one entry per chart: after each payload a chart's entry becomes its
// last close, its symbol and the application's display name; a closing chart removes its entry. The
// application keeps one registry for the run; nothing shows its entries yet.
#include "ui/notifier.h"

#include <QString>

#include <map>
#include <optional>

namespace chart {

struct ChartTitle {
    std::optional<double> lastClose;
    QString symbol;
    QString appName;
    friend bool operator==(const ChartTitle &, const ChartTitle &) = default;
};

class ChartTitleRegistry : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    // A token of its own for each chart.
    quint64 newToken() { return ++m_lastToken; }
    void setChartTitle(quint64 token, ChartTitle title);
    void unregisterChartTitle(quint64 token);
    std::optional<ChartTitle> title(quint64 token) const;
    int size() const { return int(m_titles.size()); }

private:
    std::map<quint64, ChartTitle> m_titles;
    quint64 m_lastToken = 0;
};

} // namespace chart
