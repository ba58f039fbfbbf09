/*
 * Shows how a signal episode went on after its confirmation, through a button that opens a dialog
 * of cards. JSON is first read into FollowThroughData, where a missing or mistyped field becomes
 * an empty value instead of an error. The panel keeps that data, puts the outcome of the 60-minute
 * window on its button and passes the data on when clicked. The dialog builder then makes one card
 * for each episode window and one for each summary window that fits the episode's direction. The
 * outcome text is shared by button and cards, so both read alike.
 */
#include "signals/scanner/follow_through_panel.h"

#include "core/number_format.h"
#include "core/number_text.h"
#include "core/zoned_time.h"
#include "l10n/catalogue.h"
#include "platform/time_zone_name.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/dialogs.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/label_value_row.h"
#include "ui/widgets/painted_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace sig {

using numtext::formatSevenDigits;
using ui::labelValueRow;
using zoned::formatZonedTimestamp;

namespace {

// Stands in wherever a value is missing or cannot be shown as a number.
const QString kFtDash = QStringLiteral("\u2014");

// The dialog's measures.
constexpr int kDialogContentWidth = 720;
constexpr int kDialogMinHeight = 560;  // the scrolling part, on a window tall enough
constexpr int kSectionGap = 12;
constexpr int kCardGap = 10;
constexpr int kCardInset = 10;
constexpr int kCardRadius = 8;
constexpr int kCardTitleGap = 6;

// The finite check is made on the product, so a value that overflows only after scaling also gives
// the dash. With factor 100 and suffix "%", 0.625 becomes 62.5 and reads "62.50%". The suffix is
// joined only to a number, so a missing value is a bare dash.
QString ftTwoDecimals(std::optional<double> d, double factor = 1, const QString &suffix = {})
{
    if (!d || !std::isfinite(*d * factor))
        return kFtDash;
    return numtext::fixed(*d * factor, 2) + suffix;
}

QString ftSevenDigits(std::optional<double> d) { return d && std::isfinite(*d) ? numtext::precision(*d, 7) : kFtDash; }

// Counts are held as text from the reader onwards, so they are shown without number formatting.
QString ftCountText(const std::optional<QString> &count) { return count.value_or(kFtDash); }

bool ftIsDark()
{
    return ui::theme().brightness() == ui::Brightness::Dark;
}

// Falls back to the main text colour when the scheme holds no valid variant colour.
QColor ftSecondaryText()
{
    const ui::ColorScheme &c = ui::theme().colors();
    return c.onSurfaceVariant.isValid() ? c.onSurfaceVariant : c.onSurface;
}

// The text is cut to at most four lines, so a long translation cannot stretch a card without
// limit. The widget is created without a parent; the layout it is added to gives it one. A colour
// of nullopt is handed on as it is, which the episodes heading uses.
ui::PaintedText *ftPaintedText(const QString &text, double px, int weight, std::optional<QColor> color)
{
    auto *t = new ui::PaintedText(text);
    t->setTextStyle(px, weight);
    t->setMaxLines(4);
    t->setColor(color);
    return t;
}

// A framed card: 10 px inset, corners of 8, the low container surface and a 1 px border in the
// accent colour (the outline variant without one); the title in the accent or primary colour.
class FollowThroughCard : public QWidget {
public:
    FollowThroughCard(const QString &title, std::optional<QColor> accent, QWidget *parent = nullptr)
        : QWidget(parent), m_accent(accent)
    {
        setObjectName(QStringLiteral("follow-through-card"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
        column->setSpacing(0);
        const QColor titleColor = accent.value_or(ui::theme().colors().primary);
        column->addWidget(ftPaintedText(title, ui::scaledFontSize(this, 14), QFont::DemiBold, titleColor));
        column->addSpacing(kCardTitleGap);
        // Rows go into a layout of their own beneath the title, so callers can append to body()
        // without touching the title or its gap. The outer column owns this layout, and m_body is
        // only a pointer to it.
        m_body = new QVBoxLayout;
        m_body->setContentsMargins(0, 0, 0, 0);
        m_body->setSpacing(0);
        column->addLayout(m_body);
    }
    QVBoxLayout *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        // The colours of surface and outline are read from the theme at each paint, so a repaint
        // picks up the current scheme without the card storing them.
        ui::paintRoundedBox(p, QRectF(rect()), {c.surfaceContainerLow, m_accent.value_or(c.outlineVariant), kCardRadius});
    }

private:
    // Empty for summary cards, which have no single outcome to colour; the frame then takes the
    // outline variant.
    std::optional<QColor> m_accent;
    QVBoxLayout *m_body = nullptr;
};

// The gap goes before the card, which parts the first card from the rows above it and leaves no
// spare gap after the last one.
void ftAddCard(QVBoxLayout *column, FollowThroughCard *card)
{
    column->addSpacing(kCardGap);
    column->addWidget(card);
}

// The outcome decides both the title's wording and the accent: 60 minutes with CONTINUED gives "1h
// · " and the continued text, in the up colour of the user's market scheme.
FollowThroughCard *episodeWindowCard(const l10n::AppLocalizations &l, const FollowThroughWindow &w, const QString &zone)
{
    auto *card = new FollowThroughCard(followThroughHorizonLabel(w.minutes) + QStringLiteral(" · ")
                                           + followThroughOutcomeText(l, w.status),
                                       followThroughOutcomeColor(ftIsDark(), w.status));
    QVBoxLayout *b = card->body();
    // An unfinished window gets a note above its figures; the figures are still listed, since part
    // of them may already be known.
    if (!w.mature)
        b->addWidget(ui::label(ui::TextRole::BodySmall, l.followThroughWindowIncomplete(), ui::Tone::Muted));
    b->addWidget(labelValueRow(l.followThroughLastCandle(), formatZonedTimestamp(w.observedUntilMs, zone)));
    b->addWidget(labelValueRow(l.followThroughFirstTouch(), formatZonedTimestamp(w.firstTouchAtMs, zone)));
    b->addWidget(labelValueRow(l.followThroughMovePct(), ftTwoDecimals(w.directionalReturnPct, 1, QStringLiteral("%"))));
    b->addWidget(labelValueRow(l.followThroughFavorable(), ftTwoDecimals(w.mfeAtr)));
    b->addWidget(labelValueRow(l.followThroughAdverse(), ftTwoDecimals(w.maeAtr)));
    // Three cases are told apart by which keys the reply held. With level_reclaimed_at_ms present,
    // its time is shown; without it but with observed_until_ms present, the window was observed
    // and the text says no reclaim; with neither, nothing is known and the dash is shown. Testing
    // only the parsed numbers would merge a null with an absent key.
    QString reclaim;
    if (w.hasLevelReclaimed)
        reclaim = formatZonedTimestamp(w.levelReclaimedAtMs, zone);
    else
        reclaim = w.hasObservedUntil ? l.followThroughNoReclaim() : kFtDash;
    b->addWidget(labelValueRow(l.followThroughReclaim(), reclaim));
    return card;
}

// Direction leads the title here because summaries of both directions can stand in one list. No
// accent is passed, so the title takes the primary colour.
FollowThroughCard *summaryCard(const l10n::AppLocalizations &l, const FollowThroughSummaryWindow &w)
{
    auto *card = new FollowThroughCard(sig::formatDirection(l, w.direction) + QStringLiteral(" · ")
                                           + followThroughHorizonLabel(w.minutes),
                                       std::nullopt);
    QVBoxLayout *b = card->body();
    if (w.insufficientEvidence)
        b->addWidget(ui::label(ui::TextRole::BodySmall, l.followThroughSmallSample(), ui::Tone::Muted));
    // The rate arrives as a fraction and is scaled for display: 0.4 reads "40.00%". The percent
    // move on the episode cards is already in percent and uses factor 1.
    b->addWidget(labelValueRow(l.followThroughRate(), ftTwoDecimals(w.continuationRate, 100, QStringLiteral("%"))));
    b->addWidget(labelValueRow(l.followThroughOutcomeContinued(), ftCountText(w.continued)));
    b->addWidget(labelValueRow(l.followThroughOutcomeReversed(), ftCountText(w.reversed)));
    b->addWidget(labelValueRow(l.followThroughOutcomeUnresolved(), ftCountText(w.unresolved)));
    b->addWidget(labelValueRow(l.followThroughEligible(), ftCountText(w.eligible)));
    b->addWidget(labelValueRow(l.followThroughExcluded(), ftCountText(w.excluded)));
    return card;
}

QLabel *ftPlainLabel(ui::TextRole role, const QString &text, ui::Tone tone = ui::Tone::Normal)
{
    QLabel *label = ui::label(role, text, tone);
    // QLabel otherwise guesses the format and would render text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Matching is exact, unlike the direction filter in the dialog, which trims and ignores case. An
// empty or unknown status reads as unavailable, so a new backend status still gets a text.
QString followThroughOutcomeText(const l10n::AppLocalizations &l, const QString &status)
{
    if (status == QLatin1String("CONTINUED"))
        return l.followThroughOutcomeContinued();
    if (status == QLatin1String("REVERSED"))
        return l.followThroughOutcomeReversed();
    if (status == QLatin1String("UNRESOLVED"))
        return l.followThroughOutcomeUnresolved();
    if (status == QLatin1String("PENDING"))
        return l.followThroughOutcomePending();
    if (status == QLatin1String("AMBIGUOUS"))
        return l.followThroughOutcomeAmbiguous();
    if (status == QLatin1String("DATA_GAP"))
        return l.followThroughOutcomeDataGap();
    return l.followThroughOutcomeUnavailable();
}

// Up and down colours follow the user's market colour scheme, while the caution colour depends
// only on dark or light. UNRESOLVED, PENDING and unknown statuses share the secondary text colour,
// so they do not look like a result.
QColor followThroughOutcomeColor(bool dark, const QString &status)
{
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    if (status == QLatin1String("CONTINUED"))
        return settings::panelUpColor(scheme, dark);
    if (status == QLatin1String("REVERSED"))
        return settings::panelDownColor(scheme, dark);
    if (status == QLatin1String("AMBIGUOUS") || status == QLatin1String("DATA_GAP"))
        return settings::panelCautionColor(dark);
    return ftSecondaryText();
}

// Comparing doubles with == is exact here, because 30, 60 and 240 have exact double forms. A
// horizon such as 45, or none, gives the dash, so a new horizon needs its own case.
QString followThroughHorizonLabel(std::optional<double> m)
{
    if (m && *m == 30)
        return QStringLiteral("30m");
    if (m && *m == 60)
        return QStringLiteral("1h");
    if (m && *m == 240)
        return QStringLiteral("4h");
    return kFtDash;
}

QWidget *buildFollowThroughDialog(const FollowThroughData &data, const QString &timeZone, QWidget *parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(parent);
    // Normalised once, so every timestamp in the dialog uses the same zone name.
    const QString zone = platform::normalizeTimeZoneName(timeZone);

    auto *content = new QWidget(parent);
    content->setObjectName(QStringLiteral("scanner-follow-through-content"));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    // The fixed width makes long notes wrap inside the dialog instead of widening it.
    body->setFixedWidth(kDialogContentWidth);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    column->addWidget(ftPlainLabel(ui::TextRole::BodySmall, l.followThroughNote(), ui::Tone::Muted));
    column->addSpacing(kSectionGap);
    // Without windows there are no measurements to list, so one sentence takes their place, with
    // separate wording for LEFT_CENSORED. The summary section below is built in either case.
    if (data.windows.empty()) {
        const bool censored = data.status == QLatin1String("LEFT_CENSORED");
        column->addWidget(ftPlainLabel(ui::TextRole::Body, censored ? l.followThroughLeftCensored()
                                                                  : l.followThroughSelectEpisode()));
    } else {
        column->addWidget(labelValueRow(l.followThroughDirection(),
                                        sig::formatDirection(l, data.direction)));
        column->addWidget(labelValueRow(l.followThroughFirstConfirmation(), formatZonedTimestamp(data.confirmedAtMs, zone)));
        column->addWidget(labelValueRow(l.followThroughMeasuredAsOf(), formatZonedTimestamp(data.asOfMs, zone)));
        column->addWidget(labelValueRow(l.followThroughOriginalLevel(), ftSevenDigits(data.originalLevel)));
        column->addWidget(labelValueRow(l.followThroughFirstConfirmationPrice(), ftSevenDigits(data.referencePrice)));
        column->addWidget(labelValueRow(l.followThroughFrozenAtr(), ftSevenDigits(data.atr)));
        for (const FollowThroughWindow &w : data.windows)
            ftAddCard(column, episodeWindowCard(l, w, zone));
    }
    column->addSpacing(kSectionGap);
    column->addWidget(ftPaintedText(l.followThroughEpisodesHeading(), ui::scaledFontSize(content, 14), QFont::DemiBold,
                                  std::nullopt));
    // Both sides are trimmed and upper-cased before comparing, so " long " matches "LONG". An
    // episode without a direction text lets every summary through; one with a direction hides
    // summaries that have none.
    const QString direction = data.directionText.trimmed().toUpper();
    for (const FollowThroughSummaryWindow &w : data.summary) {
        if (!direction.isEmpty() && w.directionText.trimmed().toUpper() != direction)
            continue;
        ftAddCard(column, summaryCard(l, w));
    }
    column->addSpacing(kSectionGap);
    column->addWidget(ftPlainLabel(ui::TextRole::BodySmall, l.followThroughExplanation(), ui::Tone::Muted));
    // Set only after the layout is complete, since QScrollArea expects the widget's layout to
    // exist by then. The area takes ownership of body, which had no parent until now.
    scroll->setWidget(body);
    // The horizontal scroll bar is off, so anything beyond the area's right edge would be out of
    // reach. The minimum is therefore the body's 720 plus some room to spare.
    scroll->setMinimumWidth(kDialogContentWidth + ui::kSpacingL);
    scroll->setMinimumHeight(kDialogMinHeight);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *close = ui::textButton(l.close());
    close->setObjectName(QStringLiteral("scanner-follow-through-close"));
    // Naming content as the context ends the connection when content is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(close, &QPushButton::clicked, content, [content] { ui::popDialog(content); });
    actions->addWidget(close);
    outer->addLayout(actions);
    return content;
}

void showFollowThroughDialog(QWidget *context, const FollowThroughData &data, const QString &timeZone)
{
    QWidget *content = buildFollowThroughDialog(data, timeZone);
    ui::DialogOptions options;
    options.barrierDismissible = true;
    // The title is set through the dialog options, in the language of the widget that asked for
    // the dialog; the content itself holds no title.
    options.title = l10n::catalogueOf(context).followThroughTitle();
    options.objectName = QLatin1String(kFollowThroughDialogKey);
    ui::showDialog(context, content, options);
}

// The panel owns its data and zone, so the caller's copies may go away while the button is still
// in use.
FollowThroughPanel::FollowThroughPanel(FollowThroughData data, QString timeZone, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_timeZone(std::move(timeZone))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = ui::textButton();
    m_button->setObjectName(QLatin1String(kFollowThroughOpenKey));
    row->addWidget(m_button, 0, Qt::AlignLeft);
    row->addStretch(1);
    // The members are read at the click, so each click builds a new dialog from what the panel
    // holds then.
    QObject::connect(m_button, &QPushButton::clicked, this, [this] { showFollowThroughDialog(this, m_data, m_timeZone); });
    // The button has to exist before this call, as both callbacks use it. Its text, icon and font
    // are set only there, which keeps a language or theme change and the first setup on one path.
    ui::followLanguageAndTheme(
        this, [this] { retranslate(); },
        [this] {
            m_button->setIcon(ui::materialIcon(QStringLiteral("fact_check"), ui::theme().colors().primary, ui::kSmallIconSize));
            m_button->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
            QFont f = m_button->font();
            // Qt takes whole pixels for a font, so a scaled size of 13.5 is rounded to 14 rather
            // than cut to 13.
            f.setPixelSize(int(std::lround(ui::scaledFontSize(this, 12))));
            m_button->setFont(f);
        });
}

// Only the 60-minute window decides the wording, whatever other windows exist. When it is missing
// the button shows the plain title; when it is there with an unknown status, the unavailable text
// appears.
QString FollowThroughPanel::buttonText() const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const FollowThroughWindow *hour = m_data.firstWindowOf(60);
    if (!hour)
        return l.followThroughTitle();
    return l.followThroughButtonWithOutcome(followThroughOutcomeText(l, hour->status));
}

void FollowThroughPanel::retranslate()
{
    m_button->setText(buttonText());
}

// ---- The reader of follow_through_types.h ------------------------------------------------------

namespace {

// A value that is not an object gives nullptr just like a missing key, so the readers below need
// no check of their own. A member that is JSON null gives a valid pointer, which the presence
// flags rely on.
const json::Value *ftField(const json::Value &object, std::string_view key)
{
    const json::Object *o = object.if_object();
    return o ? o->if_contains(key) : nullptr;
}

// Text is not converted from other types: a number at this key reads as empty.
QString ftTextField(const json::Value &object, std::string_view key)
{
    const json::Value *v = ftField(object, key);
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

// JSON keeps whole and fractional numbers as different kinds, so 30 and 30.0 need separate
// branches to reach the same double. Numeric text such as "30" gives none. Whole numbers are exact
// up to 2^53, about 9.0e15, which leaves ample room for present-day times in milliseconds, near
// 1.7e12.
std::optional<double> ftNumber(const json::Value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_double())
        return v->get_double();
    if (v->is_int64())
        return double(v->get_int64());
    if (v->is_uint64())
        return double(v->get_uint64());
    return std::nullopt;
}

bool ftTrue(const json::Value *v) { return v && v->is_bool() && v->get_bool(); }

// Text is taken verbatim and any other value as its JSON text, so a count is not rounded through a
// double. Absent and null both give none, which the card shows as a dash.
std::optional<QString> ftCount(const json::Value *v)
{
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return json::toQString(v->get_string());
    return json::encodeText(*v);
}

// Every object of the list at `key`; a value that is not a list is empty, other elements skipped.
std::vector<const json::Value *> listOfMaps(const json::Value &object, std::string_view key)
{
    // These pointers lead into the JSON passed in, so they may be used only while it lives and is
    // unchanged.
    std::vector<const json::Value *> out;
    const json::Value *v = ftField(object, key);
    if (!v || !v->is_array())
        return out;
    for (const json::Value &e : v->get_array())
        if (e.is_object())
            out.push_back(&e);
    return out;
}

} // namespace

// With two windows of the same length the earlier one wins, and windows without minutes are passed
// over. The pointer leads into `windows`, so changing that list can leave it dangling.
const FollowThroughWindow *FollowThroughData::firstWindowOf(double minutes) const
{
    for (const FollowThroughWindow &w : windows)
        if (w.minutes && *w.minutes == minutes)
            return &w;
    return nullptr;
}

// Works on any JSON shape: if either argument is not an object, its fields stay empty and its list
// has no entries. Everything is copied out, so the result does not depend on the arguments
// afterwards.
FollowThroughData readFollowThroughData(const json::Value &episode, const json::Value &summary)
{
    FollowThroughData read;
    read.status = ftTextField(episode, "status");
    // Direction is kept in two forms: the SignalValue for display through formatDirection, and the
    // plain text for matching summaries to the episode.
    read.direction = SignalValue(ftField(episode, "direction"));
    read.directionText = ftTextField(episode, "direction");
    read.confirmedAtMs = ftNumber(ftField(episode, "confirmed_at_ms"));
    read.asOfMs = ftNumber(ftField(episode, "as_of_ms"));
    read.originalLevel = ftNumber(ftField(episode, "original_level"));
    read.referencePrice = ftNumber(ftField(episode, "reference_price"));
    read.atr = ftNumber(ftField(episode, "atr"));
    for (const json::Value *w : listOfMaps(episode, "windows")) {
        // The reference holds only until the next emplace_back, which may move the elements; each
        // pass takes a new one. An entry that is an empty object still yields a window, with its
        // fields unset.
        FollowThroughWindow &window = read.windows.emplace_back();
        window.minutes = ftNumber(ftField(*w, "minutes"));
        window.status = ftTextField(*w, "status");
        window.mature = ftTrue(ftField(*w, "mature"));
        // Presence is recorded apart from the number, because ftNumber gives none for both an
        // absent key and a null one. The reclaim row needs to tell these apart.
        window.hasObservedUntil = ftField(*w, "observed_until_ms") != nullptr;
        window.observedUntilMs = ftNumber(ftField(*w, "observed_until_ms"));
        window.firstTouchAtMs = ftNumber(ftField(*w, "first_touch_at_ms"));
        window.hasLevelReclaimed = ftField(*w, "level_reclaimed_at_ms") != nullptr;
        window.levelReclaimedAtMs = ftNumber(ftField(*w, "level_reclaimed_at_ms"));
        window.directionalReturnPct = ftNumber(ftField(*w, "directional_return_pct"));
        window.mfeAtr = ftNumber(ftField(*w, "mfe_atr"));
        window.maeAtr = ftNumber(ftField(*w, "mae_atr"));
    }
    // The summary uses the same "windows" key as the episode but in its own object. All directions
    // are kept here; the choice by direction is made when the dialog is built.
    for (const json::Value *w : listOfMaps(summary, "windows")) {
        FollowThroughSummaryWindow &window = read.summary.emplace_back();
        window.direction = SignalValue(ftField(*w, "direction"));
        window.directionText = ftTextField(*w, "direction");
        window.minutes = ftNumber(ftField(*w, "minutes"));
        window.insufficientEvidence = ftTrue(ftField(*w, "insufficient_evidence"));
        window.continuationRate = ftNumber(ftField(*w, "continuation_rate"));
        window.continued = ftCount(ftField(*w, "continued"));
        window.reversed = ftCount(ftField(*w, "reversed"));
        window.unresolved = ftCount(ftField(*w, "unresolved"));
        window.eligible = ftCount(ftField(*w, "eligible"));
        window.excluded = ftCount(ftField(*w, "excluded"));
    }
    return read;
}

} // namespace sig
