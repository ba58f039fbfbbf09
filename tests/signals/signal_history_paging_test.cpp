// Paging VIRE Dozazo Rizevazo into the past: the even sampling, the MACD turn rule, the 4,000-row
// budget with its kept rows, and the older-page loads against the loopback backend (the pull of
// 8 px, the pointer kinds followed, zoom and pan at the edge, the guards and the throttle, the
// merge only into the reply asked for, empty pages and failures).
#include "signal_history_rig.h"

#include "support/test_registry.h"

#include "signals/history/signal_history_rows.h"

#include <QTest>

using namespace testsupport;
using namespace historytest;

namespace {

// Builds one row as the backend sends it. The text timestamp is what keyOf() and the merge
// identify a row by, while the number in timestamp_ms serves as the paging cursor.
json::Object macdRow(qint64 ms, const QString &direction, double histogram)
{
    json::Object reading;
    reading["direction"] = json::str(direction);
    reading["histogram"] = histogram;
    json::Object profiles;
    profiles["fast"] = reading;
    json::Object row;
    // Made from the same milliseconds in UTC, so the texts have one fixed form and sort in the
    // order of time. budgetKeepsEventsTurnsAndEnds compares them with < on that ground.
    row["timestamp"] = json::str(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
    row["timestamp_ms"] = ms;
    row["macd_profiles"] = std::move(profiles);
    return row;
}

// `count` rows a minute apart from `start`, all LONG with a positive histogram (no turns) except
// where `turnAt` holds an index.
json::Array steadyRows(qint64 start, int count, const QSet<int> &turnAt = {})
{
    json::Array rows;
    // One index in `turnAt` gives two turns, into SHORT and back to LONG. Two neighbouring indices
    // such as 1500 and 1501 also give two, at 1499/1500 and at 1501/1502.
    for (int i = 0; i < count; ++i)
        rows.push_back(macdRow(start + qint64(i) * 60000, turnAt.contains(i) ? QStringLiteral("SHORT") : QStringLiteral("LONG"), 1.0));
    return rows;
}

// Goes through the same timestampKey() that the tests use for events, so rows, events and price
// points can be looked up in one set.
QString keyOf(const json::Value &row)
{
    return sig::timestampKey(row.get_object().if_contains("timestamp"));
}

// Builds the event for other devices too, through the second argument. The id is fixed at 0, so
// down, move and up belong to one pointer.
plot::PointerEvent mouse(Qt::MouseButtons buttons, plot::PointerEvent::Device device = plot::PointerEvent::Device::Mouse)
{
    plot::PointerEvent e;
    e.device = device;
    e.buttons = buttons;
    e.id = 0;
    return e;
}

} // namespace

// The first tests call the sampling, turn and merge functions directly with rows made above. The
// later ones follow one path: serveOlder(), then loaded(), then a pull or a transform change, then
// a look at the paging state and the count of older requests.
class SignalHistoryPagingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalHistoryRig> rig;
    std::unique_ptr<sig::SignalHistoryState> state;

    // A state that has loaded the fixture (macd, 6 rows, more history).
    void loaded(sig::HistoryMode mode = sig::HistoryMode::macd)
    {
        // The mode is set through the stored preference, so it has to be written before the state
        // starts.
        platform::preferences().setString(rig->scoped(sig::history_pref::kMode), sig::historyModeName(mode));
        state = std::make_unique<sig::SignalHistoryState>(rig->services());
        // Sets no linked coin and no loading callback, so the state has to work without either.
        sig::SignalHistoryState::Host host;
        host.sharedSymbol = &rig->shared;
        state->start(host);
        QTRY_VERIFY(state->data() && !state->loadInProgress());
        // Confirms a known starting point: one full load and no paging request yet.
        QCOMPARE(rig->requests().size(), 1);
    }
    // Splits the handler by kind of request: a full load gets the fixture with status 200 at once,
    // and only an older page gets the given body, delay and status. It has to be called before
    // loaded(), whose first request needs the fixture.
    void serveOlder(const QByteArray &page, int delayMs = 0, int status = 200)
    {
        // Everything is captured by value, because the handler is called long after this function
        // has returned.
        rig->backend.onHandler("GET", kPath, [page, delayMs, status](const RecordedRequest &request) {
            // The cursor parameter is what tells a paging request from a full load;
            // olderRequests() counts by the same mark.
            const bool older = request.query.hasQueryItem(QStringLiteral("before_time_ms"));
            FakeResponse response = FakeResponse::json(older ? status : 200, older ? page : macdFixture());
            response.delayMs = request.query.hasQueryItem(QStringLiteral("before_time_ms")) ? delayMs : 0;
            return response;
        });
    }
    // Three rows, so a merge with the 6 rows of the fixture gives 9, the number the paging tests
    // look for.
    QByteArray olderPage(bool more = true) const
    {
        json::Object page;
        page["data"] = steadyRows(1765950000000, 3);
        page["has_more_history"] = more;
        return json::encode(json::Value(page));
    }
    int olderRequests() const
    {
        // Counted from the rig's log of all requests, so full loads such as the one in loaded()
        // are left out.
        int n = 0;
        for (const RecordedRequest &r : rig->requests())
            n += r.query.hasQueryItem(QStringLiteral("before_time_ms")) ? 1 : 0;
        return n;
    }
    // Presses and moves once by `px`, without a release. The gesture stays open, so a test can add
    // further moves to the same pull.
    void pull(sig::HistoryMode mode, double px, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        state->pointerDown(mode, mouse(buttons));
        state->pointerMove(mode, mouse(buttons), px);
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<SignalHistoryRig>();
        rig->signIn();
    }
    void cleanup()
    {
        state.reset();
        rig.reset();
    }

