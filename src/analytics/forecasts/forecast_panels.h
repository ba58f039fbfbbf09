#pragma once
// The frames the forecast card's evidence stands in: the framed panel with an icon and a title,
// the panel of one table with a column per shown horizon, the boxed information or warning note,
// and the collapsible tile whose children are built only when it is first opened.
#include "analytics/forecasts/forecast_table_types.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace l10n { class AppLocalizations; }

namespace analytics {

// The dynamic property holding a second key of an element (the table of a comparison panel
// answers to "forecast-comparison:<id>" beside its own "forecast-table:<id>").
inline constexpr char kForecastElementKey[] = "forecastElementKey";
// The widget under `root` (or `root`) whose object name or second key is `key`.
QWidget *findForecastElement(QWidget *root, const QString &key);

// The panels' texts follow the window's class (compact or wide): the titles take their size
// again and every measured element is laid out anew. Called when the class changes.
void refreshForecastTextScale(QWidget *root);

// A box keyed "forecast-panel:<id>": the icon and the title in the accent (else the primary
// colour) over the content; border in the accent at 50 % (else the outline-variant colour).
QWidget *forecastPanel(const QString &id, const QString &title, QWidget *content, const QString &icon,
                       std::optional<QColor> accent = std::nullopt);

// A metrics table with the first-column header "Metric" and one column per horizon (keyed
// "forecast-comparison:<id>") in a forecast panel with a top margin of 8.
QWidget *horizonComparisonPanel(const QString &id, const QString &title, const QString &icon, const QList<int> &horizons,
                                QList<MetricsTableRow> rows, const l10n::AppLocalizations &t);

// A full-width rounded box (painted whole) tinted with the muted colour (or the caution colour for a warning),
// with the information or warning icon before the text.
QWidget *forecastNote(const QString &text, bool warning = false, const QString &key = QString());

// A collapsible tile: a title and a subtitle over children that `build` adds the first time the
// tile opens. Space, Enter and a click on the header toggle it.
class ForecastExpansionTile : public QWidget {
    Q_OBJECT
public:
    ForecastExpansionTile(const QString &key, const QString &title, const QString &subtitle,
                          std::function<void(QVBoxLayout *children)> build, bool open, QWidget *parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // Whether the children have been built (the first opening builds them).
    bool isBuilt() const { return m_built; }
    QAbstractButton *header() const { return m_header; }

Q_SIGNALS:
    void toggled(bool open);

private:
    std::function<void(QVBoxLayout *)> m_build;
    QAbstractButton *m_header;
    QWidget *m_children;
    bool m_open = false;
    bool m_built = false;
};

} // namespace analytics
