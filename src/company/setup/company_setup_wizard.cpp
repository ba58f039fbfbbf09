/*
 * Builds the setup list once and refills it from the last status read, then runs the visit to a
 * step from click to follow-up hint. The constructor makes the fixed frame, while rebuild()
 * replaces the step cards from m_status and m_loading after a load, a language change or a theme
 * change. A clicked card starts openSetupStep(), which pushes the step's page, waits for it to
 * close, has loadSetupStatus() replace m_status and compares the step before and after. That
 * coroutine can outlive the screen, so it takes a ticket from m_mount and tests it after each wait
 * before touching members again.
 */
#include "company/setup/company_setup_wizard.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/company_api.h"
#include "company/common/confirmed_action.h"
#include "company/common/page_parts.h"
#include "company/common/picture_painting.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

namespace {

constexpr int kSetupBadgeSize = 32;
// A snack bar with an action stays until it is dismissed or pressed.
constexpr int kSetupNextSnackBarMs = 24 * 60 * 60 * 1000;

// The round badge in front of a step: its number, or a check mark once done.
class SetupStepBadge : public QWidget {
public:
    // Number and state are fixed at construction. A step that changes gets a new badge when
    // rebuild() recreates its card.
    SetupStepBadge(int number, bool done) : m_number(number), m_done(done) { setFixedSize(kSetupBadgeSize, kSetupBadgeSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        paintDisc(p, rect(), m_done ? c.primary : c.surfaceContainerHighest);
        if (m_done) {
            const QRect box((width() - ui::kSmallIconSize) / 2, (height() - ui::kSmallIconSize) / 2, ui::kSmallIconSize,
                            ui::kSmallIconSize);
            ui::materialIcon(QStringLiteral("check"), c.onPrimary, ui::kSmallIconSize).paint(&p, box);
            return;
        }
        p.setPen(c.onSurface);
        p.setFont(ui::font(ui::TextRole::BodyStrong));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    bool m_done;
};

// Takes page keys, which differ from step keys in one place: the step "app" has no page of its
// own, and its chooser yields "icon" or "store" instead. An unknown or empty key gives an empty
// function, which the caller must test before calling.
std::function<QWidget *()> setupPageOf(const CompanySetupPages &pages, const QString &key)
{
    if (key == QLatin1String("profile")) return pages.profile;
    if (key == QLatin1String("email")) return pages.email;
    if (key == QLatin1String("languages")) return pages.languages;
    if (key == QLatin1String("support")) return pages.support;
    if (key == QLatin1String("agreement")) return pages.agreement;
    if (key == QLatin1String("signup")) return pages.signup;
    if (key == QLatin1String("icon")) return pages.appIcon;
    if (key == QLatin1String("store")) return pages.appStore;
    return {};
}

} // namespace

// Takes step keys, so both app pages share the single title of "app". openSetupStep() also uses it
// to name the next step in the snack bar.
QString setupStepTitle(const l10n::AppLocalizations &l, const QString &key)
{
    if (key == QLatin1String("profile")) return l.editCompanyInformation();
    if (key == QLatin1String("email")) return l.setupStepEmail();
    if (key == QLatin1String("languages")) return l.setupStepLanguages();
    if (key == QLatin1String("support")) return l.setupStepSupport();
    if (key == QLatin1String("agreement")) return l.setupStepAgreement();
    if (key == QLatin1String("signup")) return l.signUpApproval();
    if (key == QLatin1String("app")) return l.setupStepApp();
    return {};
}

QString setupStepSubtitle(const l10n::AppLocalizations &l, const QString &key)
{
    if (key == QLatin1String("profile")) return l.editCompanyInformationSubtitle();
    if (key == QLatin1String("email")) return l.setupStepEmailSubtitle();
    if (key == QLatin1String("languages")) return l.setupStepLanguagesSubtitle();
    if (key == QLatin1String("support")) return l.setupStepSupportSubtitle();
    if (key == QLatin1String("agreement")) return l.setupStepAgreementSubtitle();
    if (key == QLatin1String("signup")) return l.signUpApprovalSubtitle();
    if (key == QLatin1String("app")) return l.setupStepAppSubtitle();
    return {};
}

SetupChip setupChipOf(const std::optional<QString> &status)
{
    // The missing status has to be settled here, because the return below dereferences it.
    if (!status || *status == QLatin1String(kStepTodo))
        return SetupChip::Todo;
    return *status == QLatin1String(kStepDone) ? SetupChip::Done : SetupChip::Optional;
}

// Creates the widgets without their texts. The labels that stay are filled by retranslate(), the
// progress and the cards by rebuild().
CompanySetupWizard::CompanySetupWizard(CompanySetupServices services, QWidget *parent)
    : ui::Screen(parent), m_services(std::move(services))
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, loadSetupStatus(), "Loading the setup status failed: "); });
    m_reload->addRefreshButton(scaffold.bar(), kRefresh);

    m_body = loadingStack(kLoading, m_ring);
    QVBoxLayout *column = nullptr;
    auto *content = plainPageContent(column);
    m_intro = addMutedIntro(column);
    m_progress = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kProgress));
    column->addWidget(m_progress);
    m_bar = ui::keyed(new QProgressBar, QString::fromLatin1(kProgressBar));
    ui::setStyleProperty(m_bar, "role", QStringLiteral("linear"));
    m_bar->setTextVisible(false);
    // A provisional range; rebuild() sets it again from the total it computes.
    m_bar->setRange(0, kCompanySetupStepCount);
    column->addWidget(m_bar);
    m_steps = new QWidget;
    m_stepsColumn = new QVBoxLayout(m_steps);
    m_stepsColumn->setContentsMargins(0, 0, 0, 0);
    m_stepsColumn->setSpacing(ui::kSpacingS);
    column->addWidget(m_steps);
    column->addStretch();
    // The content becomes page 1 of the stack, behind the loading page at 0. rebuild() relies on
    // these two positions.
    m_body->addWidget(ui::plainScrollArea(content));
    scaffold.addBody(m_body);
    // Has to come last, since filling in texts and cards uses the widgets created above.
    applyTextsAndStyle();
}

