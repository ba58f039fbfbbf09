/*
 * Builds the SMC settings dialog as a view over a SmcSettingsDialogState, which holds the loaded
 * settings, the chosen view, the errors and the saving flag. The setting controls write into that
 * state, and its changed signal leads to rebuild(), which discards the body and makes a new one
 * from the state, carrying focus and scroll position over. The body is either the settings column
 * or the setups list of all coins. showSmcSettingsDialog opens the view, starts the load and waits
 * for the result. The m_dismissed flag is shared by all ways of closing, so that the dialog is
 * popped once at most.
 */
#include "signals/smc/smc_settings_dialog.h"

#include "alerts/notification_message.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signals/signals_api.h"
#include "signals/smc/smc_settings_state.h"
#include "signals/smc/smc_setup_list_view.h"
#include "ui/first_show.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tinted_banner.h"
#include "widget_kit/candle_times.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sig {

namespace {

// Both defaults are 0xAARRGGBB values, the leading FF being full opacity. They are handed to
// chartRoleColor together with the role they stand in for.
constexpr QRgb kSmcCautionDefault = 0xFFFFA000;
constexpr QRgb kSmcWarningDefault = 0xFFFF9800;
constexpr double kSmcBannerTint = 0.12;
constexpr double kSmcBannerBorder = 0.6;
// The part of the screen's available height given to the body: 0.6 of 1000 pixels is 600.
constexpr double kSmcBoxScreenShare = 0.6;

QColor smcWarningColor()
{
    return settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(kSmcWarningDefault));
}

QColor smcBannerColor(SmcBannerState state)
{
    // There is no default label, so a compiler that warns about unhandled enum values points here
    // when a state is added. NotTested leaves the switch and takes the warning colour below.
    switch (state) {
    case SmcBannerState::Tested:
        return settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kSmcCautionDefault));
    case SmcBannerState::Lost:
        return settings::resolvedDownColor();
    case SmcBannerState::NotTested:
        break;
    }
    return smcWarningColor();
}

// A text in a colour of its own, wrapping over as many lines as it needs.
ui::PaintedText *smcColouredText(ui::TextRole role, const QString &text, const QColor &color)
{
    // Created without a parent; the caller must put it into a layout, which then gives it an
    // owner.
    auto *painted = new ui::PaintedText(text);
    const ui::TextStyle style = ui::textStyle(role);
    painted->setTextStyle(style.px, style.weight);
    painted->setColor(color);
    painted->setMaxLines(8);
    return painted;
}

// One line of the guide. The English term serves as a language-independent key for the widget's
// name, while the two member pointers are called on the current catalogue when the guide is built.
struct SmcGuideRow {
    const char *english;
    QString (l10n::AppLocalizations::*term)() const;
    QString (l10n::AppLocalizations::*text)() const;
};

const std::vector<SmcGuideRow> &smcGuideRows()
{
    using L = l10n::AppLocalizations;
    // Built once and kept for the whole run. That works across a language change because the table
    // holds pointers to the catalogue's methods and no translated text.
    static const std::vector<SmcGuideRow> rows{
        {"Sweep", &L::smcGuideSweep, &L::smcGuideSweepText},
        {"BOS", &L::smcGuideBos, &L::smcGuideBosText},
        {"Orange box", &L::smcGuideOrangeBox, &L::smcGuideOrangeBoxText},
        {"Green or red box", &L::smcGuideColouredBox, &L::smcGuideColouredBoxText},
        {"Lines", &L::smcGuideLines, &L::smcGuideLinesText},
        {"End label", &L::smcGuideEndLabel, &L::smcGuideEndLabelText},
        {"Timeframe", &L::smcGuideTimeframe, &L::smcGuideTimeframeText},
        {"EMA 200", &L::smcGuideEma, &L::smcGuideEmaText},
        {"Other settings", &L::smcGuideOther, &L::smcGuideOtherText},
        {"Badge", &L::smcGuideBadge, &L::smcGuideBadgeText},
        {"No setups?", &L::smcGuideNoSetups, &L::smcGuideNoSetupsText},
        {"Chart and alerts", &L::smcGuideChartAlerts, &L::smcGuideChartAlertsText},
    };
    return rows;
}

