#pragma once
// The application's side of a platform channel to the runner.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace platform {

struct MethodSuccess { json::Value result; };
struct MethodError { QString code; QString message; std::optional<json::Value> details; };
struct MethodNotImplemented {};
using MethodResult = std::variant<MethodSuccess, MethodError, MethodNotImplemented>;

// Sends one call and gives its answer. Throws nothing: without a runner the answer is "not implemented".
using MethodInvoker = std::function<void(const QString &channel, const QString &method, const json::Value &args,
                                         std::function<void(MethodResult)> reply)>;

class MethodChannel {
public:
    explicit MethodChannel(QString name) : m_name(std::move(name)) {}
    QCoro::Task<MethodResult> invoke(QString method, json::Value args = nullptr) const;
    const QString &name() const { return m_name; }

    // The runner's messenger (set at start) or a test's stand-in.
    static void setInvoker(MethodInvoker invoker);

private:
    QString m_name;
};

} // namespace platform
