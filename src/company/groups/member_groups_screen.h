#pragma once
// "Member groups": the owner's list of the company's access tiers, one card per group in the
// document's order, and the editor that saves or removes an ordinary group. Every reply is the
// whole groups document and replaces the one shown. The Standard group is fixed: no edit, no tap.
#include "company/groups/member_groups_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class FormField; class FormSave; class LoadingBody; }

namespace company {

struct MemberGroupsServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

inline constexpr int kGroupNameMaxLength = 40;

// What the editor closes with.
struct MemberGroupEdit {
    QString name;          // trimmed
    qint64 coinLimit = 0;  // 0 when the text is no whole number
    QString minTimeframe;
    bool remove = false;
};

// The editor's content: name (stops at 40), coin limit with its hint, the shortest timeframe,
// and Remove (only for a group with an id and no members), Cancel, Save. Save and Remove send
// through the opener's `send` and the editor stays open, busy, until it succeeds: it then closes
// and `reply()` holds the groups document of the reply. A refusal shows beside the field it names, or on the editor's
// message line, and the fields keep what was typed.
class MemberGroupEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "company-group-editor";
    static constexpr char kName[] = "company_group_name";
    static constexpr char kCoins[] = "company_group_coins";
    static constexpr char kTimeframe[] = "company_group_timeframe";
    static constexpr char kDelete[] = "company_group_delete";
    static constexpr char kCancel[] = "company-group-cancel";
    static constexpr char kSave[] = "company_group_save";
    static constexpr char kMessage[] = "company-group-message";

    // Sends the edit (a save or the removal) and gives the groups document of the reply.
    using Send = std::function<QCoro::Task<MemberGroupsDocument>(MemberGroupEdit edit)>;

    MemberGroupEditor(const MemberGroup &group, std::optional<qint64> maxCoinLimit, const QStringList &timeframes,
                      Send send, QWidget *parent = nullptr);
    // The edit last sent; it outlives the dialog (set on Save or Remove).
    std::shared_ptr<std::optional<MemberGroupEdit>> result() const { return m_result; }
    // The groups document of the reply that closed the editor; it outlives the dialog too.
    std::shared_ptr<std::optional<MemberGroupsDocument>> reply() const { return m_reply; }
    bool saving() const;

private:
    void submit(MemberGroupEdit edit);

    Send m_send;
    ui::FormSave *m_saving;
    ui::FormField *m_name;
    ui::FormField *m_coins;
    QComboBox *m_timeframe;
    QString m_storedTimeframe;
    std::shared_ptr<std::optional<MemberGroupEdit>> m_result = std::make_shared<std::optional<MemberGroupEdit>>();
    std::shared_ptr<std::optional<MemberGroupsDocument>> m_reply = std::make_shared<std::optional<MemberGroupsDocument>>();
};

class MemberGroupsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "MemberGroupsScreen";
    static constexpr char kTitle[] = "member-groups-title";
    static constexpr char kRefresh[] = "member-groups-refresh";
    static constexpr char kLoading[] = "member-groups-loading";
    static constexpr char kCardPrefix[] = "company_group_";      // + id
    static constexpr char kEditPrefix[] = "company-group-edit:";  // + id

    explicit MemberGroupsScreen(MemberGroupsServices services, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const std::optional<MemberGroupsDocument> &document() const { return m_document; }

    QCoro::Task<void> loadMemberGroups();
    QCoro::Task<void> editMemberGroup(MemberGroup group);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void follow();
    void setBusy(bool busy);
    void start(QCoro::Task<void> task, const char *prefix);

    MemberGroupsServices m_services;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<MemberGroupsDocument> m_document;
    ui::Mount m_mount;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardsColumn = nullptr;
};

} // namespace company
