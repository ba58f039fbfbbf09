/*
 * Shows a status row for the scanner data, with a thin progress bar below it. The constructor
 * builds all widgets once and wires the retry callback; show() then sets icon, texts and
 * visibility from the state and must run again after each change, since nothing here observes the
 * state. A failed update takes precedence over the data's age, and the age decides between the
 * stale and the fresh look.
 */
#include "signals/intelligence/scanner_data_age_view.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "core/zoned_time.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/charts/breakout_markers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sig {

// Whole-number division drops the remainder: 599 gives "9m" and 7384 gives "2h 3m". There is no
// unit for days, so 90000 gives "25h 0m".
QString formatDataAge(qint64 seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    if (seconds < 3600)
        return QString::number(seconds / 60) + QLatin1Char('m');
    return QString::number(seconds / 3600) + QStringLiteral("h ") + QString::number((seconds % 3600) / 60) + QLatin1Char('m');
}

QString localRefreshTimeText(const std::optional<QDateTime> &at, const QString &timeZone)
{
    if (!at)
        return QStringLiteral("—");
    // Goes through UTC ISO text so that a local load time is formatted by the same function as the
    // backend's times.
    return widget_kit::dateTimeSecondsText(zoned::formatIsoDateTime(at->toUTC()), timeZone);
}

// Captions and icons that depend on language or theme are left to show(), so a later change of
// either can be picked up there.
ScannerDataAgeView::ScannerDataAgeView(std::function<void()> retry, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kView));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, ui::kSpacingXs + ui::kSpacingXxs, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kDataAgeIconGap);
    m_icon = ui::keyed(new QLabel, QString::fromLatin1(kIcon));
    m_icon->setFixedSize(kDataAgeIconSize, kDataAgeIconSize);
    row->addWidget(m_icon);
    const ui::TextStyle caption = ui::textStyle(ui::TextRole::Caption);
    m_text = ui::keyed(new ui::PaintedText, QString::fromLatin1(kText));
    m_text->setTextStyle(caption.px, caption.weight);
    m_text->setMaxLines(2);
    row->addWidget(m_text, 1);
    m_lastRefreshed = ui::keyed(new ui::LastRefreshedLabel, QString::fromLatin1(kLastRefreshed));
    row->addWidget(m_lastRefreshed);
    m_ring = ui::keyed(new ui::BusyRing(kDataAgeRingSize), QString::fromLatin1(kRing));
    row->addWidget(m_ring);
    m_retry = ui::keyed(ui::textButton(QString()), QString::fromLatin1(kRetry));
    connect(m_retry, &QPushButton::clicked, this, [retry] {
        // Calling an empty std::function throws, so a view made without a callback ignores the
        // click.
        if (retry)
            retry();
    });
    row->addWidget(m_retry);
    column->addLayout(row);
    m_rollup = ui::keyed(new QProgressBar, QString::fromLatin1(kRollup));
    ui::setStyleProperty(m_rollup, "role", QStringLiteral("linear"));
    m_rollup->setTextVisible(false);
    // The bar counts tenths of a percent, which gives finer steps than a range of 100.
    m_rollup->setRange(0, 1000);
    m_rollup->setFixedHeight(kRollupBarHeight);
    column->addWidget(m_rollup);
}

void ScannerDataAgeView::show(const ScannerIntelligenceState &state)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Without data a default reading is used, so the rest of the method needs no separate branch
    // for it.
    const DataAgeReading reading = state.data() ? state.data()->dataAge : DataAgeReading();
    const bool failed = state.errorText().has_value();
    if (failed) {
        m_iconName = QStringLiteral("error_outline");
        m_iconColor = ui::theme().colors().error;
    } else if (isDataStale(reading.ageSeconds)) {
        m_iconName = QStringLiteral("schedule");
        m_iconColor = settings::chartRoleColor(settings::ChartColor::Caution, QColor(0xFF, 0xC1, 0x07));
    } else {
        m_iconName = QStringLiteral("cloud_done");
        m_iconColor = widget_kit::conventionUpColor();
    }
    m_icon->setPixmap(ui::materialIcon(m_iconName, m_iconColor, kDataAgeIconSize).pixmap(kDataAgeIconSize, kDataAgeIconSize));
    m_text->setText(failed ? l.siUpdateFailed() : l.siDataAge(formatDataAge(reading.ageSeconds)));
    // The backend's synchronisation time is preferred; the local load time stands in when it is
    // missing, and with neither the label is hidden.
    const bool hasRefreshTime = reading.lastSynchronized || state.lastLoadedAt();
    m_lastRefreshed->setVisible(hasRefreshTime);
    if (hasRefreshTime) {
        m_lastRefreshed->setLabel(l.siLastRefreshed());
        const QString zone = state.session().timezone();
        m_lastRefreshed->setValue(reading.lastSynchronized ? widget_kit::dateTimeSecondsText(*reading.lastSynchronized, zone)
                                                           : localRefreshTimeText(state.lastLoadedAt(), zone));
    }
    m_ring->setVisible(state.refreshing());
    m_retry->setVisible(failed);
    m_retry->setText(l.siRetry());
    m_retry->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().primary, kDataAgeIconSize));
    // Retry stays visible during a load but cannot be pressed, so it does not start a second one.
    m_retry->setEnabled(!state.loading());
    // A missing percentage hides the bar just as a finished rollup does.
    const bool rolling = reading.rollupPercent && *reading.rollupPercent < 100;
    m_rollup->setVisible(rolling);
    // The percentage may be read only when present. The cast truncates: 42.57 becomes 425, and
    // 99.96 becomes 999, so the bar is not full before 100 %.
    if (rolling)
        m_rollup->setValue(int(*reading.rollupPercent * 10));
}

} // namespace sig
