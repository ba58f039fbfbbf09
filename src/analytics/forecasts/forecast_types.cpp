#include "analytics/forecasts/forecast_types.h"

#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_view_state.h"
#include "core/json_coercion.h"

#include <algorithm>
#include <set>

namespace analytics {

namespace {

// The texts of a list (entries that are not texts left out); nothing when it is not a list.
std::optional<QStringList> forecastFacetTexts(const json::Object &facets, const char *key, const char *member,
                                              bool unique, bool skipEmpty)
{
    const json::Value *listed = facets.if_contains(key);
    if (!listed || !listed->is_array())
        return std::nullopt;
    QStringList texts;
    for (const json::Value &v : listed->get_array()) {
        const json::Value *text = member ? (v.is_object() ? v.get_object().if_contains(member) : nullptr) : &v;
        if (!text || !text->is_string())
            continue;
        const QString t = json::toQString(text->get_string());
        if ((skipEmpty && t.isEmpty()) || (unique && texts.contains(t)))
            continue;
        texts.append(t);
    }
    return texts;
}

ForecastFacets readForecastFacets(const json::Object &facets)
{
    ForecastFacets f;
    f.symbols = forecastFacetTexts(facets, "symbols", nullptr, false, false);
    f.bookKeys = forecastFacetTexts(facets, "books", "book_key", true, false);
    f.timeframes = forecastFacetTexts(facets, "timeframes", nullptr, true, true);
    return f;
}

ForecastPagination readForecastPagination(const json::Object &reply)
{
    ForecastPagination p;
    const json::Value *value = reply.if_contains("pagination");
    if (!value || !value->is_object())
        return p;
    const json::Object &pagination = value->get_object();
    p.carried = true;
    p.serverPaged = !pagination.empty();
    if (const json::Value *page = pagination.if_contains("page"); page && page->is_int64())
        p.page = page->get_int64();
    else if (page && page->is_uint64())
        p.page = qint64(std::min<quint64>(page->get_uint64(), kForecastMaxPage));
    if (const json::Value *total = pagination.if_contains("total_symbols"))
        p.totalSymbols = json::integer(total).value_or(0);
    return p;
}

} // namespace

ForecastRecord readForecastRecord(const json::Object &fields, int horizonMinutes)
{
    ForecastRecord record;
    record.fields = &fields;
    record.horizonMinutes = horizonMinutes;
    record.symbol = json::memberString(fields, "symbol");
    record.status = json::memberString(fields, "status");
    record.shadow = record.status == u"SHADOW";
    record.direction = dominantDirection(fields);
    if (fields.contains("model_quality"))
        record.modelQuality = json::memberString(fields, "model_quality");
    return record;
}

ForecastReply readForecastReply(json::Object &&reply)
{
    auto record = std::make_shared<ForecastReplyRecord>();
    auto source = std::make_shared<const json::Object>(std::move(reply));
    const json::Object &r = *source;
    record->source = source;
    record->status = json::memberString(r, "status");
    if (const json::Value *facets = r.if_contains("facets"); facets && facets->is_object())
        record->facets = readForecastFacets(facets->get_object());
    record->pagination = readForecastPagination(r);
    record->horizons = horizonsFromReply(r);
    const json::Value *data = r.if_contains("data");
    if (data && !data->is_null() && !data->is_array())
        record->error = ForecastReplyError::RecordsNotList;
    record->records = prepareForecastRecords(data, record->horizons);
    std::set<QString> books;
    std::set<QString> timeframes;
    if (data && data->is_array()) {
        for (const json::Value &item : data->get_array()) {
            if (!item.is_object())
                continue;
            const json::Object &object = item.get_object();
            const std::optional<int> h = recordHorizonMinutes(object);
            if (!h || !record->horizons.contains(*h))
                continue;
            if (const json::Value *risks = object.if_contains("trade_risks"); risks && risks->is_array()) {
                for (const json::Value &entry : risks->get_array()) {
                    if (!entry.is_object())
                        continue;
                    if (const QString book = json::memberString(entry.get_object(), "book_key"); !book.isEmpty())
                        books.insert(book);
                    if (const QString timeframe = json::memberString(entry.get_object(), "timeframe"); !timeframe.isEmpty())
                        timeframes.insert(timeframe);
                }
            }
            for (const QString &key : shadowBaselineBookKeys(object))
                books.insert(key);
        }
    }
    record->recordBooks = QStringList(books.begin(), books.end());
    record->recordTimeframes = QStringList(timeframes.begin(), timeframes.end());
    return record;
}

} // namespace analytics
