/*
 * Builds the designer's editor and runs its server actions: load, save, publish, reset, history
 * and picture upload. The sections and the preview share one m_state, whose change signal drives
 * showState() to refresh the body and the action bar. Each action is packed as callbacks and
 * handed, with actionHost(), to a shared runner; replies that carry a design go through
 * readSignInDesignReply() into the state, while an upload edits the local draft. The widgets must
 * exist before the constructor places them, sets their texts and starts the first load.
 */
#include "company/sign_in_designer/sign_in_designer_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/common/upload_choice.h"
#include "company/setup/company_app_icon_screen.h"
#include "company/sign_in_designer/designer_preview.h"
#include "company/sign_in_designer/designer_sections.h"
#include "company/sign_in_designer/sign_in_design_api.h"
#include "company/sign_in_designer/sign_in_design_types.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "settings/company_site_settings.h"
#include "settings/display_settings.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_scaffold.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

SignInDesignerScreen::SignInDesignerScreen(SignInDesignerServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    // From 720 px the actions share the bar with the title, which gives way first.
    m_title = designerTitle(scaffold);

    // The actions: in the bar from 720 px, else along the bottom.
    m_actions = new DesignerActionBars(scaffold, {kUnpublished, kHistory, kReset, kSave, kPublish, kBottomBar}, this);

    m_body = designerLoadingBody(kLoading, kError, m_error);

    // The editor: the list of sections, the divider and the preview's own scroll area.
    m_editor = new QWidget;
    m_editorRow = new QHBoxLayout(m_editor);
    m_editorRow->setContentsMargins(0, 0, 0, 0);
    m_editorRow->setSpacing(0);
    m_listContent = new QWidget;
    auto *list = new QVBoxLayout(m_listContent);
    list->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    list->setSpacing(ui::kSpacingM);
    m_sections = new DesignerSections(m_state);
    list->addWidget(m_sections);
    m_previewHeading = ui::label(ui::TextRole::SectionTitle);
    list->addWidget(m_previewHeading);
    // There is a single preview. Its holder starts in the list and placeForWidth() moves it
    // between the list and the preview's own scroll area, so both layouts show the same widget.
    m_previewHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_previewHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_preview = new DesignerPreview(m_state, m_services.site);
    holder->addWidget(m_preview);
    list->addWidget(m_previewHolder);
    list->addStretch();
    m_listScroll = ui::keyed(ui::plainScrollArea(m_listContent), QString::fromLatin1(kSettings));
    m_editorRow->addWidget(m_listScroll);
    m_divider = new QFrame;
    static_cast<QFrame *>(m_divider)->setFrameShape(QFrame::VLine);
    m_divider->setFixedWidth(ui::kBorderWidth);
    m_editorRow->addWidget(m_divider);
    auto *previewContent = new QWidget;
    auto *previewColumn = new QVBoxLayout(previewContent);
    previewColumn->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    // The stretch stays last: placeForWidth() inserts the preview at index 0, above it, which
    // keeps the preview at the top of a tall window.
    previewColumn->addStretch();
    m_previewScroll = ui::keyed(ui::plainScrollArea(previewContent), QString::fromLatin1(kPreviewArea));
    // Only this side has a stretch factor, so beside the fixed-width list it takes all the
    // remaining width.
    m_editorRow->addWidget(m_previewScroll, 1);
    m_body->addWidget(m_editor);
    scaffold.addBody(m_body);

    scaffold.column()->addWidget(m_actions->bottomBar());

    connect(m_actions, &DesignerActionBars::historyRequested, this,
            [this] { start(openHistory(), "Loading the sign-in design history failed: "); });
    connect(m_actions, &DesignerActionBars::resetRequested, this,
            [this] { start(resetToDefault(), "Resetting the sign-in design failed: "); });
    connect(m_actions, &DesignerActionBars::saveRequested, this,
            [this] { start(saveDesign(false), "Saving the sign-in design failed: "); });
    connect(m_actions, &DesignerActionBars::publishRequested, this,
            [this] { start(saveDesign(true), "Publishing the sign-in design failed: "); });
    connect(m_sections, &DesignerSections::uploadRequested, this,
            [this](const QString &kind) { start(uploadPicture(kind), "Uploading a sign-in picture failed: "); });
    // Edits, loading, saving and replies all reach the body and the buttons through this one
    // signal; the actions below do not touch the buttons themselves.
    connect(&m_state, &ui::Notifier::changed, this, &SignInDesignerScreen::showState);

    // The first placement is made here rather than left to a resize event, so the layout is
    // settled before texts are set and the load starts.
    placeForWidth();
    applyTextsAndStyle();
    start(loadDesign(), "Loading the sign-in design failed: ");
}

