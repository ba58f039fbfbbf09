#pragma once
// The small icon button beside a coin that opens the coin (and a timeframe) in the dashboard's
// Va Zerud section. It shows nothing for "ALL" or an empty symbol, and while no dashboard is
// attached to the router; it follows the router as dashboards come and go.
#include <QString>
#include <QToolButton>

#include <optional>

namespace dashboard {

class DashboardRouter;

inline constexpr int kOpenInMyChartHitPadding = 12;

class OpenInMyChartButton : public QToolButton {
    Q_OBJECT
public:
    // "open-in-my-chart:" + display pair + ":" + timeframe (empty when absent).
    static QString keyFor(const QString &pair, const std::optional<QString> &timeframe);

    // `size`: the icon size before the text scale (14 or 16 at the call sites).
    OpenInMyChartButton(DashboardRouter &router, QString symbol, std::optional<QString> timeframe = std::nullopt,
                        int size = 16, QWidget *parent = nullptr);

    // The display pair the button opens; empty when it shows nothing for its symbol.
    const QString &pair() const { return m_pair; }
    // Shown: a non-empty pair while a dashboard is attached.
    bool offered() const;

protected:
    bool event(QEvent *event) override;

private:
    void refresh();

    DashboardRouter &m_router;
    QString m_pair;
    std::optional<QString> m_timeframe;
    int m_size;
};

} // namespace dashboard
