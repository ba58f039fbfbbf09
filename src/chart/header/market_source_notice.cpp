/*
 * Shows which backup exchanges are in use, as an icon and wrapped text on a rounded background.
 * marketSourceNoticeText() composes the words from the availability, the tickers and the symbol,
 * and refresh() runs it again whenever one of them or the language changes. An empty text is the
 * sign for "nothing to show": the height becomes 0 and no background is painted. The changed()
 * signal goes out only when the words differ, so ticker updates alone do not make the page lay out
 * again.
 */
#include "chart/header/market_source_notice.h"

#include "l10n/catalogue.h"
#include "market_data/binance_availability.h"
#include "market_data/shared_ticker_store.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/painted_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace chart {

namespace {

constexpr int kNoticeIcon = 16;
constexpr int kNoticeRadius = 8;
constexpr int kNoticeTextLines = 6;

} // namespace

QString marketSourceNoticeText(const l10n::AppLocalizations &l, const market::BinanceAvailability &availability,
                               const market::SharedTickerStore &tickers, const std::optional<QString> &symbol)
{
    if (!availability.usingFallback())
        return QString();
    QStringList labels;
    for (market::FallbackExchange e : availability.fallbackSources())
        labels.append(market::fallbackExchangeLabel(e));
    // Sorted so that the same exchanges give the same words in whatever order they are reported;
    // otherwise refresh() would see a new text and emit changed().
    std::sort(labels.begin(), labels.end());
    // Names both exchanges while none is reported, so the sentence never has a gap.
    const QString sources = labels.isEmpty() ? QStringLiteral("OKX / Bybit") : labels.join(QStringLiteral(" / "));
    QString text = l.marketNoticeFallback(sources);
    // The coin is the part before the slash: "BTC/USDT" gives "BTC", and a symbol without a slash
    // is used whole.
    if (symbol && tickers.isMissingFromFallbackTickers(*symbol))
        text += QLatin1Char(' ') + l.marketNoticeMissingCoin(symbol->section(QLatin1Char('/'), 0, 0));
    return text;
}

MarketSourceNotice::MarketSourceNotice(market::BinanceAvailability &availability, market::SharedTickerStore &tickers,
                                       QWidget *parent)
    : QWidget(parent), m_availability(availability), m_tickers(tickers)
{
    setObjectName(QString::fromLatin1(kKey));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
    row->setSpacing(ui::kSpacingS);
    m_icon = new QLabel;
    m_icon->setFixedSize(kNoticeIcon, kNoticeIcon);
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new ui::PaintedText;
    m_text->setMaxLines(kNoticeTextLines);
    row->addWidget(m_text, 1);
    connect(&availability, &ui::Notifier::changed, this, &MarketSourceNotice::refresh);
    connect(&tickers, &market::SharedTickerStore::tickersChanged, this, &MarketSourceNotice::refresh);
    ui::followLanguageAndTheme(this, [this] { refresh(); }, [this] { restyle(); });
    restyle();
    refresh();
}

void MarketSourceNotice::setSymbol(const std::optional<QString> &symbol)
{
    // An unchanged symbol cannot change the text, so the work is skipped.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    refresh();
}

QString MarketSourceNotice::text() const { return m_text->text(); }

void MarketSourceNotice::refresh()
{
    const QString text = marketSourceNoticeText(l10n::catalogueOf(this), m_availability, m_tickers, m_symbol);
    // Set before the comparison below, so a new font size reaches the label even when the words
    // stay the same.
    m_text->setTextStyle(ui::scaledFontSize(this, 11));
    if (text == m_text->text())
        return;
    m_text->setText(text);
    updateGeometry();
    Q_EMIT changed();
}

void MarketSourceNotice::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_icon->setPixmap(ui::materialIcon(QStringLiteral("swap_horiz"), c.onTertiaryContainer, kNoticeIcon)
                          .pixmap(kNoticeIcon, kNoticeIcon));
    m_text->setColor(c.onTertiaryContainer);
    // The background colour is read in paintEvent(), so the strip itself has to repaint as well.
    update();
}

int MarketSourceNotice::heightForWidth(int width) const
{
    if (m_text->text().isEmpty())
        return 0;
    const QMargins m = layout()->contentsMargins();
    // Mirrors the row built in the constructor: both side margins, the icon and one gap come off
    // the width. A change to that row must be made here too. The lower limit of 1 keeps very small
    // widths from giving a zero or negative text width.
    const int textWidth = std::max(1, width - m.left() - m.right() - kNoticeIcon - layout()->spacing());
    // The icon sets the least height: a text 14 high still gets 16 plus the margins.
    return m.top() + m.bottom() + std::max(kNoticeIcon, m_text->heightForWidth(textWidth));
}

QSize MarketSourceNotice::sizeHint() const
{
    // Before the layout has given a real width, the height is worked out for at least 200, so a
    // tiny width does not ask for a very tall strip.
    const int w = std::max(width(), 200);
    return QSize(w, heightForWidth(w));
}

void MarketSourceNotice::paintEvent(QPaintEvent *)
{
    if (m_text->text().isEmpty())
        return;
    QPainter p(this);
    ui::paintRoundedBox(p, QRectF(rect()), {ui::theme().colors().tertiaryContainer, QColor(), kNoticeRadius});
}

} // namespace chart