// The choices of a drop-down as JSON values, in order.
std::vector<json::Value> smcDropdownChoices(const SmcSettingsDialogState &state, const QString &key)
{
    std::vector<json::Value> out;
    // `whole` picks the JSON type: a 5.0 from the list becomes the integer 5, while a fractional
    // choice such as 0.5 stays a double. The value chosen is the one handed to the state.
    auto numbers = [&out](const std::vector<double> &list, bool whole) {
        for (const double v : list)
            out.push_back(whole ? json::Value(std::int64_t(v)) : json::Value(v));
    };
    if (key == QLatin1String("timeframe")) {
        for (const QString &code : state.listSetting(QStringLiteral("timeframe_choices")))
            out.push_back(json::str(code));
    } else if (key == QLatin1String("ema_timeframe")) {
        // With a 1h timeframe, the 1h entry is left out of the EMA choices: from 1h and 4h only 4h
        // remains, whereas a 15m timeframe keeps both. The list thus depends on another setting
        // and has to be made again when the timeframe changes.
        const bool hourly = state.timeframe() == QLatin1String("1h");
        for (const QString &code : state.listSetting(QStringLiteral("ema_timeframe_choices"))) {
            if (!(hourly && code == QLatin1String("1h")))
                out.push_back(json::str(code));
        }
    } else if (key == QLatin1String("swing_bars")) {
        numbers(smcSwingBarChoices(), true);
    } else if (key == QLatin1String("sweep_lookback")) {
        numbers(smcSweepLookbackChoices(), true);
    } else if (key == QLatin1String("min_stop_pct")) {
        numbers(smcMinStopChoices(), false);
    } else if (key == QLatin1String("target_r")) {
        numbers(smcTargetRChoices(), false);
    }
    // A key that matches no branch gives an empty list, which buildDropdown shows as having no
    // selection.
    return out;
}

} // namespace

// The unit follows from the key: 0.5 reads "0.5%" for min_stop_pct and 2 reads "2R" for target_r.
// Other keys are treated as whole counts and lose their decimals.
QString smcChoiceLabel(const QString &key, double value)
{
    if (key == QLatin1String("min_stop_pct"))
        return numtext::shortest(value) + QStringLiteral("%");
    if (key == QLatin1String("target_r"))
        return numtext::shortest(value) + QStringLiteral("R");
    return numtext::fixed(value, 0);
}

// The plus sign is added by hand because number formatting writes only the minus: 0.25 gives
// "+0.25", -0.1 gives "-0.10" and 0 gives "0.00" without a sign.
QString smcAverageRText(double r)
{
    return (r > 0 ? QStringLiteral("+") : QString()) + numtext::fixed(r, 2);
}

// The order decides: tested settings win before the timeframe's profile is looked at. A timeframe
// without a profile, or with one not marked as lost, counts as not tested.
SmcBannerState smcBannerState(const SmcSettingsDialogState &state)
{
    if (state.usesTestedSmcSettings())
        return SmcBannerState::Tested;
    if (const SmcTimeframeProfile *profile = state.smcTimeframeProfile(state.timeframe()); profile && profile->lost)
        return SmcBannerState::Lost;
    return SmcBannerState::NotTested;
}

QString SmcSettingsDialogView::settingKey(const QString &key) { return QStringLiteral("smc-setting-") + key; }

// The revision is part of the frame's name, so "timeframe" at revision 3 gives
// "smc-dropdown-timeframe-3". The drop-down inside carries settingKey(), which stays the same
// across rebuilds.
QString SmcSettingsDialogView::dropdownFrameKey(const QString &key, int revision)
{
    return QStringLiteral("smc-dropdown-") + key + QLatin1Char('-') + QString::number(revision);
}

QString SmcSettingsDialogView::eventKey(const QString &code) { return QStringLiteral("smc-event-") + code; }

QString SmcSettingsDialogView::guideItemKey(const QString &englishTerm)
{
    return QStringLiteral("smc-guide-item:") + englishTerm;
}

