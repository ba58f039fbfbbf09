#include "company/sign_in_designer/sign_in_designer_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/setup/company_app_icon_screen.h"
#include "company/sign_in_designer/designer_preview.h"
#include "company/sign_in_designer/designer_sections.h"
#include "company/sign_in_designer/sign_in_design_api.h"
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

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

namespace {

QToolButton *barIconButton(const char *key)
{
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The round badge of a version: its layout's icon in the readable ink of the design's primary.
class VersionBadge : public QWidget {
public:
    VersionBadge(QColor color, QString icon) : m_color(std::move(color)), m_icon(std::move(icon))
    {
        setFixedSize(ui::kIconSize + ui::kSpacingL, ui::kIconSize + ui::kSpacingL);
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
        const QPixmap glyph = ui::materialIcon(m_icon, settings::contrastTextColor(m_color), ui::kSmallIconSize)
                                  .pixmap(ui::kSmallIconSize, ui::kSmallIconSize);
        p.drawPixmap((width() - ui::kSmallIconSize) / 2, (height() - ui::kSmallIconSize) / 2, glyph);
    }

private:
    QColor m_color;
    QString m_icon;
};

std::optional<qint64> wholeNumber(const json::Value *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    return value->is_double() ? qint64(value->as_double()) : value->to_number<qint64>();
}

} // namespace

SignInDesignerScreen::SignInDesignerScreen(SignInDesignerServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    // From 720 px the actions share the bar with the title, which gives way first.
    m_title->setSizePolicy(QSizePolicy::Ignored, m_title->sizePolicy().verticalPolicy());
    m_title->setMinimumWidth(0);

    // The top bar's actions (from 720 px).
    m_topActions = new QWidget;
    auto *top = new QHBoxLayout(m_topActions);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(ui::kSpacingS);
    m_topUnpublished = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kUnpublished));
    m_topHistory = ui::keyed(ui::textButton(), QString::fromLatin1(kHistory));
    m_topReset = ui::keyed(ui::textButton(), QString::fromLatin1(kReset));
    m_topSave = ui::keyed(ui::button(ui::ButtonRole::Outlined), QString::fromLatin1(kSave));
    m_topPublish = ui::keyed(ui::filledButton(), QString::fromLatin1(kPublish));
    for (QWidget *w : {static_cast<QWidget *>(m_topUnpublished), static_cast<QWidget *>(m_topHistory),
                       static_cast<QWidget *>(m_topReset), static_cast<QWidget *>(m_topSave),
                       static_cast<QWidget *>(m_topPublish)}) {
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        top->addWidget(w);
    }
    scaffold.bar()->addAction(m_topActions);

    m_body = new ui::LoadingBody(kLoading);
    m_error = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kError));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setTextFormat(Qt::PlainText);
    m_body->column()->addStretch();
    m_body->column()->addWidget(m_error);
    m_body->column()->addStretch();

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
    previewColumn->addStretch();
    m_previewScroll = ui::keyed(ui::plainScrollArea(previewContent), QString::fromLatin1(kPreviewArea));
    m_editorRow->addWidget(m_previewScroll, 1);
    m_body->addWidget(m_editor);
    scaffold.addBody(m_body);

    // The bottom bar (below 720 px): the label above icon buttons and the two main buttons.
    m_bottomBar = ui::keyed(new QFrame, QString::fromLatin1(kBottomBar));
    auto *bottom = new QVBoxLayout(m_bottomBar);
    bottom->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingS);
    bottom->setSpacing(ui::kSpacingXs);
    m_bottomUnpublished = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kUnpublished));
    bottom->addWidget(m_bottomUnpublished);
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::kSpacingS);
    m_bottomHistory = barIconButton(kHistory);
    m_bottomReset = barIconButton(kReset);
    m_bottomSave = ui::keyed(ui::button(ui::ButtonRole::Outlined), QString::fromLatin1(kSave));
    m_bottomPublish = ui::keyed(ui::filledButton(), QString::fromLatin1(kPublish));
    row->addWidget(m_bottomHistory);
    row->addWidget(m_bottomReset);
    for (QPushButton *b : {m_bottomSave, m_bottomPublish}) {
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(b, 1);
    }
    bottom->addLayout(row);
    scaffold.column()->addWidget(m_bottomBar);

    const auto wire = [this](QAbstractButton *button, auto action) {
        connect(button, &QAbstractButton::clicked, this, action);
    };
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_topHistory), static_cast<QAbstractButton *>(m_bottomHistory)})
        wire(b, [this] { start(openHistory(), "Loading the sign-in design history failed: "); });
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_topReset), static_cast<QAbstractButton *>(m_bottomReset)})
        wire(b, [this] { start(resetToDefault(), "Resetting the sign-in design failed: "); });
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_topSave), static_cast<QAbstractButton *>(m_bottomSave)})
        wire(b, [this] { start(saveDesign(false), "Saving the sign-in design failed: "); });
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_topPublish), static_cast<QAbstractButton *>(m_bottomPublish)})
        wire(b, [this] { start(saveDesign(true), "Publishing the sign-in design failed: "); });
    connect(m_sections, &DesignerSections::uploadRequested, this,
            [this](const QString &kind) { start(uploadPicture(kind), "Uploading a sign-in picture failed: "); });
    connect(&m_state, &ui::Notifier::changed, this, &SignInDesignerScreen::showState);

    placeForWidth();
    applyTextsAndStyle();
    start(loadDesign(), "Loading the sign-in design failed: ");
}