// Ends the mount before the members go, so a suspended openSetupStep() finds its ticket void and
// returns without touching them.
CompanySetupWizard::~CompanySetupWizard() { m_mount.unmount(); }

// Sets just the two labels that survive a rebuild; the progress text and the cards get their new
// language from rebuild().
void CompanySetupWizard::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.companySetup());
    m_intro->setText(l.setupWizardIntro());
    rebuild();
}

// Chip and badge colours are chosen while a card is made or painted, so a theme change needs new
// cards.
void CompanySetupWizard::restyle() { rebuild(); }

// Not a coroutine itself: it fills in the three callbacks and hands back the task of
// runScreenLoad(). The callbacks reach the screen through this.
QCoro::Task<void> CompanySetupWizard::loadSetupStatus()
{
    ScreenLoad load;
    // The temporary CompanyApi belongs to the awaited expression, so it lives until the reply has
    // arrived.
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanyApi(m_services.client).fetchSetupStatus(); };
    load.apply = [this](json::Object reply) {
        m_status = parseCompanySetupStatus(reply);
    };
    // The argument is ignored, so the cards are drawn from whatever m_status holds. m_loading
    // never returns to true, which keeps the cards on view during later reloads.
    load.finish = [this](const std::optional<QString> &) {
        m_loading = false;
        rebuild();
    };
    return runScreenLoad(ActionHost(this, m_mount, m_services.session, m_services.client), std::move(load));
}

// Shows a bottom sheet with two rows and suspends until it closes. The result is "icon" or
// "store", the page keys setupPageOf() understands, or nothing when the sheet was dismissed.
QCoro::Task<std::optional<QString>> CompanySetupWizard::chooseAppPage()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingS);
    column->setSpacing(0);
    // Captures by reference, which holds because it is called only before the first suspension.
    // The click handler inside runs later and therefore copies the sheet pointer and the result.
    const auto choice = [&](const char *key, const QString &icon, const QString &title, const QString &subtitle, const QString &result) {
        auto *row = ui::keyed(new ui::TappableRow, QString::fromLatin1(key));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
        line->setSpacing(ui::kSpacingL);
        auto *picture = new QLabel;
        picture->setPixmap(ui::materialIcon(icon, c.onSurfaceVariant).pixmap(ui::kIconSize, ui::kIconSize));
        line->addWidget(picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        texts->addWidget(ui::label(ui::TextRole::BodyStrong, title));
        QLabel *sub = ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        row->setAccessibleName(title);
        // The sheet is the context object, so the connection ends with it.
        connect(row, &ui::TappableRow::clicked, sheet, [sheet, result] { ui::popDialog(sheet, QVariant(result)); });
        column->addWidget(row);
    };
    choice(kAppIcon, QStringLiteral("app_shortcut"), l.setupAppIcon(), l.setupAppIconSubtitle(), QStringLiteral("icon"));
    choice(kAppStore, QStringLiteral("storefront"), l.setupAppStore(), l.setupAppStoreSubtitle(), QStringLiteral("store"));
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(kAppChooser);
    // No member is used after this wait, so no ticket is needed here; the caller tests its own.
    const ui::RouteResult chosen = co_await ui::showBottomSheet(this, sheet, options);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toString();
}

