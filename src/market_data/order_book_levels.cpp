#include "market_data/order_book_levels.h"

#include "market_data/stream_fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <charconv>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#include <string>
#include <cstdint>
#include <string_view>
#include <iterator>
#include <limits>

namespace market {
namespace {

// A level element as a double: a number as it stands, a text when it parses; nothing otherwise.
std::optional<double> bookLevelValue(const json::Value &v)
{
    switch (v.kind()) {
    case boost::json::kind::double_: return v.get_double();
    case boost::json::kind::int64: return double(v.get_int64());
    case boost::json::kind::uint64: return double(v.get_uint64());
    case boost::json::kind::string:
        return fields::decimalText(std::string_view(v.get_string().data(), v.get_string().size()));
    default: return std::nullopt;
    }
}

// U, u, pu and lastUpdateId: numbers truncated to integers.
std::optional<qint64> bookUpdateId(const json::Object &obj, boost::json::string_view key)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    const json::Value &v = it->value();
    if (v.is_int64())
        return v.get_int64();
    if (v.is_uint64())
        return v.get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                             : qint64(v.get_uint64());
    if (v.is_double()) {
        const double d = std::trunc(v.get_double());
        if (!std::isfinite(d))
            return std::nullopt;
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    return std::nullopt;
}

// A level the book can hold: a finite price above 0 and a finite quantity that is not negative.
bool bookLevelSound(double price, double quantity)
{
    return std::isfinite(price) && price > 0 && std::isfinite(quantity) && quantity >= 0;
}

// Stream levels: entries that are not lists of at least two elements are skipped; a quantity
// that does not parse counts as 0 (it removes the price). A price that does not parse, is not
// finite or not above 0, and a quantity that is negative or not finite make the message malformed.
void readStreamLevels(const json::Object &obj, boost::json::string_view key, std::vector<DepthLevel> &out,
                      bool &malformed)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->value().is_array())
        return;
    const json::Array &levels = it->value().get_array();
    out.reserve(levels.size());
    for (const json::Value &entry : levels) {
        const json::Array *pair = entry.if_array();
        if (!pair || pair->size() < 2)
            continue;
        const std::optional<double> price = bookLevelValue((*pair)[0]);
        const double quantity = bookLevelValue((*pair)[1]).value_or(0.0);
        if (!price || !bookLevelSound(*price, quantity)) {
            malformed = true;
            continue;
        }
        out.emplace_back(*price, quantity);
    }
}

// Drops the levels farthest from the mid price beyond the side's bound (both maps end there).
template<typename Map, typename Slots>
void trimBookSide(Map &side, Slots &priceSlots)
{
    while (qsizetype(side.size()) > kMaxBookLevelsPerSide) {
        const auto last = std::prev(side.end());
        priceSlots.erase(last->first);
        side.erase(last);
    }
}

// Stores `quantity` at `price` (a quantity of 0 removes the price), through the slots to a level
// the side holds and through one descent of the tree to a new one.
template<typename Map, typename Slots>
void setBookLevel(Map &side, Slots &priceSlots, double price, double quantity)
{
    if (auto *at = priceSlots.find(price)) {
        if (quantity == 0) {
            const auto level = *at;
            priceSlots.erase(price);
            side.erase(level);
        } else {
            (*at)->second = quantity;
        }
    } else if (quantity != 0) {
        priceSlots.insert(price, side.emplace(price, quantity).first);
    }
}

// Snapshot levels: an entry is skipped unless both values parse; a quantity above 0 is stored, 0
// removes the price. A bad price or quantity (as in the stream) makes the snapshot malformed:
// false, and the caller refuses it.
template<typename Map, typename Slots>
bool readSnapshotSide(const json::Object &snapshot, boost::json::string_view key, Map &side, Slots &priceSlots)
{
    const auto it = snapshot.find(key);
    if (it == snapshot.end() || !it->value().is_array())
        return true;
    for (const json::Value &entry : it->value().get_array()) {
        const json::Array *pair = entry.if_array();
        if (!pair || pair->size() < 2)
            continue;
        const std::optional<double> price = bookLevelValue((*pair)[0]);
        const std::optional<double> quantity = bookLevelValue((*pair)[1]);
        if (!price)
            return false;
        if (!quantity)
            continue;
        if (!bookLevelSound(*price, *quantity))
            return false;
        setBookLevel(side, priceSlots, *price, *quantity);
        if (*quantity > 0)
            trimBookSide(side, priceSlots);
    }
    return true;
}

