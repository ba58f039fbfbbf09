/*
 * Shows the company's coins with their member counts, and lets the owner choose the default coins.
 * loadCompanyCoins fills the shared members, and the actions write their replies into the same
 * ones through applyCompanyCoins and applyDefaultCoins. follow then redraws the page from those
 * members, so no widget holds state of its own apart from the search text. A choice of defaults
 * stays local until saveDefaultCoins sends it, while visibility and removal go to the server one
 * coin at a time. m_saving marks the first kind of work and m_pendingSymbol the second.
 */
#include "company/coins/company_coins_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/coins/coin_request_screen.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/common/company_api.h"
#include "company/common/page_parts.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"
#include "widget_kit/widget_kinds.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace company {

// None, one and many have separate texts because the catalogue's many form takes a number: 0 and 1
// pass none, 12 passes "12".
QString memberCoinCountText(const l10n::AppLocalizations &l, qint64 count)
{
    if (count == 0)
        return l.memberCoinsNoMembersHaveIt();
    return count == 1 ? l.memberCoinsOneMemberHasIt() : l.memberCoinsMembersHaveIt(QString::number(count));
}

// Same three-way choice for the removal question; the result is placed inside a longer sentence by
// askRemove.
QString memberCoinRemoveCountText(const l10n::AppLocalizations &l, qint64 count)
{
    if (count == 0)
        return l.memberCoinRemoveNone();
    return count == 1 ? l.memberCoinRemoveOne() : l.memberCoinRemoveMany(QString::number(count));
}

// The count here comes from the reply to a removal, so it can differ from the count the question
// showed beforehand.
QString memberCoinToldText(const l10n::AppLocalizations &l, qint64 notified)
{
    if (notified == 0)
        return l.memberCoinToldNone();
    return notified == 1 ? l.memberCoinToldOne() : l.memberCoinToldMany(QString::number(notified));
}

namespace {

} // namespace

CompanyCoinsScreen::CompanyCoinsScreen(CompanyCoinsServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : ui::Screen(parent), m_services(services), m_params(params)
{
    ui::PageScaffold scaffold = hostedPageScaffold(this, kScreen, kTitle, m_params.onBack, m_title);

    m_body = new ui::LoadingBody(kLoading);
    QVBoxLayout *body = m_body->column();
    m_ownerIntro = ui::label(ui::TextRole::Body);
    m_ownerIntro->setWordWrap(true);
    body->addWidget(m_ownerIntro);
    m_eyeIntro = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_eyeIntro->setWordWrap(true);
    body->addWidget(m_eyeIntro);
    m_shownCount = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kShownCount));
    body->addWidget(m_shownCount);
    m_chosenCount = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kChosenCount));
    body->addWidget(m_chosenCount);
    // The chips get a container of their own so that follow can hide them together and find a chip
    // again by name.
    m_chips = new QWidget;
    m_chipsFlow = new ui::FlowLayout(m_chips, ui::kSpacingS, ui::kSpacingS);
    body->addWidget(m_chips);
    m_noDefaults = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kNoDefaults));
    body->addWidget(m_noDefaults);
    m_search = new ui::FormField;
    ui::keyed(m_search->input(), QString::fromLatin1(kSearch));
    ui::setLeadingIcon(m_search->input(), QStringLiteral("search"));
    m_search->input()->setInputMethodHints(Qt::ImhPreferUppercase);
    body->addWidget(m_search);
    m_limitLine = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    body->addWidget(m_limitLine);
    m_rows = ui::keyed(new ui::VirtualList, QString::fromLatin1(kList));
    body->addWidget(m_rows);
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    body->addWidget(m_save);
    body->addStretch();
    scaffold.addBody(m_body);

    // Each change of the search text runs the whole of follow, which filters again and hands the
    // list its new rows.
    connect(m_search->input(), &QLineEdit::textChanged, this, [this] { follow(); });
    new ui::PageReload(this, [this] { start(loadCompanyCoins(), "Loading the member coins failed: "); });
    connect(m_save, &QPushButton::clicked, this, [this] { start(saveDefaultCoins(), "Saving the member coins failed: "); });
    // Comes after all widgets exist, since retranslate and follow use them unchecked.
    applyTextsAndStyle();
}