// The API object gets an empty public key source, because the dialog's requests go with the
// session's bearer token. A call that needs the public key, such as triggerTrendSummarySync, would
// throw StateError on this object.
SmcSettingsDialogView::SmcSettingsDialogView(api::ApiClient &client, std::function<QString()> timezone,
                                             SmcChartButtonFactory makeChartButton, QWidget *parent)
    : ui::Screen(parent), m_api(std::make_unique<SignalsApi>(client, SignalsApi::PublicKeySource())),
      m_makeChartButton(std::move(makeChartButton)), m_timezone(std::move(timezone))
{
    // The state is a QObject child of the view and works on *m_api, so m_api has to be made before
    // it.
    m_state = new SmcSettingsDialogState(*m_api, m_timezone, this);
    setObjectName(QString::fromLatin1(kView));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::kSpacingM);
    m_titleLabel = ui::label(ui::TextRole::Title);
    m_column->addWidget(m_titleLabel);
    m_viewChoice = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kViewSelector));
    m_column->addWidget(m_viewChoice);
    m_bodyHost = new QVBoxLayout;
    m_bodyHost->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_bodyHost, 1);
    m_saveMessage = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kSaveMessage));
    m_saveMessage->setWordWrap(true);
    m_saveMessage->hide();
    m_column->addWidget(m_saveMessage);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = ui::keyed(ui::textButton(), QString::fromLatin1(kCancel));
    // Push buttons in a QDialog are auto-default, so a focused Cancel would take the Enter key.
    // Switching that off leaves Enter to Save.
    m_cancel->setAutoDefault(false);
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_save->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    m_column->addLayout(actions);

    connect(m_viewChoice, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        // An invalid value means that no segment is chosen and must not reach the state as an
        // empty view name.
        if (value.isValid())
            m_state->setView(value.toString());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state->close(false); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Checked again at the click, although rebuild() also disables the button: without
        // settings there is nothing to send, and a second save must not start while one runs.
        if (m_state->settings() && !m_state->saving())
            ui::startDetached(this, m_state->save(), "SMC settings save failed: ");
    });
    // The one place that pops the dialog. If the dialog has already gone, m_dismissed is set and
    // nothing is popped; otherwise the flag is set here, so a second closed signal has no effect.
    connect(m_state, &SmcSettingsDialogState::closed, this, [this](bool saved) {
        if (!m_dismissed)
            ui::popDialog(this, QVariant(saved));
        m_dismissed = true;
    });
    connect(m_state, &ui::Notifier::changed, this, [this] { rebuild(); });
    // A view shown without showSmcSettingsDialog still loads this way; with it, startLoading() is
    // called twice and the second call returns at once.
    ui::onFirstShow(this, [this] { startLoading(); });
    // The segments have to exist before rebuild() marks one of them as selected.
    applyFrameTexts();
    rebuild();
}

SmcSettingsDialogView::~SmcSettingsDialogView()
{
    // Replies that come after the dialog went away change nothing.
    m_dismissed = true;
    // Must happen in the destructor's body: here m_api and the state both still exist, whereas
    // afterwards m_api is destroyed first and the state only with the QObject children. The flag
    // set above keeps the closed signal from popping a dialog.
    m_state->close(false);
}

// For a dialog that was closed from outside, for example with Escape. The flag goes first, since
// close() can emit closed, whose handler would otherwise pop once more.
void SmcSettingsDialogView::markDismissed()
{
    m_dismissed = true;
    m_state->close(false);
}

void SmcSettingsDialogView::startLoading()
{
    if (m_started)
        return;
    // Set before the load starts, so a call that arrives while the load is still running does not
    // begin another.
    m_started = true;
    ui::startDetached(this, m_state->load(), "SMC settings load failed: ");
}

// The rebuild is forced because the setups list would otherwise be kept as it is, together with
// its texts in the former language.
void SmcSettingsDialogView::retranslate()
{
    applyFrameTexts();
    rebuild(true);
}

void SmcSettingsDialogView::applyFrameTexts()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_titleLabel->setText(l.smcSettingsTitle());
    m_viewChoice->setOptions({ui::SegmentOption{QStringLiteral("settings"), QStringLiteral("tune"), l.smcViewSettings()},
                              ui::SegmentOption{QStringLiteral("all"), QStringLiteral("list"), l.smcViewAllCoins()}});
    // Selected again after the options have been replaced, so that the selector agrees with the
    // state's view.
    m_viewChoice->setSelected(m_state->view());
    m_cancel->setText(l.cancel());
    m_save->setText(l.smcSave());
}

int SmcSettingsDialogView::boxHeight() const
{
    // Falls back to the primary screen, and to a height of 0 when there is none. The product is
    // cut to whole pixels: 1057 available pixels give 634.2, so 634.
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const int height = shown ? shown->availableGeometry().height() : 0;
    return int(height * kSmcBoxScreenShare);
}