SignInDesignerScreen::~SignInDesignerScreen() { m_mount.unmount(); }

void SignInDesignerScreen::start(QCoro::Task<void> task, const char *failurePrefix)
{
    ui::startDetached(this, std::move(task), failurePrefix);
}

void SignInDesignerScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.signInDesigner());
    for (QLabel *label : {m_topUnpublished, m_bottomUnpublished})
        label->setText(l.authDesignUnpublished());
    m_topHistory->setText(l.authDesignHistory());
    m_topReset->setText(l.authDesignResetToDefault());
    m_bottomHistory->setToolTip(l.authDesignHistory());
    m_bottomHistory->setAccessibleName(l.authDesignHistory());
    m_bottomReset->setToolTip(l.authDesignResetToDefault());
    m_bottomReset->setAccessibleName(l.authDesignResetToDefault());
    for (QPushButton *b : {m_topSave, m_bottomSave})
        b->setText(l.authDesignSaveDraft());
    for (QPushButton *b : {m_topPublish, m_bottomPublish})
        b->setText(l.authDesignPublish());
    m_previewHeading->setText(l.authDesignPreview());
    showState();
}

void SignInDesignerScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    for (QLabel *label : {m_topUnpublished, m_bottomUnpublished}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, c.tertiary);
        label->setPalette(pal);
    }
    m_topHistory->setIcon(ui::materialIcon(QStringLiteral("history"), c.primary, ui::kSmallIconSize));
    m_bottomHistory->setIcon(ui::materialIcon(QStringLiteral("history"), c.onSurfaceVariant, ui::kIconSize));
    m_bottomReset->setIcon(ui::materialIcon(QStringLiteral("restart_alt"), c.onSurfaceVariant, ui::kIconSize));
    QPalette pal = m_divider->palette();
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
    const bool topBar = width() >= kDesignerTopBarActionsWidth;
    const bool beside = width() >= kDesignerSideBySideWidth;
    const bool first = !m_placed;
    m_placed = true;
    if (first || topBar != m_actionsInTopBar) {
        m_actionsInTopBar = topBar;
        m_topActions->setVisible(topBar);
        m_bottomBar->setVisible(!topBar);
    }
    if (!first && beside == m_previewBeside)
        return;
    m_previewBeside = beside;
    auto *previewColumn = static_cast<QVBoxLayout *>(m_previewScroll->widget()->layout());
    auto *list = static_cast<QVBoxLayout *>(m_listContent->layout());
    if (beside) {
        m_listScroll->setFixedWidth(kDesignerListWidth);
        previewColumn->insertWidget(0, m_previewHolder);
    } else {
        m_listScroll->setMinimumWidth(0);
        m_listScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        list->insertWidget(list->indexOf(m_previewHeading) + 1, m_previewHolder);
    }
    m_previewHeading->setVisible(!beside);
    m_divider->setVisible(beside);
    m_previewScroll->setVisible(beside);
}