template<typename Map, typename Slots>
void applyBookLevels(Map &side, Slots &priceSlots, const std::vector<DepthLevel> &levels)
{
    for (const DepthLevel &level : levels)
        setBookLevel(side, priceSlots, level.first, level.second);
    trimBookSide(side, priceSlots);
}

} // namespace

std::optional<DepthUpdate> parseDepthUpdate(const json::Value &message)
{
    const json::Object *event = message.if_object();
    if (!event)
        return std::nullopt;
    if (const auto data = event->find("data"); data != event->end() && data->value().is_object())
        event = &data->value().get_object();
    const auto type = event->find("e");
    if (type == event->end() || !type->value().is_string() || type->value().get_string() != "depthUpdate")
        return std::nullopt;
    DepthUpdate update;
    update.firstUpdateId = bookUpdateId(*event, "U").value_or(0);
    update.finalUpdateId = bookUpdateId(*event, "u").value_or(0);
    update.previousFinalUpdateId = bookUpdateId(*event, "pu").value_or(-1);
    readStreamLevels(*event, "b", update.bids, update.malformed);
    readStreamLevels(*event, "a", update.asks, update.malformed);
    if (update.malformed) {
        update.bids.clear();
        update.asks.clear();
    }
    return update;
}

namespace {

// A scan of the usual depth message in one pass over its text: a flat object of plain keys, the
// event type a plain text, the ids integers and the levels lists of plain texts or numbers. It
// reads what the full parse reads and gives up (nothing) on anything else: escapes, bytes beyond
// ASCII, nested objects, a key twice, a syntax error. The full parse then decides.
// The value of a decimal text: digits with at most one point, up to 15 digits and 22 after the
// point, are one exact integer divided by an exact power of ten, which rounds as the full
// conversion does; any other text goes to it.
std::optional<double> plainDecimal(std::string_view text)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + std::uint64_t(c - '0');
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return fields::decimalText(text);
        }
    }
    if (digits == 0 || digits > 15 || fraction == 0 || fraction > 22)
        return fields::decimalText(text);
    return double(mantissa) / kPowers[std::max(fraction, 0)];
}

