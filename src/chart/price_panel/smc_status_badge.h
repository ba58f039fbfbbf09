#pragma once
// The SMC overlay's badge in the price panel's top right corner: the backtest standing of the
// rule the overlay shows, in its colour, with a tuning icon. Tapping it (or Enter or Space) opens
// the SMC settings; a save there reloads the overlay.
#include <QAbstractButton>
#include <QColor>

#include <memory>

namespace l10n { class AppLocalizations; }

namespace chart {

class PriceChartState;
struct SmcOverlay;

// "SMC" before any reply, "SMC · <standing>" after one, the note when the timeframe is not supported.
QString smcBadgeText(const l10n::AppLocalizations &l, const SmcOverlay *overlay);
QColor smcBadgeColor(const SmcOverlay *overlay);

class SmcStatusBadge : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr char kBadge[] = "price-smc-badge";
    static constexpr int kIconPx = 14;
    static constexpr int kTextPx = 10;
    static constexpr int kRadius = 6;

    explicit SmcStatusBadge(PriceChartState &state, QWidget *parent = nullptr);

    // Takes the state's overlay reply (any chart's) for its text and colour.
    void refresh();
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont textFont() const;

    PriceChartState &m_state;
    QColor m_color;
};

} // namespace chart
