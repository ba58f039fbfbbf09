/*
 * Builds a search page whose results are rebuilt from scratch on each change of the field's text.
 * The searched list is made of the loaded coin symbols followed by the entries from the setup;
 * free functions normalize and rank it, and the rows are then laid out under headings by kind. The
 * coins arrive through a coroutine handed to the first-show hook, while the entries can be
 * replaced whenever their source notifies. Those paths end in the same rebuild, which reads the
 * field, the coins, the entries and the loading flag. Choosing a result closes the page before its
 * callback runs.
 */
#include "shell/app_search_screen.h"

#include "dashboard/dashboard_navigation.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/material_icon_names.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/tappable_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

using dashboard::AppSearchHit;
using dashboard::AppSearchKind;

// Both sides of a comparison must pass through here, or case and separators would make them
// differ: "BTC/USDT" and "btc usdt" both become "btcusdt".
QString normalizeSearchText(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s/\\\\._\\-\\x{00B7},:;()\\[\\]]+"));
    return text.toLower().remove(separators);
}

// A blank query returns the list untouched. Otherwise a lower rank is better: 0 for a title that
// starts with the query, 1 for a title that contains it, 2 and 3 for the same tests on the
// keywords; hits that match nowhere are dropped.
QList<AppSearchHit> rankAppSearchHits(const QList<AppSearchHit> &hits, const QString &query)
{
    if (query.trimmed().isEmpty())
        return hits;
    const QString q = normalizeSearchText(query.trimmed());
    // A query of separators alone, such as "/", is not blank but normalizes to nothing. Every
    // title starts with the empty string, so without this check the whole list would match with
    // rank 0.
    if (q.isEmpty())
        return {};
    std::vector<std::pair<int, int>> ranked;  // rank, position
    for (int i = 0; i < hits.size(); ++i) {
        const QString title = normalizeSearchText(hits[i].title);
        int rank = -1;
        if (title.startsWith(q)) {
            rank = 0;
        } else if (title.contains(q)) {
            rank = 1;
        } else {
            // The flags are gathered over all keywords, so a prefix match in a later keyword beats
            // a mere containing match in an earlier one. With the keyword "dark mode", the query
            // "dark" gives 2 and "mode" gives 3.
            bool starts = false;
            bool contains = false;
            for (const QString &keyword : hits[i].keywords) {
                const QString word = normalizeSearchText(keyword);
                starts = starts || word.startsWith(q);
                contains = contains || word.contains(q);
            }
            rank = starts ? 2 : contains ? 3 : -1;
        }
        if (rank >= 0)
            ranked.emplace_back(rank, i);
    }
    // The comparison looks at the rank alone, so the sort must be stable to keep the incoming
    // order among equals: ranks 1, 0, 1 at positions 0, 1, 2 come out as positions 1, 0, 2.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<AppSearchHit> result;
    for (const auto &[rank, index] : ranked)
        result << hits[index];
    return result;
}

// Returns the bare coin name when the query looks like a coin that the list does not hold, and
// nothing otherwise.
std::optional<QString> coinToOffer(const QString &query, const QStringList &coins)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The suffix goes only at the end of the text: "sol / usdt" is upper-cased and stripped to
    // "SOL". A query of just "usdt" is stripped to nothing and then fails the shape test, which
    // wants 2 to 12 Latin capitals or digits.
    static const QRegularExpression strip(QStringLiteral("[\\s/]|USDT$"));
    static const QRegularExpression coinShape(QStringLiteral("^[A-Z0-9]{2,12}$"));
    const QString wanted = trimmed.toUpper().remove(strip);
    if (!coinShape.match(wanted).hasMatch())
        return std::nullopt;
    // Compares the part before the slash, so "BTC/USDT" in the list stops an offer of "BTC". The
    // comparison is case-sensitive and the wanted name is upper case, so the list has to hold
    // upper-case symbols.
    for (const QString &coin : coins) {
        if (coin.section(QLatin1Char('/'), 0, 0) == wanted)
            return std::nullopt;
    }
    return wanted;
}

namespace {

QToolButton *searchIconButton(const char *key)
{
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    return button;
}

} // namespace

AppSearchScreen::AppSearchScreen(AppSearchSetup setup, QWidget *parent) : ui::Screen(parent), m_setup(std::move(setup))
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    m_back = searchIconButton(kBack);
    bar->addWidget(m_back);
    m_field = ui::keyed(new QLineEdit, QString::fromLatin1(kField));
    m_field->setMinimumHeight(ui::kControlHeight);
    bar->addWidget(m_field, 1);
    m_clear = searchIconButton(kClear);
    bar->addWidget(m_clear);
    layout->addLayout(bar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("role", QStringLiteral("plain"));
    m_results = new QWidget;
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(ui::kSpacingS, 0, ui::kSpacingS, ui::kSpacingL);
    m_resultsLayout->setSpacing(0);
    scroll->setWidget(m_results);
    layout->addWidget(scroll, 1);

    connect(m_back, &QToolButton::clicked, this, [this] {
        if (ui::Navigator *navigator = ui::navigatorOf(this))
            navigator->pop();
    });
    connect(m_clear, &QToolButton::clicked, m_field, &QLineEdit::clear);
    connect(m_field, &QLineEdit::textChanged, this, &AppSearchScreen::rebuild);
    connect(m_field, &QLineEdit::returnPressed, this, &AppSearchScreen::runFirstHit);
    // followEntries() calls currentEntries without testing it, so the connection is made only when
    // both the source and the callback are set.
    if (m_setup.entriesSource && m_setup.currentEntries)
        connect(m_setup.entriesSource, &ui::Notifier::changed, this, &AppSearchScreen::followEntries);
    applyTextsAndStyle();
    rebuild();
    ui::onFirstShow(this, [this] { ui::startDetached(this, loadCoins(), "Unable to load the search coins: "); });
}