class DepthMessageScan {
public:
    DepthMessageScan(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    // The update; nothing with `declined` set when the full parse must decide.
    std::optional<DepthUpdate> scan(bool &declined)
    {
        declined = true;
        DepthUpdate update;
        bool isDepth = false, seenE = false, seenU = false, seenLowU = false, seenPu = false, seenB = false, seenA = false;
        if (!take('{'))
            return std::nullopt;
        if (!peek('}')) {
            do {
                std::string_view key;
                if (!text(key) || !take(':'))
                    return std::nullopt;
                const bool one = key.size() == 1;
                if (one && key[0] == 'e') {
                    std::string_view type;
                    if (seenE || !text(type))
                        return std::nullopt;
                    seenE = true;
                    isDepth = type == "depthUpdate";
                } else if ((one && (key[0] == 'U' || key[0] == 'u')) || key == std::string_view("pu")) {
                    const char k = one ? key[0] : 'p';
                    bool &seen = k == 'U' ? seenU : k == 'u' ? seenLowU : seenPu;
                    qint64 &id = k == 'U' ? update.firstUpdateId : k == 'u' ? update.finalUpdateId : update.previousFinalUpdateId;
                    if (seen || !integer(id))
                        return std::nullopt;
                    seen = true;
                } else if (one && (key[0] == 'b' || key[0] == 'a')) {
                    bool &seen = key[0] == 'b' ? seenB : seenA;
                    if (seen || !levels(key[0] == 'b' ? update.bids : update.asks, update.malformed))
                        return std::nullopt;
                    seen = true;
                } else if (key == "data" || !skipValue()) {
                    return std::nullopt;  // a combined stream's wrapper: the full parse unwraps it
                }
            } while (take(','));
        }
        if (!take('}'))
            return std::nullopt;
        space();
        if (m_p != m_end)
            return std::nullopt;
        declined = false;
        if (!isDepth)
            return std::nullopt;
        if (update.malformed) {
            update.bids.clear();
            update.asks.clear();
        }
        return update;
    }

private:
    void space()
    {
        while (m_p < m_end && static_cast<unsigned char>(*m_p) <= ' '
               && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool peek(char c)
    {
        space();
        return m_p < m_end && *m_p == c;
    }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++m_p;
        return true;
    }
    // A text without escapes and of ASCII only.
    bool text(std::string_view &out)
    {
        if (!take('"'))
            return false;
        const char *start = m_p;
        m_p = fields::plainTextEnd(start, m_end);
        if (m_p == m_end || *m_p != '"')
            return false;
        out = std::string_view(start, size_t(m_p - start));
        ++m_p;
        return true;
    }
    // The characters of a number as JSON writes it; false on anything else.
    bool number(std::string_view &out, bool &integral)
    {
        space();
        const char *start = m_p;
        integral = true;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        const char *digits = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        if (m_p == digits || (*digits == '0' && m_p - digits > 1))
            return false;
        if (m_p < m_end && *m_p == '.') {
            integral = false;
            const char *fraction = ++m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == fraction)
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            const char *exponent = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == exponent)
                return false;
        }
        out = std::string_view(start, size_t(m_p - start));
        return true;
    }
    // An id: an integer that fits (a fraction or a huge value is left to the full parse).
    bool integer(qint64 &out)
    {
        std::string_view digits;
        bool integral = false;
        if (!number(digits, integral) || !integral || digits.size() > 18)
            return false;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return ec == std::errc() && ptr == digits.data() + digits.size();
    }
    // A level element: a text read as a decimal, or a number.
    bool levelValue(std::optional<double> &out)
    {
        if (peek('"')) {
            std::string_view t;
            if (!text(t))
                return false;
            out = plainDecimal(t);
            return true;
        }
        std::string_view n;
        bool integral = false;
        if (!number(n, integral) || n.size() > 18)
            return false;
        double v = 0;
        const auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
        if (ec != std::errc() || ptr != n.data() + n.size())
            return false;
        out = v;
        return true;
    }
    // [[price, quantity, ...], ...] as readStreamLevels reads them.
    bool levels(std::vector<DepthLevel> &out, bool &malformed)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        out.reserve(8);  // one allocation for the usual message instead of one per doubling
        do {
            if (!take('['))
                return false;
            std::optional<double> price, quantity;
            int count = 0;
            if (!peek(']')) {
                do {
                    std::optional<double> v;
                    if (!levelValue(v))
                        return false;
                    if (count == 0)
                        price = v;
                    else if (count == 1)
                        quantity = v;
                    ++count;
                } while (take(','));
            }
            if (!take(']'))
                return false;
            if (count < 2)
                continue;
            const double q = quantity.value_or(0.0);
            if (!price || !bookLevelSound(*price, q)) {
                malformed = true;
                continue;
            }
            out.emplace_back(*price, q);
        } while (take(','));
        return take(']');
    }
    // Any other value: a text, a number, true, false or null (anything nested is declined).
    bool skipValue()
    {
        if (peek('"')) {
            std::string_view t;
            return text(t);
        }
        for (const std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (size_t(m_end - m_p) >= word.size() && std::string_view(m_p, word.size()) == word) {
                m_p += word.size();
                return true;
            }
        }
        std::string_view n;
        bool integral = false;
        return number(n, integral);
    }

    const char *m_p;
    const char *m_end;
};

} // namespace

std::optional<DepthUpdate> parseDepthMessage(const QByteArray &utf8)
{
    bool declined = false;
    std::optional<DepthUpdate> scanned = DepthMessageScan(utf8.constData(), utf8.constData() + utf8.size()).scan(declined);
    if (!declined)
        return scanned;
    return parseDepthUpdate(json::decode(utf8));
}

