/*
 * Turns the paper-book baselines of one coin's shown records into display rows, in two passes. The
 * first pass gathers the book keys and the live book over the records, filters and sorts the keys,
 * and writes the live-book note. The second builds one book per key, whose rows read that key's
 * figures from the record of each horizon. Colours, texts, horizons and time zone come from the
 * card context, so the result holds finished cells and needs no further lookup.
 */
#include "analytics/forecasts/forecast_baseline_rows.h"

#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "core/json_coercion.h"
#include "l10n/app_localizations.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "ui/theme.h"

#include <algorithm>

namespace analytics {

namespace baseline_rows_parts {

QString bookLabel(const QString &key, const l10n::AppLocalizations &t)
{
    return sig::describeShadowBookKey(sig::ShadowBookKey{key, std::nullopt}, t);
}

} // namespace baseline_rows_parts

ShadowBaselineSection shadowBaselineSection(const QString &symbol, const ForecastEntries &shown, const ForecastCardContext &c,
                                            int viewIndex, const QString &bookFilter)
{
    using namespace baseline_rows_parts;
    const l10n::AppLocalizations &t = c.texts;
    ShadowBaselineSection out;
    // Points into a record of `shown`, which must stay alive during the call. When several records
    // know a live book, the last one in iteration order wins.
    const ForecastShadowBaseline *live = nullptr;
    QStringList keys;
    for (const ForecastRecord *record : shown) {
        if (!record)
            continue;
        const ForecastShadowBaseline &baseline = record->sections->shadowBaseline;
        if (baseline.liveBookKnown)
            live = &baseline;
        // The records of different horizons may list different books. The union is taken without
        // duplicates, so a book named by two records still gives one entry.
        for (const QString &key : baseline.keys) {
            if (!keys.contains(key))
                keys << key;
        }
    }
    const QString liveKey = live ? live->liveKey : QString();
    // Only view 1 narrows to the chosen book. A filter that matches no key empties the list, and
    // the section then comes back empty.
    if (viewIndex == 1 && !bookFilter.isEmpty())
        keys.removeIf([&](const QString &k) { return k != bookFilter; });
    // The live book goes first and the rest by key: with b, a, c and c live the order is c, a, b.
    std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
        if ((a == liveKey) != (b == liveKey))
            return a == liveKey && !liveKey.isEmpty();
        return a < b;
    });
    // With no book left the defaults are returned before the note is written, so a caller should
    // look at the books first.
    if (keys.isEmpty())
        return out;
    out.liveBookKnown = live != nullptr;
    if (live) {
        // A live book object without a key means the live book could not be established; the note
        // then says so as a warning instead of naming a book.
        if (liveKey.isEmpty()) {
            out.liveNote = t.forecastLiveBookUnverified();
            out.liveNoteWarning = true;
        } else {
            out.liveNote = t.forecastLiveBookNote(bookLabel(liveKey, t), live->liveSource == u"admin" ? t.shadowSetByAdministrator()
                                                                                                     : t.shadowDefault());
        }
    }
    const QColor rising = forecastRisingColor(c.scheme, c.colors);
    const QColor falling = forecastFallingColor(c.scheme, c.colors);
    const QColor muted = mutedTextColor(c.colors);
    const QColor caution = cautionColor(c.colors);
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    // Each group pairs a label with a pointer to the member that holds its figures, so one loop
    // below can write the same rows for all six groups.
    struct Group {
        ForecastBaselineGroup ForecastBaselineBook::*member;
        QString label;
    };
    const Group groups[] = {{&ForecastBaselineBook::all, t.forecastGroupAll()},
                            {&ForecastBaselineBook::matchedBaseline, t.forecastGroupMatched()},
                            {&ForecastBaselineBook::aligned, t.forecastGroupAligned()},
                            {&ForecastBaselineBook::opposed, t.forecastGroupOpposed()},
                            {&ForecastBaselineBook::neutral, t.forecastGroupNeutral()},
                            {&ForecastBaselineBook::qualifiedAligned, t.forecastGroupQualified()}};
    for (const QString &key : keys) {
        ShadowBaselineBook book;
        book.key = key;
        book.live = key == liveKey;
        QString suffix;
        // A role is named only when a live book is known, as the roles are relative to it. Live
        // comes before reference, and reference needs just one shown record to list the key; the
        // remaining books count as previous ones.
        if (live) {
            bool reference = false;
            for (const ForecastRecord *record : shown)
                reference = reference || (record && record->sections->shadowBaseline.referenceBooks.contains(key));
            suffix = QStringLiteral(" · ") + (book.live ? t.shadowLiveBook()
                                              : reference ? t.forecastReferenceBookRole()
                                                          : t.forecastPreviousBookRole());
        }
        book.title = t.forecastBaselinePanelTitle(symbol, bookLabel(key, t)) + suffix;
        using Cell = std::function<MetricsTableCell(const ForecastShadowBaseline &baseline, const ForecastBaselineBook &book)>;
        // Appends one row over the card's horizons, looking the book up by key in each record. The
        // order of the calls below is therefore the order of the rows on screen.
        const auto add = [&](const QString &label, const Cell &cell) {
            book.rows.append(buildMetricsRow(label, c.horizons, shown, [&](const ForecastRecord &r, int) {
                const ForecastShadowBaseline &baseline = r.sections->shadowBaseline;
                return cell(baseline, baseline.book(key));
            }, false));
        };
        add(t.forecastReadinessCaption(), [&](const ForecastShadowBaseline &baseline, const ForecastBaselineBook &b) {
            // Incomplete evidence belongs to the whole baseline and overrides the book's own
            // comparison status. Only the improvement status gets the rising colour; any other
            // code is shown in the caution colour.
            const QString code = baseline.incomplete ? QStringLiteral("INCOMPLETE_EVIDENCE") : b.comparisonStatus;
            return tintedMetricsCell(reliabilityStatusText(code, t), code == u"OBSERVATIONAL_PAPER_IMPROVEMENT" ? rising : caution);
        });
        // Each group gives two rows in view 0 and three in the others, so a book has 1 + 12 + 3 =
        // 16 rows in view 0 and 1 + 18 + 3 = 22 otherwise.
        for (const Group &g : groups) {
            const auto member = g.member;
            add(g.label + QStringLiteral(" · ") + t.forecastClosedPaperTrades(),
                [&, member](const ForecastShadowBaseline &, const ForecastBaselineBook &b) { return plain(formatAsSent((b.*member).closed)); });
            add(g.label + QStringLiteral(" · ") + t.forecastMeanPaperR(), [&, member](const ForecastShadowBaseline &, const ForecastBaselineBook &b) {
                const ForecastFigure &v = (b.*member).meanR;
                // A figure that is not finite is coloured as zero: 0.25 is rising, -0.1 falling,
                // and 0 or a missing number muted. The text is still formatted from the figure
                // itself.
                const double x = v.finite ? v.number : 0;
                return tintedMetricsCell(formatFixed3(v), x > 0 ? rising : x < 0 ? falling : muted);
            });
            if (viewIndex != 0)
                add(g.label + QStringLiteral(" · ") + t.forecastPaperWinRate(),
                    [&, member](const ForecastShadowBaseline &, const ForecastBaselineBook &b) { return plain(formatPercent1((b.*member).winRate)); });
        }
        add(t.forecastNoVerifiedForecastRow(),
            [&](const ForecastShadowBaseline &, const ForecastBaselineBook &b) { return plain(formatAsSent(b.unavailableTrades)); });
        add(t.forecastAlignedIntervalRow(),
            [&](const ForecastShadowBaseline &, const ForecastBaselineBook &b) { return intervalCell(b.alignedDelta, c); });
        add(t.forecastEvidenceCalculatedRow(c.zoneName),
            [&](const ForecastShadowBaseline &baseline, const ForecastBaselineBook &) { return plain(formatForecastTime(baseline.computedAtMs, c.zone)); });
        out.books.append(std::move(book));
    }
    return out;
}

} // namespace analytics
