/*
 * Fetches the company's member groups, draws one card for each and lets an ordinary group be
 * changed or removed in a dialog. Replies to a load, a save and a removal all take the same path:
 * readMemberGroups turns them into a document, that document becomes m_document, and follow
 * rebuilds the cards from it. A click on a card runs editMemberGroup, which hands the editor a
 * `send` closure. The editor runs that closure through FormSave and leaves the edit and the reply
 * in two shared slots, which editMemberGroup reads once the dialog has closed. The coroutines of
 * the screen check their ticket after a wait, before they touch its members.
 */
#include "company/groups/member_groups_screen.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/company_api.h"
#include "company/common/page_parts.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace company {

// Reads field by field and puts a default in place of whatever is missing or has the wrong type,
// so one odd entry does not cost the whole list. An entry of "groups" that is no object is
// skipped; the others keep their order, which is also the order of the cards.
MemberGroupsDocument readMemberGroups(const json::Object &document)
{
    MemberGroupsDocument doc;
    if (const json::Array *groups = json::array(json::find(document, QStringLiteral("groups")))) {
        for (const json::Value &item : *groups) {
            if (!item.is_object())
                continue;
            const json::Object &o = item.as_object();
            MemberGroup group;
            const json::Value *id = json::find(o, QStringLiteral("id"));
            // An id that is no number leaves the optional empty. Such a group still gets a card,
            // but the editor offers no Remove for it, and a save goes out without an id.
            group.id = id && id->is_number() ? json::coerceInt(id) : std::nullopt;
            group.name = json::textOf(json::find(o, QStringLiteral("name"))).value_or(QString());
            // textOf gives an optional, so a group without a "kind" compares unequal and counts as
            // an ordinary, editable one.
            group.standard = json::textOf(json::find(o, QStringLiteral("kind"))) == QStringLiteral("STANDARD");
            // Stays empty rather than 0 when no number is given: the card then shows a dash and
            // the editor starts at the company's largest limit.
            const json::Value *limit = json::find(o, QStringLiteral("coin_limit"));
            if (limit && limit->is_number())
                group.coinLimit = json::parseIntLoose(limit);
            group.minTimeframe = json::textOf(json::find(o, QStringLiteral("min_timeframe"))).value_or(QString());
            const json::Value *members = json::find(o, QStringLiteral("members"));
            group.members = members && members->is_number() ? json::parseIntLoose(members) : 0;
            doc.groups.append(group);
        }
    }
    const json::Value *max = json::find(document, QStringLiteral("max_coin_limit"));
    if (max && max->is_number())
        doc.maxCoinLimit = json::parseIntLoose(max);
    if (const json::Array *timeframes = json::array(json::find(document, QStringLiteral("timeframes")))) {
        for (const json::Value &item : *timeframes) {
            if (std::optional<QString> text = json::textOf(&item))
                doc.timeframes << *text;
        }
    }
    return doc;
}

namespace {

// A free coroutine with parameters by value: its frame owns the closure, the edit and the reply
// slot, so they last through the wait whatever happens to the editor. The slot is filled before
// the result is returned, so the opener finds the document there when the dialog closes on
// success.
QCoro::Task<ui::RouteResult> sendMemberGroupEdit(MemberGroupEditor::Send send, MemberGroupEdit edit,
                                                std::shared_ptr<std::optional<MemberGroupsDocument>> reply)
{
    *reply = co_await send(std::move(edit));
    co_return QVariant(true);
}

// Makes the request for one edit and reads the reply into a document. `remove` decides first: a
// removal uses only the id, while a save passes the id on even when it is empty. The client is
// held by pointer and must outlive the request.
QCoro::Task<MemberGroupsDocument> memberGroupRequest(api::ApiClient *client, std::optional<qint64> id, MemberGroupEdit edit)
{
    CompanyApi api(*client);
    if (edit.remove && !id)
        throw api::StateError(QStringLiteral("A group without an id cannot be removed"));
    if (edit.remove)
        co_return readMemberGroups(co_await api.deleteCompanyGroup(*id));
    co_return readMemberGroups(co_await api.saveCompanyGroup(id, edit.name, edit.coinLimit, edit.minTimeframe));
}

} // namespace

