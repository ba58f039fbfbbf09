#pragma once
// Every reply this thread's HTTP client has finished, by address: tells a test that a reply it
// expects to be dropped has been through the code that drops it (the awaiting code resumes inside
// the reply's finished(), before the test's next check).
#include "core/http.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

namespace testsupport {

class FinishedReplies : public QObject {
public:
    FinishedReplies()
    {
        connect(&net::networkAccess(), &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) { m_urls << reply->url(); });
    }
    int count() const { return int(m_urls.size()); }
    // Replies to `path` whose query holds every pair of `query`.
    int countOf(const QString &path, const QList<QPair<QString, QString>> &query = {}) const
    {
        int n = 0;
        for (const QUrl &url : m_urls) {
            if (url.path() != path)
                continue;
            const QUrlQuery items(url);
            bool all = true;
            for (const auto &[key, value] : query)
                all = all && items.queryItemValue(key) == value;
            n += all ? 1 : 0;
        }
        return n;
    }

private:
    QList<QUrl> m_urls;
};

} // namespace testsupport
