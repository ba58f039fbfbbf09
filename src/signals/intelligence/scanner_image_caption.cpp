/*
 * Composes the lines of text that describe a captured section. The free functions build them from
 * plain values; show() reads the state, fills heading and context, and then fills or hides the
 * coverage line. The widget does not change its own visibility, which is left to its owner.
 */
#include "signals/intelligence/scanner_image_caption.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "signals/intelligence/scanner_export.h"
#include "signals/intelligence/scanner_filter_bar.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sig {

// Exactly 168 turns into days: 24 stays "24h" and 336 would read "336h".
QString scannerCaptionWindowLabel(int windowHours)
{
    return windowHours == 168 ? QStringLiteral("7d") : QString::number(windowHours) + QLatin1Char('h');
}

QString scannerCaptionContext(const std::optional<QString> &coin, const QString &allLabel,
                              const std::optional<QString> &timeframe, int windowHours, const QString &timezone)
{
    // The first part is always there, since a missing or empty coin gives the all label; an absent
    // timeframe or time zone leaves no stray separator. No coin, "1h", 168 and "UTC" give "All ·
    // 1h · 7d · UTC".
    QStringList parts{coin && !coin->isEmpty() ? *coin : allLabel};
    if (timeframe && !timeframe->isEmpty())
        parts << *timeframe;
    parts << scannerCaptionWindowLabel(windowHours);
    if (!timezone.isEmpty())
        parts << timezone;
    return parts.join(QStringLiteral(" · "));
}

QString scannerCoverageText(const l10n::AppLocalizations &l, const ReplayHistoryCoverage &coverage, int windowHours)
{
    // The window goes in as plain hours, so 168 is not shortened to 7d here.
    QString text = l.siCoverage(coverageHoursText(coverage), QString::number(windowHours));
    if (coverage.partial)
        text += QStringLiteral(" · ") + l.siCoveragePartial();
    return text;
}

ScannerImageCaption::ScannerImageCaption(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kCaption));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, ui::kSpacingS);
    column->setSpacing(ui::kSpacingXxs);
    m_heading = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kHeading));
    m_context = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kContext));
    m_coverage = ui::keyed(ui::label(ui::TextRole::Caption), QString::fromLatin1(kCoverage));
    for (QLabel *line : {m_heading, m_context, m_coverage}) {
        line->setWordWrap(true);
        column->addWidget(line);
    }
}

void ScannerImageCaption::show(const ScannerIntelligenceState &state)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const IntelligenceView view = state.view();
    m_heading->setText(l.siCaptionHeading(scannerSectionTitle(l, view)));
    m_context->setText(scannerCaptionContext(scannerExportSymbol(view, state.rotationSymbolFilter(), state.symbol()),
                                             l.siAll(), state.timeframe(), state.windowHours(),
                                             state.session().timezone()));
    // Stays empty outside the replay section and while no data is loaded, which hides the line
    // below.
    std::optional<ReplayHistoryCoverage> coverage;
    if (view == IntelligenceView::replay && state.data())
        coverage = replayHistoryCoverage(state.data()->replay.readings, state.windowHours());
    // Set before the early return, so a partial flag from an earlier replay does not survive a
    // change of section.
    m_partial = coverage && coverage->partial;
    m_coverage->setVisible(coverage.has_value());
    if (!coverage)
        return;
    m_coverage->setText(scannerCoverageText(l, *coverage, state.windowHours()));
    const ui::ColorScheme &colors = ui::theme().colors();
    QPalette palette = m_coverage->palette();
    // The colour is set for both cases, so a line that was partial returns to the normal colour.
    palette.setColor(QPalette::WindowText, m_partial ? colors.tertiary : colors.onSurfaceVariant);
    m_coverage->setPalette(palette);
}

} // namespace sig