std::optional<DepthUpdate> parseDepthMessage(QStringView text)
{
    // The socket hands over text: a message of ASCII only is scanned from a narrowed copy (on the
    // stack when it is short, as depth messages are); any other goes through UTF-8 and the full parse.
    constexpr qsizetype kShort = 2048;
    char onStack[kShort];
    std::string onHeap;
    char *ascii = onStack;
    if (text.size() > kShort) {
        onHeap.resize(size_t(text.size()));
        ascii = onHeap.data();
    }
    const char16_t *in = text.utf16();
    const qsizetype n = text.size();
    char16_t wide = 0;
    qsizetype i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen characters a step: narrowed with saturation (a wide one fails the check below anyway)
    // and or-ed together to find one at or above 0x80.
    __m128i seen = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
        seen = _mm_or_si128(seen, _mm_or_si128(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ascii + i), _mm_packus_epi16(low, high));
    }
    const __m128i over = _mm_and_si128(seen, _mm_set1_epi16(short(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF)
        wide = 0x80;
#endif
    for (; i < n; ++i) {
        wide |= in[i];
        ascii[i] = char(in[i]);
    }
    if (wide < 0x80) {
        bool declined = false;
        std::optional<DepthUpdate> scanned = DepthMessageScan(ascii, ascii + n).scan(declined);
        if (!declined)
            return scanned;
    }
    return parseDepthUpdate(json::decode(text.toUtf8()));
}

template<typename Iterator>
std::size_t BookPriceSlots<Iterator>::home(double price) const
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &price, sizeof bits);
    // Fibonacci hashing: the top bits of the product, as many as the table has.
    const int shift = 64 - std::countr_zero(m_slots.size());
    return std::size_t((bits * 0x9E3779B97F4A7C15ull) >> shift);
}

template<typename Iterator>
Iterator *BookPriceSlots<Iterator>::find(double price)
{
    if (m_slots.empty())
        return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = home(price);; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.price == price)
            return &slot.at;
        if (slot.price == 0)
            return nullptr;
    }
}

template<typename Iterator>
void BookPriceSlots<Iterator>::insert(double price, Iterator at)
{
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = home(price);
    while (m_slots[i].price != 0)
        i = (i + 1) & mask;
    m_slots[i] = Slot{price, at};
    ++m_count;
}

template<typename Iterator>
void BookPriceSlots<Iterator>::erase(double price)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = home(price);
    while (m_slots[i].price != price)
        i = (i + 1) & mask;
    // Backward shift: each later entry of the run moves into the gap unless its home lies
    // cyclically after the gap and at or before its own slot.
    for (std::size_t j = (i + 1) & mask; m_slots[j].price != 0; j = (j + 1) & mask) {
        const std::size_t h = home(m_slots[j].price);
        const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (!stays) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot{};
    --m_count;
}

template<typename Iterator>
void BookPriceSlots<Iterator>::clear()
{
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_count = 0;
}

template<typename Iterator>
void BookPriceSlots<Iterator>::grow()
{
    const std::size_t size = std::max<std::size_t>(64, 2 * m_slots.size());
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    m_count = 0;
    for (const Slot &slot : old)
        if (slot.price != 0)
            insert(slot.price, slot.at);
}

OrderBookLevels::OrderBookLevels(const OrderBookLevels &other)
    : m_bids(other.m_bids), m_asks(other.m_asks), m_lastUpdateId(other.m_lastUpdateId), m_synced(other.m_synced),
      m_snapshotCount(other.m_snapshotCount)
{
    rebuildPriceSlots();
}

OrderBookLevels &OrderBookLevels::operator=(const OrderBookLevels &other)
{
    if (this != &other) {
        m_bids = other.m_bids;
        m_asks = other.m_asks;
        m_lastUpdateId = other.m_lastUpdateId;
        m_synced = other.m_synced;
        m_snapshotCount = other.m_snapshotCount;
        rebuildPriceSlots();
    }
    return *this;
}

void OrderBookLevels::rebuildPriceSlots()
{
    m_bidSlots.clear();
    m_askSlots.clear();
    for (auto it = m_bids.begin(); it != m_bids.end(); ++it)
        m_bidSlots.insert(it->first, it);
    for (auto it = m_asks.begin(); it != m_asks.end(); ++it)
        m_askSlots.insert(it->first, it);
}

void OrderBookLevels::resetOrderBook()
{
    m_bids.clear();
    m_asks.clear();
    m_bidSlots.clear();
    m_askSlots.clear();
    m_lastUpdateId.reset();
    m_synced = false;
}