// Brings the frame's controls in line with the state and then replaces the body. What has to
// survive (focus, scroll position) is read before the old body goes and put back once the new one
// is in the layout. `force` replaces the setups list too, which is otherwise kept while its view
// stays open.
void SmcSettingsDialogView::rebuild(bool force)
{
    const bool all = m_state->view() == QLatin1String("all");
    m_viewChoice->setSelected(m_state->view());
    m_save->setVisible(!all);
    m_save->setEnabled(m_state->settings() && !m_state->saving());
    // A save that runs is waited for: no Cancel, no Escape, no click outside.
    m_cancel->setEnabled(!m_state->saving());
    ui::setDismissible(this, !m_state->saving());
    const int width = all ? kAllCoinsWidth : kSettingsWidth;
    // Skipped when the width already fits, so the many rebuilds after state changes do not resize
    // the dialog. window() is the view itself while it has no parent, hence the test before the
    // surrounding frame is adjusted.
    if (this->width() != width || minimumWidth() != width) {
        setFixedWidth(width);
        // The dialog around the view follows its width.
        if (QWidget *frame = window(); frame != this)
            frame->adjustSize();
    }
    // The setups list is made afresh only when its view is shown anew; the settings state
    // changing meanwhile leaves it as it is.
    if (all && m_shownView == QLatin1String("all") && m_body && !force)
        return;

    // Focus is remembered by object name, since the widget itself is about to be deleted. It has
    // to be read before the body is hidden, because hiding a focused widget moves the focus away.
    QString focusKey;
    if (QWidget *focused = QApplication::focusWidget(); focused && m_body && m_body->isAncestorOf(focused))
        focusKey = focused->objectName();
    // Updated only while a settings column exists. A visit to the setups list therefore leaves the
    // last position in m_scrollValue, and it is restored on the way back.
    if (m_scroll)
        m_scrollValue = m_scroll->verticalScrollBar()->value();
    if (m_body) {
        // Out of the tree at once (the control that asked may still be on the stack).
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // buildSettingsBody() sets this again if it makes a scroll area. For the other bodies it must
    // stay null, or the restoring code below would act on the area just discarded.
    m_scroll = nullptr;

    // Cleared before the build, set by addFieldRefusal() during it and read by showSaveState()
    // after it; this order must be kept.
    m_refusalUnderField = false;
    QWidget *body = nullptr;
    if (all) {
        auto *box = new QWidget;
        box->setObjectName(QString::fromLatin1(kAllCoins));
        box->setFixedHeight(boxHeight());
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SmcSetupListView(*m_api, m_timezone, m_makeChartButton));
        body = box;
    } else {
        body = buildSettingsBody();
    }
    m_bodyHost->addWidget(body);
    m_body = body;
    m_shownView = m_state->view();
    showSaveState();

    if (!focusKey.isEmpty()) {
        // Works because the setting controls have the same name in every build, such as
        // "smc-setting-timeframe". If that control is no longer offered, the list is empty and
        // focus is left alone.
        const QList<QWidget *> found = body->findChildren<QWidget *>(focusKey);
        if (!found.isEmpty() && found.first()->focusPolicy() != Qt::NoFocus)
            found.first()->setFocus(Qt::OtherFocusReason);
    }
    if (m_scroll && m_scrollValue > 0) {
        // The new scroll bar has no range until the layout has run, and a value set now would be
        // clamped, so it waits for a frame. The QPointer covers another rebuild that deletes this
        // area in the meantime.
        QPointer<QScrollArea> scroll = m_scroll;
        const int value = m_scrollValue;
        ui::afterFrame(this, [scroll, value] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(value);
        });
    }
}

QWidget *SmcSettingsDialogView::buildSettingsBody()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Until the settings are there, the body is the load error or, without one, a busy ring. The
    // stretches above and below centre it, and the minimum height equals that of the settings
    // column, so the dialog does not jump when the data arrives.
    if (!m_state->settings()) {
        auto *box = new QWidget;
        box->setMinimumHeight(boxHeight());
        auto *layout = new QVBoxLayout(box);
        layout->addStretch();
        if (m_state->error()) {
            QLabel *error = ui::keyed(ui::label(ui::TextRole::Body, *m_state->error(), ui::Tone::Error),
                                      QString::fromLatin1(kError));
            error->setAlignment(Qt::AlignCenter);
            error->setWordWrap(true);
            layout->addWidget(error);
        } else {
            layout->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
        }
        layout->addStretch();
        (void)l;
        return box;
    }
    QScrollArea *scroll = ui::plainScrollArea(buildSettingsColumn());
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(boxHeight());
    m_scroll = scroll;
    return scroll;
}

