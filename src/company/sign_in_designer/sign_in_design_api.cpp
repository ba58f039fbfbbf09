/*
 * Turns the design operations into requests under /company/auth-design and awaits the client's
 * reply object. A shared helper fills in method and path, and the two operations with content add
 * it afterwards: the draft as a JSON body, or a picture as a multipart part. Replies are passed on
 * unread except the upload's, whose id is checked before it is returned.
 */
#include "company/sign_in_designer/sign_in_design_api.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "core/json_coercion.h"

namespace company {

namespace {

api::Call designCall(const char *method, QString path)
{
    api::Call call;
    call.method = method;
    call.path = std::move(path);
    return call;
}

} // namespace

json::Object signInDesignBody(const settings::SignInPageDesign &design)
{
    json::Object body;
    body["design"] = json::Value(design.toJson());
    return body;
}

QCoro::Task<json::Object> SignInDesignApi::fetchDesign()
{
    co_return co_await m_client.fetchObject(designCall("GET", QStringLiteral("/company/auth-design")));
}

QCoro::Task<json::Object> SignInDesignApi::sendDesign(settings::SignInPageDesign design, bool publish)
{
    // Both targets take the same body, so `publish` decides nothing but the method and path.
    api::Call call = publish ? designCall("POST", QStringLiteral("/company/auth-design/publish"))
                             : designCall("PUT", QStringLiteral("/company/auth-design/draft"));
    call.body = json::Value(signInDesignBody(design));
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignInDesignApi::resetDesign()
{
    co_return co_await m_client.fetchObject(designCall("POST", QStringLiteral("/company/auth-design/reset")));
}

QCoro::Task<json::Object> SignInDesignApi::fetchHistory()
{
    co_return co_await m_client.fetchObject(designCall("GET", QStringLiteral("/company/auth-design/history")));
}

QCoro::Task<json::Object> SignInDesignApi::restoreVersion(qint64 versionId)
{
    // For version 42 the path is /company/auth-design/history/42/restore.
    co_return co_await m_client.fetchObject(designCall(
        "POST", QStringLiteral("/company/auth-design/history/") + api::segment(versionId) + QStringLiteral("/restore")));
}

QCoro::Task<QString> SignInDesignApi::uploadPicture(QString kind, QByteArray bytes, QString fileName)
{
    api::Call call = designCall("PUT", QStringLiteral("/company/auth-design/images/") + api::segment(kind));
    call.multipart = QList<net::MultipartField>{
        net::MultipartField{QByteArray("image"), std::move(bytes), std::move(fileName), QByteArray("application/octet-stream")}};
    const json::Object reply = co_await m_client.fetchObject(std::move(call));
    // A missing id, or one that is not text, becomes an empty string here and meets the same check
    // as a malformed one.
    const QString id = json::textOf(json::find(reply, QStringLiteral("id"))).value_or(QString());
    // Throwing here reaches the caller's co_await, so an unusable id is never assigned or put into
    // a draft.
    if (!settings::isAuthDesignPictureId(id))
        throw api::FormatError(QStringLiteral("The picture reply has no picture id"));
    co_return id;
}

} // namespace company
