/*
 * Shows recent alerts in a strip that scrolls sideways and rings an alarm for new ones. Fired
 * price alerts, RSI divergences and announcements from the server are kept in three lists, which
 * rebuild() merges into one list of entries. The strip lays these out several times in a row and
 * paints the part selected by the offset it shares with the bar; timer ticks, drags and keys move
 * that offset. Nothing is loaded before the first show, when start() marks the alerts already
 * present as seen, loads once and arms the timers. The set of seen keys decides what counts as
 * new.
 */
#include "alerts/alert_ticker_bar.h"

#include "alerts/alert_controls_api.h"
#include "alerts/alert_notifications.h"
#include "alerts/alert_sound_player.h"
#include "alerts/notification_message.h"
#include "api/announcement_calls.h"
#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "settings/app_activity_state.h"
#include "settings/color_preferences.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"
#include "widget_kit/refresh_ticker.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>

namespace alerts {

namespace {

// Announcements with these codes ring only while the workspace allows its alert sound; other codes
// ring regardless. Keep the size in step with the list: too many entries do not compile, too few
// leave null pointers.
constexpr std::array<const char *, 9> kSwitchedTickerCodes{
    "macd_profile_alignment", "macd_crossover",         "macd_direction_change",
    "macd_exit_long",         "macd_exit_short",        "price_oi_extreme",
    "price_oi_mtf_alignment", "price_oi_position_build", "price_oi_squeeze_liquidation",
};

// Counted in both relayout() and paintEvent(), which have to agree on where the text begins.
constexpr int kTickerIconGap = 4;
constexpr int kTickerItemIconPx = 16;
constexpr int kTickerBadgeIconPx = 14;
constexpr int kTickerStopIconPx = 20;
constexpr double kTickerFontPx = 12;
// Pixels a pressed pointer must travel before the press counts as a drag; with less, the release
// is a click.
constexpr int kTickerDragThreshold = 4;
const QColor kManualTradeBadge(0xFF, 0xC1, 0x07);

QString tickerMemberText(const json::Value &row, const char *key)
{
    // A missing member and one without a text form both come back as an empty string.
    return json::textOf(json::find(row, QString::fromLatin1(key))).value_or(QString());
}

// The text form of a member for a key: "null" when absent or null.
QString tickerKeyPart(const json::Value &row, const char *key)
{
    const json::Value *v = json::find(row, QString::fromLatin1(key));
    if (!v || v->is_null())
        return QStringLiteral("null");
    // A value that has no text form counts as "null" too, so a key part is never missing.
    return json::textOf(v).value_or(QStringLiteral("null"));
}

bool tickerRowHasText(const json::Value &row)
{
    // Either a ready text or a message code is enough. rebuild() leaves out rows with neither,
    // which would appear as empty entries.
    return !tickerMemberText(row, "message").trimmed().isEmpty() || !tickerMemberText(row, "message_code").trimmed().isEmpty();
}

// The row's coin: its trimmed symbol, with "/USDT" added when it names no quote.
QString tickerRowCoin(const json::Value &row)
{
    QString coin = tickerMemberText(row, "symbol").trimmed();
    // "BTC" becomes "BTC/USDT", "ETH/BTC" stays as it is, and an empty symbol stays empty rather
    // than turning into a bare "/USDT".
    if (!coin.isEmpty() && !coin.contains(QLatin1Char('/')))
        coin += QLatin1String("/USDT");
    return coin;
}

// English leaves the switch and is handled by the last return, so the function returns a text for
// a language without a case as well. The direction comes from the alert, not from comparing the
// two prices.
QString priceItemText(AlertTextLanguage language, const FiredPriceAlert &item)
{
    const QString pair = item.alert.symbol + QLatin1String("/USDT");
    const QString target = numtext::formatPrice(numtext::LooseNumber(item.alert.targetValue()));
    const QString price = numtext::formatPrice(numtext::LooseNumber(item.price));
    const bool rise = item.alert.isUp;
    switch (language) {
    case AlertTextLanguage::Malay:
        // Passing the three values in one arg() call fills the places in a single pass, so a
        // percent sign inside a value is not taken for another place.
        return (rise ? QStringLiteral("%1 telah naik ke %2 (kini %3)") : QStringLiteral("%1 telah turun ke %2 (kini %3)")).arg(pair, target, price);
    case AlertTextLanguage::SimplifiedChinese:
        return (rise ? QStringLiteral("%1 已涨到 %2（现价 %3）") : QStringLiteral("%1 已跌到 %2（现价 %3）")).arg(pair, target, price);
    case AlertTextLanguage::TraditionalChinese:
        return (rise ? QStringLiteral("%1 已漲到 %2（現價 %3）") : QStringLiteral("%1 已跌到 %2（現價 %3）")).arg(pair, target, price);
    case AlertTextLanguage::English:
        break;
    }
    return (rise ? QStringLiteral("%1 has risen to %2 (now %3)") : QStringLiteral("%1 has fallen to %2 (now %3)")).arg(pair, target, price);
}

QString stopSoundText(AlertTextLanguage language)
{
    switch (language) {
    case AlertTextLanguage::Malay:
        return QStringLiteral("Hentikan bunyi");
    case AlertTextLanguage::SimplifiedChinese:
    // Both Chinese scripts write this phrase with the same characters, so they share one text.
    case AlertTextLanguage::TraditionalChinese:
        return QStringLiteral("停止提示音");
    case AlertTextLanguage::English:
        break;
    }
    return QStringLiteral("Stop sound");
}

// Title of the table that a "strategy-mega:" announcement opens.
QString scannerSignalsTitle(AlertTextLanguage language)
{
    switch (language) {
    case AlertTextLanguage::Malay:
        return QStringLiteral("Isyarat Pengimbas");
    case AlertTextLanguage::SimplifiedChinese:
        return QStringLiteral("扫描信号");
    case AlertTextLanguage::TraditionalChinese:
        return QStringLiteral("掃描信號");
    case AlertTextLanguage::English:
        break;
    }
    return QStringLiteral("Scanner Signals");
}

} // namespace

// The key recognises an announcement again after a reload, so it rings once. A row without an
// alert_key is known by id and timestamp: id 12 without a timestamp gives "12:null".
QString tickerAnnouncementKey(const json::Value &row)
{
    const json::Value *key = json::find(row, QStringLiteral("alert_key"));
    if (key && !key->is_null())
        return json::textOf(key).value_or(QString());
    return tickerKeyPart(row, "id") + QLatin1Char(':') + tickerKeyPart(row, "timestamp");
}

bool isSwitchedTickerCode(const QString &messageCode)
{
    // Spaces around the code are ignored, but upper and lower case must match exactly.
    const QString code = messageCode.trimmed();
    return std::any_of(kSwitchedTickerCodes.cbegin(), kSwitchedTickerCodes.cend(),
                       [&](const char *c) { return code == QLatin1String(c); });
}

// The scrolling strip: lays out the entries' repetitions once per change and paints only what
// the offset shows. A press holds the automatic scrolling, a drag scrolls by hand, a click
// without a drag opens the link under the pointer; Left and Right move between the links of the
// first repetition, Enter or Space opens the one in focus.
class AlertTickerBar::Strip : public QWidget {
public:
    // One stretch of the laid-out content. x counts from the start of the first repetition, so the
    // offset has to be subtracted to get a position on the strip.
    struct Segment {
        int entry = -1;  // -1 for separators and gaps
        double x = 0;
        double width = 0;
    };

