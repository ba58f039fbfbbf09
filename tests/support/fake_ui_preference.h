#pragma once
// One user interface setting on the fake backend: GET /users/me/ui-preferences/<key> answers
// {"value": the stored object}; a PUT merges the members of its body's `value` into it, one member
// replacing the member of the same name (the contract the preference synchronisation relies on).
// Every PUT value is kept.
#include "core/json.h"

#include <functional>
#include <vector>

namespace testsupport {

class FakeBackend;
struct RecordedRequest;

class FakeUiPreference {
public:
    explicit FakeUiPreference(FakeBackend &backend, const QString &key = QStringLiteral("dashboard.widget_settings"));

    json::Object value;                 // the stored setting
    std::vector<json::Object> puts;     // the `value` of every PUT, in order
    int getStatus = 200;                // another status answers {"detail": "Unavailable"}
    int putStatus = 200;
    // Runs while a request is being answered (the client is waiting for its reply).
    std::function<void()> duringGet;
    std::function<void()> duringPut;

    int getCount() const { return m_gets; }
    // The entry the last PUT sent for `key`, or null.
    json::Value lastPutEntry(const QString &key) const;

private:
    int m_gets = 0;
};

} // namespace testsupport