// Fills the fields from the group as it was when the dialog opened and keeps no reference to it;
// only the stored timeframe is copied, for a save without a choice. The texts are looked up
// through `parent`, not `this`, so the caller decides whose catalogue is used.
MemberGroupEditor::MemberGroupEditor(const MemberGroup &group, std::optional<qint64> maxCoinLimit, const QStringList &timeframes,
                                     Send send, QWidget *parent)
    : QWidget(parent), m_send(std::move(send)), m_storedTimeframe(group.minTimeframe)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);
    setMinimumWidth(ui::kFormWidth);
    QLabel *heading = ui::label(ui::TextRole::Title, l.editGroup());
    column->addWidget(heading);
    m_saving = new ui::FormSave(this, api::formRefusal, "Saving a member group failed: ");

    m_name = new ui::FormField;
    m_name->setLabel(l.groupName());
    ui::keyed(m_name->input(), QString::fromLatin1(kName));
    // The limit also applies to setText, so a stored name of 45 characters would appear, and be
    // saved, as its first 40.
    m_name->input()->setMaxLength(kGroupNameMaxLength);
    m_name->input()->setText(group.name);
    column->addWidget(m_name);

    m_coins = new ui::FormField;
    m_coins->setLabel(l.groupCoinLimit());
    ui::keyed(m_coins->input(), QString::fromLatin1(kCoins));
    // This is only a hint for on-screen keyboards and does not stop other characters from being
    // typed or pasted, which is why Save parses the text itself.
    m_coins->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Without a coin limit of its own the field starts at the company's largest one (empty when
    // that is missing too); without a largest one there is no hint.
    const std::optional<qint64> start = group.coinLimit ? group.coinLimit : maxCoinLimit;
    m_coins->input()->setText(start ? QString::number(*start) : QString());
    column->addWidget(m_coins);
    if (maxCoinLimit) {
        QLabel *hint = ui::label(ui::TextRole::BodySmall, l.groupCoinLimitHint(QString::number(*maxCoinLimit)), ui::Tone::Muted);
        column->addWidget(hint);
    }

    column->addWidget(ui::label(ui::TextRole::BodySmall, l.groupShortestTimeframe(), ui::Tone::Muted));
    m_timeframe = ui::keyed(new QComboBox, QString::fromLatin1(kTimeframe));
    m_timeframe->setAccessibleName(l.groupShortestTimeframe());
    m_timeframe->addItems(timeframes);
    // A stored timeframe that is not offered falls back to the first entry. With "15m", "1h", "4h"
    // offered, a stored "1h" selects index 1, but a stored "2h" selects index 0, and Save then
    // sends "15m" unless another entry is picked.
    m_timeframe->setCurrentIndex(timeframes.contains(group.minTimeframe) ? int(timeframes.indexOf(group.minTimeframe)) : 0);
    // No timeframes offered: the drop-down is off and Save keeps the stored one.
    m_timeframe->setEnabled(!timeframes.isEmpty());
    column->addWidget(m_timeframe);
    // A refusal names the body's member.
    m_saving->addField(QStringLiteral("name"), m_name);
    m_saving->addField(QStringLiteral("coin_limit"), m_coins);
    ui::keyed(m_saving->message(), QString::fromLatin1(kMessage));
    column->addWidget(m_saving->statusLine());

    auto *buttons = new QHBoxLayout;
    // A group without an id has nothing to remove on the backend.
    if (group.id && group.members == 0) {
        QPushButton *remove = ui::keyed(ui::textButton(l.groupRemove()), QString::fromLatin1(kDelete));
        // Push buttons in a QDialog are auto-default and take Enter when focused; turning that off
        // here and on Cancel leaves Enter to Save.
        remove->setAutoDefault(false);
        buttons->addWidget(remove);
        m_saving->addControl(remove);
        // The empty name, limit 0 and empty timeframe are placeholders: memberGroupRequest looks
        // at nothing but the flag and the id when removing.
        connect(remove, &QPushButton::clicked, this, [this] { submit(MemberGroupEdit{QString(), 0, QString(), true}); });
    }
    buttons->addStretch();
    QPushButton *cancel = ui::keyed(ui::textButton(l.cancel()), QString::fromLatin1(kCancel));
    cancel->setAutoDefault(false);
    QPushButton *save = ui::keyed(ui::filledButton(l.save()), QString::fromLatin1(kSave));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    m_saving->addControl(cancel);
    m_saving->addControl(save);
    connect(cancel, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    // The fields are read at the click. A limit of " 25 " is trimmed and sent as 25, while "2.5"
    // or an empty field fails toLongLong and is sent as 0, leaving the answer to the backend.
    connect(save, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const qint64 limit = m_coins->input()->text().trimmed().toLongLong(&ok);
        const QString timeframe = m_timeframe->count() > 0 ? m_timeframe->currentText() : m_storedTimeframe;
        submit(MemberGroupEdit{m_name->input()->text().trimmed(), ok ? limit : 0, timeframe, false});
    });
}