// Expects loaded settings: the builders called from here dereference m_state->settings() without a
// test, which buildSettingsBody() has already made.
QWidget *SmcSettingsDialogView::buildSettingsColumn()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, ui::kSpacingS, 0);
    column->setSpacing(ui::kSpacingM);
    column->addWidget(buildGuide());
    column->addWidget(buildBanner());
    column->addWidget(buildSwitch(QStringLiteral("enabled"), l.smcAlerts(), l.smcAlertsSubtitle()));
    // Depends on whether alerts were on when the settings were loaded, so flipping the switch
    // above does not by itself show or hide this line.
    if (m_state->alertsOnAtLoad())
        column->addWidget(buildCheckStatus());
    // Without this permission the nine controls of the rule are left out, while the alert switch,
    // the event chips and the history stay.
    if (m_state->customSmcSettingsAllowed()) {
        column->addWidget(buildDropdown(QStringLiteral("timeframe"), l.smcTimeframe()));
        column->addWidget(buildDropdown(QStringLiteral("ema_timeframe"), l.smcEmaTimeframe()));
        column->addWidget(buildDropdown(QStringLiteral("swing_bars"), l.smcSwingBars()));
        column->addWidget(buildDropdown(QStringLiteral("sweep_lookback"), l.smcSweepLookback()));
        column->addWidget(buildDropdown(QStringLiteral("min_stop_pct"), l.smcMinStop()));
        column->addWidget(buildDropdown(QStringLiteral("target_r"), l.smcTargetR()));
        column->addWidget(buildSwitch(QStringLiteral("require_sweep"), l.smcRequireSweep()));
        column->addWidget(buildSwitch(QStringLiteral("require_zone"), l.smcRequireZone()));
        column->addWidget(buildSwitch(QStringLiteral("ema_filter"), l.smcEmaFilter()));
    }
    column->addWidget(ui::label(ui::TextRole::SectionTitle, l.smcAlertMeWhen()));
    column->addWidget(buildEvents());
    // buildEvents() returns just the chips, so a refusal of "events" gets its line here, directly
    // below them. Drop-downs and switches add theirs inside their own builder.
    addFieldRefusal(column, QStringLiteral("events"));
    column->addWidget(ui::label(ui::TextRole::SectionTitle, l.smcRecentAlerts()));
    column->addWidget(buildHistory());
    column->addStretch();
    return content;
}

QWidget *SmcSettingsDialogView::buildGuide()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    auto *guide = new QWidget;
    guide->setObjectName(QString::fromLatin1(kGuide));
    auto *column = new QVBoxLayout(guide);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    auto *toggle = ui::keyed(new QToolButton, QString::fromLatin1(kGuideToggle));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setIcon(ui::materialIcon(QStringLiteral("help_outline"), c.primary, ui::kSmallIconSize));
    toggle->setText(l.smcHowToRead() + QStringLiteral("  ") + (m_guideExpanded ? QStringLiteral("▴") : QStringLiteral("▾")));
    toggle->setCheckable(true);
    toggle->setChecked(m_guideExpanded);
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::StrongFocus);
    // The open state is kept in a member because the rebuild replaces this very button. The old
    // one is released with deleteLater(), so it is still alive when its click handler returns.
    connect(toggle, &QToolButton::clicked, this, [this](bool on) {
        m_guideExpanded = on;
        rebuild(true);
    });
    column->addWidget(toggle, 0, Qt::AlignLeft);
    if (m_guideExpanded) {
        // The rows are created only while the guide is open, so a closed guide consists of the
        // toggle alone.
        for (const SmcGuideRow &row : smcGuideRows()) {
            auto *item = new QWidget;
            item->setObjectName(guideItemKey(QString::fromLatin1(row.english)));
            auto *line = new QHBoxLayout(item);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(ui::kSpacingS);
            QLabel *term = ui::label(ui::TextRole::BodyStrong, (l.*row.term)());
            term->setFixedWidth(kGuideTermWidth);
            term->setWordWrap(true);
            term->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            QLabel *text = ui::label(ui::TextRole::BodySmall, (l.*row.text)());
            text->setWordWrap(true);
            line->addWidget(term, 0, Qt::AlignTop);
            line->addWidget(text, 1);
            column->addWidget(item);
        }
    }
    return guide;
}

