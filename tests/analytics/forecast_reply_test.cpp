// The forecast reply reader: what it reads of a reply's status, facets, pagination, horizons and
// records, and how it takes null, absent and mistyped values.
#include "analytics/forecasts/forecast_types.h"

#include "support/test_registry.h"

#include <QTest>

using namespace analytics;

namespace {

// A figure as kind:text, "+" marking a finite number.
QString figureText(const ForecastFigure &f)
{
    // Indexed by the value of the kind, so the texts must stay in the order of the enumeration,
    // and a new kind needs an entry here.
    static const char *const kinds[] = {"absent", "null", "bool", "number", "text", "other"};
    // The number 0.25 gives "number+:0.25", the text "40" gives "text:40" and a null gives
    // "null:".
    return QStringLiteral("%1%2:%3").arg(QLatin1String(kinds[int(f.kind)]), f.finite ? QStringLiteral("+") : QString(), f.text);
}

// A missing list is "none" and an empty one is an empty text, which keeps the two apart in the
// table.
QString listText(const std::optional<QStringList> &list) { return list ? list->join(QLatin1Char(',')) : QStringLiteral("none"); }

// One member of the record as a text, by the name a table row gives.
QString fieldText(const ForecastReplyRecord &r, const QString &field)
{
    // Stands in when the reply has no facets, so the list fields below need no check of their own.
    // They then print "none", and the field "facets" tells whether the object was there.
    const ForecastFacets none;
    const ForecastFacets &facets = r.facets ? *r.facets : none;
    if (field == u"status")
        return r.status;
    if (field == u"facets")
        return r.facets ? QStringLiteral("object") : QStringLiteral("none");
    if (field == u"symbols")
        return listText(facets.symbols);
    if (field == u"books")
        return listText(facets.bookKeys);
    if (field == u"timeframes")
        return listText(facets.timeframes);
    if (field == u"pagination") {
        const ForecastPagination &p = r.pagination;
        // The flags are printed as 0 or 1. A page that was not read is "none", whereas a total
        // that was not read is 0.
        return QStringLiteral("carried=%1 paged=%2 page=%3 total=%4")
            .arg(p.carried)
            .arg(p.serverPaged)
            .arg(p.page ? QString::number(*p.page) : QStringLiteral("none"))
            .arg(p.totalSymbols);
    }
    if (field == u"horizons") {
        QStringList h;
        for (int m : r.horizons)
            h.append(QString::number(m));
        return h.join(QLatin1Char(','));
    }
    if (field == u"records") {
        QStringList rows;
        // Prints the horizon of each kept record in the reply's order, enough to see which entries
        // were kept and which horizon they were given.
        for (const ForecastRecord &record : r.records.records)
            rows.append(QString::number(record.horizonMinutes));
        // The space after the word stays when there are no records, hence the "ok " and "malformed
        // " in the table.
        return QStringLiteral("%1 %2").arg(r.error == ForecastReplyError::None ? u"ok" : u"malformed", rows.join(QLatin1Char(',')));
    }
    if (field == u"record") {
        if (r.records.isEmpty())
            return QStringLiteral("none");
        const ForecastRecord &first = r.records[0];
        // A model quality that is absent prints "none", and one sent as null prints an empty text.
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(first.symbol, first.status, first.shadow ? QStringLiteral("shadow") : QStringLiteral("not"), first.direction,
                 first.modelQuality ? *first.modelQuality : QStringLiteral("none"));
    }
    if (field == u"evidence") {
        // The first record's held-out evidence: a figure as kind:text, then its folds and failures.
        if (r.records.isEmpty())
            return QStringLiteral("none");
        const ForecastEvidence &e = r.records[0].sections->validation;
        // Writes a figure in the same form as figureText, so changes to the kinds have to be made
        // in both places.
        const auto figure = [](const ForecastFigure &f) {
            static const char *const kinds[] = {"absent", "null", "bool", "number", "text", "other"};
            return QStringLiteral("%1%2:%3").arg(QLatin1String(kinds[int(f.kind)]), f.finite ? QStringLiteral("+") : QString(), f.text);
        };
        QStringList folds;
        // A fold that is not an object still takes its place in the list as "not", so the
        // positions of the others do not shift.
        for (const ForecastEvidence &fold : e.walkForward)
            folds.append(fold.object ? figure(fold.n) : QStringLiteral("not"));
        QStringList failures;
        for (const ForecastEvidenceFailure &f : e.failures)
            failures.append(f.code + QLatin1Char('=') + figure(f.actual));
        return QStringLiteral("%1 brier=%2 n=%3 up=%4 folds=[%5] failures=[%6]")
            .arg(e.empty ? QStringLiteral("empty") : QStringLiteral("filled"), figure(e.brier), figure(e.n), figure(e.classUp),
                 folds.join(QLatin1Char(',')), failures.join(QLatin1Char(',')));
    }
    if (field == u"sections") {
        // The first record's research checks, data quality and higher-timeframe context.
        if (r.records.isEmpty())
            return QStringLiteral("none");
        const ForecastRecordSections &s = *r.records[0].sections;
        // Stays "none" when no list of checks was sent. An empty list would print "[]".
        QString checks = QStringLiteral("none");
        if (s.qualityChecks) {
            QStringList list;
            // A plus marks a check that passed and an exclamation mark a strict one: "A+,B!,C" has
            // one of each and a third that is neither.
            for (const ForecastQualityCheck &c : *s.qualityChecks)
                list.append(QStringLiteral("%1%2%3").arg(c.code, c.passed ? QStringLiteral("+") : QString(), c.strict ? QStringLiteral("!") : QString()));
            checks = QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        // The closed candles are printed only if a data quality object was read. The context shows
        // the status of its day frame.
        return QStringLiteral("checks=%1 quality=%2 context=%3:%4")
            .arg(checks, s.dataQuality ? s.closedCandles.text : QStringLiteral("none"),
                 s.higherContext.empty ? QStringLiteral("empty") : QStringLiteral("filled"), s.higherContext.day.status.string());
    }
    if (field == u"tradeRisks") {
        // The first record's trade-risk entries: key, then whether the rates are whole.
        if (r.records.isEmpty())
            return QStringLiteral("none");
        QStringList entries;
        // The plus stands for a complete set of rates. An entry without it is still listed under
        // its key.
        for (const ForecastTradeRisk &e : r.records[0].sections->tradeRisks)
            entries.append(e.key + (e.ratesAvailable ? QStringLiteral("+") : QString()));
        return entries.join(QLatin1Char(','));
    }
    if (field == u"bookRisks") {
        // The first record's rolling book figures: book=brier/counts.
        if (r.records.isEmpty())
            return QStringLiteral("none");
        QStringList books;
        // The map is walked in key order, so the text does not depend on the order in which the
        // backend sent the books.
        const QMap<QString, ForecastBookRisk> &risks = r.records[0].sections->riskByBook;
        // "none" after the slash means no counts at all, and an empty text means counts without a
        // readable stop-first figure.
        for (auto it = risks.cbegin(); it != risks.cend(); ++it)
            books.append(it.key() + QLatin1Char('=') + it->brier.text + QLatin1Char('/')
                         + (it->counts ? it->stopFirstCount.text : QStringLiteral("none")));
        return books.join(QLatin1Char(','));
    }
    if (field == u"research") {
        // BTC's research: its parts listed, then what the mistyped members read as.
        if (!r.research.contains(QStringLiteral("BTC")))
            return QStringLiteral("none");
        const ForecastResearch &x = r.researchFor(QStringLiteral("BTC"));
        QStringList capacity;
        // The keys are texts and sort character by character, so "240" comes before "60" in the
        // expected values.
        for (auto it = x.capacity.cbegin(); it != x.capacity.cend(); ++it)
            capacity.append(it.key() + QLatin1Char('=') + (it->foldTargetsUpperBound ? QString::number(it->foldTargetsUpperBound->size()) : QStringLiteral("none")));
        QStringList horizons;
        // For each horizon: whether an interval was read, the number of folds, then the candle
        // failures. The exclamation mark is the reader's own flag for no failures and is printed
        // beside the count, so that 0 and "none" can be told apart from it.
        for (auto it = x.horizons.cbegin(); it != x.horizons.cend(); ++it)
            horizons.append(QStringLiteral("%1=%2/%3/%4%5").arg(it.key(), it->brierDeltaCi95 ? QStringLiteral("ci") : QStringLiteral("-"))
                                .arg(it->folds)
                                .arg(it->candles.qualityFailures ? QString::number(it->candles.qualityFailures->size()) : QStringLiteral("none"),
                                     it->candles.noQualityFailures ? QStringLiteral("!") : QString()));
        QStringList books;
        for (const ForecastCostReplayBook &b : x.costBooks)
            books.append(b.bookKey + QLatin1Char(':') + b.intrabar.text);
        // The coverage shown is the status of the daily frame, and only if coverage was listed.
        return QStringLiteral("status=%1 stale=%2 coverage=%3 capacity=[%4] horizons=[%5] replay=%6[%7]")
            .arg(x.status, x.coverageStale.isTrue() ? QStringLiteral("yes") : QStringLiteral("no"),
                 x.coverageListed ? x.frame1d.status.string() : QStringLiteral("none"), capacity.join(QLatin1Char(',')),
                 horizons.join(QLatin1Char(',')), x.costReplay ? QStringLiteral("yes") : QStringLiteral("no"), books.join(QLatin1Char(',')));
    }
    if (field == u"baseline") {
        // The first record's shadow baseline: the live book, the books read, the keys shown.
        if (r.records.isEmpty())
            return QStringLiteral("none");
        const ForecastShadowBaseline &b = r.records[0].sections->shadowBaseline;
        QStringList books;
        // For each book: comparison status, closed trades, unavailable trades and whether an
        // aligned interval was read. A book without any of these prints as "a::::-".
        for (auto it = b.books.cbegin(); it != b.books.cend(); ++it)
            books.append(QStringLiteral("%1:%2:%3:%4:%5")
                             .arg(it.key(), it->comparisonStatus, it->all.closed.text, it->unavailableTrades.text,
                                  it->alignedDelta ? QStringLiteral("ci") : QStringLiteral("-")));
        // Books are all those read, while keys are those to be shown. The two lists differ on
        // purpose, and the table checks both.
        return QStringLiteral("live=%1:%2:%3 incomplete=%4 refs=[%5] books=[%6] keys=[%7] at=%8")
            .arg(b.liveBookKnown ? QStringLiteral("known") : QStringLiteral("none"), b.liveKey, b.liveSource,
                 b.incomplete ? QStringLiteral("yes") : QStringLiteral("no"), b.referenceBooks.join(QLatin1Char(',')),
                 books.join(QLatin1Char(',')), b.keys.join(QLatin1Char(',')), b.computedAtMs.text);
    }
    if (field == u"reliability") {
        // The first record's grade and the metrics beside it.
        if (r.records.isEmpty())
            return QStringLiteral("none");
        const ForecastReliability &g = r.records[0].sections->reliability;
        // The first call fills places 1 to 9 and the second the tenth. Figures that were not sent
        // print "absent:", also for the UP class and the 30-day window.
        return QStringLiteral("%1 status=%2 reasons=[%3] band=%4/%5 n=%6 days=%7 brier=%8 up=%9 recent30=%10")
            .arg(g.object ? QStringLiteral("object") : QStringLiteral("not"), figureText(g.status), g.reasons.join(QLatin1Char(',')),
                 figureText(g.bandObserved), figureText(g.bandN), figureText(g.n), figureText(g.dayBlocks),
                 g.brierAdvantage ? QStringLiteral("%1..%2").arg(g.brierAdvantage->low).arg(g.brierAdvantage->high) : QStringLiteral("none"),
                 figureText(g.byClass("UP").precision))
            .arg(figureText(g.recentWindow("30").n));
    }
    if (field == u"readings") {
        // The first record's symbol kind, probabilities, range calibration, price basis and window.
        if (r.records.isEmpty())
            return QStringLiteral("none");
        const ForecastRecord &first = r.records[0];
        const ForecastRecordSections &s = *first.sections;
        // There are two windows: window comes from the record's own policy section and replyWindow
        // from the top of the reply.
        return QStringLiteral("symbol=%1 up=%2 highest=%3 factor=%4 range=%5 method=%6 window=%7 replyWindow=%8")
            .arg(first.symbolIsText ? QStringLiteral("text") : QStringLiteral("not"), figureText(s.probabilityUp),
                 s.highestProbability ? QString::number(*s.highestProbability) : QStringLiteral("none"), figureText(s.rangeFactor),
                 figureText(s.publishedRange), figureText(s.pricePredictionMethod), figureText(s.policyWindowDays),
                 figureText(r.validationWindowDays));
    }
    if (field == u"recordBooks")
        return r.recordBooks.join(QLatin1Char(','));
    if (field == u"recordTimeframes")
        return r.recordTimeframes.join(QLatin1Char(','));
    // A misspelt field name in a row stops the run here and cannot pass as an empty text. As
    // qFatal does not return, no value is needed after it.
    qFatal("unknown field");
}

} // namespace

// Nearly all of the checking is one table: a reply as JSON, the name of a field and the text
// fieldText() should give for it. A new rule usually needs just a new row. The second test covers
// what text cannot show, namely which object a record points to.
class ForecastReplyTest : public QObject {
    Q_OBJECT

private slots:
    void readsReply_data()
    {
        // The reply is JSON source, so a row can send a wrong type or leave a member out.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("status text") << QByteArray(R"({"status":"DISABLED"})") << "status" << "DISABLED";
        // A status of another type is not converted: 3 gives an empty text, not "3".
        QTest::newRow("status not a text") << QByteArray(R"({"status":3})") << "status" << "";
        QTest::newRow("facets absent") << QByteArray(R"({})") << "facets" << "none";
        QTest::newRow("facets null") << QByteArray(R"({"facets":null})") << "facets" << "none";
        QTest::newRow("facets a list") << QByteArray(R"({"facets":["BTC"]})") << "facets" << "none";
        // Asks for symbols and not for facets: the empty object is accepted, but it carries no
        // list.
        QTest::newRow("facets empty object") << QByteArray(R"({"facets":{}})") << "symbols" << "none";
        // The order and the second ETH stay as sent, and only 7 and null are dropped. Books and
        // timeframes below do drop repeats.
        QTest::newRow("symbols keep order and repeats, drop non-texts")
            << QByteArray(R"({"facets":{"symbols":["ETH","BTC","ETH",7,null]}})") << "symbols" << "ETH,BTC,ETH";
        QTest::newRow("symbols not a list") << QByteArray(R"({"facets":{"symbols":"BTC"}})") << "symbols" << "none";
        // The empty expected text differs from the "none" of the row above: a list with nothing in
        // it is not a missing list.
        QTest::newRow("an empty symbols list is a list") << QByteArray(R"({"facets":{"symbols":[]}})") << "symbols" << "";
        // The text "c" is no object and the key 5 is no text, so both go. The second b goes as a
        // repeat, leaving b and a in the order first seen, not sorted.
        QTest::newRow("books by key, unique")
            << QByteArray(R"({"facets":{"books":[{"book_key":"b"},{"book_key":"a"},"c",{"book_key":5},{"book_key":"b"}]}})")
            << "books" << "b,a";
        // The order is that of first appearance, with 1d ahead of 15m, and not by length.
        QTest::newRow("timeframes unique, empty texts dropped")
            << QByteArray(R"({"facets":{"timeframes":["1d","15m","","4h","15m",1]}})") << "timeframes" << "1d,15m,4h";
        QTest::newRow("pagination absent") << QByteArray(R"({})") << "pagination" << "carried=0 paged=0 page=none total=0";
        // An empty object counts as carried, but not as paged by the server. A list, in the next
        // row, is not even carried.
        QTest::newRow("pagination empty object") << QByteArray(R"({"pagination":{}})") << "pagination"
                                                 << "carried=1 paged=0 page=none total=0";
        QTest::newRow("pagination not an object") << QByteArray(R"({"pagination":[1]})") << "pagination"
                                                  << "carried=0 paged=0 page=none total=0";
        QTest::newRow("page and total") << QByteArray(R"({"pagination":{"page":3,"total_symbols":41}})") << "pagination"
                                        << "carried=1 paged=1 page=3 total=41";
        // Page and total follow different rules: the text "3" is no page, while the text "41" is
        // read as 41. The reply still counts as paged.
        QTest::newRow("page as text is no page, total as text is read")
            << QByteArray(R"({"pagination":{"page":"3","total_symbols":"41"}})") << "pagination"
            << "carried=1 paged=1 page=none total=41";
        // The value is the largest unsigned 64-bit number, which does not fit a signed one. It is
        // held at 1000000 and neither wraps round nor is dropped.
        QTest::newRow("page past the largest") << QByteArray(R"({"pagination":{"page":18446744073709551615}})")
                                               << "pagination" << "carried=1 paged=1 page=1000000 total=0";
        // A page has to be written as an integer, so even 2.0 is refused. A total of 1.5 is not
        // cut to 1 but reads 0.
        QTest::newRow("fractional total, real page") << QByteArray(R"({"pagination":{"page":2.0,"total_symbols":1.5}})")
                                                     << "pagination" << "carried=1 paged=1 page=none total=0";
        // The text "60" and the number 60 are one horizon. Zero, the negative and the fraction are
        // dropped, and the rest is sorted.
        QTest::newRow("horizons listed, unique, ascending") << QByteArray(R"({"horizons":[240,"60",60,0,-5,1.5]})")
                                                            << "horizons" << "60,240";
        // An empty list falls back on the records. The one without a horizon counts as 60, which
        // joins the 240 of the other.
        QTest::newRow("horizons from the records") << QByteArray(R"({"horizons":[],"data":[{"horizon_minutes":240},{}]})")
                                                   << "horizons" << "60,240";
        // With neither a list nor records the reader falls back on its own three horizons.
        QTest::newRow("no horizons") << QByteArray(R"({"horizons":null})") << "horizons" << "30,60,240";
        // The 15-minute record goes because 15 is not among the listed horizons, and the text
        // "240" matches as a number. The bare 3 is not dropped: like the empty object it becomes a
        // 60-minute record, hence the two 60s.
        QTest::newRow("records of the reply's horizons")
            << QByteArray(R"({"horizons":[60,240],"data":[{"horizon_minutes":15},{"horizon_minutes":"240"},3,{}]})")
            << "records" << "ok 240,60,60";
        // Absent or null data means no records and is no error. Only a value of another type, as
        // in the object two rows below, marks the reply malformed.
        QTest::newRow("records absent") << QByteArray(R"({})") << "records" << "ok ";
        QTest::newRow("records null") << QByteArray(R"({"data":null})") << "records" << "ok ";
        QTest::newRow("records not a list") << QByteArray(R"({"data":{"horizon_minutes":60}})") << "records" << "malformed ";
        // A record's identity and leading direction, read once.
        QTest::newRow("record read")
            << QByteArray(R"({"data":[{"symbol":"BTC","status":"SHADOW","forecast_contract":"candle-forecast-v2",
                 "probabilities":{"UP":0.5,"DOWN":0.2,"SIDEWAYS":0.3}}]})")
            << "record" << "BTC|SHADOW|shadow|UP|none";
        // A null symbol and a status of 7 read as empty. No direction is given although UP is 0.9,
        // because the record is not a shadow forecast. The null quality is empty here, not "none".
        QTest::newRow("record null symbol, status not a text")
            << QByteArray(R"({"data":[{"symbol":null,"status":7,"model_quality":null,"probabilities":{"UP":0.9,"DOWN":0,"SIDEWAYS":0.1}}]})")
            << "record" << "||not||";
        // In small letters the status is kept as sent, but it makes the record neither a shadow
        // forecast nor a pending one.
        QTest::newRow("record status compared exactly") << QByteArray(R"({"data":[{"symbol":"BTC","status":"shadow","model_quality":"NO_EDGE"}]})")
                                                        << "record" << "BTC|shadow|not||NO_EDGE";
        // The same status in capitals but without the current contract is replaced by
        // V2_MODEL_PENDING, and the record no longer counts as shadow.
        QTest::newRow("record of an older contract is pending") << QByteArray(R"({"data":[{"symbol":"ETH","status":"SHADOW"}]})")
                                                                << "record" << "ETH|V2_MODEL_PENDING|not||none";
        // UP and DOWN share the top at 0.4, so no single direction leads and the result is MIXED.
        QTest::newRow("record tied directions")
            << QByteArray(R"({"data":[{"status":"SHADOW","forecast_contract":"candle-forecast-v2",
                 "probabilities":{"UP":0.4,"DOWN":0.4,"SIDEWAYS":0.2}}]})")
            << "record" << "|SHADOW|shadow|MIXED|none";
        // 1.2 is above 1 and "0.1" is a text. The direction stays empty; the one usable figure,
        // SIDEWAYS at 0, does not win by default.
        QTest::newRow("record probability out of range or as text")
            << QByteArray(R"({"data":[{"status":"SHADOW","forecast_contract":"candle-forecast-v2",
                 "probabilities":{"UP":1.2,"DOWN":"0.1","SIDEWAYS":0}}]})")
            << "record" << "|SHADOW|shadow||none";
        // The first record has no horizon and counts as 60, so it is kept. It gives z and a from
        // its trade risks, live as the live book and x because it has trades. The second record is
        // at 240, outside the list, so its book is missing. The result is sorted.
        QTest::newRow("record books: trade risks and baseline, kept horizons only")
            << QByteArray(R"({"horizons":[60],"data":[
                 {"trade_risks":[{"book_key":"z"},{"book_key":""},7,{"book_key":"a"}],
                  "shadow_baseline":{"live_book":{"available":true,"book_key":"live"},"books":{"live":{},"x":{"groups":{"all":{"trades":2}}}}}},
                 {"horizon_minutes":240,"trade_risks":[{"book_key":"other"}]}]})")
            << "recordBooks" << "a,live,x,z";
        // The evidence sections of a record, read once with it.
        QTest::newRow("evidence absent") << QByteArray(R"({"data":[{}]})") << "evidence"
                                         << "empty brier=absent: n=absent: up=absent: folds=[] failures=[]";
        // A list in place of the object reads exactly like no evidence.
        QTest::newRow("evidence not an object") << QByteArray(R"({"data":[{"validation":[1]}]})") << "evidence"
                                                << "empty brier=absent: n=absent: up=absent: folds=[] failures=[]";
        // The figures keep their kind: "40" stays a text and null stays null. The fold 3 keeps its
        // place as "not". Among the failures the bare "x" is dropped, but the object with code 5
        // stays with an empty code and its value.
        QTest::newRow("evidence figures by kind")
            << QByteArray(R"({"data":[{"validation":{"brier":0.25,"n":"40","classwise_calibration_error":{"UP":null},
                 "walk_forward":[{"n":12},3,{}],"evidence_failures":[{"code":"FORWARD_SAMPLES","actual":[1,2]},"x",{"code":5,"actual":true}]}}]})")
            << "evidence"
            << "filled brier=number+:0.25 n=text:40 up=null: folds=[number+:12,not,absent:] failures=[FORWARD_SAMPLES=other:[1,2],=bool:true]";
        // An object in place of the folds gives no folds, yet the section counts as filled because
        // n is there.
        QTest::newRow("evidence folds not a list") << QByteArray(R"({"data":[{"validation":{"walk_forward":{"n":1},"n":7}}]})")
                                                   << "evidence" << "filled brier=absent: n=number+:7 up=absent: folds=[] failures=[]";
        QTest::newRow("sections absent") << QByteArray(R"({"data":[{}]})") << "sections" << "checks=none quality=none context=empty:";
        // Each section has the wrong shape or is empty. An empty context object counts as empty,
        // the same as one that was not sent.
        QTest::newRow("sections mistyped")
            << QByteArray(R"({"data":[{"validation":{"quality_checks":{"code":"X"}},"data_quality":[1],"higher_timeframe_context":{}}]})")
            << "sections" << "checks=none quality=none context=empty:";
        // The entry 7 is dropped. C shows both exact rules: "pass" in small letters is not a pass,
        // and the text "true" does not make a check strict.
        QTest::newRow("sections read")
            << QByteArray(R"({"data":[{"validation":{"quality_checks":[{"code":"A","status":"PASS"},7,{"code":"B","strict":true},{"code":"C","status":"pass","strict":"true"}]},
                 "data_quality":{"closed_candles":120},"higher_timeframe_context":{"1d":{"status":"READY"},"1w":3}}]})")
            << "sections" << "checks=[A+,B!,C] quality=120 context=filled:READY";
        // A record's trade risks and its books' rolling figures, read once with it.
        QTest::newRow("trade risks absent") << QByteArray(R"({"data":[{}]})") << "tradeRisks" << "";
        QTest::newRow("trade risks not a list") << QByteArray(R"({"data":[{"trade_risks":{"book_key":"a"}}]})") << "tradeRisks" << "";
        // The key joins book, trade, timeframe and direction with colons, and a missing part
        // leaves its place empty, as in ":x::". The id 1.0 stays "1.0" as sent. Only the first
        // entry has three numeric rates: b has one as a text, and the last sends a list.
        QTest::newRow("trade risks: object entries keyed as sent")
            << QByteArray(R"({"data":[{"trade_risks":[{"book_key":"a","trade_id":7,"timeframe":"4h","direction":"LONG",
                 "rates":{"stop_first":0.2,"target_first":0.5,"unresolved":0.3}},null,
                 {"book_key":"b","trade_id":1.0,"direction":null,"rates":{"stop_first":0.2,"target_first":"0.5","unresolved":0.3}},
                 {"trade_id":"x","rates":[0.2,0.5,0.3]}]}]})")
            << "tradeRisks" << "a:7:4h:LONG+,b:1.0::,:x::";
        // A list of risks has no book keys, so nothing is read from it.
        QTest::newRow("book risks absent or mistyped")
            << QByteArray(R"({"data":[{"forward_policy_validation":{"risk_by_book":[{"brier":0.1}]}}]})") << "bookRisks" << "";
        // The counts of a hold a null, so they are there but have no figure, giving "a=0.125/".
        // The empty counts of c read as none. The text "x" is kept as its brier, and b is dropped
        // as it is no object.
        QTest::newRow("book risks: object entries, counts only when filled")
            << QByteArray(R"({"data":[{"forward_policy_validation":{"risk_by_book":{"a":{"brier":0.125,"counts":{"stop_first":null}},
                 "b":7,"c":{"brier":"x","counts":{}}}}}]})")
            << "bookRisks" << "a=0.125/,c=x/none";
        // A record's shadow baseline, read once with it.
        QTest::newRow("baseline absent") << QByteArray(R"({"data":[{"shadow_baseline":[1]}]})") << "baseline"
                                         << "live=none:: incomplete=no refs=[] books=[] keys=[] at=";
        // All object books are read, so c goes and d stays. Only two are to be shown: a as the
        // live book, though it has no trades, and b with four. d has 0 trades and is left out of
        // the keys.
        QTest::newRow("baseline read, mistyped entries left out")
            << QByteArray(R"({"data":[{"shadow_baseline":{"live_book":{"available":true,"book_key":"a","source":"admin"},
                 "refresh_pending":"true","truncated":true,"reference_books":["b",3,null],"computed_at_ms":1700000000000,
                 "books":{"a":{},"b":{"comparison":{"status":"READY","intervals":{"aligned_delta":[0.1,0.2]}},
                   "groups":{"all":{"closed":4,"trades":4},"unavailable":{"trades":"2"}}},"c":7,"d":{"groups":{"all":{"trades":0}}}}}}]})")
            << "baseline" << "live=known:a:admin incomplete=yes refs=[b] books=[a::::-,b:READY:4:2:ci,d::::-] keys=[a,b] at=1700000000000";
        // The text "true" does not confirm the live book, so neither its key nor its source is
        // taken although the section is known. The book a is still shown, on the strength of its
        // one trade.
        QTest::newRow("baseline live book unverified")
            << QByteArray(R"({"data":[{"shadow_baseline":{"live_book":{"available":"true","book_key":"a"},"refresh_pending":false,
                 "books":{"a":{"groups":{"all":{"trades":1}}}}}}]})")
            << "baseline" << "live=known:: incomplete=no refs=[] books=[a::::-] keys=[a] at=";
        // A confirmed live book with a null key has no key to show, and none is made up for it.
        QTest::newRow("baseline live key null")
            << QByteArray(R"({"data":[{"shadow_baseline":{"live_book":{"available":true,"book_key":null},"books":{}}}]})")
            << "baseline" << "live=known:: incomplete=no refs=[] books=[] keys=[] at=";
        // The number 7 is printed as the live key and matches the book named "7" in the text, but
        // it does not earn that book a place among the keys shown.
        QTest::newRow("baseline live key a number, as sent")
            << QByteArray(R"({"data":[{"shadow_baseline":{"live_book":{"available":true,"book_key":7},"books":{"7":{}}}}]})")
            << "baseline" << "live=known:7: incomplete=no refs=[] books=[7::::-] keys=[] at=";
        // A coin's historical research, read once with the reply.
        QTest::newRow("research absent") << QByteArray(R"({"historical_research":{"ETH":{"status":"COMPLETE"}}})") << "research" << "none";
        // An empty object for the coin counts as no research, the same as when only another coin
        // has some.
        QTest::newRow("research empty")
            << QByteArray(R"({"historical_research":{"BTC":{}},"data":[]})") << "research" << "none";
        // One member, even a mistyped one, makes the research present. Each part inside is empty
        // or of the wrong type and reads as not there: the text "true" is not stale, and an empty
        // replay is no replay.
        QTest::newRow("research with empty parts")
            << QByteArray(R"({"historical_research":{"BTC":{"status":7,"coverage_stale":"true","coverage":{},
                 "training_readiness":{"horizons":{}},"report":{"horizons":[],"trade_cost_replay":{}}}}})")
            << "research" << "status= stale=no coverage=none capacity=[] horizons=[] replay=no[]";
        // The bound list of 60 counts 3 with its null and text. For 240 an interval of one number
        // is none, folds of 3 are no list and give 0, and one of two failures is an object. The
        // empty failure list of 60 gives 0 and the mark. In the replay "b" is dropped, while the
        // book with key 5 stays with an empty key.
        QTest::newRow("research parts read, mistyped entries left out")
            << QByteArray(R"({"historical_research":{"BTC":{"status":"COMPLETE","coverage_stale":true,"coverage":{"1d":{"status":"GAPPED"},"5m":3},
                 "training_readiness":{"horizons":{"60":{"fold_targets_upper_bound":[1,null,"x"]},"240":{"fold_targets_upper_bound":"3"},"30":[1]}},
                 "report":{"horizons":{"60":{"comparison":{"brier_delta_ci95":[0.1,0.2]},"folds":[{},{}],"variants":{"candles":{"quality_failures":[]}}},
                   "240":{"comparison":{"brier_delta_ci95":[0.1]},"folds":3,"variants":{"candles":{"quality_failures":[7,{"code":"A"}]}}}},
                   "trade_cost_replay":{"books":[{"book_key":"a","exclusions":{"INTRABAR_ENTRY_UNRESOLVED":2}},"b",{"book_key":5}]}}}},"data":[]})")
            << "research"
            << "status=COMPLETE stale=yes coverage=GAPPED capacity=[240=none,60=3] horizons=[240=-/0/1,60=ci/2/0!] replay=yes[a:2,:]";
        QTest::newRow("reliability absent")
            << QByteArray(R"({"data":[{}]})") << "reliability"
            << "not status=absent: reasons=[] band=absent:/absent: n=absent: days=absent: brier=none up=absent: recent30=absent:";
        // Values of the wrong type give the same result as the row before, so the grade needs no
        // separate state for them.
        QTest::newRow("reliability a list, metrics a text")
            << QByteArray(R"({"data":[{"reliability":[1],"reliability_metrics":"x"}]})") << "reliability"
            << "not status=absent: reasons=[] band=absent:/absent: n=absent: days=absent: brier=none up=absent: recent30=absent:";
        // The status 7 stays a number and is not rejected. The second A and the entries that are
        // no text leave the reasons A and B. The interval has a text as its upper end, so the
        // whole of it is dropped, not just that end.
        QTest::newRow("reliability read, repeated and mistyped reasons left out")
            << QByteArray(R"({"data":[{"reliability":{"status":7,"reasons":["A",3,"B","A",null],"probability_band":{"observed":0.5,"n":null}},
                 "reliability_metrics":{"n":"12","uncertainty":{"day_blocks":9,"intervals":{"brier_advantage":[0.1,"0.2"]}},
                 "by_class":{"UP":{"precision":0.25}},"recent_windows":{"30":{"n":4},"7":[]}}}]})")
            << "reliability"
            << "object status=number+:7 reasons=[A,B] band=number+:0.5/null: n=text:12 days=number+:9 brier=none up=number+:0.25 recent30=number+:4";
        // A single text is not taken as a list of one reason. Two numbers make an interval, and a
        // negative lower end is allowed.
        QTest::newRow("reliability intervals of two numbers")
            << QByteArray(R"({"data":[{"reliability":{"reasons":"A"},"reliability_metrics":{"uncertainty":{"intervals":{"brier_advantage":[-0.5,1]}}}}]})")
            << "reliability"
            << "object status=absent: reasons=[] band=absent:/absent: n=absent: days=absent: brier=-0.5..1 up=absent: recent30=absent:";
        // A symbol of 5 is marked as no text, so a caller can tell it from an empty symbol, which
        // the next row sends.
        QTest::newRow("readings absent")
            << QByteArray(R"({"data":[{"symbol":5}]})") << "readings"
            << "symbol=not up=absent: highest=none factor=absent: range=absent: method=absent: window=absent: replyWindow=absent:";
        // A list of probabilities gives neither an UP figure nor a highest one. The policy window
        // is null and not absent, as its section was there and held a null.
        QTest::newRow("readings of mistyped sections")
            << QByteArray(R"({"validation_window_days":"21","data":[{"symbol":"","probabilities":[0.5],"range_calibration":3,
                 "validation":[],"forward_policy_validation":{"window_days":null}}]})")
            << "readings"
            << "symbol=text up=absent: highest=none factor=absent: range=absent: method=absent: window=null: replyWindow=text:21";
        // The text "0.9" is shown for UP but does not compete for the highest. That is 0.7, from a
        // member that is none of the three directions.
        QTest::newRow("readings: the highest finite probability of any member")
            << QByteArray(R"({"validation_window_days":14,"data":[{"symbol":"BTC","probabilities":{"UP":"0.9","DOWN":0.2,"X":0.7,"SIDEWAYS":null},
                 "range_calibration":{"factor":1.5,"published_range":"legacy"},"validation":{"price_prediction_method":"benchmark"},
                 "forward_policy_validation":{"window_days":30.5}}]})")
            << "readings"
            << "symbol=text up=text:0.9 highest=0.7 factor=number+:1.5 range=text:legacy method=text:benchmark window=number+:30.5 replyWindow=number+:14";
        // The timeframe 5 is no text and is dropped, and the rest is sorted as text, whatever the
        // order of the trades.
        QTest::newRow("record timeframes") << QByteArray(R"({"data":[{"trade_risks":[{"timeframe":"4h"},{"timeframe":"1h"},{"timeframe":5}]}]})")
                                           << "recordTimeframes" << "1h,4h";
    }

    void readsReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const ForecastReply record = readForecastReply(json::decode(reply).as_object());
        // Even a reply with wrong types throughout gives a record to read, and the check guards
        // the access below.
        QVERIFY(record);
        QCOMPARE(fieldText(*record, field), expected);
    }

    // Checks which object the fields of a record point to: a bare one for an older contract,
    // otherwise the very object inside the reply.
    void recordsPointIntoTheHeldReply()
    {
        const ForecastReply record =
            readForecastReply(json::decode(R"({"data":[{"symbol":"BTCUSDT","status":"SHADOW"}]})").as_object());
        // Makes sure there is a record before the first one is used below.
        QCOMPARE(record->records.size(), 1);
        // An older contract's published record is a bare pending stand-in.
        QCOMPARE(json::encode(*record->records[0].fields),
                 QByteArray(R"({"symbol":"BTCUSDT","status":"V2_MODEL_PENDING","horizon_minutes":60})"));
        // The same record with the current contract, so the contract alone decides between the two
        // cases.
        const ForecastReply current = readForecastReply(
            json::decode(R"({"data":[{"symbol":"BTCUSDT","status":"SHADOW","forecast_contract":"candle-forecast-v2"}]})").as_object());
        // Compares addresses, not contents: an equal copy would fail. The fields point into the
        // decoded source that the reply holds, so they must not be used after the reply is gone.
        QCOMPARE(current->records[0].fields, &current->source->at("data").as_array()[0].as_object());
    }
};

QV_TEST_CLASS(ForecastReplyTest)
#include "forecast_reply_test.moc"