    explicit Strip(AlertTickerBar *bar) : QWidget(bar), m_bar(bar)
    {
        setObjectName(QString::fromLatin1(AlertTickerBar::kStrip));
        setFocusPolicy(Qt::StrongFocus);
        // Move events are needed without a pressed button too, so the cursor can change over
        // links.
        setMouseTracking(true);
    }

    // Layout and painting both take the font from here; if they used different ones, the measured
    // widths would not fit the drawn text.
    QFont itemFont() const { return ui::theme().font(ui::scaledFontSize(this, kTickerFontPx), QFont::DemiBold); }

    // Has to run after each change of the entries or the width, because the segments hold indexes
    // into the entry list and widths measured for the current size.
    void relayout()
    {
        m_segments.clear();
        const auto &entries = m_bar->m_entries;
        const QFontMetricsF metrics(itemFont());
        const double separator = 2 * kSeparatorPadding + metrics.horizontalAdvance(QStringLiteral("|"));
        // A text may be as wide as the strip but is allowed at least 480: a strip of 300 gives
        // 480, one of 900 gives 900. Longer texts are cut with an ellipsis when painted.
        const double maxText = std::max(120.0, double(std::max(width(), 480)));
        double x = 0;
        for (int rep = 0; rep < kRepetitions && !entries.empty(); ++rep) {
            for (int i = 0; i < int(entries.size()); ++i) {
                const AlertTickerEntry &e = entries[size_t(i)];
                const double icon = e.icon.isEmpty() ? 0 : e.iconPx + kTickerIconGap;
                const double text = std::min(maxText, metrics.horizontalAdvance(e.text));
                m_segments.push_back({i, x, icon + text});
                x += icon + text;
                // Separators stand between the entries of one repetition, and the wider end gap
                // follows its last entry. Three entries give text, bar, text, bar, text, gap.
                const double after = i + 1 < int(entries.size()) ? separator : kEndGap;
                m_segments.push_back({-1, x, after});
                x += after;
            }
        }
        m_contentWidth = x;
        // Keeps the focus inside a list that shrank: with index 4 and two entries left it becomes
        // 1, and with no entries it becomes -1.
        m_focusedLink = std::clamp(m_focusedLink, -1, int(entries.size()) - 1);
        update();
    }