QWidget *SmcSettingsDialogView::buildBanner()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Worked out once, so that colour, texts and button all follow the same state.
    const SmcBannerState state = smcBannerState(*m_state);
    const QColor color = smcBannerColor(state);
    auto *banner = new ui::TintedBanner(color, kSmcBannerTint, kSmcBannerBorder);
    banner->setObjectName(QString::fromLatin1(kBanner));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    row->setSpacing(ui::kSpacingS);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXs);
    QString tag;
    QString body;
    switch (state) {
    case SmcBannerState::Tested: {
        const SmcBacktestFigures &result = m_state->settings()->testedResult;
        tag = l.smcBadgeExperimental();
        body = l.smcBannerTested(result.coins, result.from, result.to, result.trades, result.winRatePct,
                                 smcAverageRText(result.avgR));
        break;
    }
    case SmcBannerState::Lost: {
        const QString timeframe = m_state->timeframe();
        const SmcTimeframeProfile *profile = m_state->smcTimeframeProfile(timeframe);
        // smcBannerState() reports Lost only for a timeframe that has a profile, so the empty
        // figures merely keep the pointer from being dereferenced when null.
        const SmcBacktestFigures result = profile ? profile->result : SmcBacktestFigures{};
        tag = l.smcBadgeLost();
        body = l.smcBannerLost(timeframe, result.coins, result.from, result.to, result.trades, result.winRatePct,
                               smcAverageRText(result.avgR));
        break;
    }
    case SmcBannerState::NotTested:
        tag = l.smcBadgeNotTested();
        body = l.smcBannerNotTested();
        break;
    }
    ui::PaintedText *tagText = smcColouredText(ui::TextRole::BodyStrong, tag, color);
    tagText->setObjectName(QString::fromLatin1(kBannerTag));
    texts->addWidget(tagText);
    QLabel *bodyText = ui::keyed(ui::label(ui::TextRole::BodySmall, body), QString::fromLatin1(kBannerBody));
    bodyText->setWordWrap(true);
    texts->addWidget(bodyText);
    row->addLayout(texts, 1);
    // Tested settings need no button to go back to them, and without permission for custom
    // settings there is nothing to switch. The label for Lost is the one that mentions 15m.
    if (state != SmcBannerState::Tested && m_state->customSmcSettingsAllowed()) {
        QPushButton *use = ui::keyed(ui::textButton(state == SmcBannerState::Lost ? l.smcUseTested15m() : l.smcUseTested()),
                                     QString::fromLatin1(kUseTested));
        use->setAutoDefault(false);
        connect(use, &QPushButton::clicked, this, [this] { m_state->applyTestedSmcSettings(); });
        row->addWidget(use, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    return banner;
}

QWidget *SmcSettingsDialogView::buildCheckStatus()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const SmcSettings &settings = *m_state->settings();
    const bool stale = settings.checkStale;
    // Without a time-zone source an empty name is passed on.
    const QString at = widget_kit::dateTimeText(settings.lastCheckedAt, m_timezone ? m_timezone() : QString());
    QString text;
    // A missing time comes before staleness in the text: a stale check that has no time reads as
    // waiting, yet still gets the warning colour and icon, which depend on `stale` alone.
    if (at.isEmpty())
        text = l.smcCheckWaiting();
    else if (stale)
        text = l.smcCheckStale(at);
    else
        text = l.smcCheckLast(at);
    const QColor color = stale ? smcWarningColor() : c.onSurfaceVariant;
    auto *line = new QWidget;
    line->setObjectName(QString::fromLatin1(kCheckStatus));
    // Exposes the state as a widget property, so it can be read without comparing translated text
    // or colours.
    line->setProperty("stale", stale);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    auto *icon = new QLabel;
    const QString iconName = stale ? QStringLiteral("warning") : QStringLiteral("schedule");
    icon->setObjectName(QStringLiteral("smc-check-status-icon:") + iconName);
    icon->setPixmap(ui::materialIcon(iconName, color, ui::kSmallIconSize).pixmap(ui::kSmallIconSize, ui::kSmallIconSize));
    row->addWidget(icon, 0, Qt::AlignTop);
    ui::PaintedText *label = smcColouredText(ui::TextRole::BodySmall, text, stale ? color : c.onSurfaceVariant);
    label->setObjectName(QString::fromLatin1(kCheckStatusText));
    row->addWidget(label, 1);
    return line;
}