    void evenlySampleIndices_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("count 0") << 5 << 0 << QList<int>{};
        QTest::newRow("count at least the length") << 3 << 5 << QList<int>{10, 11, 12};
        // For a single pick from 4 entries the position is 2, the upper of the two middle ones.
        QTest::newRow("one: the middle") << 4 << 1 << QList<int>{12};
        QTest::newRow("two: the ends") << 5 << 2 << QList<int>{10, 14};
        // round(4 x i / 3) = 0, 1.33, 2.67, 4 -> 0, 1, 3, 4.
        QTest::newRow("spread") << 5 << 4 << QList<int>{10, 11, 13, 14};
        // round(2 x 1 / 4 ...) halves go away from zero: 0, 0.5, 1, 1.5, 2 -> 0, 1, 1, 2, 2.
        QTest::newRow("halves, no repeats") << 3 << 5 << QList<int>{10, 11, 12};
        // round(3 x i / 2) = 0, 1.5, 3 -> 0, 2, 3, which picks 10, 12 and 13.
        QTest::newRow("halves up") << 4 << 3 << QList<int>{10, 12, 13};
    }
    void evenlySampleIndices()
    {
        QFETCH(int, length);
        QFETCH(int, count);
        QFETCH(QList<int>, expected);
        QList<int> indices;
        // The entries start at 10, so a function that returned positions instead of the entries
        // would fail.
        for (int i = 0; i < length; ++i)
            indices << 10 + i;
        QCOMPARE(sig::evenlySampleIndices(indices, count), expected);
    }

    void macdTurnBetween_data()
    {
        // `a` and `b` are the macd_profiles of two rows, the earlier one first.
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("turn");
        QTest::newRow("direction flips") << QByteArray(R"({"p":{"direction":"LONG","histogram":1}})")
                                         << QByteArray(R"({"p":{"direction":"SHORT","histogram":1}})") << true;
        // The words are compared without regard to case and outer blanks. The histogram changes
        // from 1 to 2 but stays on the same side of zero.
        QTest::newRow("same word, case and blanks") << QByteArray(R"({"p":{"direction":" long","histogram":1}})")
                                                    << QByteArray(R"({"p":{"direction":"LONG ","histogram":2}})") << false;
        // A direction missing on one side and present on the other counts as a change, even with
        // equal histograms.
        QTest::newRow("direction appears") << QByteArray(R"({"p":{"histogram":1}})")
                                           << QByteArray(R"({"p":{"direction":"LONG","histogram":1}})") << true;
        // The step from 0 to 0.2 is a crossing, and a number sent as a text counts like any other
        // number.
        QTest::newRow("histogram crosses up") << QByteArray(R"({"p":{"direction":"LONG","histogram":0}})")
                                              << QByteArray(R"({"p":{"direction":"LONG","histogram":"0.2"}})") << true;
        QTest::newRow("histogram stays at 0") << QByteArray(R"({"p":{"direction":"LONG","histogram":0}})")
                                              << QByteArray(R"({"p":{"direction":"LONG","histogram":0}})") << false;
        // Profiles are compared by name and only where both rows have them, so `p` and `q` are not
        // set against each other.
        QTest::newRow("profile only in one row") << QByteArray(R"({"p":{"direction":"LONG"}})")
                                                 << QByteArray(R"({"q":{"direction":"SHORT"}})") << false;
        // A profile that is not an object is passed over, so the SHORT in the other row has
        // nothing to differ from.
        QTest::newRow("not objects") << QByteArray(R"({"p":1})") << QByteArray(R"({"p":{"direction":"SHORT"}})") << false;
    }
    void macdTurnBetween()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, turn);
        json::Object ra;
        ra["macd_profiles"] = objectOf(a);
        json::Object rb;
        rb["macd_profiles"] = objectOf(b);
        QCOMPARE(sig::macdTurnBetween(ra, rb), turn);
        // A row without macd_profiles makes no turn, here against each `b` of the data rows.
        json::Object bare;
        QVERIFY(!sig::macdTurnBetween(bare, rb));
    }

    // The flat form reads every row as the JSON rows read: each pair of odd rows turns (or not)
    // alike, a form of two pages appended is the form of their rows in that order, and the form
    // of the kept rows is the form of those rows.
    void flatFormReadsAsTheRows()
    {
        // The readings are chosen to be awkward for a compact form: profiles in changing order,
        // numbers as texts, blanks and a control character around words, non-ASCII words, nulls,
        // wrong types and a number too large for a double.
        const QList<QByteArray> profiles{
            R"({"a":{"direction":"LONG","histogram":1},"b":{"direction":"SHORT","histogram":-1}})",
            R"({"a":{"direction":" long","histogram":"2"},"b":{"direction":"short\t","histogram":-0.5}})",
            R"({"b":{"direction":"SHORT","histogram":0},"a":{"direction":"LONG","histogram":0}})",
            R"({"a":{"direction":"\u000bLONG","histogram":0},"b":{"direction":1,"histogram":0}})",
            R"({"a":{"direction":"LONG","histogram":0.1},"b":{"direction":"1","histogram":null}})",
            R"({"a":{"direction":"\u591a","histogram":0.1},"b":{"histogram":true}})",
            R"({"a":{"direction":"\u591a ","histogram":-3},"b":{"direction":null}})",
            R"({"a":7,"b":{"direction":"SHORT"},"c":{"direction":"LONG","histogram":1}})",
            R"({"c":{"direction":"long","histogram":-1},"a":{"direction":"LONG"}})",
            R"({"a":{"histogram":"x"},"b":{"direction":"SHORT","histogram":-1}})",
            R"({"a":{"direction":"LONG","histogram":1e400}})",
            R"({})",
        };
        json::Array rows;
        // Goes two rows past the list to add rows whose macd_profiles is not an object: null at
        // index 12 and a text at index 13.
        for (int i = 0; i < int(profiles.size()) + 2; ++i) {
            json::Object row;
            // The minute is padded to two digits, so each row has its own stamp of equal length.
            row["timestamp"] = json::str(QStringLiteral("2024-01-01T00:%1:00Z").arg(i, 2, 10, QLatin1Char('0')));
            if (i < profiles.size())
                row["macd_profiles"] = objectOf(profiles[i]);
            else
                row["macd_profiles"] = i % 2 ? json::Value("none") : json::Value(nullptr);
            rows.push_back(row);
        }
        // The pointers are taken after the last push_back, since growing the array may move its
        // elements.
        QList<const json::Object *> pointers;
        for (const json::Value &row : rows)
            pointers.append(&row.as_object());
        const sig::MacdRowsForm form = sig::macdRowsForm(pointers);
        QCOMPARE(form.rowCount(), int(rows.size()));
        int turns = 0;
        // Compares each row with each other row and with itself in both orders, 14 x 14 = 196
        // pairs. Neighbours alone would leave most combinations of readings untested.
        for (int i = 0; i < form.rowCount(); ++i)
            for (int j = 0; j < form.rowCount(); ++j) {
                const bool expected = sig::macdTurnBetween(*pointers[i], *pointers[j]);
                QVERIFY2(sig::macdTurnBetween(form, i, j) == expected, qPrintable(QStringLiteral("rows %1, %2").arg(i).arg(j)));
                turns += expected ? 1 : 0;
            }
        // Guards against an empty proof: if every pair turned, or none did, two broken functions
        // could still agree.
        QVERIFY(turns > 0 && turns < form.rowCount() * form.rowCount());

        // Two pages appended, and a subset, against the forms made from their rows.
        const auto sameForm = [](const sig::MacdRowsForm &x, const sig::MacdRowsForm &y) {
            // Row and reading counts are compared first, because the loops below index both forms
            // with the bounds of `x`.
            if (x.rowCount() != y.rowCount() || x.readings.size() != y.readings.size())
                return false;
            // Checks the offset after each row as well as its stamp, so the same readings divided
            // differently among the rows do not pass as equal.
            for (int r = 0; r < x.rowCount(); ++r)
                if (x.stamp(r) != y.stamp(r) || x.hasProfiles[std::size_t(r)] != y.hasProfiles[std::size_t(r)]
                    || x.firstReading[std::size_t(r) + 1] != y.firstReading[std::size_t(r) + 1])
                    return false;
            for (std::size_t k = 0; k < x.readings.size(); ++k) {
                const auto &a = x.readings[k];
                const auto &b = y.readings[k];
                // Profile and direction are compared as stored, so append() and subset() have to
                // arrive at the same values as a form built in one go. The histogram is compared
                // only where there is one.
                if (a.profile != b.profile || a.direction != b.direction || a.fastDirection != b.fastDirection
                    || a.hasDirection != b.hasDirection || a.asciiDirection != b.asciiDirection || a.isObject != b.isObject
                    || a.hasHistogram != b.hasHistogram || (a.hasHistogram && a.histogram != b.histogram))
                    return false;
            }
            return true;
        };
        // Cuts the 14 rows into pages of 5 and 9. Profile "c" occurs only in the second, so
        // append() has to take in a profile the first page does not know.
        sig::MacdRowsForm joined = sig::macdRowsForm(pointers.mid(0, 5));
        joined.append(sig::macdRowsForm(pointers.mid(5)));
        QVERIFY(sameForm(joined, form));
        // Leaves gaps between the picked rows and ends with row 13, which has no readings at all.
        const QList<int> some{0, 3, 4, 9, 13};
        QList<const json::Object *> picked;
        for (int i : some)
            picked.append(pointers[i]);
        QVERIFY(sameForm(form.subset(some), sig::macdRowsForm(picked)));
    }

    // Thinning over the forms keeps the rows that thinning the JSON rows keeps, and the merge
    // with the forms at hand is the merge without them.
    void thinningOverFormsMatches()
    {
        const qint64 start = 1700000000000;
        json::Object held;
        // The held rows start 2,000 minutes after `start`, one minute after the last row of the
        // page, so the two join without a gap or a shared row.
        held["data"] = steadyRows(start + 2000 * 60000LL, 3000, {1500, 1501, 2200});
        json::Object page;
        page["data"] = steadyRows(start, 2000, {10, 900});
        json::Array events;
        for (int i = 0; i < 50; ++i) {
            json::Object event;
            // The last event falls on row 49 x 37 = 1813, well inside the 3,000 held rows.
            event["timestamp"] = held["data"].as_array()[std::size_t(i * 37)].as_object()["timestamp"];
            events.push_back(event);
        }
        held["signal_events"] = events;
        const sig::MacdRowsForm heldForm = sig::macdRowsForm(held.if_contains("data"));
        const sig::MacdRowsForm pageForm = sig::macdRowsForm(page.if_contains("data"));
        // Filled by the merge as a form of the rows it kept, so a later merge can use it without
        // reading the JSON again.
        sig::MacdRowsForm mergedForm;
        const json::Object withForms = sig::mergeMacdPage(held, heldForm, page, pageForm, &mergedForm);
        const json::Object plain = sig::mergeMacdPage(held, page);
        // Compares the complete encoded results, so events and the order of keys have to agree as
        // well as the rows.
        QCOMPARE(json::encode(withForms), json::encode(plain));
        // 5,000 rows go in, so the merge has to thin and the comparison above covers that path.
        QCOMPARE(mergedForm.rowCount(), sig::kMacdRowBudget);
        const json::Value &kept = withForms.at("data");
        QCOMPARE(mergedForm.rowCount(), int(kept.as_array().size()));
        // The form has to stay in step with the rows, position by position, or turns would later
        // be read from the wrong row.
        for (int r = 0; r < mergedForm.rowCount(); ++r)
            QCOMPARE(QString::fromStdString(std::string(mergedForm.stamp(r))), keyOf(kept.as_array()[std::size_t(r)]));
        // The kept rows against the rows that a turn-by-turn reading of the JSON rows marks.
        json::Array all = page["data"].as_array();
        // The older page comes first, as in the merge, so the loop at the end also checks the pair
        // where page and held rows meet.
        for (const json::Value &row : held["data"].as_array())
            all.push_back(row);
        QList<const json::Object *> pointers;
        for (const json::Value &row : all)
            pointers.append(&row.as_object());
        // The event stamps are handed over as the keys that have to be kept, in addition to the
        // turns and the ends.
        QSet<QString> keys;
        for (const json::Value &event : events)
            keys.insert(sig::timestampKey(event.as_object().if_contains("timestamp")));
        // Returns positions in `pointers`, which follow the order of `all`, so they can index the
        // JSON rows directly.
        const QList<int> keptRows = sig::macdRowsKept(pointers, keys);
        QSet<QString> keptKeys;
        for (int i : keptRows)
            keptKeys.insert(keyOf(all[std::size_t(i)]));
        // Asks the JSON rows themselves where the turns are, independent of the forms. Both rows
        // of a turn have to survive, since either one alone would no longer show the change.
        for (std::size_t i = 1; i < all.size(); ++i)
            if (sig::macdTurnBetween(all[i - 1].as_object(), all[i].as_object()))
                QVERIFY(keptKeys.contains(keyOf(all[i - 1])) && keptKeys.contains(keyOf(all[i])));
    }

    void budgetKeepsEventsTurnsAndEnds()
    {
        // 3,000 held and 2,000 new rows: the first and last, every event and trade row, the turns.
        const qint64 start = 1700000000000;
        json::Object held;
        // Same layout as in thinningOverFormsMatches: the held rows follow the page directly.
        held["data"] = steadyRows(start + 2000 * 60000LL, 3000, {1500, 1501});
        json::Object page;
        page["data"] = steadyRows(start, 2000);
        json::Array events;
        // The events sit on each seventh held row up to 299 x 7 = 2093. That is denser than even
        // thinning would keep by chance.
        for (int i = 0; i < 300; ++i) {
            json::Object event;
            event["timestamp"] = held["data"].as_array()[std::size_t(i * 7)].as_object()["timestamp"];
            event["event"] = json::str(QStringLiteral("CONFIRM_LONG"));
            events.push_back(event);
        }
        held["signal_events"] = events;
        json::Object trade;
        // The trade comes with the page, not the held reply, so the rows to keep have to be
        // gathered from both sides. Its exit is the last row of the page, right at the join.
        trade["entry_time"] = page["data"].as_array()[100].as_object()["timestamp"];
        trade["exit_time"] = page["data"].as_array()[1999].as_object()["timestamp"];
        page["trade_events"] = json::Array{trade};
        json::Array prices;
        // One price point for each of the 2,000 page rows. The held reply has no price_data, so
        // the merged list comes from the page alone.
        for (const json::Value &row : page["data"].as_array()) {
            json::Object point;
            point["timestamp"] = row.as_object().at("timestamp");
            point["close"] = 1.0;
            prices.push_back(point);
        }
        page["price_data"] = prices;

        const json::Object merged = sig::mergeMacdPage(held, page);
        const json::Array &rows = merged.at("data").as_array();
        // The budget is used in full: 5,000 rows come down to exactly 4,000, with the protected
        // rows counted in.
        QCOMPARE(int(rows.size()), sig::kMacdRowBudget);
        QSet<QString> kept;
        for (const json::Value &row : rows)
            kept.insert(keyOf(row));
        // The first row of the page is now the oldest of all, and the last held row is still the
        // newest.
        QVERIFY(kept.contains(keyOf(page["data"].as_array()[0])));
        QVERIFY(kept.contains(keyOf(held["data"].as_array()[2999])));
        for (const json::Value &event : events)
            QVERIFY(kept.contains(sig::timestampKey(event.as_object().if_contains("timestamp"))));
        QVERIFY(kept.contains(keyOf(page["data"].as_array()[100])));
        QVERIFY(kept.contains(keyOf(page["data"].as_array()[1999])));
        // Both rows of each turn: LONG->SHORT at 1500 and SHORT->LONG after 1501.
        for (int i : {1499, 1500, 1501, 1502})
            QVERIFY(kept.contains(keyOf(held["data"].as_array()[std::size_t(i)])));
        // Rows stay in order; events and trades are all kept; price points only for kept rows.
        for (std::size_t i = 1; i < rows.size(); ++i)
            QVERIFY(keyOf(rows[i - 1]) < keyOf(rows[i]));
        QCOMPARE(merged.at("signal_events").as_array().size(), std::size_t(300));
        QCOMPARE(merged.at("trade_events").as_array().size(), std::size_t(1));
        const json::Array &points = merged.at("price_data").as_array();
        // Some page rows were thinned out, and their price points have to go with them.
        QVERIFY(points.size() < 2000);
        for (const json::Value &point : points)
            QVERIFY(kept.contains(keyOf(point)));
    }

    void budgetBoundary()
    {
        // 4,000 rows are exactly at the budget and pass through; one more row starts the thinning.
        QCOMPARE(int(sig::downsampleMacdRows(steadyRows(0, 4000), {}).size()), 4000);
        const json::Array thinned = sig::downsampleMacdRows(steadyRows(0, 4001), {});
        QCOMPARE(int(thinned.size()), 4000);
        // The oldest row survives. steadyRows(0, 1) gives a row with the same time, and therefore
        // the same key.
        QCOMPARE(keyOf(thinned.front()), keyOf(steadyRows(0, 1).front()));
    }

    // A pull of 7 px starts nothing, 8 px one load; pulling on or again within a second, nothing.
    void pullOfEightPixelsLoadsOnce()
    {
        // The 200 ms delay leaves loadingOlder up long enough for the checks between the moves.
        serveOlder(olderPage(), 200);
        loaded();
        // Read before the pull, because after the merge the first row is one from the page.
        const qint64 firstMs = json::integer(*state->data()->macdRows->rows.first(),
                                             QStringLiteral("timestamp_ms"))
                                   .value();
        // Set so that its loss can be seen: a MACD merge clears the hover, while the timeline
        // moves it along with its row.
        state->setHoverIndex(sig::HistoryMode::macd, 2);
        pull(sig::HistoryMode::macd, 7);
        QVERIFY(!state->macdPaging().loadingOlder);
        // Moves within one press add up: 7 + 1 reaches the 8 px.
        state->pointerMove(sig::HistoryMode::macd, mouse(Qt::LeftButton), 1);
        QVERIFY(state->macdPaging().loadingOlder);
        // Further movement while the page is loading has to leave the count at one.
        state->pointerMove(sig::HistoryMode::macd, mouse(Qt::LeftButton), 20);
        QTRY_VERIFY(!state->macdPaging().loadingOlder);
        QCOMPARE(olderRequests(), 1);
        const RecordedRequest older = rig->requests().last();
        // The cursor is the time of the oldest row held, so the page ends where the held rows
        // begin.
        QCOMPARE(older.query.queryItemValue(QStringLiteral("before_time_ms"), QUrl::FullyDecoded), QString::number(firstMs));
        QCOMPARE(older.query.toString(QUrl::FullyDecoded).section(QLatin1Char('&'), 0, 0), QStringLiteral("mode=macd"));
        // The cursor stands just before the timezone, which stays the last parameter as in a full
        // load.
        QVERIFY(older.query.toString(QUrl::FullyDecoded).endsWith(QStringLiteral("&before_time_ms=") + QString::number(firstMs)
                                                                  + QStringLiteral("&timezone=Asia/Kuala_Lumpur")));
        // 6 held rows and 3 from the page.
        QCOMPARE(int(state->data()->macdRows->rows.size()), 9);
        QVERIFY(!state->macdPaging().hoverIndex);
        QVERIFY(state->macdPaging().hasMore);
        // Another pull within the second after the last start: throttled.
        state->pointerUp(sig::HistoryMode::macd, mouse({}));
        // A new press of 10 px is far enough and there is more history, so only the throttle can
        // hold it back. The rig's clock has not been moved yet.
        pull(sig::HistoryMode::macd, 10);
        QCOMPARE(olderRequests(), 1);
        // Exactly 1,000 ms is already enough for the next load.
        rig->clock.advance(1000);
        state->pointerUp(sig::HistoryMode::macd, mouse({}));
        pull(sig::HistoryMode::macd, 10);
        QTRY_COMPARE(olderRequests(), 2);
    }

    void pointerKinds_data()
    {
        // Devices and buttons travel as plain integers and are cast back in the test, which avoids
        // declaring the enums as metatypes for QTest.
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("followed");
        QTest::newRow("mouse primary") << int(plot::PointerEvent::Device::Mouse) << int(Qt::LeftButton) << true;
        QTest::newRow("mouse secondary") << int(plot::PointerEvent::Device::Mouse) << int(Qt::RightButton) << false;
        // Touch and stylus are followed with no button reported; for a mouse the left button
        // decides.
        QTest::newRow("touch") << int(plot::PointerEvent::Device::Touch) << 0 << true;
        QTest::newRow("stylus") << int(plot::PointerEvent::Device::Stylus) << 0 << true;
        QTest::newRow("trackpad") << int(plot::PointerEvent::Device::Trackpad) << 0 << false;
    }
    void pointerKinds()
    {
        QFETCH(int, device);
        QFETCH(int, buttons);
        QFETCH(bool, followed);
        serveOlder(olderPage(), 100);
        // Uses the timeline, so the pull rule is tested there as well as for macd.
        loaded(sig::HistoryMode::timeline);
        const plot::PointerEvent e = mouse(Qt::MouseButtons(buttons), plot::PointerEvent::Device(device));
        state->pointerDown(sig::HistoryMode::timeline, e);
        state->pointerMove(sig::HistoryMode::timeline, e, 12);
        QCOMPARE(state->timelinePaging().loadingOlder, followed);
        // Passes at once for the pointers that are not followed, as no load was started for them.
        QTRY_VERIFY(!state->timelinePaging().loadingOlder);
        QCOMPARE(olderRequests(), followed ? 1 : 0);
    }

    // Zooming at the edge loads nothing; panning away and back loads once.
    void zoomNeverLoadsPanBackLoadsOnce()
    {
        serveOlder(olderPage(), 100);
        loaded(sig::HistoryMode::timeline);
        // A reference to the state's own transform, so setMatrix() acts as a zoom or pan by the
        // user would.
        plot::ViewTransform &t = state->timelineTransform();
        // Two zoom steps with x at 0: the view touches the edge the whole time, yet it has not
        // come back to it from elsewhere.
        t.setMatrix(plot::Matrix4::scaleTranslate(2.0, 0));
        t.setMatrix(plot::Matrix4::scaleTranslate(3.0, 0));
        QVERIFY(!state->timelinePaging().loadingOlder);
        // Moving 40 px away from the edge arms it, and only an armed edge loads when the view
        // returns.
        t.setMatrix(plot::Matrix4::scaleTranslate(3.0, -40));
        QVERIFY(state->timelinePaging().edgeArmed);
        // Half a pixel still counts as being at the edge, whereas the 3 px in guardsSendNothing do
        // not.
        t.setMatrix(plot::Matrix4::scaleTranslate(3.0, -0.5));
        QVERIFY(state->timelinePaging().loadingOlder);
        QTRY_VERIFY(!state->timelinePaging().loadingOlder);
        QCOMPARE(olderRequests(), 1);
        // The timeline page is put in front; the zoom grows by (9 - 1) / (6 - 1) and x goes to 0.
        QCOMPARE(int(state->data()->macdRows->rows.size()), 9);
        // 3 x (9 - 1) / (6 - 1) = 4.8, so the distance between two rows on screen stays as it was
        // before the merge.
        QCOMPARE(t.matrix().scaleOf(), 3.0 * 8 / 5);
        QCOMPARE(t.matrix().translateX(), 0.0);
        // The edge has to be disarmed after the load. Otherwise the new position at x = 0 would at
        // once ask for the next page.
        QVERIFY(!state->timelinePaging().edgeArmed);
        t.setMatrix(plot::Matrix4::scaleTranslate(3.0 * 8 / 5, 0));
        QCOMPARE(olderRequests(), 1);
    }

    void emptyPageStopsPaging()
    {
        // The flag claims more history while the page is empty. The empty page has to win, or each
        // further pull would repeat the same request.
        serveOlder(QByteArray(R"({"data":[],"has_more_history":true})"));
        loaded();
        const sig::HeldHistory before = state->data();
        pull(sig::HistoryMode::macd, 9);
        QTRY_VERIFY(!state->macdPaging().loadingOlder);
        QVERIFY(!state->macdPaging().hasMore);
        QCOMPARE(state->data(), before);
        // Two seconds are past the throttle, so the missing second request can only be due to
        // hasMore.
        rig->clock.advance(2000);
        state->pointerUp(sig::HistoryMode::macd, mouse({}));
        pull(sig::HistoryMode::macd, 9);
        QCOMPARE(olderRequests(), 1);
    }

    void pageWithoutMoreHistoryMergesThenStops()
    {
        // has_more_history is false while the page still holds rows: they have to be merged before
        // paging ends.
        serveOlder(olderPage(false));
        loaded();
        pull(sig::HistoryMode::macd, 9);
        QTRY_VERIFY(!state->macdPaging().loadingOlder);
        QCOMPARE(int(state->data()->macdRows->rows.size()), 9);
        QVERIFY(!state->macdPaging().hasMore);
    }

    void timelineHoverFollowsItsRow()
    {
        serveOlder(olderPage());
        loaded(sig::HistoryMode::timeline);
        // Index 5 is the last of the 6 rows. With three rows put in front, the same row has index
        // 8.
        state->setHoverIndex(sig::HistoryMode::timeline, 5);
        pull(sig::HistoryMode::timeline, 9);
        QTRY_VERIFY(!state->timelinePaging().loadingOlder);
        QCOMPARE(state->timelinePaging().hoverIndex, std::optional<int>(5 + 3));
        QVERIFY(state->timelinePaging().hasMore);
        QCOMPARE(state->timelinePaging().maxScale, 8.0);
    }

    // A full load that replaced the held reply while the page was in flight drops the page.
    void pageForAReplacedReplyIsDropped()
    {
        // The delay applies to the older page only, so the full load started below is answered
        // while the page is still on its way.
        serveOlder(olderPage(), 600);
        loaded();
        pull(sig::HistoryMode::macd, 9);
        QVERIFY(state->macdPaging().loadingOlder);
        // Replaces the held reply, although coin, timeframe and window are unchanged. The page
        // belongs to the old reply even so.
        state->requestLoad();
        QTRY_VERIFY(!state->macdPaging().loadingOlder);
        QTRY_VERIFY(!state->loadInProgress());
        // 6 rows and not 9: the late page was not merged into the new reply.
        QCOMPARE(int(state->data()->macdRows->rows.size()), 6);
    }

    void failureKeepsDataAndHoldsTheThrottle()
    {
        // Only the older page fails; the first load is answered normally.
        serveOlder(QByteArray(R"({"error":{"code":"boom"}})"), 0, 500);
        loaded();
        const sig::HeldHistory before = state->data();
        pull(sig::HistoryMode::macd, 9);
        QTRY_VERIFY(!state->macdPaging().loadingOlder);
        QCOMPARE(state->data(), before);
        // A failure says nothing about the history, so paging stays possible, unlike after an
        // empty page.
        QVERIFY(state->macdPaging().hasMore);
        state->pointerUp(sig::HistoryMode::macd, mouse({}));
        pull(sig::HistoryMode::macd, 9);
        // The clock has not moved since the first pull. The throttle counts from the start of a
        // load, so a failed one also holds back the next.
        QCOMPARE(olderRequests(), 1);
    }

    // Each row breaks one condition for loading an older page. `mode` is the one passed to
    // loadOlder(), while the state itself shows macd throughout.
    void guardsSendNothing_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("tx");
        QTest::newRow("away from the edge") << macdFixture() << int(sig::HistoryMode::macd) << -3.0;
        // Without rows there is no oldest time to ask from.
        QTest::newRow("no rows") << macdReplyWith(R"({"data":[]})") << int(sig::HistoryMode::macd) << 0.0;
        // The cursor is taken from a number only, the same rule that replyReader tests in the load
        // tests.
        QTest::newRow("cursor not a number") << macdReplyWith(R"({"data":[{"timestamp":"2025-12-17T08:00","timestamp_ms":"1"}]})")
                                             << int(sig::HistoryMode::macd) << 0.0;
        QTest::newRow("no more history") << macdReplyWith(R"({"has_more_history":"true"})") << int(sig::HistoryMode::macd) << 0.0;
        QTest::newRow("another mode shown") << macdFixture() << int(sig::HistoryMode::timeline) << 0.0;
        QTest::newRow("Market Breadth never pages") << macdFixture() << int(sig::HistoryMode::breadth) << 0.0;
    }
    void guardsSendNothing()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, mode);
        QFETCH(double, tx);
        rig->serve(reply);
        loaded();
        // Calls the load directly, without pull or edge arming, so the guards have to hold by
        // themselves. waitFor() runs the coroutine to its end, so the count below is final.
        QCoro::waitFor(state->loadOlder(sig::HistoryMode(mode), plot::Matrix4::scaleTranslate(1.0, tx)));
        QVERIFY(!state->macdPaging().loadingOlder);
        QCOMPARE(olderRequests(), 0);
    }
};

// The generated .moc has to be included after the class, since it is declared in this .cpp and not
// in a header.
QV_TEST_CLASS(SignalHistoryPagingTest)
#include "signal_history_paging_test.moc"
