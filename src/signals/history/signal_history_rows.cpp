/*
 * Turns history rows into a flat form, picks which rows fit the budget and joins an older page to
 * a held reply. The JSON rows pass through macdRowsForm once, macdRowsKept then works on that form
 * alone and yields row positions, and downsampleMacdRows moves those rows out of the array.
 * mergeMacdPage drives this chain: it first gathers the timestamp keys of events and trades, then
 * thins the rows, then filters the price points by what is left. A form and its row array must
 * list the same objects in the same order, since rows are addressed by position. All forms share
 * one mutex-guarded table of text ids, so they can be built on different threads and still be
 * joined.
 */
#include "signals/history/signal_history_rows.h"

#include "core/json_coercion.h"
#include "signals/history/signal_history_types.h"
#include "core/background_pool.h"

#include <QThreadPool>

#include <QHash>

#include <mutex>

#include <string>
#include <unordered_map>
#include <vector>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sig {

namespace history_rows_parts {

// The result points into the caller's bytes and copies nothing, so the text must outlive it. Just
// blanks, tabs and line ends go; text made of nothing else becomes empty.
std::string_view trimmedView(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool isAscii(std::string_view s)
{
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass the test. Empty text counts as ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Two direction members, trimmed and upper-cased, compared; absent against present differs.
bool directionsDiffer(const json::Value *a, const json::Value *b)
{
    // JSON null is treated like a missing member, so null against missing is no difference while
    // null against an empty string is one.
    const bool hasA = a && !a->is_null();
    const bool hasB = b && !b->is_null();
    if (hasA != hasB)
        return true;
    if (!hasA)
        return false;
    if (a->is_string() && b->is_string()) {
        const std::string_view x = trimmedView(std::string_view(a->get_string().data(), a->get_string().size()));
        const std::string_view y = trimmedView(std::string_view(b->get_string().data(), b->get_string().size()));
        // When both sides are ASCII the answer comes without making a QString: " buy" and "BUY"
        // are equal after trimming and subtracting 32 from each lower-case letter. Different
        // lengths settle it at once, as ASCII upper-casing keeps the length.
        if (isAscii(x) && isAscii(y)) {
            if (x.size() != y.size())
                return true;
            for (std::size_t i = 0; i < x.size(); ++i) {
                const char cx = (x[i] >= 'a' && x[i] <= 'z') ? char(x[i] - 32) : x[i];
                const char cy = (y[i] >= 'a' && y[i] <= 'z') ? char(y[i] - 32) : y[i];
                if (cx != cy)
                    return true;
            }
            return false;
        }
    }
    // Reached when a side is no string or holds non-ASCII text. A present value that yields no
    // text is compared as empty text, so two such values do not differ.
    const QString x = json::textOf(a).value_or(QString()).trimmed().toUpper();
    const QString y = json::textOf(b).value_or(QString()).trimmed().toUpper();
    return x != y;
}

bool crossesZero(const json::Value *a, const json::Value *b)
{
    const std::optional<double> h0 = json::number(a);
    const std::optional<double> h1 = json::number(b);
    if (!h0 || !h1)
        return false;
    return (*h0 <= 0 && *h1 > 0) || (*h0 >= 0 && *h1 < 0);
}

// Two short keys compared without a library call (most keys are under 16 bytes).
inline bool sameKey(boost::json::string_view a, boost::json::string_view b)
{
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    const char *x = a.data();
    const char *y = b.data();
    std::size_t i = 0;
    // Eight bytes at a time, with memcpy because the text need not be aligned for a 64-bit read. A
    // nine-byte key such as "direction" takes one block and one single byte.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t u;
        std::uint64_t v;
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, y + i, 8);
        if (u != v)
            return false;
    }
    for (; i < n; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

// The member of `object` named `key`, trying position `hint` first (rows list their profiles in
// one order, so the lookup is mostly one comparison).
const json::Value *memberAt(const json::Object &object, std::size_t hint, boost::json::string_view key)
{
    // The hint is just a guess. Its key is still compared, so a wrong or too large position costs
    // a normal lookup and cannot return another member. The pointer returned refers into `object`.
    if (hint < object.size()) {
        const auto &entry = *(object.begin() + std::ptrdiff_t(hint));
        if (sameKey(entry.key(), key))
            return &entry.value();
    }
    return object.if_contains(key);
}

// memberAt that remembers where it found the member, for the next reading.
const json::Value *memberLearning(const json::Object &object, std::size_t &hint, boost::json::string_view key)
{
    if (hint < object.size()) {
        const auto &entry = *(object.begin() + std::ptrdiff_t(hint));
        if (sameKey(entry.key(), key))
            return &entry.value();
    }
    // A miss at the hint scans from the start and stores the position found. When the key is
    // absent the hint stays as it was, so one incomplete reading does not spoil it for the next.
    for (std::size_t i = 0; i < object.size(); ++i) {
        const auto &entry = *(object.begin() + std::ptrdiff_t(i));
        if (sameKey(entry.key(), key)) {
            hint = i;
            return &entry.value();
        }
    }
    return nullptr;
}

// Where a reading holds its direction and histogram, learnt as the readings are read.
struct ReadingHints {
    // The starting guess is direction first and histogram second; memberLearning corrects it when
    // the readings are laid out otherwise.
    std::size_t direction = 0;
    std::size_t histogram = 1;
};

// Profile a's decision for one key; nothing when the key does not qualify.
std::optional<bool> turnOf(const json::Value *pa, const json::Value *pb, ReadingHints &hints)
{
    // No value means the key is not an object in both rows, which differs from false, a compared
    // pair without a turn. turnBetweenProfiles goes on to the next key in both cases.
    if (!pa || !pb || !pa->is_object() || !pb->is_object())
        return std::nullopt;
    const json::Object &a = pa->get_object();
    const json::Object &b = pb->get_object();
    // The direction is looked at first, and a difference there decides the turn without reading
    // the histograms.
    if (directionsDiffer(memberLearning(a, hints.direction, "direction"), memberLearning(b, hints.direction, "direction")))
        return true;
    return crossesZero(memberLearning(a, hints.histogram, "histogram"), memberLearning(b, hints.histogram, "histogram"));
}

const json::Object *profilesObject(const json::Object &row)
{
    const json::Value *value = row.if_contains("macd_profiles");
    return value && value->is_object() ? &value->get_object() : nullptr;
}

bool turnBetweenProfiles(const json::Object *a, const json::Object *b, ReadingHints &hints)
{
    if (!a || !b)
        return false;
    // The position advances with every entry of a, matched or not, so it stays the entry's own
    // place in a and serves as the hint into b.
    std::size_t position = 0;
    for (const auto &entry : *a) {
        if (const std::optional<bool> turn = turnOf(&entry.value(), memberAt(*b, position++, entry.key()), hints); turn && *turn)
            return true;
    }
    // A key that only b holds is no object in both: it never qualifies.
    return false;
}

// The timestamp key as UTF-8 bytes: a string trimmed and cut to 16 characters without making a
// text when it is ASCII; other values through timestampKey.
std::string timestampKeyBytes(const json::Value *value)
{
    // Text shorter than 16 characters is returned whole after trimming. The bytes must equal the
    // UTF-8 of what timestampKey gives for events and trades, because macdRowsKept matches the two
    // byte for byte.
    if (value && value->is_string()) {
        const std::string_view text = trimmedView(std::string_view(value->get_string().data(), value->get_string().size()));
        if (isAscii(text))
            return std::string(text.substr(0, 16));
    }
    return timestampKey(value).toStdString();
}

json::Array objectsOf(const json::Value *value)
{
    // Copies the object entries and leaves the rest out. A missing value or one that is no array
    // gives an empty array, so callers can use get_object() on the entries without testing them.
    json::Array out;
    if (!value || !value->is_array())
        return out;
    for (const json::Value &entry : value->get_array())
        if (entry.is_object())
            out.push_back(entry);
    return out;
}

// The page's objects followed by the held ones.
json::Array pageThenHeld(const json::Object &page, const json::Object &held, const char *key)
{
    // The older page comes first, which keeps the joined rows running from old to new. Both parts
    // go through objectsOf, the same filter macdRowsForm applies to `data`, and that keeps array
    // positions and form positions equal.
    json::Array out = objectsOf(page.if_contains(key));
    const json::Array kept = objectsOf(held.if_contains(key));
    out.reserve(out.size() + kept.size());
    for (const json::Value &entry : kept)
        out.push_back(entry);
    return out;
}

void addKey(QSet<QString> &keys, const json::Value *value)
{
    // An empty key is left out; otherwise records without a time would all match one another.
    const QString key = timestampKey(value);
    if (!key.isEmpty())
        keys.insert(key);
}


// The id of a text in the one table that every form shares (profile keys and direction words are
// few); 0 is the empty text.
std::uint32_t internText(std::string_view text)
{
    if (text.empty())
        return 0;
    // The table lives as long as the program and ids are not reused, so an id stored in a held
    // form stays comparable with one made later by a worker. The lock is held through lookup and
    // insertion, so two threads cannot give one text two ids.
    static std::mutex lock;
    static std::unordered_map<std::string, std::uint32_t> ids;
    const std::lock_guard<std::mutex> guard(lock);
    const auto it = ids.find(std::string(text));
    if (it != ids.end())
        return it->second;
    // Taken before the insertion, so the first text gets 1, the second 2, and 0 stays free for
    // empty text.
    const std::uint32_t id = std::uint32_t(ids.size() + 1);
    ids.emplace(std::string(text), id);
    return id;
}

// The fast and full forms of a direction member, as directionsDiffer compares them.
void readDirection(const json::Value *value, MacdRowsForm::Reading &reading)
{
    // Fills both ids because the comparison depends on the other side: two ASCII strings are
    // compared by the fast id, any other pair by the full one. An absent or null member leaves
    // both at 0 and hasDirection false.
    reading.hasDirection = value && !value->is_null();
    if (!reading.hasDirection)
        return;
    if (value->is_string()) {
        const std::string_view x = trimmedView(std::string_view(value->get_string().data(), value->get_string().size()));
        if (isAscii(x)) {
            reading.asciiDirection = true;
            // Words of up to 32 bytes are upper-cased on the stack; longer ones go through `made`.
            // Both are declared outside the branches because `fast` is a view of one of them and
            // is read further down.
            char upper[32];
            std::string made;
            std::string_view fast;
            if (x.size() <= sizeof upper) {
                for (std::size_t i = 0; i < x.size(); ++i)
                    upper[i] = (x[i] >= 'a' && x[i] <= 'z') ? char(x[i] - 32) : x[i];
                fast = std::string_view(upper, x.size());
            } else {
                made.assign(x);
                for (char &c : made)
                    if (c >= 'a' && c <= 'z')
                        c = char(c - 32);
                fast = made;
            }
            reading.fastDirection = internText(fast);
            // The full form trims more (vertical tab, form feed) but upper-cases ASCII alike.
            const bool edgesPlain = fast.empty()
                                    || (fast.front() != '\v' && fast.front() != '\f' && fast.back() != '\v' && fast.back() != '\f');
            // With plain edges both ways of trimming give the same text, so one id serves for both
            // and the QString conversion is spared.
            if (edgesPlain) {
                reading.direction = reading.fastDirection;
                return;
            }
        }
    }
    // Taken by non-string values, by non-ASCII text and by ASCII text with a vertical tab or form
    // feed at an edge.
    reading.direction = internText(json::textOf(value).value_or(QString()).trimmed().toUpper().toStdString());
}

bool directionsDiffer(const MacdRowsForm::Reading &a, const MacdRowsForm::Reading &b)
{
    if (a.hasDirection != b.hasDirection)
        return true;
    if (!a.hasDirection)
        return false;
    // Follows the JSON overload case by case. "\vBUY" against "BUY" differs here, since both are
    // ASCII and the fast trimming keeps the vertical tab, as it does there. Changing one overload
    // without the other would make the two macdTurnBetween functions disagree.
    if (a.asciiDirection && b.asciiDirection)
        return a.fastDirection != b.fastDirection;
    return a.direction != b.direction;
}

bool turnBetweenForms(const MacdRowsForm &form, int a, int b)
{
    if (!form.hasProfiles[std::size_t(a)] || !form.hasProfiles[std::size_t(b)])
        return false;
    // A row's readings are the half-open range from its own entry in firstReading to the next one.
    // The extra closing entry makes the read at row + 1 valid for the last row too. Both positions
    // must lie within the form.
    const std::uint32_t a0 = form.firstReading[std::size_t(a)];
    const std::uint32_t a1 = form.firstReading[std::size_t(a) + 1];
    const std::uint32_t b0 = form.firstReading[std::size_t(b)];
    const std::uint32_t b1 = form.firstReading[std::size_t(b) + 1];
    for (std::uint32_t i = a0; i < a1; ++i) {
        const MacdRowsForm::Reading &ra = form.readings[i];
        // The same profile in b: at the same position first (rows list their profiles in one order).
        const MacdRowsForm::Reading *rb = nullptr;
        // Reading number i - a0 of row a is tried at the same number in row b: the third reading
        // of a is first compared with the third of b. If the ids differ, or b has fewer readings,
        // b's range is searched.
        const std::uint32_t hint = b0 + (i - a0);
        if (hint < b1 && form.readings[hint].profile == ra.profile) {
            rb = &form.readings[hint];
        } else {
            for (std::uint32_t j = b0; j < b1; ++j)
                if (form.readings[j].profile == ra.profile) {
                    rb = &form.readings[j];
                    break;
                }
        }
        // A profile missing from b, or not an object on both sides, has no say, but a later
        // profile may still turn.
        if (!rb || !ra.isObject || !rb->isObject)
            continue;
        if (directionsDiffer(ra, *rb))
            return true;
        if (ra.hasHistogram && rb->hasHistogram) {
            const double h0 = ra.histogram;
            const double h1 = rb->histogram;
            if ((h0 <= 0 && h1 > 0) || (h0 >= 0 && h1 < 0))
                return true;
        }
    }
    return false;
}

} // namespace history_rows_parts

using namespace history_rows_parts;

QList<int> evenlySampleIndices(const QList<int> &indices, int count)
{
    // The entries returned are taken from `indices` as they are, so they are row numbers and not
    // positions in the list. Ascending input gives ascending output, and the first and last
    // entries are included whenever count is 2 or more.
    const int length = int(indices.size());
    if (count <= 0 || length == 0)
        return {};
    if (count >= length)
        return indices;
    // Handled apart because the formula below divides by count - 1.
    if (count == 1)
        return {indices[length / 2]};
    QList<int> out;
    out.reserve(count);
    int last = -1;
    for (int i = 0; i < count; ++i) {
        // For ten entries and a count of 3 the positions are 0, 4.5 rounded to 5, and 9. The
        // product is formed as a double, so long lists do not overflow an int.
        const int at = int(std::round(double(length - 1) * i / double(count - 1)));
        if (at == last)
            continue;
        last = at;
        out.append(indices[at]);
    }
    return out;
}

bool macdTurnBetween(const json::Object &previous, const json::Object &row)
{
    ReadingHints hints;
    return turnBetweenProfiles(profilesObject(previous), profilesObject(row), hints);
}

void MacdRowsForm::append(const MacdRowsForm &other)
{
    // Both bases must be read before anything is appended, as they are the amounts by which the
    // other form's offsets move. `other` has to be a different object, since the loops below read
    // its size while this form grows.
    const std::uint32_t readingBase = std::uint32_t(readings.size());
    const std::uint32_t stampBase = std::uint32_t(stampBytes.size());
    stampBytes += other.stampBytes;
    // Starts at 1 because the other form's leading 0 is already covered by this form's closing
    // entry. With starts {0, 16, 32} here and {0, 16} there, the joined list is {0, 16, 32, 48}.
    for (std::size_t r = 1; r < other.stampStart.size(); ++r)
        stampStart.push_back(stampBase + other.stampStart[r]);
    hasProfiles.insert(hasProfiles.end(), other.hasProfiles.begin(), other.hasProfiles.end());
    for (std::size_t r = 1; r < other.firstReading.size(); ++r)
        firstReading.push_back(readingBase + other.firstReading[r]);
    readings.insert(readings.end(), other.readings.begin(), other.readings.end());
}

MacdRowsForm MacdRowsForm::subset(const QList<int> &rows) const
{
    // Rows are copied in the order given and the offsets are rebuilt from the new sizes, so row k
    // of the result is row rows[k] of this form. Interned ids need no translation. The positions
    // must be valid here.
    MacdRowsForm out;
    out.stampStart.reserve(std::size_t(rows.size()) + 1);
    out.hasProfiles.reserve(std::size_t(rows.size()));
    out.firstReading.reserve(std::size_t(rows.size()) + 1);
    out.readings.reserve(readings.size());
    for (int r : rows) {
        out.stampBytes += stamp(r);
        out.stampStart.push_back(std::uint32_t(out.stampBytes.size()));
        out.hasProfiles.push_back(hasProfiles[std::size_t(r)]);
        out.readings.insert(out.readings.end(), readings.begin() + firstReading[std::size_t(r)],
                            readings.begin() + firstReading[std::size_t(r) + 1]);
        out.firstReading.push_back(std::uint32_t(out.readings.size()));
    }
    return out;
}

MacdRowsForm macdRowsForm(const QList<const json::Object *> &rows)
{
    MacdRowsForm form;
    form.stampBytes.reserve(std::size_t(rows.size()) * 16);
    form.stampStart.reserve(std::size_t(rows.size()) + 1);
    form.readings.reserve(std::size_t(rows.size()) * 8);
    form.hasProfiles.reserve(std::size_t(rows.size()));
    form.firstReading.reserve(std::size_t(rows.size()) + 1);
    // One set of hints serves all rows, so after the first reading most lookups should hit at
    // once.
    ReadingHints hints;
    for (const json::Object *row : rows) {
        const json::Value *stamp = row->if_contains("timestamp");
        std::string key;
        if (stamp && stamp->is_string()) {
            const std::string_view text = trimmedView(std::string_view(stamp->get_string().data(), stamp->get_string().size()));
            if (isAscii(text))
                key.assign(text.substr(0, 16));
        }
        // An empty key means the quick path did not apply or found blank text; timestampKeyBytes
        // then decides. A row without a key still gets an entry in stampStart, of length 0.
        if (key.empty())
            key = timestampKeyBytes(stamp);
        form.stampBytes += key;
        form.stampStart.push_back(std::uint32_t(form.stampBytes.size()));
        const json::Object *profiles = profilesObject(*row);
        form.hasProfiles.push_back(profiles ? 1 : 0);
        if (profiles) {
            for (const auto &entry : *profiles) {
                MacdRowsForm::Reading reading;
                reading.profile = internText(std::string_view(entry.key().data(), entry.key().size()));
                reading.isObject = entry.value().is_object();
                if (reading.isObject) {
                    const json::Object &values = entry.value().get_object();
                    readDirection(memberLearning(values, hints.direction, "direction"), reading);
                    if (const std::optional<double> h = json::number(history_rows_parts::memberLearning(values, hints.histogram, "histogram"))) {
                        reading.histogram = *h;
                        reading.hasHistogram = true;
                    }
                }
                // Readings that are no objects are stored as well. They keep the positions in line
                // with the row's own order, which turnBetweenForms uses as its first guess.
                form.readings.push_back(reading);
            }
        }
        // Pushed for rows without profiles too, giving them an empty range, so firstReading stays
        // one longer than the row count.
        form.firstReading.push_back(std::uint32_t(form.readings.size()));
    }
    return form;
}

bool macdTurnBetween(const MacdRowsForm &form, int previous, int row)
{
    return turnBetweenForms(form, previous, row);
}

MacdRowsForm macdRowsForm(const json::Value *data)
{
    // The pointers lead into `data` and are used just while the form is built. The form copies key
    // bytes and ids, so it does not depend on the JSON afterwards.
    QList<const json::Object *> rows;
    if (data && data->is_array()) {
        rows.reserve(qsizetype(data->get_array().size()));
        for (const json::Value &row : data->get_array())
            if (row.is_object())
                rows.append(&row.get_object());
    }
    return macdRowsForm(rows);
}

QList<int> macdRowsKept(const QList<const json::Object *> &rows, const QSet<QString> &keepKeys)
{
    // Within the budget no form is needed, so its cost is spared.
    if (rows.size() <= kMacdRowBudget) {
        QList<int> all;
        all.reserve(rows.size());
        for (int i = 0; i < int(rows.size()); ++i)
            all.append(i);
        return all;
    }
    return macdRowsKept(macdRowsForm(rows), keepKeys);
}

QList<int> macdRowsKept(const MacdRowsForm &form, const QSet<QString> &keepKeys)
{
    const int n = form.rowCount();
    QList<int> all;
    if (n <= kMacdRowBudget) {
        all.reserve(n);
        for (int i = 0; i < n; ++i)
            all.append(i);
        return all;
    }
    std::vector<char> kept(std::size_t(n), 0);
    int keptCount = 0;
    // Counts a row the first time it is marked and ignores repeats, so keptCount is the true
    // number of rows and the room left can be worked out from it.
    auto keep = [&](int i) {
        if (!kept[std::size_t(i)]) {
            kept[std::size_t(i)] = 1;
            ++keptCount;
        }
    };
    // The two ends are taken before anything else, so no amount of events can push them out. They
    // are different rows here, as n is above the budget.
    keep(0);
    keep(n - 1);

    // The last row of each kept key: the keys are few (the events and trades), the rows many.
    std::vector<std::string> wanted;
    wanted.reserve(std::size_t(keepKeys.size()));
    for (const QString &key : keepKeys)
        wanted.push_back(key.toStdString());
    // The keys of this map are views of the strings in `wanted`. That vector must be complete
    // before the map is filled and stay unchanged after, since a reallocation would leave the
    // views dangling.
    std::unordered_map<std::string_view, int> lastRowOfKey;
    lastRowOfKey.reserve(wanted.size());
    // -1 stands for a key that no row has; such entries are passed over when the event rows are
    // collected.
    for (const std::string &key : wanted)
        lastRowOfKey.emplace(std::string_view(key), -1);
    for (int i = 0; i < n; ++i) {
        const std::string_view key = form.stamp(i);
        if (key.empty())
            continue;
        if (const auto it = lastRowOfKey.find(key); it != lastRowOfKey.end())
            it->second = i;  // the later row wins
    }
    QList<int> eventRows;
    for (const auto &[key, row] : lastRowOfKey)
        if (row >= 0)
            eventRows.append(row);
    // The map hands out its entries in no fixed order, while evenlySampleIndices expects ascending
    // positions.
    std::sort(eventRows.begin(), eventRows.end());
    eventRows.erase(std::unique(eventRows.begin(), eventRows.end()), eventRows.end());

    std::vector<char> turning(std::size_t(n), 0);
    // Both rows of a turning pair are marked, so the chart keeps the value before the turn and the
    // one after it.
    for (int j = 1; j < n; ++j) {
        if (turnBetweenForms(form, j - 1, j)) {
            turning[std::size_t(j - 1)] = 1;
            turning[std::size_t(j)] = 1;
        }
    }

    auto addSampled = [&](const QList<int> &candidates) {
        // The groups are served in order of rank and each gets what the earlier ones left. With
        // 5,000 rows, 300 event rows and 700 turning rows apart from the ends, 2 + 300 + 700 leave
        // 2,998 places for the rest. A group too large for the room is thinned evenly, and the
        // later groups then get nothing.
        const int room = kMacdRowBudget - keptCount;
        if (room <= 0)
            return;
        for (int i : evenlySampleIndices(candidates, room))
            keep(i);
    };
    // Rows already kept are left out of a group first; sampling them again would use up places
    // without adding a row.
    QList<int> events;
    for (int i : eventRows)
        if (!kept[std::size_t(i)])
            events.append(i);
    addSampled(events);
    if (kMacdRowBudget - keptCount > 0) {
        QList<int> turns;
        for (int i = 0; i < n; ++i)
            if (turning[std::size_t(i)] && !kept[std::size_t(i)])
                turns.append(i);
        addSampled(turns);
    }
    if (kMacdRowBudget - keptCount > 0) {
        QList<int> rest;
        for (int i = 1; i < n - 1; ++i)
            if (!kept[std::size_t(i)])
                rest.append(i);
        addSampled(rest);
    }
    // Reading the marks from the front gives ascending positions whatever group a row came from,
    // so the rows stay in time order.
    all.reserve(keptCount);
    for (int i = 0; i < n; ++i)
        if (kept[std::size_t(i)])
            all.append(i);
    return all;
}

json::Array downsampleMacdRows(json::Array rows, const QSet<QString> &keepKeys)
{
    QList<const json::Object *> objects;
    objects.reserve(qsizetype(rows.size()));
    for (const json::Value &row : rows)
        if (row.is_object())
            objects.append(&row.get_object());
    // Rows come back untouched when all of them are objects and they fit. One entry that is no
    // object sends even a short array through the longer path, which drops it.
    if (objects.size() == qsizetype(rows.size()) && objects.size() <= kMacdRowBudget)
        return rows;
    const MacdRowsForm form = macdRowsForm(objects);
    return downsampleMacdRows(std::move(rows), form, keepKeys);
}

json::Array downsampleMacdRows(json::Array rows, const MacdRowsForm &form, const QSet<QString> &keepKeys, MacdRowsForm *keptForm)
{
    // Translates a form position into an array position. For an object, a null and an object, `at`
    // is {0, 2}, so form row 1 is rows[2]. The form must have been made from these same objects in
    // this order.
    std::vector<std::size_t> at;
    at.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].is_object())
            at.push_back(i);
    if (at.size() == rows.size() && int(at.size()) <= kMacdRowBudget) {
        if (keptForm)
            *keptForm = form;
        return rows;
    }
    const QList<int> keep = macdRowsKept(form, keepKeys);
    json::Array out;
    out.reserve(std::size_t(keep.size()));
    // Kept rows are moved rather than copied, so `rows` is left with the dropped ones and emptied
    // places.
    for (int i : keep)
        out.push_back(std::move(rows[at[std::size_t(i)]]));
    // Cut with the same positions as the rows, so the returned form lines up with the returned
    // array and can be used for the next merge.
    if (keptForm)
        *keptForm = form.subset(keep);
    // Freeing a thousand dropped rows of nested objects takes the calling thread milliseconds: a
    // worker releases them (they are no one else's). The task holds the only reference: were one
    // left here, the worker could finish first and the rows would be freed on this thread after all.
    auto dropped = std::make_shared<json::Array>(std::move(rows));
    core::backgroundPool()->start([dropped = std::move(dropped)]() mutable { dropped.reset(); });
    return out;
}

