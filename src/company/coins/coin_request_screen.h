#pragma once
// "Request a coin": a member asks for a coin the service does not list yet (symbol and an
// optional reason) and follows the requests already made. The registry's request-coin page; its
// first symbol comes from the host's `initialSymbol`. Notices queue behind the one showing.
#include "company/coins/company_coins_services.h"
#include "company/coins/company_coins_types.h"
#include "ui/generation.h"
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <exception>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }
namespace ui { class BusyRing; class FormField; class VirtualList; }

namespace company {


inline constexpr int kCoinRequestNoteMaxLength = 255;

// The status words of one request.
QString coinRequestStatusText(const l10n::AppLocalizations &texts, const CoinRequest &request);
// The notice after a request was sent, from the reply.
QString coinRequestReplyText(const l10n::AppLocalizations &texts, const CoinRequestSent &reply);

class RequestCoinScreen : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "RequestCoinScreen";
    static constexpr char kTitle[] = "request-coin-title";
    static constexpr char kRefresh[] = "request-coin-refresh";
    static constexpr char kSymbol[] = "coin_request_symbol";
    static constexpr char kNote[] = "coin_request_note";
    static constexpr char kSend[] = "coin_request_send";
    static constexpr char kLoading[] = "coin-request-loading";
    static constexpr char kError[] = "coin-request-error";
    static constexpr char kNone[] = "coin-request-none";
    static constexpr char kList[] = "coin-request-list";
    static constexpr char kRowPrefix[] = "coin_request_";  // + id
    static constexpr char kRowSubtitle[] = "coin-request-subtitle";

    RequestCoinScreen(CompanyCoinsServices services, const widget_kit::HostedWidgetParams &params = {}, QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &params) override { m_params = params; }

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    QString symbolText() const;
    // The requests made: only those in view are built.
    ui::VirtualList *requestRows() const { return m_list; }

    QCoro::Task<void> loadCoinRequests();
    QCoro::Task<void> submitCoinRequest();

protected:
    void retranslate() override;
    void restyle() override;

private:
    void follow();
    void showRequests();
    QWidget *requestRow(const CoinRequest &request, QWidget *parent);
    void start(QCoro::Task<void> task, const char *prefix);

    CompanyCoinsServices m_services;
    widget_kit::HostedWidgetParams m_params;
    bool m_loading = true;
    bool m_busy = false;
    QList<CoinRequest> m_requests;
    std::exception_ptr m_loadError;
    ui::Mount m_mount;

    QLabel *m_title = nullptr;
    QLabel *m_intro = nullptr;
    ui::FormField *m_symbol = nullptr;
    ui::FormField *m_note = nullptr;
    QLabel *m_noteCounter = nullptr;
    QPushButton *m_send = nullptr;
    ui::BusyRing *m_sendRing = nullptr;
    QLabel *m_heading = nullptr;
    QWidget *m_listState = nullptr;  // the ring, the error or "none" in place of the rows
    QVBoxLayout *m_listStateColumn = nullptr;
    ui::VirtualList *m_list = nullptr;
};

} // namespace company