void SignInDesignerScreen::showState()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    if (m_state.loading()) {
        m_body->setLoading(true);
    } else if (m_state.error()) {
        m_body->setLoading(false);
        m_error->setText(*m_state.error());
    } else {
        m_body->setCurrentWidget(m_editor);
    }
    const bool unpublished = m_state.hasUnpublishedChanges();
    m_topUnpublished->setVisible(unpublished);
    m_bottomUnpublished->setVisible(unpublished);
    const bool idle = !m_state.loading() && !m_state.saving();
    // Nothing that would replace the company's design is offered until its draft has loaded.
    const bool sendable = idle && m_state.loaded();
    for (QWidget *w : {static_cast<QWidget *>(m_topHistory), static_cast<QWidget *>(m_topReset),
                       static_cast<QWidget *>(m_bottomHistory), static_cast<QWidget *>(m_bottomReset)})
        w->setEnabled(idle);
    for (QWidget *w : {static_cast<QWidget *>(m_topSave), static_cast<QWidget *>(m_topPublish),
                       static_cast<QWidget *>(m_bottomSave), static_cast<QWidget *>(m_bottomPublish)})
        w->setEnabled(sendable);
    Q_UNUSED(l);
}

void SignInDesignerScreen::showDesignerMessage(const QString &text)
{
    if (m_mount.isMounted())
        showMessageSnackBar(this, text);
}

QCoro::Task<bool> SignInDesignerScreen::confirmDesignAction(QString question)
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingL);
    content->setMinimumWidth(ui::kFormWidth);
    QLabel *text = ui::label(ui::TextRole::Body, question);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = ui::keyed(ui::textButton(l.cancel()), QString::fromLatin1(kCancel));
    cancel->setAutoDefault(false);
    QPushButton *confirm = ui::keyed(ui::filledButton(l.confirm()), QString::fromLatin1(kConfirm));
    confirm->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, content, ui::popDialogFalseClosure(content));
    connect(confirm, &QPushButton::clicked, content, ui::popDialogTrueClosure(content));
    const ui::RouteResult answer = co_await ui::showDialog(this, content);
    co_return ticket && answer && answer->toBool();
}

QCoro::Task<void> SignInDesignerScreen::loadDesign()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket || !m_services.session.hasToken())
        co_return;
    SignInDesignApi api(m_services.client);
    std::optional<QString> error;
    try {
        const json::Object reply = co_await api.fetchDesign();
        if (!ticket)
            co_return;
        m_state.applySignInDesignReply(reply);
    } catch (const std::exception &e) {
        if (!ticket)
            co_return;
        error = api::localizedErrorMessage(l10n::catalogueOf(this), e);
    }
    m_state.finishLoad(std::move(error));
}

