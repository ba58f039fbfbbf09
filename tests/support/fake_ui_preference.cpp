/*
 * Keeps one stored JSON object behind a GET and a PUT route whose handlers capture this object, so
 * it must outlive their use. A hook runs before the status and value are read, which lets a test
 * change the very reply being prepared.
 */
#include "support/fake_ui_preference.h"

#include "support/fake_backend.h"

namespace testsupport {

FakeUiPreference::FakeUiPreference(FakeBackend &backend, const QString &key)
{
    const QString path = QStringLiteral("/users/me/ui-preferences/") + key;
    backend.onHandler("GET", path, [this](const RecordedRequest &) {
        ++m_gets;
        if (duringGet) {
            // The copy keeps the running function alive if the hook assigns duringGet.
            const auto hook = duringGet;  // the hook may replace itself
            hook();
        }
        if (getStatus != 200)
            return FakeResponse::json(getStatus, "{\"detail\":\"Unavailable\"}");
        json::Object reply;
        reply["value"] = value;
        return FakeResponse::json(200, json::encode(reply));
    });
    backend.onHandler("PUT", path, [this](const RecordedRequest &request) {
        if (duringPut) {
            const auto hook = duringPut;
            hook();
        }
        if (putStatus != 200)
            return FakeResponse::json(putStatus, "{\"detail\":\"Unavailable\"}");
        const std::optional<json::Value> body = json::tryDecode(request.body);
        const json::Object *sent = body ? json::object(*body, QStringLiteral("value")) : nullptr;
        if (!sent)
            return FakeResponse::json(422, "{\"detail\":\"value must be an object\"}");
        // Reached only by accepted requests, so a PUT answered with an error status or 422 is
        // neither kept nor merged.
        puts.push_back(*sent);
        // Stored {"a":1,"b":2} and sent {"b":3} give {"a":1,"b":3}; a nested object is replaced
        // whole.
        for (const auto &member : *sent)
            value[member.key()] = member.value();
        json::Object reply;
        reply["value"] = value;
        return FakeResponse::json(200, json::encode(reply));
    });
}

json::Value FakeUiPreference::lastPutEntry(const QString &key) const
{
    if (puts.empty())
        return nullptr;
    // A missing key and an entry sent as null both come back as null.
    const json::Value *entry = json::find(puts.back(), key);
    return entry ? *entry : json::Value(nullptr);
}

} // namespace testsupport
