#pragma once
// One coin's card in the forecast list: the symbol over the forecast summary and the direction
// probabilities (forecast sub-view), and for administrators the "Details & evidence" expander
// (readiness, price estimates, data timing and quality, the drift note and the closed higher-
// timeframe context), whose panels are built when it is first opened and whose open state the
// view keeps per symbol. The trade-risk and validation sub-views show the evidence panels
// directly. Its border tells a coin without a published forecast (caution) and the trade-risk
// sub-view (primary).
#include "analytics/forecasts/forecast_table_types.h"
#include "analytics/forecasts/forecast_view_state.h"

#include <QTimeZone>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace analytics {

class ForecastExpansionTile;

struct ForecastCardInput {
    ForecastEntries shown;
    ForecastEntries all;
    // The horizons of `all` in the order they first appear in the reply.
    QList<int> allOrder;
    QList<int> horizons;
    int viewIndex = 0;
    bool fullMode = false;
    bool detailsOpen = false;
    std::function<void(bool open)> onDetailsToggled;
    // The view's last reply (null without one) and its choices (the trade filters).
    ForecastReply reply;
    // The open state of the card's collapsible sections, kept by the view under their keys.
    std::function<bool(const QString &key)> sectionOpen;
    std::function<void(const QString &key, bool open)> onSectionToggled;
    ForecastViewState choices;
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
    // The "Details & evidence" expander (full mode, forecast sub-view), else null.
    ForecastExpansionTile *detailsExpander() const { return m_expander; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addDetails(QVBoxLayout *column);
    void addReliability(QVBoxLayout *column);
    void addShadowBaselines(QVBoxLayout *column);
    ForecastExpansionTile *sectionTile(const QString &key, const QString &title, const QString &subtitle,
                                       std::function<void(QVBoxLayout *)> build);
    void addValidation(QVBoxLayout *column);
    void addResearch(QVBoxLayout *column);
    void addTradeRisks(QVBoxLayout *column);
    int windowDays() const;

    QString m_symbol;
    ForecastCardInput m_input;
    bool m_hasShadow = false;
    ForecastExpansionTile *m_expander = nullptr;
};

} // namespace analytics
