#pragma once
// The application's one JSON value type (Boost.JSON) and lenient readers over it.
#include "core/lifetime_bound.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>
#include <optional>
#include <stdexcept>

namespace QCoro { template<typename T> class Task; }

namespace json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;

// Raised when a text is not valid JSON.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bodies at least this large are decoded on a worker thread.
inline constexpr qsizetype kBackgroundDecodeThreshold = 64 * 1024;

Value decode(const QByteArray &utf8);
// Decodes on a worker (for large bodies) and hands the value back to the caller's thread.
QCoro::Task<Value> decodeInBackground(QByteArray utf8);
// The decoded value, or nothing when the text is not valid JSON.
std::optional<Value> tryDecode(const QByteArray &utf8);
// Numbers beyond the range of a double (1e309) decode as infinite; the lenient readers give
// nothing for them, and encode() writes every non-finite number as null, so its output always
// decodes again.
QByteArray encode(const Value &value);
QString encodeText(const Value &value);

inline boost::json::string_view sv(const QString &s, QByteArray &storage QV_LIFETIMEBOUND)
{
    storage = s.toUtf8();
    return {storage.constData(), static_cast<size_t>(storage.size())};
}
inline Value str(const QString &s) { return Value(boost::json::string(s.toStdString())); }
inline QString toQString(boost::json::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const Value *find(const Object &obj QV_LIFETIMEBOUND, const QString &key);
const Value *find(const Value &v QV_LIFETIMEBOUND, const QString &key);

// Lenient readers: a wrong type or a missing key gives nothing.
std::optional<QString> string(const Value *v);
std::optional<qint64> integer(const Value *v);   // integers, integral reals and integer texts
std::optional<double> number(const Value *v);    // any number or numeric text
std::optional<bool> boolean(const Value *v);     // booleans, 0/1, "true"/"false"
const Object *object(const Value *v QV_LIFETIMEBOUND);
const Array *array(const Value *v QV_LIFETIMEBOUND);

inline std::optional<QString> string(const Value &o, const QString &key) { return string(find(o, key)); }
inline std::optional<qint64> integer(const Value &o, const QString &key) { return integer(find(o, key)); }
inline std::optional<double> number(const Value &o, const QString &key) { return number(find(o, key)); }
inline std::optional<bool> boolean(const Value &o, const QString &key) { return boolean(find(o, key)); }
inline const Object *object(const Value &o QV_LIFETIMEBOUND, const QString &key) { return object(find(o, key)); }
inline const Array *array(const Value &o QV_LIFETIMEBOUND, const QString &key) { return array(find(o, key)); }

QString stringOr(const Value &o, const QString &key, const QString &fallback = {});
QStringList stringList(const Value *v);

} // namespace json
