/*
 * Runs the SMC setup page from two JSON objects: the last reply, which supplies choices, member
 * groups and readiness flags, and an edited copy that holds the settings being changed. A
 * successful load replaces both. A control writes its key into the edited copy and the whole form
 * is then built anew from the two objects, so fields that depend on each other stay in step. Save
 * sends the edited copy and keeps the answer as the last reply, leaving the edits as they are.
 * rebuild() picks what the body shows: the loading state, a message or the form.
 */
#include "company/groups/company_smc_setup_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/company_api.h"
#include "company/common/confirmed_action.h"
#include "company/common/page_parts.h"
#include "company/groups/company_smc_setup_types.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tinted_banner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace company {

namespace {

// The top byte of a QRgb is alpha, so both colours are opaque; fromRgba keeps that byte, which the
// plain QColor(QRgb) constructor ignores.
constexpr QRgb kCompanySmcAmberDefault = 0xFFFFA000;
constexpr QRgb kCompanySmcOrangeDefault = 0xFFFF9800;

QColor companySmcBannerColor(CompanySmcBanner banner)
{
    // There is no default label, so a compiler can warn when a new banner kind is not handled;
    // NotTested leaves the switch for the final return, which also covers a value outside the
    // enumerators.
    switch (banner) {
    case CompanySmcBanner::Experimental:
        return settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kCompanySmcAmberDefault));
    case CompanySmcBanner::LostInBacktest:
        return settings::resolvedDownColor();
    case CompanySmcBanner::NotTested:
        break;
    }
    return settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(kCompanySmcOrangeDefault));
}

// choiceField() compares JSON values with the stored setting. The order is kept, so the same text
// list can serve as the display texts, index for index.
std::vector<json::Value> smcTextChoices(const QStringList &texts)
{
    std::vector<json::Value> out;
    for (const QString &text : texts)
        out.push_back(json::str(text));
    return out;
}

} // namespace

CompanySmcSetupScreen::CompanySmcSetupScreen(CompanySmcSetupServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    ui::PageScaffold scaffold = hostedPageScaffold(this, kScreen, kTitle, {}, m_title);
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, load(), "Loading the company SMC setup failed: "); });
    m_body = new ui::LoadingBody(kLoading);
    scaffold.addBody(m_body);
    // retranslate() uses m_title unchecked, so the scaffold has to be set up before texts are
    // first applied.
    applyTextsAndStyle();
}

// A destructor's body runs before members and child widgets are destroyed, so the mount that the
// load and save hosts use is ended while the body and form still exist.
CompanySmcSetupScreen::~CompanySmcSetupScreen() { m_mount.unmount(); }

// Only the title outlives a language change; the form's labels get their texts when they are
// built, hence the rebuild.
void CompanySmcSetupScreen::retranslate()
{
    m_title->setText(l10n::catalogueOf(this).smcSetup());
    rebuild();
}

// The banner colour is worked out in buildForm(), so a style change has to build the form again
// too.
void CompanySmcSetupScreen::restyle() { rebuild(); }

// Not a coroutine itself: it fills in the steps and returns the runner's task. The fetch lambda is
// a coroutine that reads `this` from its closure, so the ScreenLoad must outlive the fetch and is
// moved into the runner.
QCoro::Task<void> CompanySmcSetupScreen::load()
{
    ScreenLoad load;
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanyApi(m_services.client).fetchSmcSetup(); };
    load.apply = [this](json::Object reply) {
        // Copied out before the move below empties the reply. Unsaved edits are replaced here.
        m_edited = companySmcEditedSettings(reply);
        m_loaded = std::move(reply);
    };
    // The failure text is shown in the page body through m_error instead.
    load.showFailure = false;
    load.finish = [this](const std::optional<QString> &failure) {
        // Assigned even when there is no failure, so a load that succeeds clears the message of an
        // earlier one.
        m_error = failure;
        rebuild();
    };
    return runScreenLoad(ActionHost(this, m_mount, m_services.session, m_services.client), std::move(load));
}

void CompanySmcSetupScreen::setSmcSetting(const QString &key, json::Value value)
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function. That function may also move ema_timeframe, which is one reason the whole form is
    // rebuilt.
    company::setSmcSetting(m_edited, key, std::move(value));
    rebuild();
}