AppSearchScreen::~AppSearchScreen() = default;

void AppSearchScreen::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

// A failed or absent loader leaves the list empty but still clears the loading flag, so the busy
// ring goes away and the page can say that nothing was found.
QCoro::Task<void> AppSearchScreen::loadCoins()
{
    QPointer<AppSearchScreen> self(this);
    QStringList coins;
    try {
        if (m_setup.loadCoins) {
            // The local copy lives in the coroutine's frame, so the callable and its captures
            // outlast the wait even if the page and its setup are destroyed meanwhile.
            const auto load = m_setup.loadCoins;
            coins = co_await load();
        }
    } catch (...) {
        // A failed load leaves the page without coin hits.
    }
    // The page may have been closed during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    m_coins = coins;
    m_coinsLoading = false;
    rebuild();
}

// A notification that leaves the id, title, subtitle and keywords of the entries unchanged does
// not remake the rows. The comparison takes both ends of each list, so lists of different length
// count as different.
void AppSearchScreen::followEntries()
{
    QList<AppSearchHit> now = m_setup.currentEntries();
    const auto sameHits = [](const QList<AppSearchHit> &a, const QList<AppSearchHit> &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AppSearchHit &x, const AppSearchHit &y) {
            return x.id == y.id && x.title == y.title && x.subtitle == y.subtitle && x.keywords == y.keywords;
        });
    };
    if (sameHits(now, m_setup.entries))
        return;
    m_setup.entries = std::move(now);
    rebuild();
}

// Coins come before the entries, and since ranking keeps this order among equals, a coin wins a
// tie against an entry.
QList<AppSearchHit> AppSearchScreen::allHits() const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QList<AppSearchHit> hits;
    for (const QString &symbol : m_coins) {
        AppSearchHit hit;
        hit.id = QStringLiteral("coin:") + symbol;
        hit.kind = AppSearchKind::coin;
        hit.title = symbol;
        hit.subtitle = m_setup.onOpenChart ? l.openInVaZerud() : l.priceAlerts();
        hit.icon = QStringLiteral("candlestick_chart");
        hit.keywords = {symbol.section(QLatin1Char('/'), 0, 0)};
        // The same test chose the subtitle above, so the text and the action must change together.
        // Both callbacks may be unset, hence the check inside the lambda.
        const auto open = m_setup.onOpenChart ? m_setup.onOpenChart : m_setup.onOpenPriceAlerts;
        hit.onSelected = [open, symbol] {
            if (open)
                open(symbol);
        };
        hits << hit;
    }
    hits << m_setup.entries;
    return hits;
}

QList<AppSearchHit> AppSearchScreen::rankedHits() const { return rankAppSearchHits(allHits(), m_field->text()); }

// The page is popped first, so the action finds the page below on top. The action is taken by
// value and no member is used after the pop, so it stays valid even if popping destroys this
// screen.
void AppSearchScreen::closeAndRun(std::function<void()> action)
{
    ui::Navigator *navigator = ui::navigatorOf(this);
    // Pops only while this page is on top; otherwise a late call would close some other page.
    if (navigator && navigator->currentPage() == this)
        navigator->pop();
    if (action)
        action();
}

// Enter takes the best-ranked hit across the kinds; with a blank field that is simply the first of
// the unfiltered list.
void AppSearchScreen::runFirstHit()
{
    const QList<AppSearchHit> hits = rankedHits();
    if (!hits.isEmpty())
        closeAndRun(hits.first().onSelected);
}