// The destructor body runs before the members and child widgets go, so the mount that actionHost()
// gave to running actions is unmounted while the screen is still whole.
SignInDesignerScreen::~SignInDesignerScreen() { m_mount.unmount(); }

void SignInDesignerScreen::start(QCoro::Task<void> task, const char *failurePrefix)
{
    ui::startDetached(this, std::move(task), failurePrefix);
}

void SignInDesignerScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.signInDesigner());
    m_actions->setTexts({l.authDesignUnpublished(), l.authDesignHistory(), l.authDesignResetToDefault(),
                         l.authDesignSaveDraft(), l.authDesignPublish()});
    m_previewHeading->setText(l.authDesignPreview());
    // The parts that depend on the state are shown again too, so they follow the new language
    // along with the fixed texts.
    showState();
}

void SignInDesignerScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_actions->restyle();
    QPalette pal = m_divider->palette();
    // A plain QFrame line is drawn in the palette's WindowText colour, so that role, not the
    // background, colours the divider.
    pal.setColor(QPalette::WindowText, c.outlineVariant);
    m_divider->setPalette(pal);
}

void SignInDesignerScreen::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    placeForWidth();
}

void SignInDesignerScreen::placeForWidth()
{
    const bool beside = width() >= kDesignerSideBySideWidth;
    // On the first call m_previewBeside does not yet describe a real layout, so comparing against
    // it could skip the initial placement. m_placed forces that one pass through.
    const bool first = !m_placed;
    m_placed = true;
    // The action bars get every width, before the early return, because they decide their own
    // place; the rest only matters when the side-by-side threshold is crossed.
    m_actions->place(width());
    if (!first && beside == m_previewBeside)
        return;
    m_previewBeside = beside;
    auto *previewColumn = static_cast<QVBoxLayout *>(m_previewScroll->widget()->layout());
    auto *list = static_cast<QVBoxLayout *>(m_listContent->layout());
    if (beside) {
        m_listScroll->setFixedWidth(kDesignerListWidth);
        // Inserting a widget into another layout takes it out of the old one and gives it the new
        // parent, so no explicit removal is needed.
        previewColumn->insertWidget(0, m_previewHolder);
    } else {
        // setFixedWidth() set both the minimum and the maximum. Both go back to Qt's defaults
        // here, or the list would keep its side-by-side width in a narrow window.
        m_listScroll->setMinimumWidth(0);
        m_listScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        // The place is found from the heading rather than written as a number. With the sections
        // at 0 and the heading at 1, the preview goes to 2, ahead of the closing stretch.
        list->insertWidget(list->indexOf(m_previewHeading) + 1, m_previewHolder);
    }
    m_previewHeading->setVisible(!beside);
    m_divider->setVisible(beside);
    m_previewScroll->setVisible(beside);
}

void SignInDesignerScreen::showState()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    showDesignerLoad(m_body, m_error, m_editor, m_state.loading(), m_state.error());
    m_actions->setUnpublished(m_state.hasUnpublishedChanges());
    // Saving covers every action run through actionHost(), since its setBusy callback sets that
    // flag; one action under way therefore disables the buttons for the others.
    const bool idle = !m_state.loading() && !m_state.saving();
    // Nothing that would replace the company's design is offered until its draft has loaded.
    m_actions->setEnabled(idle, idle && m_state.loaded());
    Q_UNUSED(l);
}

// The screen's question; what is still shown after it is checked by the action.
QCoro::Task<bool> SignInDesignerScreen::confirmDesignAction(QString question)
{
    return confirmDesignerAction(this, std::move(question), kConfirm, kCancel);
}

