#pragma once
// The strip above the chart while the application runs on the backup exchanges: which exchanges
// serve prices and charts, that volumes may differ and the order book and trades are paused, and,
// for the coin on screen, when no backup exchange lists it. It takes no room otherwise.
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace l10n {
class AppLocalizations;
}
namespace market {
class BinanceAvailability;
class SharedTickerStore;
}
namespace ui {
class PaintedText;
}

namespace chart {

// The notice's text; empty outside fall-back mode.
QString marketSourceNoticeText(const l10n::AppLocalizations &l, const market::BinanceAvailability &availability,
                               const market::SharedTickerStore &tickers, const std::optional<QString> &symbol);

class MarketSourceNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "market-source-notice";

    MarketSourceNotice(market::BinanceAvailability &availability, market::SharedTickerStore &tickers,
                       QWidget *parent = nullptr);

    void setSymbol(const std::optional<QString> &symbol);
    QString text() const;
    // The strip's height for a width; 0 outside fall-back mode.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // The text or its presence changed: the page lays out again.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void restyle();

    market::BinanceAvailability &m_availability;
    market::SharedTickerStore &m_tickers;
    std::optional<QString> m_symbol;
    QLabel *m_icon;
    ui::PaintedText *m_text;
};

} // namespace chart