void CompanyCoinsScreen::start(QCoro::Task<void> task, const char *prefix) { ui::startDetached(this, std::move(task), prefix); }

// Only fixed texts are set here. Those with numbers or a role in them, such as the counts and the
// owner's intro, are left to follow, which also runs when the data changes.
void CompanyCoinsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.memberCoins());
    m_eyeIntro->setText(l.memberCoinsEyeIntro());
    m_search->setLabel(l.memberCoinsSearch());
    m_noDefaults->setText(l.memberCoinsNoDefaults());
    m_save->setText(l.save());
    follow();
}

// Chips and rows carry icons in theme colours, and follow builds both anew.
void CompanyCoinsScreen::restyle() { follow(); }

// Keeps the order of m_companyCoins and matches anywhere in the symbol: " bt " becomes BT and
// finds both BTC and WBTC. A blank filter returns the full list.
QStringList CompanyCoinsScreen::filteredCoins() const
{
    const QString filter = m_search->input()->text().trimmed().toUpper();
    if (filter.isEmpty())
        return m_companyCoins;
    QStringList shown;
    for (const QString &symbol : m_companyCoins) {
        if (symbol.contains(filter))
            shown << symbol;
    }
    return shown;
}

// Expects the full list, since both maps are emptied first: a coin absent from it loses its entry
// and its count then reads as 0. m_companyCoins is not touched, so a caller that adds or drops
// coins has to update it as well.
void CompanyCoinsScreen::applyCompanyCoins(const QList<CompanyCoin> &coins)
{
    m_memberEnabled.clear();
    m_memberCounts.clear();
    for (const CompanyCoin &coin : coins) {
        m_memberEnabled.insert(coin.symbol, coin.memberEnabled);
        m_memberCounts.insert(coin.symbol, coin.members);
    }
}

// Replaces the owner's choice as a whole, ticks not yet saved included. The catalogue becomes the
// list of rows, and a reply without a limit falls back to kDefaultMaxDefaultCoins.
void CompanyCoinsScreen::applyDefaultCoins(const DefaultCoins &defaults)
{
    m_companyCoins = defaults.catalog;
    m_defaultCoins = defaults.symbols;
    m_maxDefaultCoins = defaults.maxCoins.value_or(kDefaultMaxDefaultCoins);
}