QCoro::Task<void> SignInDesignerScreen::loadDesign()
{
    ScreenLoad load;
    // The temporary SignInDesignApi lives until the whole co_await expression is done. Returning
    // its task without awaiting it would destroy the object while the request is still running.
    // The other request callbacks follow the same form.
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await SignInDesignApi(m_services.client).fetchDesign(); };
    load.apply = [this](json::Object reply) { m_state.applySignInDesignReply(readSignInDesignReply(reply)); };
    // The runner is told not to show a failure because finish hands it to the state, and
    // showState() passes the state's error on to the loading body.
    load.showFailure = false;
    load.finish = [this](const std::optional<QString> &failure) { m_state.finishLoad(failure); };
    return runScreenLoad(actionHost(), std::move(load));
}

// Made afresh for each action. The busy callbacks read and write the state's saving flag rather
// than a copy, so the runner and the buttons agree on whether something is running.
ActionHost SignInDesignerScreen::actionHost()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    host.busy = [this] { return m_state.saving(); };
    host.setBusy = [this](bool on) { m_state.setSaving(on); };
    host.message = ActionMessage::ReplaceCurrent;
    return host;
}

QCoro::Task<void> SignInDesignerScreen::saveDesign(bool publish)
{
    // Before a load has succeeded the state's design is not the company's draft, and sending it
    // would overwrite the real one. The buttons are disabled then as well; this guard holds
    // whichever way the method is reached.
    if (!m_state.loaded())
        co_return;
    ConfirmedAction action;
    // Only publishing sets a question; saving a draft leaves `ask` unset and goes ahead without
    // one.
    if (publish)
        action.ask = [this] { return confirmDesignAction(l10n::catalogueOf(this).authDesignPublishQuestion()); };
    // The design is read when the request is made, after any question has been answered, and is
    // passed by value. Edits made while the request runs do not alter what is being sent.
    action.call = [this, publish](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await SignInDesignApi(m_services.client).sendDesign(m_state.design(), publish);
    };
    action.apply = [this, publish](json::Object reply) {
        m_state.applySignInDesignReply(readSignInDesignReply(reply));
        if (publish) {
            // The application's own designed screens follow the new design at once; the stored
            // copy of the site information is refreshed by the next site load.
            const std::optional<QString> siteCorp = m_services.site.storedSiteInfo().value(QStringLiteral("corp_id"));
            const std::optional<QString> &sessionCorp = m_services.session.corpId();
            const json::Object *published = json::object(json::find(reply, QStringLiteral("published")));
            // The stored site information may belong to another company than the session. With a
            // stored corp_id of "a" and a session in "b" nothing is written, so b's design does
            // not end up on a's sign-in page. A missing id on either side, or a reply without a
            // "published" object, also leaves the stored value alone.
            if (siteCorp && sessionCorp && *siteCorp == *sessionCorp && published)
                m_services.site.replaceStoredSiteValue(QStringLiteral("auth_design"),
                                                       json::encodeText(json::Value(*published)));
        }
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        return publish ? l.authDesignPublished() : l.authDesignDraftSaved();
    };
    // Awaited here, where the other actions return the runner's task directly, because the early
    // co_return above makes this method a coroutine, and a coroutine cannot use a plain return.
    co_await runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<void> SignInDesignerScreen::resetToDefault()
{
    ConfirmedAction action;
    action.ask = [this] { return confirmDesignAction(l10n::catalogueOf(this).authDesignResetQuestion()); };
    // The request carries nothing from the state, so edits not yet saved play no part in it; the
    // draft in the reply is what the state is given afterwards.
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await SignInDesignApi(m_services.client).resetDesign();
    };
    action.apply = [this](json::Object reply) {
        m_state.applySignInDesignReply(readSignInDesignReply(reply));
        return l10n::catalogueOf(this).authDesignPublished();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<void> SignInDesignerScreen::openHistory()
{
    DesignerHistoryFlow flow;
    flow.keys = {kHistoryList, kVersionPrefix, kLoadPrefix, kConfirm, kCancel};
    flow.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await SignInDesignApi(m_services.client).fetchHistory(); };
    // The time zone is copied when the history is opened, so all rows of one list are dated in the
    // same zone.
    flow.describe = [this, zone = m_services.session.timezone()](const json::Object &version, DesignerVersionRow &row) {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        const settings::SignInPageDesign design = settings::parseSignInPageDesign(json::find(version, QStringLiteral("design")));
        // The badge shows the version's own primary colour; a design that sets none gets the
        // application theme's primary.
        row.badge = design.color(QStringLiteral("primary")).value_or(ui::theme().colors().primary);
        row.icon = designLayoutIcon(design.layout);
        // The first line is the date, followed by " · " and the publisher when the reply names
        // one; otherwise the date stands alone.
        QString detail = formatServerDateInZone(json::find(version, QStringLiteral("published_at")), zone, l.localeTag());
        if (const std::optional<QString> by = json::textOf(json::find(version, QStringLiteral("published_by"))))
            detail += QStringLiteral(" · ") + *by;
        row.lines << detail;
        const std::optional<QString> action = json::textOf(json::find(version, QStringLiteral("action")));
        const json::Value *restored = json::find(version, QStringLiteral("restored_from_version"));
        // A reset takes precedence, so a row gets at most one extra line. For other actions
        // restored_from_version must be a number: 7 adds a "restored from" line with 7, while null
        // or a missing value adds nothing. An absent action compares unequal to "RESET".
        if (action == QStringLiteral("RESET"))
            row.lines << l.authDesignResetLine();
        else if (restored && restored->is_number())
            row.lines << l.authDesignRestoredFrom(json::compactText(restored));
    };
    flow.restore = [this](qint64 id) -> QCoro::Task<json::Object> { co_return co_await SignInDesignApi(m_services.client).restoreVersion(id); };
    flow.apply = [this](json::Object reply) { m_state.applySignInDesignReply(readSignInDesignReply(reply)); };
    return runDesignerHistory(actionHost(), std::move(flow));
}

QCoro::Task<void> SignInDesignerScreen::uploadPicture(QString kind)
{
    const bool logo = kind == QStringLiteral("logo");
    // Chosen before the screen goes busy: the file dialog is the screen's own question.
    auto picked = std::make_shared<std::optional<PickedUpload>>();
    ConfirmedAction action;
    action.ask = [this, logo, picked]() -> QCoro::Task<bool> {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        UploadChoice choice;
        choice.title = l.authDesignUpload();
        choice.filters = {l.authDesignPicturesGroup() + QStringLiteral(" (*.png *.jpg *.jpeg *.webp)")};
        // A logo may have 2097152 bytes (2 MiB) and any other kind 8388608 (8 MiB); the limit is
        // passed to the picker, so it applies before anything is sent.
        choice.maxBytes = logo ? kDesignLogoMaxBytes : kDesignBackgroundMaxBytes;
        choice.tooLarge = l.authDesignTooLarge();
        choice.unreadableSaysWhy = true;
        choice.replaceCurrent = true;
        *picked = co_await pickUpload(this, std::move(choice));
        co_return picked->has_value();
    };
    // The upload answers with the stored picture's id, not an object.
    auto id = std::make_shared<QString>();
    // The id leaves through the shared pointer, and the empty object merely satisfies the
    // callback's return type. The captured pointer is used after the await resumes, so this
    // closure must outlive the request.
    action.call = [this, kind, picked, id](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        *id = co_await SignInDesignApi(m_services.client).uploadPicture(kind, (*picked)->bytes, (*picked)->fileName);
        co_return json::Object{};
    };
    action.apply = [this, logo, id](json::Object) {
        // Only the field of the uploaded kind is set. The outer optional marks it as changed and
        // the inner one holds the new id.
        settings::SignInPageDesignChanges changes;
        if (logo)
            changes.logo = std::optional<QString>(*id);
        else
            changes.backgroundImage = std::optional<QString>(*id);
        // The copy is made from the draft as it is now, not as it was when the upload began, so
        // edits made meanwhile are kept. This changes the local draft alone; the company's design
        // refers to the picture once the draft is saved or published.
        m_state.updateDesign(m_state.design().copyWith(changes));
        return l10n::catalogueOf(this).authDesignUploaded();
    };
    return runConfirmedAction(actionHost(), std::move(action));
}

} // namespace company