bool MemberGroupEditor::saving() const { return m_saving->isSaving(); }

// Save and Remove both end here. A second press during a request is dropped, so one editor has at
// most one request under way. The edit is noted before sending; after a refusal the next attempt
// overwrites it.
void MemberGroupEditor::submit(MemberGroupEdit edit)
{
    if (m_saving->isSaving() || !m_send)
        return;
    *m_result = edit;
    // The lambda only starts the coroutine and passes copies, so nothing in the running request
    // refers back to the lambda's captures or to the editor.
    m_saving->run([send = m_send, edit, reply = m_reply] { return sendMemberGroupEdit(send, edit, reply); });
}

// The services struct is copied but holds references, so the session and the client must outlive
// the screen.
MemberGroupsScreen::MemberGroupsScreen(MemberGroupsServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    auto *reload = new ui::PageReload(this, [this] { start(loadMemberGroups(), "Loading the member groups failed: "); });
    reload->addRefreshButton(scaffold.bar(), kRefresh);

    m_body = new ui::LoadingBody(kLoading);
    QVBoxLayout *column = m_body->column();
    m_cards = new QWidget;
    m_cardsColumn = new QVBoxLayout(m_cards);
    m_cardsColumn->setContentsMargins(0, 0, 0, 0);
    m_cardsColumn->setSpacing(ui::kSpacingS);
    column->addWidget(m_cards);
    column->addStretch();
    scaffold.addBody(m_body);

    // retranslate and follow use the title, the body and the card column without a null check, so
    // neither may run before all of these are built.
    applyTextsAndStyle();
}

void MemberGroupsScreen::start(QCoro::Task<void> task, const char *prefix) { ui::startDetached(this, std::move(task), prefix); }

// Group limits and member counts are worded by the catalogue, so the cards are rebuilt along with
// the title.
void MemberGroupsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.memberGroups());
    follow();
}

// The edit icon is a pixmap drawn in a theme colour and would keep the old colour unless its card
// is rebuilt.
void MemberGroupsScreen::restyle()
{
    follow();
}

void MemberGroupsScreen::setBusy(bool busy)
{
    if (busy != m_busy) {
        m_busy = busy;
        follow();
    }
}