QCoro::Task<void> CompanySmcSetupScreen::submitSmcSetup()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // The host gets the button's object name, not a pointer, because a rebuild during the save
    // replaces the button.
    host.useFlagEnabling(m_saving, kSave);
    ConfirmedAction action;
    // The identity confirmation passed in is not used by this call.
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).saveSmcSetup(m_edited);
    };
    // The reply becomes the source of choices, groups and flags for the next rebuild, so it is
    // read for the same keys as a loaded one. m_edited is not taken from it.
    action.apply = [this](json::Object reply) {
        m_loaded = std::move(reply);
        return l10n::catalogueOf(this).companySmcSaved();
    };
    // The form is built again after the message, saved or refused, while the save is still busy.
    action.then = [this]() -> QCoro::Task<void> {
        rebuild();
        co_return;
    };
    // m_error stays unset, so a refused save leaves the form and its edits on screen instead of
    // putting the error text in their place.
    action.failed = [this](QString failure) -> QCoro::Task<void> {
        showSnackBarKeepingCurrent(this, failure);
        rebuild();
        co_return;
    };
    return runConfirmedAction(std::move(host), std::move(action));
}

// Replaces the content widget as a whole, so nothing may keep a pointer to a control across this
// call.
void CompanySmcSetupScreen::rebuild()
{
    if (!m_body)
        return;
    // Old controls go later: this may run inside one of their own signals.
    QString focusKey;
    // Focus is remembered by object name, since the widget itself is about to be replaced by a new
    // one with the same name.
    if (QWidget *focused = focusWidget(); focused && m_content && m_content->isAncestorOf(focused))
        focusKey = focused->objectName();
    if (m_content) {
        m_content->hide();
        // Detached at once, so a search by object name under the screen cannot find an old control
        // while it waits for deletion.
        m_content->setParent(nullptr);
        m_content->deleteLater();
        m_content = nullptr;
    }
    // True only before the first result. During a later reload a rebuild still shows the old form
    // or message.
    const bool loading = !m_error && !m_loaded;
    m_body->setLoading(loading);
    if (loading)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The error is tested first because m_loaded may be empty then; past the loading check, no
    // error means a reply is there. A platform_enabled that is missing or not a JSON true counts
    // as off.
    if (m_error || !smcFlag(*m_loaded, "platform_enabled")) {
        QLabel *text = m_error ? ui::keyed(ui::label(ui::TextRole::Body, *m_error), QString::fromLatin1(kError))
                               : ui::keyed(ui::label(ui::TextRole::Body, l.companySmcUnavailable()), QString::fromLatin1(kUnavailable));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        m_content = text;
    } else {
        m_content = buildForm();
    }
    m_body->column()->insertWidget(0, m_content);
    // A widget added to a parent already on screen is not visible right away, and the focus step
    // below needs it to be.
    m_content->show();
    if (!focusKey.isEmpty())
        if (QWidget *again = m_content->findChild<QWidget *>(focusKey); again && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
}

// `choices` and `texts` must run in parallel: the index picked in the box selects the value to
// store.
QComboBox *CompanySmcSetupScreen::choiceField(QVBoxLayout *column, const QString &key, const QString &label,
                                              const std::vector<json::Value> &choices, const QStringList &texts)
{
    QLabel *caption = ui::label(ui::TextRole::BodySmall, label);
    auto *box = ui::keyed(new QComboBox, controlKey(key));
    box->setMinimumHeight(ui::kControlHeight);
    box->setAccessibleName(label);
    caption->setBuddy(box);
    for (const QString &text : texts)
        box->addItem(text);
    // No equal choice: the first is shown, and the value stays until one is picked.
    box->setCurrentIndex(choices.empty() ? -1 : smcChoiceIndex(choices, json::find(m_edited, key)));
    box->setEnabled(!choices.empty());
    // `activated` comes only from the user, so setting the index in code stores nothing. It also
    // fires when the shown entry is picked again, which lets the first entry replace a stored
    // value that is not in the list. The choices are copied because the caller's vector is gone by
    // then.
    connect(box, &QComboBox::activated, this, [this, key, choices](int index) {
        if (index >= 0 && std::size_t(index) < choices.size())
            setSmcSetting(key, choices[std::size_t(index)]);
    });
    column->addWidget(caption);
    column->addWidget(box);
    return box;
}

// Needs m_loaded to be set. The form is returned without a parent, and rebuild() places it. The
// signal handlers do not hold `reply`, as a load or save may replace it while the form is up.
QWidget *CompanySmcSetupScreen::buildForm()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const json::Object &reply = *m_loaded;
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);

    // 1. Banner.
    const CompanySmcBanner banner = companySmcBannerOf(m_edited);
    const QColor color = companySmcBannerColor(banner);
    auto *frame = ui::keyed(new ui::TintedBanner(color, kCompanySmcBannerTint, kCompanySmcBannerBorder), QString::fromLatin1(kBanner));
    auto *bannerColumn = new QVBoxLayout(frame);
    bannerColumn->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
    bannerColumn->setSpacing(ui::kSpacingXs);
    QString tag;
    QString explanation;
    switch (banner) {
    case CompanySmcBanner::Experimental:
        tag = l.smcBadgeExperimental();
        explanation = l.companySmcExperimentalText();
        break;
    case CompanySmcBanner::LostInBacktest:
        tag = l.smcBadgeLost();
        // The timeframe is "30m" or "1h" in this case, the two that companySmcBannerOf() accepts
        // for it.
        explanation = l.companySmcLostText(json::memberString(m_edited, "timeframe"));
        break;
    case CompanySmcBanner::NotTested:
        tag = l.smcBadgeNotTested();
        explanation = l.companySmcNotTestedText();
        break;
    }
    QLabel *tagLabel = ui::keyed(ui::label(ui::TextRole::BodyStrong, tag), QString::fromLatin1(kBannerLabel));
    QPalette tagPalette = tagLabel->palette();
    tagPalette.setColor(QPalette::WindowText, color);
    tagLabel->setPalette(tagPalette);
    tagLabel->setForegroundRole(QPalette::WindowText);
    QLabel *text = ui::keyed(ui::label(ui::TextRole::BodySmall, explanation), QString::fromLatin1(kBannerText));
    text->setWordWrap(true);
    bannerColumn->addWidget(tagLabel);
    bannerColumn->addWidget(text);
    column->addWidget(frame);

    const auto check = [this, column](const QString &key, const QString &label, bool checked) {
        auto *box = ui::keyed(new QCheckBox(label), controlKey(key));
        box->setChecked(checked);
        // `clicked` reports only user action, unlike `toggled`, which setChecked() also raises.
        connect(box, &QCheckBox::clicked, this, [this, key](bool on) { setSmcSetting(key, on); });
        column->addWidget(box);
        return box;
    };
    const auto flag = [this](const char *key) { return smcFlag(m_edited, key); };
    // 2. Sharing.
    check(QStringLiteral("enabled"), l.companySmcShare(), flag("enabled"));
    // 3, 4. Timeframes, shown as they are.
    const QStringList timeframes = smcTimeframeChoices(reply, m_edited);
    choiceField(column, QStringLiteral("timeframe"), l.smcTimeframe(), smcTextChoices(timeframes), timeframes);
    const QStringList emaChoices = smcEmaChoices(reply, m_edited);
    // Only timeframes longer than the chosen one are offered. At "4h" none is, so the field is
    // left out, while the stored ema_timeframe is still sent on Save.
    if (!emaChoices.isEmpty())
        choiceField(column, QStringLiteral("ema_timeframe"), l.smcEmaTimeframe(), smcTextChoices(emaChoices), emaChoices);
    // 5-8. The numeric parameters.
    const auto numeric = [&](const char *key, const QString &label, double step, int decimals, const QString &suffix) {
        std::vector<json::Value> choices;
        QStringList texts;
        // The options are doubles: with no decimals 4.0 reads "4" and still matches a stored
        // integer 4, while 0.5 with one decimal and "%" reads "0.5%".
        for (double value : smcRangeOptions(reply, QString::fromLatin1(key), step)) {
            choices.emplace_back(value);
            texts << numtext::fixed(value, decimals) + suffix;
        }
        choiceField(column, QString::fromLatin1(key), label, choices, texts);
    };
    numeric("swing_bars", l.smcSwingBars(), 1, 0, QString());
    numeric("sweep_lookback", l.smcSweepLookback(), 1, 0, QString());
    numeric("min_stop_pct", l.smcMinStop(), 0.1, 1, QStringLiteral("%"));
    numeric("target_r", l.smcTargetR(), 0.1, 1, QStringLiteral("R"));
    // 9-11. Rule switches.
    check(QStringLiteral("require_sweep"), l.smcRequireSweep(), flag("require_sweep"));
    check(QStringLiteral("require_zone"), l.smcRequireZone(), flag("require_zone"));
    check(QStringLiteral("ema_filter"), l.smcEmaFilter(), flag("ema_filter"));
    // 12. Back to the tested settings.
    if (banner != CompanySmcBanner::Experimental) {
        QPushButton *defaults = ui::keyed(ui::textButton(l.smcUseTested()), QString::fromLatin1(kDefaults));
        defaults->setAutoDefault(false);
        connect(defaults, &QPushButton::clicked, this, [this] {
            applySmcTestedSettings(m_edited);
            // Needed here because the edits were changed directly, not through setSmcSetting().
            rebuild();
        });
        column->addWidget(defaults, 0, Qt::AlignLeft);
    }
    // 13. Events.
    column->addSpacing(ui::kSpacingS);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, l.smcAlertMeWhen()));
    auto *chips = new QWidget;
    auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
    flow->setContentsMargins(0, 0, 0, 0);
    // Matched to smcEventCodes() by position: index 3 is "SL" and smcEventSl. A code added there
    // needs its label at the same place here.
    const QList<QString (l10n::AppLocalizations::*)() const> eventLabels{
        &l10n::AppLocalizations::smcEventSetup, &l10n::AppLocalizations::smcEventFilled,
        &l10n::AppLocalizations::smcEventTp,    &l10n::AppLocalizations::smcEventSl,
        &l10n::AppLocalizations::smcEventTimeLimit, &l10n::AppLocalizations::smcEventExpired};
    for (qsizetype i = 0; i < smcEventCodes().size(); ++i) {
        const QString code = smcEventCodes().at(i);
        auto *chip = ui::keyed(new QToolButton, eventKey(code));
        ui::setStyleProperty(chip, "role", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setChecked(smcListHolds(m_edited, "events", json::str(code)));
        chip->setText((l.*eventLabels.at(i))());
        chip->setFocusPolicy(Qt::StrongFocus);
        connect(chip, &QToolButton::clicked, this, [this, code](bool on) {
            setSmcSetting(QStringLiteral("events"), smcEventsToggled(m_edited, code, on));
        });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    // 14-16. Audience.
    column->addSpacing(ui::kSpacingL);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, l.companySmcAudience()));
    auto *all = ui::keyed(new QCheckBox(l.companySmcAllMembers()), QString::fromLatin1(kAudienceAll));
    all->setChecked(flag("audience_all"));
    connect(all, &QCheckBox::clicked, this, [this](bool on) { setSmcSetting(QStringLiteral("audience_all"), on); });
    column->addWidget(all);
    // Hiding the groups does not clear them: the ticked ids stay in the edits, are sent, and show
    // again when the box above is unticked.
    if (!flag("audience_all")) {
        const std::vector<SmcMemberGroup> groups = smcMemberGroups(reply);
        for (const SmcMemberGroup &group : groups) {
            auto *box = ui::keyed(new QCheckBox(group.name), groupKey(group.id));
            box->setChecked(smcListHolds(m_edited, "audience_group_ids", json::Value(group.id)));
            // The handler keeps its own copy of the group list, which decides the ids that remain
            // and their order.
            connect(box, &QCheckBox::clicked, this, [this, groups, id = group.id](bool on) {
                setSmcSetting(QStringLiteral("audience_group_ids"), smcGroupsToggled(m_edited, groups, id, on));
            });
            auto *indented = new QHBoxLayout;
            indented->addSpacing(ui::kSpacingXl);
            indented->addWidget(box, 1);
            column->addLayout(indented);
        }
    }
    // 17. Telegram: usable only once the company's group is ready; the stored value is sent as is.
    column->addSpacing(ui::kSpacingL);
    const bool ready = smcFlag(reply, "telegram_ready");
    auto *telegram = ui::keyed(new QCheckBox(l.companySmcTelegram()), QString::fromLatin1(kTelegram));
    // Shown unticked while not ready even if the stored value is true; a disabled box sends no
    // click, so that value is not overwritten.
    telegram->setChecked(ready && flag("telegram"));
    telegram->setEnabled(ready);
    connect(telegram, &QCheckBox::clicked, this, [this](bool on) { setSmcSetting(QStringLiteral("telegram"), on); });
    column->addWidget(telegram);
    if (!ready) {
        QLabel *note = ui::keyed(ui::label(ui::TextRole::BodySmall, l.companySmcTelegramNote(), ui::Tone::Muted),
                                 QString::fromLatin1(kTelegramNote));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    // 18. Save.
    column->addSpacing(ui::kSpacingM);
    QPushButton *save = ui::keyed(ui::filledButton(l.save()), QString::fromLatin1(kSave));
    // Taken from the flag, so a rebuild during a save does not bring back an enabled button.
    save->setEnabled(!m_saving);
    connect(save, &QPushButton::clicked, this, [this] { ui::startDetached(this, submitSmcSetup(), "Saving the company SMC setup failed: "); });
    column->addWidget(save, 0, Qt::AlignLeft);
    return form;
}

} // namespace company