QWidget *SmcSettingsDialogView::buildDropdown(const QString &key, const QString &label)
{
    const std::vector<json::Value> choices = smcDropdownChoices(*m_state, key);
    const json::Value *current = m_state->settings()->value(key);
    // Starts at the first choice, or at -1 for an empty list, and moves to the entry equal to the
    // stored value. If none is equal, the first choice is displayed and the stored setting stays
    // untouched until the user picks something.
    int shown = choices.empty() ? -1 : 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (smcValuesEqual(current, &choices[i])) {
            shown = int(i);
            break;
        }
    }
    auto *frame = new QWidget;
    frame->setObjectName(dropdownFrameKey(key, m_state->revision()));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    column->addWidget(ui::label(ui::TextRole::Caption, label, ui::Tone::Muted));
    auto *dropdown = ui::keyed(new ui::CompactDropdown, settingKey(key));
    QList<ui::MenuEntry> items;
    // Each entry carries its index and not the JSON value, and its name joins the setting's key
    // and the text, as in "smc-setting-target_r:2R".
    for (size_t i = 0; i < choices.size(); ++i) {
        const json::Value &choice = choices[i];
        const QString text = choice.is_string() ? json::toQString(choice.get_string())
                                                : smcChoiceLabel(key, choice.to_number<double>());
        items << ui::MenuEntry{int(i), text, true, settingKey(key) + QLatin1Char(':') + text};
    }
    dropdown->setItems(items);
    dropdown->setValue(shown);
    QPointer<SmcSettingsDialogView> self(this);
    // The callback keeps its own copy of the choices, because the local list is gone by then and
    // an index is only meaningful for the list the entries were made from. The QPointer guards
    // against a view that has been deleted.
    dropdown->setOnChanged([self, key, choices](const QVariant &value) {
        const int index = value.toInt();
        if (!self || index < 0 || index >= int(choices.size()))
            return;
        self->m_state->setSmcSetting(key, choices[size_t(index)]);
    });
    column->addWidget(dropdown, 0, Qt::AlignLeft);
    addFieldRefusal(column, key);
    return frame;
}

QWidget *SmcSettingsDialogView::buildSwitch(const QString &key, const QString &label, const QString &subtitle)
{
    const json::Value *value = m_state->settings()->value(key);
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    auto *check = ui::keyed(new QCheckBox(label), settingKey(key));
    // A setting that is absent or not a boolean is shown as off.
    check->setChecked(value && value->is_bool() && value->get_bool());
    // clicked is sent for user actions but not for setChecked(), so filling in the stored value
    // above cannot write back to the state. The event chips rely on the same rule.
    connect(check, &QCheckBox::clicked, this, [this, key](bool on) { m_state->setSmcSetting(key, json::Value(on)); });
    column->addWidget(check);
    if (!subtitle.isEmpty()) {
        QLabel *sub = ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted);
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    addFieldRefusal(column, key);
    return box;
}

void SmcSettingsDialogView::addFieldRefusal(QVBoxLayout *column, const QString &key)
{
    // The line appears only under the setting that was refused: with "target_r" refused, the other
    // builders return here. An empty name means that no setting was refused.
    if (m_state->refusedField().isEmpty() || m_state->refusedField() != key)
        return;
    // In the layout first: a parentless label that is shown would open as a window of its own.
    QLabel *line = ui::keyed(ui::fieldErrorLine(), QString::fromLatin1(kFieldError));
    column->addWidget(line);
    ui::showFieldError(nullptr, line, m_state->refusalReason());
    // Tells showSaveState() that the reason is already visible, so it is not repeated at the
    // bottom.
    m_refusalUnderField = true;
}

void SmcSettingsDialogView::showSaveState()
{
    // A refused save: under the setting it names when that is shown, else here with its reason.
    QString text;
    // A failed load also sets the error, but then there are no settings and the body shows it.
    // When the refused setting has no control on show, as in the setups view, the flag is false
    // and the message appears here with the reason on a second line.
    if (m_state->settings() && m_state->error() && !m_refusalUnderField) {
        text = *m_state->error();
        if (!m_state->refusalReason().isEmpty())
            text += QLatin1Char('\n') + m_state->refusalReason();
    }
    m_saveMessage->setText(text);
    m_saveMessage->setVisible(!text.isEmpty());
}