    double contentWidth() const { return m_contentWidth; }
    // Negative when the content is narrower than the strip: 700 of content in a width of 1000
    // gives -300. Callers check the sign or raise it to 0 before using it as a limit.
    double maxOffset() const { return m_contentWidth - width(); }
    // The automatic scrolling waits for this, since before a layout there is no content width to
    // wrap at.
    bool laidOut() const { return isVisible() && width() > 0 && !m_segments.empty(); }

    // Position of the entry's first repetition on the strip, widened to whole pixels and shifted
    // by the current offset, so it can lie outside the visible part. An unknown entry gives a null
    // rectangle.
    QRect firstRect(int entry) const
    {
        for (const Segment &s : m_segments) {
            if (s.entry == entry)
                return QRectF(s.x - m_bar->m_offset, 0, s.width, height()).toAlignedRect();
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const ui::ColorScheme &colors = ui::theme().colors();
        const QFont font = itemFont();
        QFont underlined = font;
        underlined.setUnderline(true);
        const QFontMetricsF metrics(font);
        const double offset = m_bar->m_offset;
        const auto &entries = m_bar->m_entries;
        // Centres the line by its ascent and descent. With a height of 40, an ascent of 12 and a
        // descent of 4 the baseline is 24, so the text covers 12 to 28 and leaves 12 on each side.
        const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2.0;
        for (const Segment &s : m_segments) {
            const double left = s.x - offset;
            // Segments wholly to the left or right of the strip are skipped, so the cost of
            // drawing follows what is visible.
            if (left + s.width < 0 || left > width())
                continue;
            if (s.entry < 0) {
                // Separators and end gaps both carry entry -1 and are told apart by width alone,
                // so a separator has to stay narrower than kEndGap or its bar would vanish.
                if (s.width >= kEndGap)
                    continue;
                p.setFont(font);
                p.setPen(colors.outline);
                p.drawText(QPointF(left + kSeparatorPadding, baseline), QStringLiteral("|"));
                continue;
            }
            const AlertTickerEntry &e = entries[size_t(s.entry)];
            // An entry's own colour comes first, then the link colour, then the plain text colour.
            const QColor color = e.color.isValid() ? e.color : e.link ? colors.primary : colors.onSurface;
            double x = left;
            if (!e.icon.isEmpty()) {
                // Among announcements, just the "manual-trade:" rows carry an icon, and as they
                // are not links the icon takes the badge colour while the text keeps its own.
                const QColor iconColor = e.kind == AlertTickerEntry::Kind::Announcement && !e.link ? kManualTradeBadge : color;
                const QPixmap icon = ui::materialIcon(e.icon, iconColor, e.iconPx).pixmap(e.iconPx, e.iconPx);
                p.drawPixmap(QPointF(x, (height() - e.iconPx) / 2.0), icon);
                x += e.iconPx + kTickerIconGap;
            }
            p.setFont(e.underline ? underlined : font);
            p.setPen(color);
            // What remains of the segment after the icon. The extra half pixel below keeps a text
            // that fits exactly from being shortened by rounding.
            const double textWidth = s.width - (x - left);
            p.drawText(QPointF(x, baseline), metrics.elidedText(e.text, Qt::ElideRight, textWidth + 0.5));
            // An entry appears once per repetition; comparing addresses puts the focus frame on
            // the first one alone, the same one that moveFocus() scrolls to.
            if (hasFocus() && s.entry == m_focusedLink && &s == firstSegmentOf(s.entry)) {
                QPen pen(colors.primary);
                pen.setWidth(1);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(left - 2, 4, s.width + 4, height() - 8), 4, 4);
            }
        }
    }

