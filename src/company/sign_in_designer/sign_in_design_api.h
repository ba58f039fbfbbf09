#pragma once
// The company's sign-in page design calls (under /company/auth-design): the draft, publishing,
// going back to the standard look, the published history and the pictures. Each carries the
// session's token through the client and returns the reply object.
#include "core/json.h"
#include "settings/sign_in_page_design.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace api { class ApiClient; }

namespace company {

class SignInDesignApi {
public:
    explicit SignInDesignApi(api::ApiClient &client) : m_client(client) {}

    // GET /company/auth-design: the design reply.
    QCoro::Task<json::Object> fetchDesign();
    // PUT /company/auth-design/draft or POST /company/auth-design/publish with {"design": ...}.
    QCoro::Task<json::Object> sendDesign(settings::SignInPageDesign design, bool publish);
    // POST /company/auth-design/reset.
    QCoro::Task<json::Object> resetDesign();
    // GET /company/auth-design/history: {versions, limit}.
    QCoro::Task<json::Object> fetchHistory();
    // POST /company/auth-design/history/<id>/restore.
    QCoro::Task<json::Object> restoreVersion(qint64 versionId);
    // PUT /company/auth-design/images/<kind>, one part "image" under `fileName`: the picture id of
    // the reply's {"id"}. A reply without an id of the picture id form (which a design could not
    // hold) is a failure (api::FormatError).
    QCoro::Task<QString> uploadPicture(QString kind, QByteArray bytes, QString fileName);

private:
    api::ApiClient &m_client;
};

// {"design": the design's wire form}.
json::Object signInDesignBody(const settings::SignInPageDesign &design);

} // namespace company