// Safe to call after any change of state, because it derives everything afresh.
void CompanyCoinsScreen::follow()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    m_body->setLoading(m_loading);
    const bool owner = m_isOwner;
    // Also true when the choice exceeds the limit: with a limit of 5, both 5 and 6 chosen coins
    // count as full.
    const bool full = qsizetype(m_maxDefaultCoins) <= m_defaultCoins.size();
    m_ownerIntro->setText(owner ? l.memberCoinsOwnerIntro(QString::number(m_maxDefaultCoins)) : l.memberCoinsOnlyOwner());
    // Counts over all company coins, not the filtered ones, so typing in the search does not move
    // the figure.
    int shown = 0;
    for (const QString &symbol : m_companyCoins)
        shown += isShown(symbol) ? 1 : 0;
    m_shownCount->setText(l.memberCoinsShownCount(QString::number(shown), QString::number(m_companyCoins.size())));
    m_chosenCount->setVisible(owner);
    m_chosenCount->setText(l.memberCoinsChosenCount(QString::number(m_defaultCoins.size()), QString::number(m_maxDefaultCoins)));
    m_limitLine->setVisible(owner && full);
    m_limitLine->setText(l.memberCoinsLimitReached(QString::number(m_maxDefaultCoins)));
    m_save->setVisible(owner);
    m_save->setEnabled(!m_saving);
    m_noDefaults->setVisible(owner && m_defaultCoins.isEmpty());

    // The focus has to be noted before the chips are taken out, as the focused one is among them.
    QWidget *focus = window() ? window()->focusWidget() : nullptr;
    // The focus goes back to the chip of the same key (the rows' focus: the list).
    const QString focusKey = focus && m_chips->isAncestorOf(focus) ? focus->objectName() : QString();
    ui::takeAllWidgets(m_chipsFlow);
    m_chips->setVisible(owner && !m_defaultCoins.isEmpty());
    if (owner) {
        for (const QString &symbol : m_defaultCoins) {
            auto *chip = ui::keyed(new QToolButton, QString::fromLatin1(kChipPrefix) + symbol);
            chip->setText(symbol);
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            ui::setStyleProperty(chip, "role", QStringLiteral("chip"));
            chip->setEnabled(!m_saving);
            // While a save runs, a chip is disabled and has neither the close icon nor a click
            // handler, so the choice being sent stays as it is.
            if (!m_saving) {
                chip->setIcon(ui::materialIcon(QStringLiteral("close"), c.onSurfaceVariant, ui::kSmallIconSize));
                chip->setAccessibleName(symbol + QLatin1Char(' ') + l.groupRemove());
                // The symbol is captured by value: the click comes long after the loop, and it
                // changes the very list that the loop variable refers to.
                connect(chip, &QToolButton::clicked, this, [this, symbol] { toggleDefaultCoin(symbol, false); });
            }
            m_chipsFlow->addWidget(chip);
        }
    }

    // Kept in a member because the row builder may run after this method has returned; it checks
    // its index against the list as it is then.
    m_shownCoins = filteredCoins();
    m_rows->setRows(int(m_shownCoins.size()), [this](int row, QWidget *parent) -> QWidget * {
        return row < m_shownCoins.size() ? coinRow(m_shownCoins[row], parent) : nullptr;
    });
    // The chip of a coin just dropped is not found, and a disabled one is passed over; in both
    // cases the focus is not restored.
    if (!focusKey.isEmpty()) {
        if (QWidget *again = m_chips->findChild<QWidget *>(focusKey); again && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
    }
}

// The tick box is for the owner alone. Its state comes from m_defaultCoins, while the eye follows
// isShown, so a coin can be a default and hidden at once.
QWidget *CompanyCoinsScreen::coinRow(const QString &symbol, QWidget *parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const bool owner = m_isOwner;
    const bool full = qsizetype(m_maxDefaultCoins) <= m_defaultCoins.size();
    // A change to any one coin disables the eye and the bin in every row, not only in its own.
    const bool idle = !m_pendingSymbol;
    auto *row = ui::keyed(new QWidget(parent), QString::fromLatin1(kRowPrefix) + symbol);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, ui::kSpacingXs, 0, ui::kSpacingXs);
    line->setSpacing(ui::kSpacingS);
    if (owner) {
        const bool ticked = m_defaultCoins.contains(symbol);
        auto *tick = ui::keyed(new QCheckBox, QString::fromLatin1(kTickPrefix) + symbol);
        tick->setChecked(ticked);
        tick->setAccessibleName(symbol);
        // At the limit only unticked boxes are disabled: with 5 of 5 chosen, a ticked coin can
        // still be given up to make room.
        tick->setEnabled(!m_saving && (ticked || !full));
        // clicked reports only what the user does and carries the new state, so setting the box in
        // code does not change the choice.
        connect(tick, &QCheckBox::clicked, this, [this, symbol](bool on) { toggleDefaultCoin(symbol, on); });
        line->addWidget(tick);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(ui::kSpacingXs);
    titleRow->addWidget(ui::label(ui::TextRole::BodyStrong, symbol));
    const bool visible = isShown(symbol);
    QToolButton *eye = flatIconButton(QString::fromLatin1(kEyePrefix) + symbol, false);
    eye->setIcon(ui::materialIcon(visible ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                  visible ? c.primary : c.onSurfaceVariant));
    eye->setToolTip(visible ? l.memberCoinShownTip() : l.memberCoinHiddenTip());
    // The button shows only an icon, so a screen reader needs the words of the tool tip.
    eye->setAccessibleName(eye->toolTip());
    eye->setEnabled(idle);
    connect(eye, &QToolButton::clicked, this, [this, symbol] { start(toggleCoinVisibility(symbol), "Changing a coin's visibility failed: "); });
    QToolButton *remove = flatIconButton(QString::fromLatin1(kRemovePrefix) + symbol, false);
    remove->setIcon(ui::materialIcon(QStringLiteral("delete"), c.error));
    remove->setToolTip(l.memberCoinRemoveFromCompany());
    remove->setAccessibleName(l.memberCoinRemoveFromCompany());
    remove->setEnabled(idle);
    connect(remove, &QToolButton::clicked, this, [this, symbol] { start(removeCompanyCoin(symbol), "Removing a coin failed: "); });
    titleRow->addWidget(eye);
    titleRow->addWidget(remove);
    titleRow->addStretch();
    texts->addLayout(titleRow);
    texts->addWidget(ui::label(ui::TextRole::BodySmall, memberCoinCountText(l, m_memberCounts.value(symbol, 0)), ui::Tone::Muted));
    line->addLayout(texts, 1);
    return row;
}

