#pragma once
// The words, icons and colours of Trend Tracker's codes: the eight intraday statuses and the seven
// lifecycle stages (matched exactly as sent; anything else is "quiet" or "dormant"), the intraday
// side, the macro trend, the colour of a signed score and of a macro trend, and the three small
// chips built from them. Colours are resolved at each call, so a change of theme or of the user's
// colours shows at the next rebuild.
#include <QColor>
#include <QString>
#include <QStringList>

namespace l10n { class AppLocalizations; }
namespace ui { class InfoChip; }

namespace analytics {

// The codes in the order the reading guide lists them.
const QStringList &trendStatusCodes();
const QStringList &trendLifecycleCodes();

QString trendStatusLabel(const l10n::AppLocalizations &l, const QString &code);
QString trendStatusExplanation(const l10n::AppLocalizations &l, const QString &code);
// Material icon names; "…_outlined" is drawn with the font's regular glyph (ui::materialGlyphName).
QString trendStatusIcon(const QString &code);
QColor trendStatusColor(const QString &code);

QString trendLifecycleLabel(const l10n::AppLocalizations &l, const QString &code);
QString trendLifecycleExplanation(const l10n::AppLocalizations &l, const QString &code);
QString trendLifecycleIcon(const QString &code);
QColor trendLifecycleColor(const QString &code);

// "Long", "Short", or "Neutral" for anything else.
QString trendSideLabel(const l10n::AppLocalizations &l, const QString &code);
// The signal vocabulary's label of the trend_states trend column; another code with blanks for
// "_"; "" for an empty code.
QString macroTrendLabel(const l10n::AppLocalizations &l, const QString &code);
// Above 0 the rising colour, below 0 the falling colour (#4CAF50 / #FF5252), else the outline.
QColor trendScoreColor(double value);
// Upper-cased: "UP" inside the rising colour, else "DOWN" the falling colour, else the outline.
QColor macroTrendColor(const QString &code);
// The muted outline colour of the current theme.
QColor trendOutlineColor();

// Small chips with coloured text; keyed "trend-tracker-status-chip:" + code ("quiet" when
// empty) and "trend-tracker-lifecycle-chip:" + code.
ui::InfoChip *trendStatusChip(const l10n::AppLocalizations &l, const QString &code);
// The coin row makes it tappable: it opens the lifecycle history.
ui::InfoChip *trendLifecycleChip(const l10n::AppLocalizations &l, const QString &code);
ui::InfoChip *macroTrendChip(const l10n::AppLocalizations &l, const QString &code);

// Every glyph the chips and rows draw (for the font check).
QStringList trendVocabularyGlyphs();

} // namespace analytics