void AppSearchScreen::rebuild()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    m_clear->setVisible(!m_field->text().isEmpty());
    // The rows are made again; the focus stays in the field.
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        // Taking an item out of the layout hands over the item but does not delete its widget, so
        // each is released separately. The widget's deletion is deferred, which keeps a row alive
        // if one of its signals is still being delivered. The closing stretch has no widget.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QString query = m_field->text().trimmed();
    const QList<AppSearchHit> hits = rankedHits();
    // The array fixes the order of the groups on the page. A hit whose kind has no entry here
    // would get no row.
    const std::pair<AppSearchKind, QString> groups[] = {
        {AppSearchKind::coin, l.searchGroupCoins()},
        {AppSearchKind::widget, l.searchGroupWidgets()},
        {AppSearchKind::setting, l.searchGroupSettings()},
    };
    QPointer<AppSearchScreen> self(this);
    for (const auto &[kind, heading] : groups) {
        bool first = true;
        for (const AppSearchHit &hit : hits) {
            if (hit.kind != kind)
                continue;
            // The heading is added with the first hit of its kind, so an empty group shows none.
            if (first) {
                first = false;
                auto *title = ui::label(ui::TextRole::CaptionStrong, heading, ui::Tone::Muted);
                title->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingXs);
                m_resultsLayout->addWidget(title);
            }
            auto *row = ui::keyed(new ui::TappableRow, QString::fromLatin1(kResultPrefix) + hit.id);
            row->setAccessibleName(hit.title);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
            rowLayout->setSpacing(ui::kSpacingM);
            auto *icon = new QLabel;
            icon->setPixmap(ui::namedMaterialIcon(hit.icon, colors.onSurfaceVariant, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize));
            rowLayout->addWidget(icon);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(ui::label(ui::TextRole::Body, hit.title));
            if (hit.subtitle)
                texts->addWidget(ui::label(ui::TextRole::BodySmall, *hit.subtitle, ui::Tone::Muted));
            rowLayout->addLayout(texts, 1);
            // Copied because the list of hits is gone once this method returns, while the row can
            // be clicked much later.
            const auto selected = hit.onSelected;
            connect(row, &ui::TappableRow::clicked, this, [self, selected] {
                if (self)
                    self->closeAndRun(selected);
            });
            // With a chart callback the row itself opens the chart, so the bell gives the way to
            // the alerts. Without one the row already opens the alerts and needs no bell.
            if (kind == AppSearchKind::coin && m_setup.onOpenChart) {
                const QString symbol = hit.title;
                auto *bell = searchIconButton("");
                bell->setObjectName(QString::fromLatin1(kAlertsPrefix) + symbol);
                bell->setToolTip(l.priceAlerts());
                bell->setAccessibleName(l.priceAlerts());
                bell->setIcon(ui::materialIcon(QStringLiteral("notifications_none"), colors.onSurfaceVariant));
                const auto alerts = m_setup.onOpenPriceAlerts;
                connect(bell, &QToolButton::clicked, this, [self, alerts, symbol] {
                    if (self)
                        self->closeAndRun([alerts, symbol] {
                            if (alerts)
                                alerts(symbol);
                        });
                });
                rowLayout->addWidget(bell);
            }
            m_resultsLayout->addWidget(row);
        }
    }
    if (m_coinsLoading && !query.isEmpty()) {
        auto *ring = ui::keyed(new ui::BusyRing(ui::kSmallBusyRingSize), QString::fromLatin1(kLoading));
        m_resultsLayout->addWidget(ring, 0, Qt::AlignHCenter);
    }
    // Until the coins are in, a missing match proves nothing, so neither the empty message nor the
    // offer to add a coin is shown.
    if (!m_coinsLoading) {
        if (hits.isEmpty()) {
            auto *empty = ui::keyed(ui::label(ui::TextRole::Body, l.searchNothingFound(query), ui::Tone::Muted),
                                    QString::fromLatin1(kEmpty));
            empty->setAlignment(Qt::AlignCenter);
            empty->setContentsMargins(ui::kSpacingL, ui::kSpacingXl, ui::kSpacingL, ui::kSpacingL);
            m_resultsLayout->addWidget(empty);
        }
        // Independent of the empty message: with "BTC/USDT" listed, the query "bt" finds that coin
        // and still offers "BT", because no listed coin has exactly that name.
        if (const std::optional<QString> coin = coinToOffer(query, m_coins)) {
            auto *row = ui::keyed(new ui::TappableRow, QString::fromLatin1(kAddCoin));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
            rowLayout->setSpacing(ui::kSpacingM);
            auto *icon = new QLabel;
            icon->setPixmap(ui::materialIcon(QStringLiteral("add"), colors.primary, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize));
            rowLayout->addWidget(icon);
            auto *text = ui::label(ui::TextRole::Body, l.searchAddCoin(*coin), ui::Tone::Primary);
            rowLayout->addWidget(text, 1);
            row->setAccessibleName(text->text());
            const auto open = m_setup.onOpenMyCoins;
            connect(row, &ui::TappableRow::clicked, this, [self, open] {
                if (self)
                    self->closeAndRun(open);
            });
            m_resultsLayout->addWidget(row);
        }
    }
    // Takes up the spare height so that a short list stays at the top of the resizable scroll
    // area.
    m_resultsLayout->addStretch();
}

void AppSearchScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_field->setPlaceholderText(l.searchHint());
    m_clear->setToolTip(l.clear());
    m_clear->setAccessibleName(l.clear());
    m_back->setToolTip(l.back());
    m_back->setAccessibleName(l.back());
    // Headings, subtitles and messages are translated while the rows are built, so a new language
    // needs new rows.
    if (m_results)
        rebuild();
}

// The icons are made in a fixed theme colour, so they are set here and not where the buttons are
// created.
void AppSearchScreen::restyle()
{
    const ui::ColorScheme &colors = ui::theme().colors();
    m_back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), colors.onSurface));
    m_clear->setIcon(ui::materialIcon(QStringLiteral("close"), colors.onSurface));
}

} // namespace shell
