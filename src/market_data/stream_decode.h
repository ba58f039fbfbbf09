#pragma once
// Decodes one small stream message without touching the heap: the value lives in a buffer on
// the stack for the duration of `read`, which turns it into a plain result.
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include <optional>
#include <string_view>

namespace market {

template<typename R, typename Read>
std::optional<R> readDecodedMessage(std::string_view utf8, Read read)
{
    try {
        unsigned char storage[4096];
        boost::json::monotonic_resource resource(storage, sizeof storage);
        boost::json::parse_options options;
        options.allow_invalid_utf8 = false;
        boost::system::error_code ec;
        const boost::json::value value
            = boost::json::parse(boost::json::string_view(utf8.data(), utf8.size()), ec, &resource, options);
        if (ec)
            return std::nullopt;
        return read(value);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace market
