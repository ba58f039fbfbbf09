#pragma once
// Readers for the fields of exchange stream messages and REST items. They are lenient (a
// wrong type gives nothing), never throw and allocate nothing: every trade and liquidation
// message of the live streams goes through them.
#include <QtGlobal>

#include <boost/json/fwd.hpp>

#include <optional>
#include <string_view>

namespace market::fields {

// The object a message stands for: the value itself when it is an object, and its member
// `data` instead when that is an object (the combined-stream envelope); else null.
const boost::json::object *eventObject(const boost::json::value &message);

// The member `key` of `object`, or null.
const boost::json::value *member(const boost::json::object &object, std::string_view key);

// The text of the value read as a decimal number: a number as it is, a text such as
// "0.001" or " 25000.5 " parsed whole; nothing for other values and non-finite results.
std::optional<double> decimal(const boost::json::value *v);

// The integer part of a number value; nothing for texts and other values.
std::optional<qint64> integerPart(const boost::json::value *v);

// The value is the text `expected`.
bool isText(const boost::json::value *v, std::string_view expected);

// The value is the boolean true.
bool isTrue(const boost::json::value *v);

} // namespace market::fields