DepthSnapshotResult OrderBookLevels::applyDepthSnapshot(const json::Object &snapshot)
{
    resetOrderBook();
    if (!readSnapshotSide(snapshot, "bids", m_bids, m_bidSlots) || !readSnapshotSide(snapshot, "asks", m_asks, m_askSlots)) {
        resetOrderBook();
        return DepthSnapshotResult::malformed;
    }
    if (crossed()) {
        resetOrderBook();
        return DepthSnapshotResult::crossed;
    }
    ++m_snapshotCount;
    m_lastUpdateId = bookUpdateId(snapshot, "lastUpdateId");
    m_synced = false;
    return DepthSnapshotResult::applied;
}

DepthApplyResult OrderBookLevels::applyDepthUpdate(const DepthUpdate &update)
{
    if (!m_lastUpdateId)
        return DepthApplyResult::waitingForSnapshot;
    if (!m_synced) {
        if (update.finalUpdateId < *m_lastUpdateId)
            return DepthApplyResult::stale;
        if (*m_lastUpdateId < update.firstUpdateId)
            return DepthApplyResult::gap;
    } else if (update.previousFinalUpdateId != *m_lastUpdateId || update.finalUpdateId < *m_lastUpdateId) {
        // A final id before the book's own goes back: the book cannot follow it.
        return DepthApplyResult::gap;
    }
    if (update.finalUpdateId < update.firstUpdateId)
        return DepthApplyResult::gap;
    m_lastUpdateId = update.finalUpdateId;
    m_synced = true;
    // A malformed update keeps the chain of ids (the next one still follows), but none of its levels.
    if (update.malformed)
        return DepthApplyResult::malformed;
    applyBookLevels(m_bids, m_bidSlots, update.bids);
    applyBookLevels(m_asks, m_askSlots, update.asks);
    return crossed() ? DepthApplyResult::crossed : DepthApplyResult::applied;
}

bool OrderBookLevels::crossed() const
{
    return !m_bids.empty() && !m_asks.empty() && m_bids.begin()->first >= m_asks.begin()->first;
}

std::optional<double> OrderBookLevels::bestBid() const
{
    return m_bids.empty() ? std::nullopt : std::optional<double>(m_bids.begin()->first);
}

std::optional<double> OrderBookLevels::bestAsk() const
{
    return m_asks.empty() ? std::nullopt : std::optional<double>(m_asks.begin()->first);
}

std::optional<double> OrderBookLevels::midPrice() const
{
    if (m_bids.empty() || m_asks.empty())
        return std::nullopt;
    return (m_bids.begin()->first + m_asks.begin()->first) / 2;
}

std::optional<LiquiditySnapshot> OrderBookLevels::buildLiquiditySnapshot(qint64 timeMs, double bucketSize) const
{
    const std::optional<double> mid = midPrice();
    if (!mid)
        return std::nullopt;
    const std::optional<LiquidityBucketRange> range = liquidityBucketRange(*mid, bucketSize);
    if (!range)
        return std::nullopt;
    LiquiditySnapshot s;
    s.timeMs = timeMs;
    s.midPrice = *mid;
    s.bucketSize = bucketSize;
    s.firstBucket = range->firstBucket;
    s.bids = QList<float>(qsizetype(range->count), 0.0f);
    s.asks = QList<float>(qsizetype(range->count), 0.0f);
    // Each walk starts at the band's edge nearest the mid and stops at its far edge.
    addLiquidityLevels(m_bids.lower_bound(range->upper), m_bids.end(), *range, bucketSize, s.bids.data());
    addLiquidityLevels(m_asks.lower_bound(range->lower), m_asks.end(), *range, bucketSize, s.asks.data());
    return s;
}

std::optional<LiquidityWindow> OrderBookLevels::liquidityWindow() const
{
    const std::optional<double> mid = midPrice();
    if (!mid || !std::isfinite(*mid))
        return std::nullopt;
    LiquidityWindow window;
    window.midPrice = *mid;
    const double lower = 0.95 * *mid;
    const double upper = 1.05 * *mid;
    for (auto it = m_bids.lower_bound(upper); it != m_bids.end() && it->first >= lower; ++it)
        window.bids.emplace_back(it->first, it->second);
    for (auto it = m_asks.lower_bound(lower); it != m_asks.end() && it->first <= upper; ++it)
        window.asks.emplace_back(it->first, it->second);
    return window;
}

} // namespace market