    // The longest permitted text depends on the width, so a new size needs a new layout.
    void resizeEvent(QResizeEvent *) override { relayout(); }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // scrollTick() stands still while this is set. The offset at the press is remembered
        // because a drag is measured from there, not from the previous move event.
        m_bar->m_held = true;
        m_pressX = event->position().x();
        m_pressOffset = m_bar->m_offset;
        m_dragged = false;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_bar->m_held) {
            const double dx = event->position().x() - m_pressX;
            // Once set, the flag stays until the release, so dragging away and back to the start
            // does not open a link.
            if (!m_dragged && std::abs(dx) >= kTickerDragThreshold)
                m_dragged = true;
            if (m_dragged) {
                // Pressed at 200 with offset 50 and moved to 170, dx is -30 and the offset becomes
                // 80: the content follows the pointer. The inner max keeps the upper limit from
                // going below 0, which std::clamp() does not allow.
                m_bar->m_offset = std::clamp(m_pressOffset - dx, 0.0, std::max(0.0, maxOffset()));
                update();
            }
        }
        const int entry = entryAt(event->position().x());
        // Updated on each move, pressed or not; the test for -1 comes first because it is no valid
        // index.
        setCursor(entry >= 0 && m_bar->m_entries[size_t(entry)].link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release without a press held by the strip is ignored.
        if (event->button() != Qt::LeftButton || !m_bar->m_held)
            return;
        // Cleared ahead of activate(), so the scrolling is already free again when the link's
        // callback runs.
        m_bar->m_held = false;
        if (!m_dragged)
            activate(entryAt(event->position().x()));
        m_dragged = false;
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // The first time the strip gets the focus, the first link is selected; later it returns to
        // the link that had it before.
        if (m_focusedLink < 0)
            moveFocus(1);
        update();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Right:
            moveFocus(1);
            return;
        case Qt::Key_Left:
            moveFocus(-1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            activate(m_focusedLink);
            return;
        default:
            // Keys not used here go to the base class, which lets them travel on to the parent.
            QWidget::keyPressEvent(event);
        }
    }

private:
    const Segment *firstSegmentOf(int entry) const
    {
        for (const Segment &s : m_segments)
            if (s.entry == entry)
                return &s;
        return nullptr;
    }
    int entryAt(double x) const
    {
        // Converts the pointer position to content coordinates. Each range includes its left edge
        // and excludes its right, so neighbours never both match, and any repetition of an entry
        // leads to the same index.
        const double at = x + m_bar->m_offset;
        for (const Segment &s : m_segments)
            if (s.entry >= 0 && at >= s.x && at < s.x + s.width)
                return s.entry;
        return -1;
    }
    void activate(int entry)
    {
        // Also catches the -1 that stands for a separator under the pointer or for no link in
        // focus.
        if (entry < 0 || entry >= int(m_bar->m_entries.size()))
            return;
        const AlertTickerEntry &e = m_bar->m_entries[size_t(entry)];
        if (e.link && e.open) {
            // Works on a copy because the callback can lead to a rebuild, which replaces the entry
            // list and would destroy the function while it runs.
            const auto open = e.open;
            open(this);
        }
    }
    // Walks through the entries in the given direction, wrapping at the ends, until it meets a
    // link. After n steps it has come back to its start, so a list without links leaves the focus
    // unchanged.
    void moveFocus(int step)
    {
        const auto &entries = m_bar->m_entries;
        const int n = int(entries.size());
        for (int k = 1; k <= n; ++k) {
            // Adding n * k keeps the value from going negative before the remainder. With four
            // entries, index 3 and step 1 give (3 + 1 + 4) % 4 = 0; with no focus, step 1 gives 0
            // and step -1 gives 3.
            const int i = ((m_focusedLink < 0 ? (step > 0 ? -1 : 0) : m_focusedLink) + step * k + n * k) % std::max(n, 1);
            if (entries[size_t(i)].link) {
                m_focusedLink = i;
                // Brings the link's first repetition near the left edge, leaving the separator's
                // padding before it. Content that fits into the strip is not scrolled.
                if (const Segment *s = firstSegmentOf(i); s && maxOffset() > 0)
                    m_bar->m_offset = std::clamp(s->x - kSeparatorPadding, 0.0, maxOffset());
                update();
                return;
            }
        }
    }

    // The entries, the offset and the held flag live in the bar; the strip reads and changes them
    // there.
    AlertTickerBar *m_bar;
    std::vector<Segment> m_segments;
    double m_contentWidth = 0;
    double m_pressX = 0;
    double m_pressOffset = 0;
    bool m_dragged = false;
    // Index into the bar's entries, or -1 while no link is selected.
    int m_focusedLink = -1;
};

AlertTickerBar::AlertTickerBar(AlertTickerSetup setup, QWidget *parent)
    : QWidget(parent), m_setup(std::move(setup)), m_stop(new QToolButton(this)), m_strip(new Strip(this))
{
    setObjectName(QString::fromLatin1(kKey));
    setAttribute(Qt::WA_StyledBackground, true);
    m_stop->setObjectName(QString::fromLatin1(kStopButton));
    m_stop->setAutoRaise(true);
    m_stop->setFixedSize(kHeight, kHeight);
    m_stop->setIconSize(QSize(kTickerStopIconPx, kTickerStopIconPx));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_stop);
    row->addWidget(m_strip, 1);
    // The width may grow, while the height is set by refreshSize() alone.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(m_stop, &QToolButton::clicked, this, [this] { m_setup.sounds.stopActiveAlertSound(); });
    connect(&m_setup.sounds, &AlertSoundPlayer::alertSoundPlayingChanged, this, [this] { refreshStopButton(); });
    // Entries store resolved colours, so a theme change has to build them again and not merely
    // repaint.
    connect(&ui::theme(), &ui::ThemeController::changed, this, [this] {
        rebuild();
        refreshStopButton();
    });
    // The three lists are still empty here, so this gives the bar a height of 0 until there is
    // something to show.
    rebuild();
    refreshStopButton();
    ui::onFirstShow(this, [this] { start(); });
}