// Gathers both replies first and applies them together, so the page does not mix a fresh coin list
// with old defaults.
QCoro::Task<void> CompanyCoinsScreen::loadCompanyCoins()
{
    auth::SessionState &session = m_services.session;
    // Both conditions are needed. A missing role becomes an empty string and so does not count as
    // owner.
    m_isOwner = session.isCompanyWorkspace() && session.tenantRole().value_or(QString()) == QLatin1String("OWNER");
    if (!session.hasToken())
        co_return;
    const ui::Generation::Ticket ticket = m_mount.ticket();
    CompanyApi api(m_services.client);
    // Both requests are under way before either is awaited.
    QCoro::Task<json::Object> coinsLoad = api.fetchCompanyCoins();
    // Stays empty for anyone but the owner, who alone has defaults to load.
    std::optional<QCoro::Task<json::Object>> defaultsLoad;
    if (m_isOwner)
        defaultsLoad.emplace(api.fetchDefaultCoins());
    std::optional<json::Object> coins;
    std::optional<json::Object> defaults;
    std::exception_ptr failure;
    try {
        coins = co_await std::move(coinsLoad);
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited even when the first request failed, so that neither task is left unfinished. If both
    // fail, the first failure is the one reported.
    if (defaultsLoad) {
        try {
            defaults = co_await std::move(*defaultsLoad);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // One test after both waits is enough, as no member is written between them.
    if (!ticket)
        co_return;
    // A failure leaves the lists of the last good load in place and only shows a message.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            showMessageSnackBar(this, api::localizedErrorMessage(l10n::catalogueOf(this), e));
        }
    } else {
        // Without a failure coins holds a value, and defaults does too when it was requested.
        const QList<CompanyCoin> companyCoins = readCompanyCoinsReply(*coins).coins;
        applyCompanyCoins(companyCoins);
        if (m_isOwner) {
            applyDefaultCoins(readDefaultCoinsReply(*defaults));
        } else {
            // Without the catalogue of the defaults reply, the rows follow the order of the
            // company's own coins.
            m_companyCoins.clear();
            for (const CompanyCoin &coin : companyCoins)
                m_companyCoins << coin.symbol;
        }
    }
    // Reached after a failure too, so the ring does not stay for good. This method never raises
    // the flag, so a later reload leaves the page on view.
    m_loading = false;
    follow();
}

// Builds the host for one of two kinds of action: with a symbol it works on m_pendingSymbol,
// without one on m_saving. The two are separate, so a running save does not block a change to a
// single coin.
ActionHost CompanyCoinsScreen::actionHost(std::optional<QString> pending)
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    host.message = ActionMessage::ReplaceCurrent;
    if (pending) {
        // One coin at a time: the one whose change runs shows it.
        host.busy = [this] { return m_pendingSymbol.has_value(); };
        // The symbol is copied out because pending is gone when the host calls back. follow runs
        // after each switch so that the buttons match the new state.
        host.setBusy = [this, symbol = *pending](bool on) {
            m_pendingSymbol = on ? std::optional<QString>(symbol) : std::nullopt;
            follow();
        };
    } else {
        host.useFlag(m_saving, [this] { follow(); });
    }
    return host;
}