// Brings the page in line with m_loading and m_document by building all cards anew, so call it
// after changing either. While loading, or when no document has ever arrived, the column stays
// empty.
void MemberGroupsScreen::follow()
{
    m_body->setLoading(m_loading);
    // Rebuilding replaces the focused card, so its object name is noted first and looked up among
    // the new cards at the end. For group 7 that is "company_group_7"; if the group has gone,
    // focus is not restored.
    QWidget *focus = window() ? window()->focusWidget() : nullptr;
    const QString focusKey = focus && m_cards->isAncestorOf(focus) ? focus->objectName() : QString();
    ui::takeAllWidgets(m_cardsColumn);
    if (m_loading || !m_document)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    for (const MemberGroup &group : m_document->groups) {
        const QString id = group.id ? QString::number(*group.id) : QStringLiteral("null");
        QStringList lines;
        // A group without a coin limit shows a dash in its place.
        lines << l.groupLimitsLine(group.coinLimit ? QString::number(*group.coinLimit) : QStringLiteral("–"), group.minTimeframe);
        // The second line appears only for an ordinary group that has members.
        if (!group.standard && group.members > 0)
            lines << l.groupMembersCount(QString::number(group.members));
        auto *row = new ui::TappableRow;
        ui::keyed(row, QString::fromLatin1(kCardPrefix) + id);
        row->setProperty("role", QStringLiteral("card"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        QLabel *title = ui::label(ui::TextRole::BodyStrong, group.name);
        title->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(ui::label(ui::TextRole::BodySmall, lines.join(QLatin1Char('\n')), ui::Tone::Muted));
        line->addLayout(texts, 1);
        // The fixed group's row is disabled, left out of the focus order and given neither icon
        // nor click handler.
        if (group.standard) {
            row->setEnabled(false);
            row->setFocusPolicy(Qt::NoFocus);
        } else {
            auto *edit = new QLabel;
            edit->setTextFormat(Qt::PlainText);
            edit->setObjectName(QString::fromLatin1(kEditPrefix) + id);
            edit->setPixmap(ui::materialIcon(QStringLiteral("edit"), c.onSurfaceVariant).pixmap(ui::kIconSize));
            line->addWidget(edit);
            row->setAccessibleName(group.name);
            // The handler keeps its own copy of the group, because m_document is replaced by each
            // reply.
            connect(row, &ui::TappableRow::clicked, this, [this, group] {
                if (!m_busy)
                    start(editMemberGroup(group), "Editing a member group failed: ");
            });
        }
        m_cardsColumn->addWidget(row);
    }
    if (!focusKey.isEmpty()) {
        if (QWidget *again = m_cards->findChild<QWidget *>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// m_loading starts true and is cleared here, and nothing sets it again, so a later reload leaves
// the present cards on show until its reply arrives. After a failure the former document stays and
// a snack bar gives the reason.
QCoro::Task<void> MemberGroupsScreen::loadMemberGroups()
{
    if (!m_services.session.hasToken())
        co_return;
    const ui::Generation::Ticket ticket = m_mount.ticket();
    CompanyApi api(m_services.client);
    try {
        const json::Object reply = co_await api.fetchCompanyGroups();
        if (!ticket)
            co_return;
        m_document = readMemberGroups(reply);
    } catch (const std::exception &e) {
        // The exception also arrives after the wait, so the ticket has to be checked on this path
        // too before the screen is used.
        if (!ticket)
            co_return;
        showMessageSnackBar(this, api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
    m_loading = false;
    follow();
}

// Takes the group by value, since the document it came from can be replaced while the dialog is
// open.
QCoro::Task<void> MemberGroupsScreen::editMemberGroup(MemberGroup group)
{
    if (!m_document || m_busy)
        co_return;
    const ui::Generation::Ticket ticket = m_mount.ticket();
    // The editor sends and stays open until the request succeeds, so a refusal keeps what was typed.
    api::ApiClient *client = &m_services.client;
    const auth::SessionState *session = &m_services.session;
    const std::optional<qint64> id = group.id;
    // Captures the client, the session and the id but not the screen, so a request under way does
    // not need it. The token is checked at each send rather than on opening, and its absence is
    // raised inside the sending coroutine, like a failed request.
    MemberGroupEditor::Send send = [client, session, id](MemberGroupEdit edit) {
        if (!session->hasToken())
            throw api::StateError(l10n::catalogueOf(nullptr).noTokenFound());
        return memberGroupRequest(client, id, std::move(edit));
    };
    // The screen is passed as parent only so that the constructor finds its catalogue; the editor
    // is then detached before it goes to showDialog.
    auto *editor = new MemberGroupEditor(group, m_document->maxCoinLimit, m_document->timeframes, std::move(send), this);
    editor->setParent(nullptr);
    // Both slots are fetched before the wait, because the editor may no longer exist after it.
    const std::shared_ptr<std::optional<MemberGroupEdit>> result = editor->result();
    const std::shared_ptr<std::optional<MemberGroupsDocument>> reply = editor->reply();
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(MemberGroupEditor::kDialog);
    const ui::RouteResult answer = co_await ui::showDialog(this, editor, options);
    // Cancelling gives no answer. The edit alone proves nothing: after a refused save followed by
    // Cancel it is set while the reply is still empty.
    if (!ticket || !answer || !*result || !*reply)
        co_return;
    const MemberGroupEdit edit = **result;
    // The reply is the whole document, so the list is up to date without another load.
    m_document = std::move(**reply);
    follow();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    showMessageSnackBar(this, edit.remove ? l.groupRemoved() : l.groupSaved());
}

} // namespace company