QCoro::Task<void> SignInDesignerScreen::saveDesign(bool publish)
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket || !m_services.session.hasToken() || m_state.saving() || !m_state.loaded())
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    if (publish) {
        const bool confirmed = co_await confirmDesignAction(l.authDesignPublishQuestion());
        if (!ticket || !confirmed || m_state.saving() || !m_services.session.hasToken())
            co_return;
    }
    ui::BusyScope busy(this, [this](bool on) { m_state.setSaving(on); });
    SignInDesignApi api(m_services.client);
    try {
        const json::Object reply = co_await api.sendDesign(m_state.design(), publish);
        if (!ticket)
            co_return;
        m_state.applySignInDesignReply(reply);
        if (publish) {
            // The application's own designed screens follow the new design at once; the stored
            // copy of the site information is refreshed by the next site load.
            const std::optional<QString> siteCorp = m_services.site.storedSiteInfo().value(QStringLiteral("corp_id"));
            const std::optional<QString> &sessionCorp = m_services.session.corpId();
            const json::Object *published = json::object(json::find(reply, QStringLiteral("published")));
            if (siteCorp && sessionCorp && *siteCorp == *sessionCorp && published)
                m_services.site.replaceStoredSiteValue(QStringLiteral("auth_design"),
                                                       json::encodeText(json::Value(*published)));
        }
        showDesignerMessage(publish ? l10n::catalogueOf(this).authDesignPublished()
                                    : l10n::catalogueOf(this).authDesignDraftSaved());
    } catch (const std::exception &e) {
        if (ticket)
            showDesignerMessage(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
}

QCoro::Task<void> SignInDesignerScreen::resetToDefault()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket || !m_services.session.hasToken() || m_state.saving())
        co_return;
    const bool confirmed = co_await confirmDesignAction(l10n::catalogueOf(this).authDesignResetQuestion());
    if (!ticket || !confirmed || m_state.saving() || !m_services.session.hasToken())
        co_return;
    ui::BusyScope busy(this, [this](bool on) { m_state.setSaving(on); });
    SignInDesignApi api(m_services.client);
    try {
        const json::Object reply = co_await api.resetDesign();
        if (!ticket)
            co_return;
        m_state.applySignInDesignReply(reply);
        showDesignerMessage(l10n::catalogueOf(this).authDesignPublished());
    } catch (const std::exception &e) {
        if (ticket)
            showDesignerMessage(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
}

QCoro::Task<void> SignInDesignerScreen::openHistory()
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket || !m_services.session.hasToken() || m_state.saving())
        co_return;
    SignInDesignApi api(m_services.client);
    json::Object reply;
    try {
        reply = co_await api.fetchHistory();
        if (!ticket)
            co_return;
    } catch (const std::exception &e) {
        if (ticket)
            showDesignerMessage(api::localizedErrorMessage(l10n::catalogueOf(this), e));
        co_return;
    }
    QList<json::Object> versions;
    if (const json::Array *items = json::array(json::find(reply, QStringLiteral("versions"))))
        for (const json::Value &item : *items)
            if (item.is_object())
                versions << item.as_object();
    const qint64 limit = wholeNumber(json::find(reply, QStringLiteral("limit"))).value_or(versions.size());

    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    auto *sheet = new QWidget;
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *listContent = new QWidget;
    auto *column = new QVBoxLayout(listContent);
    column->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, l.authDesignVersionsHeading()));
    QLabel *kept = ui::label(ui::TextRole::Body, l.authDesignVersionsKept(QString::number(limit)), ui::Tone::Muted);
    kept->setWordWrap(true);
    column->addWidget(kept);
    if (versions.isEmpty()) {
        QLabel *none = ui::label(ui::TextRole::Body, l.authDesignNoVersions());
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    }
    const QString zone = m_services.session.timezone();
    for (const json::Object &version : versions) {
        const QString number = json::compactText(json::find(version, QStringLiteral("version")));
        auto *row = ui::keyed(new QWidget, QString::fromLatin1(kVersionPrefix) + number);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::kSpacingM);
        const settings::SignInPageDesign design = settings::parseSignInPageDesign(json::find(version, QStringLiteral("design")));
        line->addWidget(new VersionBadge(design.color(QStringLiteral("primary")).value_or(c.primary),
                                         designLayoutIcon(design.layout)));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        QString title = l.authDesignVersion(number).toHtmlEscaped();
        const json::Value *live = json::find(version, QStringLiteral("live"));
        if (live && live->is_bool() && live->as_bool())
            title += QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1; font-weight:600\">%2</span>")
                         .arg(c.primary.name(), l.authDesignLiveNow().toHtmlEscaped());
        QLabel *heading = ui::label(ui::TextRole::BodyStrong, title);
        heading->setTextFormat(Qt::RichText);
        texts->addWidget(heading);
        QString detail = formatServerDateInZone(json::find(version, QStringLiteral("published_at")), zone, l.localeTag());
        if (const std::optional<QString> by = json::textOf(json::find(version, QStringLiteral("published_by"))))
            detail += QStringLiteral(" · ") + *by;
        QLabel *first = ui::label(ui::TextRole::BodySmall, detail, ui::Tone::Muted);
        first->setTextFormat(Qt::PlainText);
        texts->addWidget(first);
        const std::optional<QString> action = json::textOf(json::find(version, QStringLiteral("action")));
        const json::Value *restored = json::find(version, QStringLiteral("restored_from_version"));
        if (action == QStringLiteral("RESET"))
            texts->addWidget(ui::label(ui::TextRole::BodySmall, l.authDesignResetLine(), ui::Tone::Muted));
        else if (restored && restored->is_number())
            texts->addWidget(ui::label(ui::TextRole::BodySmall, l.authDesignRestoredFrom(json::compactText(restored)), ui::Tone::Muted));
        line->addLayout(texts, 1);
        QPushButton *load = ui::keyed(ui::textButton(l.authDesignLoad()), QString::fromLatin1(kLoadPrefix) + number);
        load->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const json::Object chosen = version;
        connect(load, &QPushButton::clicked, row, [row, chosen] {
            ui::popDialog(row, QVariant::fromValue(QString::fromUtf8(json::encode(json::Value(chosen)))));
        });
        line->addWidget(load);
        column->addWidget(row);
    }
    column->addStretch();
    QScrollArea *scroll = ui::keyed(ui::plainScrollArea(listContent), QString::fromLatin1(kHistoryList));
    outer->addWidget(scroll);
    sheet->setMaximumHeight(int(window()->height() * 0.8));
    const ui::RouteResult picked = co_await ui::showBottomSheet(this, sheet);
    if (!ticket || !picked)
        co_return;
    const json::Value chosen = json::decode(picked->toString().toUtf8());
    const QString number = json::compactText(json::find(chosen, QStringLiteral("version")));
    const std::optional<qint64> id = json::integer(json::find(chosen, QStringLiteral("id")));
    const bool confirmed = co_await confirmDesignAction(l10n::catalogueOf(this).authDesignRestoreQuestion(number));
    if (!ticket || !confirmed || !id || m_state.saving() || !m_services.session.hasToken())
        co_return;
    ui::BusyScope busy(this, [this](bool on) { m_state.setSaving(on); });
    try {
        const json::Object restoredReply = co_await api.restoreVersion(*id);
        if (!ticket)
            co_return;
        m_state.applySignInDesignReply(restoredReply);
        showDesignerMessage(l10n::catalogueOf(this).authDesignRestored(number));
    } catch (const std::exception &e) {
        if (ticket)
            showDesignerMessage(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
}

QCoro::Task<void> SignInDesignerScreen::uploadPicture(QString kind)
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket || !m_services.session.hasToken() || m_state.saving())
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool logo = kind == QStringLiteral("logo");
    const qint64 limit = logo ? kDesignLogoMaxBytes : kDesignBackgroundMaxBytes;
    auto picking = platform::fileDialogs().openFile(l.authDesignUpload(),
                                                    {l.authDesignPicturesGroup() + QStringLiteral(" (*.png *.jpg *.jpeg *.webp)")});
    const std::optional<QString> path = co_await std::move(picking);
    if (!ticket || !path || m_state.saving())
        co_return;
    // Read once, a byte past the limit at most: the bytes whose size is checked are those sent.
    QFile file(*path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(limit + 1);
    if (!file.isOpen()) {
        showDesignerMessage(api::localizedErrorMessage(l10n::catalogueOf(this), file.errorString()));
        co_return;
    }
    if (bytes.size() > limit) {
        showDesignerMessage(l10n::catalogueOf(this).authDesignTooLarge());
        co_return;
    }
    ui::BusyScope busy(this, [this](bool on) { m_state.setSaving(on); });
    SignInDesignApi api(m_services.client);
    try {
        const json::Object reply = co_await api.uploadPicture(kind, bytes, pickedFileName(*path));
        if (!ticket)
            co_return;
        const QString id = json::textOf(json::find(reply, QStringLiteral("id"))).value_or(QString());
        settings::SignInPageDesignChanges changes;
        if (logo)
            changes.logo = std::optional<QString>(id);
        else
            changes.backgroundImage = std::optional<QString>(id);
        m_state.updateDesign(m_state.design().copyWith(changes));
        showDesignerMessage(l10n::catalogueOf(this).authDesignUploaded());
    } catch (const std::exception &e) {
        if (ticket)
            showDesignerMessage(api::localizedErrorMessage(l10n::catalogueOf(this), e));
    }
}

} // namespace company
