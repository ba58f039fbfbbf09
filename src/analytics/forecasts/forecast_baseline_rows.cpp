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

const json::Value *blField(const json::Object &o, const char *key) { return o.if_contains(key); }

const json::Object &baselineOf(const json::Object &record) { return mapAt(record, "shadow_baseline"); }

const json::Object &bookOf(const json::Object &record, const QString &key)
{
    static const json::Object empty;
    const json::Value *book = blField(mapAt(baselineOf(record), "books"), key.toUtf8().constData());
    return book && book->is_object() ? book->as_object() : empty;
}

QString bookLabel(const QString &key, const l10n::AppLocalizations &t)
{
    return sig::describeShadowBookKey(json::Object{{"book_key", json::Value(key.toStdString())}}, t);
}

} // namespace baseline_rows_parts

ShadowBaselineSection shadowBaselineSection(const QString &symbol, const ForecastEntries &shown, const ForecastCardContext &c,
                                            int viewIndex, const QString &bookFilter)
{
    using namespace baseline_rows_parts;
    const l10n::AppLocalizations &t = c.texts;
    ShadowBaselineSection out;
    const json::Object *live = nullptr;
    QStringList keys;
    for (const ForecastRecord *record : shown) {
        if (!record)
            continue;
        const json::Object &liveBook = mapAt(baselineOf(record->object()), "live_book");
        if (!liveBook.empty())
            live = &liveBook;
        for (const QString &key : shadowBaselineBookKeys(record->object())) {
            if (!keys.contains(key))
                keys << key;
        }
    }
    QString liveKey;
    if (live && isExactlyTrue(blField(*live, "available")) && blField(*live, "book_key")
        && !blField(*live, "book_key")->is_null())
        liveKey = formatAsSent(blField(*live, "book_key"));
    if (viewIndex == 1 && !bookFilter.isEmpty())
        keys.removeIf([&](const QString &k) { return k != bookFilter; });
    std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
        if ((a == liveKey) != (b == liveKey))
            return a == liveKey && !liveKey.isEmpty();
        return a < b;
    });
    if (keys.isEmpty())
        return out;
    out.liveBookKnown = live != nullptr;
    if (live) {
        if (liveKey.isEmpty()) {
            out.liveNote = t.forecastLiveBookUnverified();
            out.liveNoteWarning = true;
        } else {
            out.liveNote = t.forecastLiveBookNote(bookLabel(liveKey, t), json::memberString(*live, "source") == u"admin"
                                                                              ? t.shadowSetByAdministrator()
                                                                              : t.shadowDefault());
        }
    }
    const QColor rising = forecastRisingColor(c.scheme, c.colors);
    const QColor falling = forecastFallingColor(c.scheme, c.colors);
    const QColor muted = mutedTextColor(c.colors);
    const QColor caution = cautionColor(c.colors);
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    struct Group {
        const char *key;
        QString label;
    };
    const Group groups[] = {{"all", t.forecastGroupAll()},
                            {"matched_baseline", t.forecastGroupMatched()},
                            {"aligned", t.forecastGroupAligned()},
                            {"opposed", t.forecastGroupOpposed()},
                            {"neutral", t.forecastGroupNeutral()},
                            {"qualified_aligned", t.forecastGroupQualified()}};
    for (const QString &key : keys) {
        ShadowBaselineBook book;
        book.key = key;
        book.live = key == liveKey;
        QString suffix;
        if (live) {
            bool reference = false;
            for (const ForecastRecord *record : shown) {
                const json::Value *refs = record ? blField(baselineOf(record->object()), "reference_books") : nullptr;
                if (refs && refs->is_array()) {
                    for (const json::Value &v : refs->as_array())
                        reference = reference || (v.is_string() && json::toQString(v.as_string()) == key);
                }
            }
            suffix = QStringLiteral(" · ") + (book.live ? t.shadowLiveBook()
                                              : reference ? t.forecastReferenceBookRole()
                                                          : t.forecastPreviousBookRole());
        }
        book.title = t.forecastBaselinePanelTitle(symbol, bookLabel(key, t)) + suffix;
        const auto add = [&](const QString &label, const std::function<MetricsTableCell(const json::Object &record)> &cell) {
            book.rows.append(buildMetricsRow(label, c.horizons, shown, [&](const ForecastRecord &r, int) { return cell(r.object()); }, false));
        };
        add(t.forecastReadinessCaption(), [&](const json::Object &r) {
            const json::Object &baseline = baselineOf(r);
            const QString code = isExactlyTrue(blField(baseline, "refresh_pending")) || isExactlyTrue(blField(baseline, "truncated"))
                                     ? QStringLiteral("INCOMPLETE_EVIDENCE")
                                     : json::memberString(mapAt(bookOf(r, key), "comparison"), "status");
            return tintedMetricsCell(reliabilityStatusText(code, t), code == u"OBSERVATIONAL_PAPER_IMPROVEMENT" ? rising : caution);
        });
        for (const Group &g : groups) {
            const auto group = [&, gk = g.key](const json::Object &r) -> const json::Object & {
                return mapAt(mapAt(bookOf(r, key), "groups"), gk);
            };
            add(g.label + QStringLiteral(" · ") + t.forecastClosedPaperTrades(),
                [&, group](const json::Object &r) { return plain(formatAsSent(blField(group(r), "closed"))); });
            add(g.label + QStringLiteral(" · ") + t.forecastMeanPaperR(), [&, group](const json::Object &r) {
                const json::Value *v = blField(group(r), "mean_r");
                const double x = isFiniteNumber(v) ? numberOf(*v) : 0;
                return tintedMetricsCell(formatFixed3(v), x > 0 ? rising : x < 0 ? falling : muted);
            });
            if (viewIndex != 0)
                add(g.label + QStringLiteral(" · ") + t.forecastPaperWinRate(),
                    [&, group](const json::Object &r) { return plain(formatPercent1(blField(group(r), "win_rate"))); });
        }
        add(t.forecastNoVerifiedForecastRow(), [&](const json::Object &r) {
            return plain(formatAsSent(blField(mapAt(mapAt(bookOf(r, key), "groups"), "unavailable"), "trades")));
        });
        add(t.forecastAlignedIntervalRow(), [&](const json::Object &r) {
            return intervalCell(readForecastInterval(blField(mapAt(mapAt(bookOf(r, key), "comparison"), "intervals"), "aligned_delta")), c);
        });
        add(t.forecastEvidenceCalculatedRow(c.zoneName),
            [&](const json::Object &r) { return plain(formatForecastTime(blField(baselineOf(r), "computed_at_ms"), c.zone)); });
        out.books.append(std::move(book));
    }
    return out;
}

} // namespace analytics