// The key is taken by value because it is needed again after several waits, when the caller's
// string may be gone.
QCoro::Task<void> CompanySetupWizard::openSetupStep(QString key)
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    if (!ticket)
        co_return;
    // Must be read before the first wait, as the reload further down replaces m_status.
    const std::optional<QString> before = setupStepStatus(m_status, key);
    QString target = key;
    if (key == QLatin1String("app")) {
        const std::optional<QString> chosen = co_await chooseAppPage();
        if (!ticket)
            co_return;
        // A dismissed chooser gives an empty target, hence no page, yet the code still goes on to
        // read the status again.
        target = chosen.value_or(QString());
    }
    // The step's page, and the wait until it closes (none after a dismissed chooser).
    const std::function<QWidget *()> make = setupPageOf(m_services.pages, target);
    ui::Navigator *navigator = ui::navigatorOf(this);
    if (make && navigator) {
        // The factory may also return null, which is treated like a step without a page.
        if (QWidget *page = make()) {
            ui::Future<ui::RouteResult> closed = navigator->push(page, QStringLiteral("company-setup-") + target);
            co_await closed;
            if (!ticket)
                co_return;
        }
    }
    co_await loadSetupStatus();
    if (!ticket)
        co_return;
    // Looks up the step key, not the target: after visiting "icon" the status in question is still
    // that of "app".
    const std::optional<QString> now = setupStepStatus(m_status, key);
    const QString next = m_status.nextStep.value_or(QString());
    const bool becameDone = before != QString::fromLatin1(kStepDone) && now == QString::fromLatin1(kStepDone);
    // A missing next step has become an empty string, which is no step key, so it ends here too.
    if (!becameDone || !companySetupStepKeys().contains(next))
        co_return;
    ui::Messenger *messenger = ui::messengerOf(this);
    if (!messenger)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The previous hint could otherwise remain for up to 24 hours and point to an outdated step.
    messenger->hideCurrent();
    ui::SnackBar bar;
    bar.text = l.setupStepDoneNext(setupStepTitle(l, next));
    bar.durationMs = kSetupNextSnackBarMs;
    bar.closeLabel = l.setupDismiss();
    // The bar can outlast this screen, and the guarded pointer turns null when the screen is
    // deleted, so a late press does nothing.
    QPointer<CompanySetupWizard> self(this);
    bar.action = ui::SnackBarAction{l.setupOpen(), [self, next] {
                                        if (self)
                                            ui::startDetached(self, self->openSetupStep(next), "Opening a setup step failed: ");
                                    }};
    messenger->show(std::move(bar));
}

// Throws the cards away and makes them anew instead of updating them, so it can be called at any
// time after construction. Keyboard focus is carried over by object name.
void CompanySetupWizard::rebuild()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    const SetupProgress progress = setupProgressOf(m_status);
    m_progress->setText(progress.complete ? l.setupComplete() : l.setupProgress(progress.done, progress.total));
    // The range goes before the value because QProgressBar ignores a value outside its range.
    m_bar->setRange(0, progress.total);
    m_bar->setValue(progress.done);

    QString focusKey;
    // Deleting a focused card would lose the focus. Its object name is the same in the next set of
    // cards, so it is remembered in place of the pointer.
    if (QWidget *focused = focusWidget(); focused && m_steps->isAncestorOf(focused))
        focusKey = focused->objectName();
    // Widgets are deleted at once, not later: the search by name at the end would otherwise still
    // find the old card.
    while (QLayoutItem *item = m_stepsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList keys = companySetupStepKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString &key = keys[i];
        const SetupChip chip = setupChipOf(setupStepStatus(m_status, key));
        auto *row = ui::keyed(new ui::TappableRow, QString::fromLatin1(kStepPrefix) + key);
        ui::setStyleProperty(row, "role", QStringLiteral("card"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
        line->setSpacing(ui::kSpacingL);
        line->addWidget(new SetupStepBadge(i + 1, chip == SetupChip::Done));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        texts->addWidget(ui::label(ui::TextRole::BodyStrong, setupStepTitle(l, key)));
        QLabel *sub = ui::label(ui::TextRole::BodySmall, setupStepSubtitle(l, key), ui::Tone::Muted);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        // Starts from the look of an optional step; the two branches below override it, and only a
        // done step gets an icon.
        QString chipText = l.setupChipOptional();
        QColor chipColor = c.outline;
        QString chipIcon;
        if (chip == SetupChip::Done) {
            chipText = l.setupChipDone();
            chipColor = c.primary;
            chipIcon = QStringLiteral("check");
        } else if (chip == SetupChip::Todo) {
            chipText = l.setupChipTodo();
            chipColor = c.tertiary;
        }
        // The chip's key extends that of its card, for example "company_setup_step_email:chip".
        auto *badge = ui::keyed(new ui::InfoChip(chipText, chipColor), QString::fromLatin1(kStepPrefix) + key + QString::fromLatin1(kChipSuffix));
        badge->setIcon(chipIcon);
        // A fixed size keeps the chip from stretching, while the texts take the spare width and
        // wrap.
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(badge);
        row->setAccessibleName(setupStepTitle(l, key));
        // The key is captured by copy, although it is a reference here, because the list it refers
        // to ends with this function.
        connect(row, &ui::TappableRow::clicked, this,
                [this, key] { ui::startDetached(this, openSetupStep(key), "Opening a setup step failed: "); });
        m_stepsColumn->addWidget(row);
    }
    if (!focusKey.isEmpty()) {
        // Finds nothing if the remembered widget has no counterpart among the new cards; the focus
        // is then left alone.
        if (QWidget *again = m_steps->findChild<QWidget *>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace company
