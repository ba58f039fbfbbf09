// Any bytes through the JSON reader: whatever decodes must encode to text that decodes again,
// and the lenient readers accept every value without fault. (Boost.JSON 1.81 reads numbers of
// more than 17 significant digits to within one unit in the last place, so the re-encoded text
// may differ in such a number's last digit.)
#include "core/json.h"

#include <cstdint>
#include <cstdlib>

namespace {

void readLeniently(const json::Value &v, int depth = 0)
{
    (void)json::string(&v);
    (void)json::integer(&v);
    (void)json::number(&v);
    (void)json::boolean(&v);
    (void)json::stringList(&v);
    if (depth > 64)
        return;
    if (const json::Array *a = json::array(&v))
        for (const json::Value &item : *a)
            readLeniently(item, depth + 1);
    if (const json::Object *o = json::object(&v))
        for (const auto &kv : *o)
            readLeniently(kv.value(), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<json::Value> value = json::tryDecode(bytes);
    if (!value)
        return 0;
    readLeniently(*value);
    const QByteArray encoded = json::encode(*value);
    const std::optional<json::Value> again = json::tryDecode(encoded);
    if (!again)
        std::abort();
    return 0;
}