AlertTickerBar::~AlertTickerBar() = default;

// Without entries the bar asks for no room, so a surrounding layout closes the gap.
QSize AlertTickerBar::sizeHint() const
{
    return m_entries.empty() ? QSize(0, 0) : QSize(QWidget::sizeHint().width(), kHeight);
}

QSize AlertTickerBar::minimumSizeHint() const
{
    return m_entries.empty() ? QSize(0, 0) : QSize(0, kHeight);
}

void AlertTickerBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

bool AlertTickerBar::isFresh(const QDateTime &firedAt) const
{
    // A clock in the setup replaces the system clock when one is given.
    const QDateTime now = m_setup.now ? m_setup.now() : QDateTime::currentDateTime();
    // The limit is in microseconds and the difference in milliseconds, hence the factor: an alert
    // fired two minutes ago counts as 120000 * 1000 = 120000000. A firing time ahead of the clock
    // gives a negative age and counts as fresh.
    return firedAt.msecsTo(now) * 1000 <= kMaxAgeUs;
}

// Filters by age at the time of the call, so the same alert can be in one result and gone from the
// next.
QList<FiredPriceAlert> AlertTickerBar::freshPriceItems() const
{
    QList<FiredPriceAlert> out;
    for (const FiredPriceAlert &item : m_setup.priceAlerts.recentFiredAlerts())
        if (isFresh(item.firedAt))
            out.append(item);
    return out;
}

QList<FiredRsiDivergence> AlertTickerBar::freshDivergenceItems() const
{
    QList<FiredRsiDivergence> out;
    for (const FiredRsiDivergence &item : m_setup.divergenceAlerts.recentSignals())
        if (isFresh(item.firedAt))
            out.append(item);
    return out;
}

// Runs once, at the first show. Alerts that fired earlier enter the seen keys before the signals
// are connected, so they are displayed without ringing. Announcements are not marked beforehand,
// so the first load can ring.
void AlertTickerBar::start()
{
    connect(&m_setup.activity, &ui::Notifier::changed, this, &AlertTickerBar::onActivityChanged);
    m_priceItems = freshPriceItems();
    for (const FiredPriceAlert &item : std::as_const(m_priceItems))
        m_seenKeys.insert(item.key());
    connect(&m_setup.priceAlerts, &PriceAlertMonitor::recentFiredAlertsChanged, this, &AlertTickerBar::onPriceAlertsChanged);
    m_divergenceItems = freshDivergenceItems();
    for (const FiredRsiDivergence &item : std::as_const(m_divergenceItems))
        m_seenKeys.insert(item.key());
    connect(&m_setup.divergenceAlerts, &RsiDivergenceMonitor::recentSignalsChanged, this, &AlertTickerBar::onDivergencesChanged);
    rebuild();
    reloadTick();
    startTimers();
}

// Each load handles its own errors, so one that fails does not stop the other two.
void AlertTickerBar::reloadTick()
{
    ui::startDetached(this, loadAnnouncements(), "Error loading common announcements: ");
    ui::startDetached(this, loadDisplaySettings(), "Error loading app display settings: ");
    ui::startDetached(this, loadWorkspaceSwitch(), "Error loading tenant notification settings: ");
}

QCoro::Task<void> AlertTickerBar::loadAnnouncements()
{
    // Lets one load run at a time; a tick or a return from pause during a load adds none. Without
    // a token there is nothing to ask for.
    if (m_loading || !m_setup.session.hasToken())
        co_return;
    QPointer<AlertTickerBar> self(this);
    // Keeps m_loading set until the coroutine leaves by any way, including an exception.
    const ui::BusyScope loading(this, m_loading);
    try {
        const json::Object reply = co_await api::fetchCommonAnnouncements(m_setup.backend, m_setup.session.timezone(), kWindowMinutes);
        if (!self)
            co_return;
        QList<json::Value> rows;
        bool alarm = false;
        // A reply without a data array leaves the new list empty, which takes the earlier
        // announcements off the strip.
        if (const auto data = reply.find("data"); data != reply.end() && data->value().is_array()) {
            for (const json::Value &row : data->value().get_array()) {
                if (!row.is_object())
                    continue;
                rows.append(row);
                const QString key = tickerAnnouncementKey(row);
                if (m_seenKeys.contains(key))
                    continue;
                // The key is remembered even when the alarm is not allowed, so switching the sound
                // on later does not ring for old rows.
                m_seenKeys.insert(key);
                const QString code = tickerMemberText(row, "message_code");
                if (!isSwitchedTickerCode(code) || m_alarmAllowed)
                    alarm = true;
            }
        }
        m_announcements = rows;
        // Filtered again at each load, because alerts grow too old without any signal from their
        // monitors.
        m_priceItems = freshPriceItems();
        m_divergenceItems = freshDivergenceItems();
        rebuild();
        // Sent after the rebuild, so a receiver finds the new entries in place.
        Q_EMIT announcementsLoaded();
        if (alarm)
            startAlarm();
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Error loading common announcements: ") + QString::fromUtf8(error.what());
        // Sent after a failure as well, so a receiver waiting for the end of the load gets it; the
        // previous rows stay on the strip.
        if (self)
            Q_EMIT self->announcementsLoaded();
    }
}