QWidget *SmcSettingsDialogView::buildEvents()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *chips = new QWidget;
    auto *flow = new ui::FlowLayout(chips, kChipGap, kChipGap);
    flow->setContentsMargins(0, 0, 0, 0);
    // `event_choices` decides which chips exist and in what order, and `events` which of them are
    // checked.
    const QStringList selected = m_state->listSetting(QStringLiteral("events"));
    for (const QString &code : m_state->listSetting(QStringLiteral("event_choices"))) {
        auto *chip = ui::keyed(new QToolButton, eventKey(code));
        ui::setStyleProperty(chip, "role", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setChecked(selected.contains(code));
        chip->setText(smcEventLabel(l, code));
        chip->setFocusPolicy(Qt::StrongFocus);
        connect(chip, &QToolButton::clicked, this, [this, code](bool on) { m_state->toggleSmcEvent(code, on); });
        flow->addWidget(chip);
    }
    return chips;
}

QWidget *SmcSettingsDialogView::buildHistory()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *history = new QWidget;
    history->setObjectName(QString::fromLatin1(kHistory));
    auto *column = new QVBoxLayout(history);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXs);
    if (m_state->history().empty()) {
        column->addWidget(ui::keyed(ui::label(ui::TextRole::BodySmall, l.smcNoRecentAlerts(), ui::Tone::Muted),
                                    QString::fromLatin1(kHistoryEmpty)));
        return history;
    }
    int shown = 0;
    for (const SmcAlertRow &row : m_state->history()) {
        // The counter is compared before it is raised, so a limit of 5 lets five rows through and
        // stops at the sixth. Inside the loop it is already one ahead, hence the names use shown -
        // 1 and begin at 0.
        if (shown++ >= kHistoryRows)
            break;
        // The row is put into the shape of a notification record so that the general notification
        // renderer writes its text, the same way as for other notifications.
        json::Object record;
        if (row.message)
            record["message"] = json::str(*row.message);
        record["message_code"] = "smc_setup_alert";
        json::Object params;
        // Absent values are left out of the parameters instead of being sent as empty text. The
        // price is always present and is set directly.
        const auto put = [&params](const char *key, const std::optional<QString> &text) {
            if (text)
                params[key] = json::str(*text);
        };
        put("symbol", row.symbol);
        put("timeframe", row.timeframe);
        put("direction", row.direction);
        put("event", row.event);
        params["price"] = json::str(row.price);
        record["message_params"] = std::move(params);
        const QString text = row.eventTimestamp + QStringLiteral("  ") + alerts::renderNotificationMessage(l, json::Value(std::move(record)));
        QLabel *line = ui::label(ui::TextRole::BodySmall, text);
        line->setObjectName(QStringLiteral("smc-history-row:") + QString::number(shown - 1));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return history;
}

// Returns true only after a successful save that closed the dialog. The services are taken by
// value, and `context` is not used after the wait, so it may disappear while the dialog is open.
QCoro::Task<bool> showSmcSettingsDialog(QWidget *context, SmcSettingsDialogServices services)
{
    if (!services.client)
        co_return false;
    auto *view = new SmcSettingsDialogView(*services.client, std::move(services.timezone), std::move(services.makeChartButton));
    // The dialog may delete the view before this coroutine resumes; the QPointer then reads as
    // null.
    QPointer<SmcSettingsDialogView> guard(view);
    ui::DialogOptions options;
    // The catalogue is looked up through `context`, since the view has no place in a widget tree
    // yet.
    options.title = l10n::catalogueOf(context).smcSettingsTitle();
    options.objectName = QString::fromLatin1(SmcSettingsDialogView::kDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(context, view, options);
    // Starts the load without waiting for the first show event, which then finds it already
    // started.
    view->startLoading();
    const ui::RouteResult result = co_await shown;
    // Every dismissal but a save counts as not saved; late replies then change nothing.
    if (guard)
        guard->markDismissed();
    // An empty result, as after Escape, counts as false. Otherwise the value is the `saved` flag
    // that the closed handler passed to popDialog.
    co_return result && result->toBool();
}

} // namespace sig
