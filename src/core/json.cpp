/*
 * Turns UTF-8 text into Boost.JSON values and back, and reads Qt and plain C++ types out of them.
 * Decoding goes through one strict parse, and its callers differ in how they report bad text: by
 * exception, by an empty result, or by an exception raised again after a trip to a worker thread.
 * The readers accept a null pointer, so a look-up result can be passed straight in, and a missing
 * key ends like a wrong type. Pointers handed out point into the caller's value, which must
 * outlive them and stay unmodified meanwhile.
 */
#include "core/json.h"

#include "core/background_pool.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

namespace json {

namespace {
Value parseStrict(const QByteArray &utf8, boost::system::error_code &ec)
{
    // Only the encoding rule is set here. The parser's other defaults stay in force, among them
    // its nesting limit of 32, which also bounds the recursion of the tree walks below for any
    // decoded value.
    boost::json::parse_options opts;
    opts.allow_invalid_utf8 = false;
    // The parsed value holds its own copies of keys and strings, so the byte array may go away
    // once this returns.
    return boost::json::parse(boost::json::string_view(utf8.constData(), size_t(utf8.size())), ec, {}, opts);
}
} // namespace

Value decode(const QByteArray &utf8)
{
    boost::system::error_code ec;
    Value v = parseStrict(utf8, ec);
    if (ec)
        throw DecodeError("Invalid JSON: " + ec.message());
    return v;
}

std::optional<Value> tryDecode(const QByteArray &utf8)
{
    // No exception on the way: a reader trying a text in every row of a reply pays nothing extra
    // for the rows that hold no JSON.
    boost::system::error_code ec;
    Value v = parseStrict(utf8, ec);
    if (ec)
        return std::nullopt;
    return v;
}

QCoro::Task<Value> decodeInBackground(QByteArray utf8)
{
    // The limit is 65536 bytes: a body of 65535 is decoded right here on the caller's thread, one
    // of 65536 goes to the pool. In both cases invalid JSON reaches the awaiting caller as
    // DecodeError.
    if (utf8.size() < kBackgroundDecodeThreshold)
        co_return decode(utf8);
    // The worker reports failure as text so that no exception crosses threads. The outcome is
    // handed over by pointer: a future's result is read as a copy, and copying (then freeing) a
    // large reply on the UI thread costs about as much as decoding it.
    struct Outcome { Value value; std::string error; };
    // GCC 12 may destroy temporaries of a co_await expression twice: keep them in named locals.
    QFuture<std::shared_ptr<Outcome>> future = QtConcurrent::run(core::backgroundPool(), [bytes = std::move(utf8)]() {
        auto o = std::make_shared<Outcome>();
        try {
            o->value = decode(bytes);
        } catch (const std::exception &e) {
            o->error = e.what();
        }
        return o;
    });
    const std::shared_ptr<Outcome> out = co_await future;
    // An empty error text is what marks success, so this test has to come before the value is
    // used.
    if (!out->error.empty())
        throw DecodeError(out->error);
    // The pointer is const but the outcome it points to is not, so the value is really moved out
    // and no deep copy is made on this thread.
    co_return std::move(out->value);
}

namespace {

// Looks for an infinite or NaN real at any depth and stops at the first one. encode() asks this
// first so that an ordinary value is serialized without being copied.
bool holdsNonFinite(const Value &v)
{
    switch (v.kind()) {
    case boost::json::kind::double_:
        return !std::isfinite(v.get_double());
    case boost::json::kind::array:
        for (const Value &item : v.get_array())
            if (holdsNonFinite(item))
                return true;
        return false;
    case boost::json::kind::object:
        for (const auto &kv : v.get_object())
            if (holdsNonFinite(kv.value()))
                return true;
        return false;
    default:
        return false;
    }
}

// JSON has no form for infinities and NaN (a decoded 1e309 is infinite): they become null.
void nullNonFinite(Value &v)
{
    switch (v.kind()) {
    case boost::json::kind::double_:
        if (!std::isfinite(v.get_double()))
            v = nullptr;
        break;
    case boost::json::kind::array:
        for (Value &item : v.get_array())
            nullNonFinite(item);
        break;
    case boost::json::kind::object:
        for (auto &kv : v.get_object())
            nullNonFinite(kv.value());
        break;
    default:
        break;
    }
}

} // namespace

QByteArray encode(const Value &value)
{
    std::string s;
    if (holdsNonFinite(value)) {
        // The caller's value is const and must keep its non-finite reals, so the nulls are written
        // into a copy.
        Value copy = value;
        nullNonFinite(copy);
        s = boost::json::serialize(copy);
    } else {
        s = boost::json::serialize(value);
    }
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString encodeText(const Value &value) { return QString::fromUtf8(encode(value)); }

const Value *find(const Object &obj, const QString &key)
{
    // Boost.JSON keys are UTF-8, so the key is converted before the search. The view borrows these
    // bytes, which is why they sit in a named local.
    const QByteArray k = key.toUtf8();
    auto it = obj.find(boost::json::string_view(k.constData(), size_t(k.size())));
    return it == obj.end() ? nullptr : &it->value();
}

const Value *find(const Value &v, const QString &key)
{
    if (!v.is_object())
        return nullptr;
    return find(v.get_object(), key);
}

std::optional<QString> string(const Value *v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_string());
}

std::optional<qint64> integer(const Value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    if (v->is_uint64()) {
        // The parser picks uint64 only for numbers too large for int64, so a decoded
        // 9223372036854775808 gives nothing here instead of wrapping to a negative number.
        if (v->get_uint64() > uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v->get_uint64());
    }
    if (v->is_double()) {
        const double d = v->get_double();
        // 7.0 gives 7, while 7.5 gives nothing because its floor differs. The bound of 9.0e18 lies
        // below the qint64 maximum of about 9.22e18, so the cast cannot overflow.
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return qint64(d);
    }
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = toQString(v->get_string()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

namespace {

// A plain decimal text ("-12.50", "30010"), read without a trip through QString: the same
// correctly rounded value QString::toDouble gives; nothing for any other text.
std::optional<double> plainDecimalOf(std::string_view text)
{
    // With at most 64 characters and no exponent allowed, the value stays below 1e64, so the
    // result is finite and number() can return it without a further check.
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    bool digits = false, point = false;
    for (size_t k = text[0] == '-' ? 1 : 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    double d = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), d);
    // The digits flag rejects "-" and ".", which pass the character loop without holding a number.
    if (!digits || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return d;
}

}  // namespace

std::optional<double> number(const Value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_double())
        return std::isfinite(v->get_double()) ? std::optional<double>(v->get_double()) : std::nullopt;
    if (v->is_int64())
        return double(v->get_int64());
    if (v->is_uint64())
        return double(v->get_uint64());
    if (v->is_string()) {
        // Texts the fast path refuses, such as "1e5", "+3" or " 2.5 ", still get their chance in
        // the slower QString conversion below.
        if (const std::optional<double> plain = plainDecimalOf(std::string_view(v->get_string().data(), v->get_string().size())))
            return plain;
        bool ok = false;
        const double d = toQString(v->get_string()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

std::optional<bool> boolean(const Value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_bool())
        return v->get_bool();
    // Any nonzero integer counts as true, so 2 gives true, while the text "2" gives nothing.
    if (v->is_int64())
        return v->get_int64() != 0;
    if (v->is_string()) {
        const QString s = toQString(v->get_string()).trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0"))
            return false;
    }
    return std::nullopt;
}

const Object *object(const Value *v) { return v && v->is_object() ? &v->get_object() : nullptr; }
const Array *array(const Value *v) { return v && v->is_array() ? &v->get_array() : nullptr; }

// The fallback covers a missing key and a value that is not a string. An empty string that is
// present is returned as it is.
QString stringOr(const Value &o, const QString &key, const QString &fallback)
{
    return string(o, key).value_or(fallback);
}

QStringList stringList(const Value *v)
{
    QStringList out;
    // Entries that are not strings are skipped, so positions in the result may differ from those
    // in the array. Empty strings are kept.
    if (const Array *a = array(v))
        for (const Value &item : *a)
            if (item.is_string())
                out << toQString(item.get_string());
    return out;
}

} // namespace json