QCoro::Task<void> AlertTickerBar::loadDisplaySettings()
{
    const bool company = m_setup.session.isCompanyWorkspace() && m_setup.session.hasToken();
    QPointer<AlertTickerBar> self(this);
    try {
        const json::Object reply = co_await api::fetchAnnouncementDisplaySettings(m_setup.backend, company);
        if (!self)
            co_return;
        if (const auto speed = reply.find("announcement_ticker_speed"); speed != reply.end() && speed->value().is_number()) {
            const double value = speed->value().to_number<double>();
            // Zero would stop the strip and a negative value would push it backwards, so both are
            // ignored and the previous speed stays.
            if (std::isfinite(value) && value > 0)
                m_speed = value;
        }
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Error loading app display settings: ") + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> AlertTickerBar::loadWorkspaceSwitch()
{
    if (!m_setup.session.hasToken())
        co_return;
    QPointer<AlertTickerBar> self(this);
    try {
        const json::Object reply = co_await getTenantNotificationSettings(m_setup.backend);
        if (!self)
            co_return;
        const auto sound = reply.find("alert_sound_enabled");
        // Only an explicit false forbids the alarm; a missing or non-boolean member allows it.
        // When the request fails, the last answer stays in force.
        m_alarmAllowed = !(sound != reply.end() && sound->value().is_bool() && !sound->value().get_bool());
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Error loading tenant notification settings: ") + QString::fromUtf8(error.what());
    }
}

// Adds each unseen key and reports whether one of them should ring. Items that are not live, or
// that arrive while the alarm is forbidden, are marked as well and stay silent later.
template<typename Item>
bool AlertTickerBar::markSeen(const QList<Item> &items)
{
    bool alarm = false;
    for (const Item &item : items) {
        if (m_seenKeys.contains(item.key()))
            continue;
        m_seenKeys.insert(item.key());
        alarm = alarm || (item.live && m_alarmAllowed);
    }
    return alarm;
}

void AlertTickerBar::onPriceAlertsChanged()
{
    QList<FiredPriceAlert> fresh = freshPriceItems();
    const auto keysOf = [](const QList<FiredPriceAlert> &items) {
        QStringList keys;
        for (const FiredPriceAlert &item : items)
            keys << item.key();
        return keys;
    };
    // A notice that leaves the same fired alerts shows nothing new.
    if (keysOf(fresh) == keysOf(m_priceItems))
        return;
    m_priceItems = std::move(fresh);
    // Marks the items after the list has been replaced, and the alarm starts after the rebuild, so
    // the alert is already on the strip when it sounds.
    const bool alarm = markSeen(m_priceItems);
    rebuild();
    if (alarm)
        startAlarm();
}

void AlertTickerBar::onDivergencesChanged()
{
    // Unlike the price handler, this one compares nothing and rebuilds on each signal; the seen
    // keys alone prevent repeated alarms.
    m_divergenceItems = freshDivergenceItems();
    const bool alarm = markSeen(m_divergenceItems);
    rebuild();
    if (alarm)
        startAlarm();
}

void AlertTickerBar::startAlarm()
{
    // Several new alerts during one alarm share it: nothing is queued for afterwards.
    if (m_alarmPlaying)
        return;
    ui::startDetached(this, soundAlarm(), "Unable to play common announcements alarm: ");
}

QCoro::Task<void> AlertTickerBar::soundAlarm()
{
    if (m_alarmPlaying)
        co_return;
    // Set before the wait, so a second call in the meantime returns early.
    m_alarmPlaying = true;
    QPointer<AlertTickerBar> self(this);
    try {
        // The user's e-mail selects whose sound settings apply, and the wait lasts until the
        // player's task ends.
        co_await m_setup.sounds.playAlertSound(m_setup.session.email().value_or(QString()));
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Unable to play common announcements alarm: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Reached after a playback error as well, otherwise one failed sound would block later alarms.
    m_alarmPlaying = false;
    Q_EMIT alarmEnded();
}

void AlertTickerBar::startTimers()
{
    // Both stop while the application is paused; the reload period is drawn anew at every arming.
    widget_kit::RefreshTickerSetup reload;
    reload.schedule = widget_kit::RefreshSchedule::jitteredEachArming(kReloadEvery);
    reload.onTick = [this] { reloadTick(); };
    reload.activity = &m_setup.activity;
    reload.stopWhilePaused = true;
    // The tickers keep pointers into m_setup, which therefore has to stay in place as long as they
    // exist.
    reload.jitter = &m_setup.jitter;
    m_reloadTicker = std::make_unique<widget_kit::RefreshTicker>(std::move(reload));
    widget_kit::RefreshTickerSetup scroll;
    scroll.schedule = widget_kit::RefreshSchedule::fixed(kScrollEvery);
    scroll.onTick = [this] { scrollTick(); };
    scroll.activity = &m_setup.activity;
    scroll.stopWhilePaused = true;
    m_scrollTicker = std::make_unique<widget_kit::RefreshTicker>(std::move(scroll));
}

// The tickers do not exist before start(), so these queries answer false, and the interval 0,
// until the first show.
bool AlertTickerBar::reloadTimerActive() const { return m_reloadTicker && m_reloadTicker->isActive(); }
bool AlertTickerBar::scrollTimerActive() const { return m_scrollTicker && m_scrollTicker->isActive(); }
int AlertTickerBar::reloadIntervalMs() const { return m_reloadTicker ? int(m_reloadTicker->currentDelay().count()) : 0; }

// Coming back from a pause loads the announcements at once instead of waiting for the next tick.
// m_loading drops the call when a load is already under way.
void AlertTickerBar::onActivityChanged()
{
    // The tickers stop and start again themselves.
    if (!m_setup.activity.paused())
        ui::startDetached(this, loadAnnouncements(), "Error loading common announcements: ");
}

double AlertTickerBar::maxScrollOffset() const
{
    return m_strip->maxOffset();
}

QRect AlertTickerBar::entryRect(int index) const
{
    const QRect r = m_strip->firstRect(index);
    // The strip sits beside the stop button, so its coordinates are shifted into those of the bar.
    // A null rectangle stays null, as shifting it would make it look like a place.
    return r.isNull() ? r : r.translated(m_strip->pos());
}

void AlertTickerBar::scrollTick()
{
    // Automatic scrolling rests while the pointer holds the strip, before a layout exists, and
    // while the application or the bar is out of sight.
    if (m_held || !m_strip->laidOut() || !m_setup.activity.foreground() || !isVisible())
        return;
    if (m_setup.dashboardVisible && !m_setup.dashboardVisible())
        return;
    const double max = m_strip->maxOffset();
    // Content that fits needs no scrolling.
    if (max <= 0)
        return;
    // A speed of 40 moves the strip by 2 per tick. With a limit of 600 and an offset of 599 the
    // next value is 601, so the strip starts again from 0.
    const double next = m_offset + m_speed * 0.05;
    m_offset = next >= max ? 0 : next;
    m_strip->update();
}

// The prefix of alert_key decides what a click does. A row without a known prefix, or without the
// right to follow it, becomes plain text.
AlertTickerEntry AlertTickerBar::announcementEntry(const json::Value &row) const
{
    const l10n::AppLocalizations &l10n = l10n::catalogueOf(this);
    AlertTickerEntry e;
    e.kind = AlertTickerEntry::Kind::Announcement;
    e.key = tickerAnnouncementKey(row);
    e.text = renderNotificationMessage(l10n, row);
    const QString alertKey = tickerMemberText(row, "alert_key");
    const QString coin = tickerRowCoin(row);
    const AlertTickerHooks &hooks = m_setup.hooks;
    if (alertKey.startsWith(QLatin1String("registration-review:"))) {
        // Only administrators may open the users screen; for everyone else the row is plain.
        if (m_setup.session.isAdmin()) {
            const json::Value *params = json::find(row, QStringLiteral("message_params"));
            // Missing parameters give an empty e-mail, and the users screen is still opened.
            const QString email = params ? tickerMemberText(*params, "account_email") : QString();
            e.link = true;
            // The hooks are captured by copy, so the callback does not reach back into the bar. A
            // hook that was not supplied leaves the link visible but without effect.
            e.open = [hooks, email](QWidget *from) {
                if (hooks.openUsersAdmin)
                    hooks.openUsersAdmin(from, email);
            };
        }
    } else if (alertKey.startsWith(QLatin1String("early-signal:"))) {
        e.link = true;
        e.open = [hooks, coin](QWidget *from) {
            if (hooks.openMarketConfirmation)
                hooks.openMarketConfirmation(from, coin);
        };
    } else if (alertKey.startsWith(QLatin1String("strategy-mega:"))) {
        // Resolved now, in the current language; a language change rebuilds the entries and so
        // renews it.
        const QString title = scannerSignalsTitle(alertTextLanguageOf(l10n));
        e.link = true;
        e.open = [hooks, coin, title](QWidget *from) {
            if (hooks.openTable)
                hooks.openTable(from, QStringLiteral("scanner_signals"), title, QStringLiteral("symbol"), coin);
        };
    } else if (alertKey.startsWith(QLatin1String("market-collapse:"))) {
        e.link = true;
        e.open = [hooks](QWidget *from) {
            const QString table = QStringLiteral("market_collapse_states");
            const QString fallback = QStringLiteral("Market Collapse States");
            // This title is looked up at the click, from the widget that was clicked, with the
            // English text as a fallback.
            const QString title = hooks.tableLabel ? hooks.tableLabel(from, table, fallback) : fallback;
            if (hooks.openTable)
                hooks.openTable(from, table, title, QString(), QString());
        };
    } else if (alertKey.startsWith(QLatin1String("manual-trade:"))) {
        e.icon = QStringLiteral("workspace_premium");
        e.iconPx = kTickerBadgeIconPx;
    }
    // Underlining marks exactly the announcements that can be opened.
    e.underline = e.link;
    return e;
}

// Must follow any change of the three lists, the language or the colours, since entries hold
// finished texts, colours and callbacks. Prices come first, then divergences, then announcements.
void AlertTickerBar::rebuild()
{
    ++m_rebuilds;
    const l10n::AppLocalizations &l10n = l10n::catalogueOf(this);
    const AlertTextLanguage language = alertTextLanguageOf(l10n);
    const QColor up = settings::resolvedUpColor();
    const QColor down = settings::resolvedDownColor();
    std::vector<AlertTickerEntry> entries;
    // A fired alert's entry: its coloured icon and text, opening the coin's chart.
    const auto addFired = [&](AlertTickerEntry::Kind kind, QString key, QString text, bool rising, QString icon,
                              const QString &symbol) {
        AlertTickerEntry e;
        e.kind = kind;
        e.key = std::move(key);
        e.text = std::move(text);
        e.rising = rising;
        e.icon = std::move(icon);
        e.iconPx = kTickerItemIconPx;
        e.color = rising ? up : down;
        e.link = true;
        e.underline = true;
        // Copies the hook into the callback, which then works without the bar.
        const auto open = m_setup.hooks.openCoinChart;
        e.open = [open, symbol](QWidget *from) {
            if (open)
                open(from, symbol);
        };
        entries.push_back(std::move(e));
    };
    for (const FiredPriceAlert &item : std::as_const(m_priceItems))
        addFired(AlertTickerEntry::Kind::Price, item.key(), priceItemText(language, item), item.alert.isUp,
                 item.alert.isUp ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), item.alert.symbol);
    for (const FiredRsiDivergence &item : std::as_const(m_divergenceItems))
        addFired(AlertTickerEntry::Kind::Divergence, item.key(),
                 rsiDivergenceNotificationText(language, item.alert, item.isUp, item.early).body, item.isUp,
                 QStringLiteral("call_split"), item.alert.symbol);
    for (const json::Value &row : std::as_const(m_announcements)) {
        if (tickerRowHasText(row))
            entries.push_back(announcementEntry(row));
    }
    // The new list is built aside and swapped in whole. The strip's segments still hold the old
    // indexes, so relayout() has to follow in this same call.
    m_entries = std::move(entries);
    m_stop->setToolTip(stopSoundText(language));
    m_stop->setAccessibleName(stopSoundText(language));
    // Size and visibility come before the layout, because the layout measures against the strip's
    // width.
    refreshSize();
    m_strip->relayout();
    // Shorter content can leave the offset past its end, so the strip then starts again from the
    // left; otherwise it keeps its place.
    if (m_offset > std::max(0.0, m_strip->maxOffset()))
        m_offset = 0;
}

void AlertTickerBar::refreshStopButton()
{
    m_stop->setIcon(ui::materialIcon(QStringLiteral("volume_off"), ui::theme().colors().onSurfaceVariant, kTickerStopIconPx));
    // An alert may be playing while the strip has no entries; the bar then has no height and the
    // button stays hidden.
    m_stop->setVisible(!m_entries.empty() && m_setup.sounds.alertSoundPlaying());
}

void AlertTickerBar::refreshSize()
{
    const bool empty = m_entries.empty();
    // The empty bar shrinks to 0 rather than being hidden, so it can grow again as soon as a
    // rebuild brings entries.
    setFixedHeight(empty ? 0 : kHeight);
    m_strip->setVisible(!empty);
    refreshStopButton();
    // The size hints depend on the entries, so the surrounding layout has to be told to ask again.
    updateGeometry();
}

} // namespace alerts