// The target is settled at the click, before any wait, so the request and the notice agree even if
// the list is reloaded meanwhile.
QCoro::Task<void> CompanyCoinsScreen::toggleCoinVisibility(QString symbol)
{
    const bool wanted = !isShown(symbol);
    ConfirmedAction action;
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // the action holding it must live until the call has finished.
    action.call = [this, symbol, wanted](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).putCoinMemberEnabled(symbol, wanted);
    };
    action.apply = [this, symbol, wanted](json::Object reply) {
        applyCompanyCoins(readCompanyCoinsReply(reply).coins);
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        return wanted ? l.memberCoinNowShown(symbol) : l.memberCoinNowHidden(symbol);
    };
    return runConfirmedAction(actionHost(symbol), std::move(action));
}

// The count is the one from the last reply, and 0 for a coin without an entry, which gives the
// text for no members.
QCoro::Task<bool> CompanyCoinsScreen::askRemove(QString symbol)
{
    const qint64 count = m_memberCounts.value(symbol, 0);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    ActionQuestion question;
    question.heading = l.memberCoinRemoveTitle(symbol);
    question.text = l.memberCoinRemoveText(memberCoinRemoveCountText(l, count));
    question.confirm = l.memberCoinRemoveFromCompany();
    question.confirmKey = kRemoveConfirm;
    question.cancelKey = kRemoveCancel;
    question.dialogKey = kRemoveDialog;
    question.errorTone = true;
    return askActionQuestion(this, std::move(question));
}

// The question comes before the call. The symbol is taken by value because the row that started
// this may be rebuilt while the dialog is open.
QCoro::Task<void> CompanyCoinsScreen::removeCompanyCoin(QString symbol)
{
    ConfirmedAction action;
    action.ask = [this, symbol] { return askRemove(symbol); };
    action.call = [this, symbol](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).deleteCompanyCoin(symbol);
    };
    action.apply = [this, symbol](json::Object reply) {
        const CompanyCoins read = readCompanyCoinsReply(reply);
        applyCompanyCoins(read.coins);
        // applyCompanyCoins updates only the maps, so the coin has to leave both lists here. Ticks
        // on other coins that are not yet saved survive.
        m_companyCoins.removeAll(symbol);
        m_defaultCoins.removeAll(symbol);
        const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
        return texts.memberCoinRemoved(symbol, memberCoinToldText(texts, read.notified));
    };
    return runConfirmedAction(actionHost(symbol), std::move(action));
}

// Changes the local choice only. With a limit of 3 and 3 coins chosen, a fourth is ignored, and
// follow then draws its box from m_defaultCoins, unticked. A coin already chosen is not added
// twice.
void CompanyCoinsScreen::toggleDefaultCoin(const QString &symbol, bool chosen)
{
    if (chosen) {
        if (m_defaultCoins.size() < qsizetype(m_maxDefaultCoins) && !m_defaultCoins.contains(symbol))
            m_defaultCoins << symbol;
    } else {
        m_defaultCoins.removeAll(symbol);
    }
    follow();
}

QCoro::Task<void> CompanyCoinsScreen::saveDefaultCoins()
{
    ConfirmedAction action;
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        // Sends the whole choice in the order it was made, as it stands when the call runs; ticks
        // and chips are disabled while m_saving is set.
        co_return co_await CompanyApi(m_services.client).putDefaultCoins(m_defaultCoins);
    };
    action.apply = [this](json::Object reply) {
        // The reply, not the local choice, is what the page shows afterwards, including a changed
        // limit or catalogue.
        applyDefaultCoins(readDefaultCoinsReply(reply));
        return l10n::catalogueOf(this).memberCoinsSaved();
    };
    return runConfirmedAction(actionHost(std::nullopt), std::move(action));
}

// The services are captured by value because the factories run after this function has returned.
// Each call makes a new screen that belongs to the given parent.
void registerCompanyCoinsKinds(widget_kit::WidgetKinds &kinds, CompanyCoinsServices services)
{
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kCompanyCoins),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new CompanyCoinsScreen(services, params, parent);
                          });
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kRequestCoin),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new RequestCoinScreen(services, params, parent);
                          });
}

} // namespace company
