#pragma once
// One coin's card in the forecast list: the symbol over the forecast summary and the direction
// probabilities (forecast sub-view), and for administrators the "Details & evidence" expander,
// whose open state the view keeps per symbol. Its border tells a coin without a published
// forecast (caution) and the trade-risk sub-view (primary).
#include "analytics/forecasts/forecast_table_types.h"

#include <QTimeZone>
#include <QWidget>

#include <functional>

namespace analytics {

struct ForecastCardInput {
    ForecastEntries shown;
    ForecastEntries all;
    QList<int> horizons;
    int viewIndex = 0;
    bool fullMode = false;
    bool detailsOpen = false;
    std::function<void(bool open)> onDetailsToggled;
    QTimeZone zone = QTimeZone::utc();
    QString zoneName = QStringLiteral("UTC");
};

class ForecastDetailsCard : public QWidget {
    Q_OBJECT
public:
    ForecastDetailsCard(const QString &symbol, ForecastCardInput input, QWidget *parent = nullptr);
    const QString &symbol() const { return m_symbol; }
    bool hasShadow() const { return m_hasShadow; }
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *panel(const QString &id, const QString &title, const QString &icon, QWidget *content) const;
    QWidget *note(const QString &text, const QString &key) const;

    QString m_symbol;
    ForecastCardInput m_input;
    bool m_hasShadow = false;
};

} // namespace analytics