TimelineMerge mergeTimelinePage(const json::Object &held, const json::Object &page)
{
    TimelineMerge merge;
    // Members other than `data` come from the held reply; the page contributes its rows alone.
    merge.reply = held;
    json::Array rows = pageThenHeld(page, held, "data");
    // The number of rows put in front, by which a caller can shift an index into the held rows.
    merge.added = int(historyRecordList(page.if_contains("data")).size());
    merge.reply["data"] = std::move(rows);
    return merge;
}

json::Object mergeMacdPage(const json::Object &held, const json::Object &page)
{
    return mergeMacdPage(held, macdRowsForm(held.if_contains("data")), page, macdRowsForm(page.if_contains("data")));
}

json::Object mergeHeldMacdPage(std::shared_ptr<const json::Object> held, json::Object page)
{
    // The shared pointer keeps the held reply alive while this runs. Without one the result is an
    // empty object and the page is discarded.
    return held ? mergeMacdPage(*held, page) : json::Object();
}

json::Object mergeMacdPage(const json::Object &held, const MacdRowsForm &heldForm, const json::Object &page,
                           const MacdRowsForm &pageForm, MacdRowsForm *mergedForm)
{
    json::Object merged = held;
    // These three lists are joined before the rows are thinned, because their timestamps decide
    // which rows must stay.
    json::Array events = pageThenHeld(page, held, "signal_events");
    json::Array divergences = pageThenHeld(page, held, "divergences");
    json::Array trades = pageThenHeld(page, held, "trade_events");
    QSet<QString> keepKeys;
    for (const json::Value &event : events)
        addKey(keepKeys, event.get_object().if_contains("timestamp"));
    for (const json::Value &event : divergences)
        addKey(keepKeys, event.get_object().if_contains("timestamp"));
    // A trade contributes two keys, so the rows of its entry and of its exit are both wanted.
    for (const json::Value &trade : trades) {
        addKey(keepKeys, trade.get_object().if_contains("entry_time"));
        addKey(keepKeys, trade.get_object().if_contains("exit_time"));
    }
    // Page first, held second, matching pageThenHeld for `data` below. The other order would make
    // the thinning choose positions of the wrong rows.
    MacdRowsForm form = pageForm;
    form.append(heldForm);
    json::Array rows = downsampleMacdRows(pageThenHeld(page, held, "data"), form, keepKeys, mergedForm);
    // Collected after the thinning, so price points are matched against the rows that remain. This
    // filter also applies when no row was dropped: a point without a key, or whose key no row has,
    // does not survive a merge.
    QSet<QString> rowKeys;
    for (const json::Value &row : rows)
        addKey(rowKeys, row.get_object().if_contains("timestamp"));
    json::Array prices;
    for (json::Value &point : pageThenHeld(page, held, "price_data")) {
        const QString key = timestampKey(point.get_object().if_contains("timestamp"));
        if (!key.isEmpty() && rowKeys.contains(key))
            prices.push_back(std::move(point));
    }
    merged["data"] = std::move(rows);
    merged["price_data"] = std::move(prices);
    merged["signal_events"] = std::move(events);
    merged["divergences"] = std::move(divergences);
    merged["trade_events"] = std::move(trades);
    return merged;
}

} // namespace sig
