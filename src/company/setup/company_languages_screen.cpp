/*
 * Lets a company choose the languages it offers and its default language, and saves the choice.
 * The picker edits its own copy and emits the full pair after each accepted change; the screen
 * stores that pair, and the save sends it. Replies to loading and saving take the same path back:
 * the fields are set first, then rebuildPicker reads them and replaces the picker if they differ
 * from the pair it was last built from. After a save, the application's locale controller receives
 * the pair too, if there is one.
 */
#include "company/setup/company_languages_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/setup/company_setup_api.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/locale_controller.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace company {

// This order is also the order of the boxes, of the default list and of the saved languages. A new
// code also needs a branch in companyLanguageName, or its label stays blank.
const QStringList &companyLanguageCodes()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("zh_Hant"), QStringLiteral("ms")};
    return codes;
}

QString companyLanguageName(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("en")) return l.companyLanguageEn();
    if (code == QLatin1String("zh")) return l.companyLanguageZh();
    if (code == QLatin1String("zh_Hant")) return l.companyLanguageZhHant();
    if (code == QLatin1String("ms")) return l.companyLanguageMs();
    return {};
}

CompanyLanguagePicker::CompanyLanguagePicker(const QStringList &languages, const QString &defaultLanguage, QWidget *parent)
    : QWidget(parent)
{
    // Walking the known codes sorts the input and drops unknown or repeated ones: "ms", "fr", "en"
    // becomes "en", "ms".
    for (const QString &code : companyLanguageCodes()) {
        if (languages.contains(code))
            m_selected << code;
    }
    // A default that is not selected gives way to the first selected language: "zh" with "en" and
    // "ms" becomes "en". With nothing selected it is "en".
    m_default = m_selected.contains(defaultLanguage) ? defaultLanguage : m_selected.value(0, QStringLiteral("en"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    for (const QString &code : companyLanguageCodes()) {
        // The name depends only on the code, so rebuildPicker can find the same box in a new
        // picker.
        auto *box = ui::keyed(new QCheckBox, QString::fromLatin1(kBoxPrefix) + code);
        box->setMinimumHeight(ui::kControlHeight);
        // The box decides nothing itself: the picker's rule sets it back when a change is refused.
        connect(box, &QCheckBox::clicked, this, [this, code](bool ticked) { toggle(code, ticked); });
        m_boxes << box;
        column->addWidget(box);
    }
    auto *defaultGroup = new QVBoxLayout;
    defaultGroup->setSpacing(ui::kSpacingXs);
    m_defaultLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_defaultBox = ui::keyed(new QComboBox, QString::fromLatin1(kDefault));
    m_defaultBox->setMinimumHeight(ui::kControlHeight);
    m_defaultLabel->setBuddy(m_defaultBox);
    defaultGroup->addWidget(m_defaultLabel);
    defaultGroup->addWidget(m_defaultBox);
    column->addSpacing(ui::kSpacingS);
    column->addLayout(defaultGroup);
    // The signal activated comes only from a user's choice, not from setCurrentIndex in showState.
    // The code is read from the item data because the visible text is translated.
    connect(m_defaultBox, &QComboBox::activated, this, [this](int index) { chooseDefault(m_defaultBox->itemData(index).toString()); });
    showState();
    ui::onLanguageChanged(this, [this] { showState(); });
}

void CompanyLanguagePicker::toggle(const QString &code, bool ticked)
{
    // The last language cannot be removed. Qt has already unticked the box, so showState ticks it
    // again, and no change is emitted.
    if (!ticked && m_selected.size() == 1 && m_selected.contains(code)) {
        showState();
        return;
    }
    // Rebuilt in the fixed order instead of appended: ticking "zh" with "en" and "ms" selected
    // gives "en", "zh", "ms".
    QStringList next;
    for (const QString &c : companyLanguageCodes()) {
        if ((c == code && ticked) || (c != code && m_selected.contains(c)))
            next << c;
    }
    m_selected = next;
    // Unticking the default passes that role to the first language left: without "en", the pair
    // "en" and "zh" gets the default "zh".
    if (!m_selected.contains(m_default))
        m_default = m_selected.value(0);
    showState();
    Q_EMIT changed(m_selected, m_default);
}

void CompanyLanguagePicker::chooseDefault(const QString &code)
{
    // An item without data yields an empty string, which must not become the default.
    if (code.isEmpty())
        return;
    m_default = code;
    showState();
    Q_EMIT changed(m_selected, m_default);
}

void CompanyLanguagePicker::showState()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    for (int i = 0; i < m_boxes.size(); ++i) {
        // Box and code share an index because the constructor adds one box per code in this order.
        const QString &code = companyLanguageCodes()[i];
        m_boxes[i]->setText(companyLanguageName(l, code));
        // This does not emit clicked, so redrawing never calls toggle again.
        m_boxes[i]->setChecked(m_selected.contains(code));
    }
    m_defaultLabel->setText(l.companyLanguagesDefault());
    m_defaultBox->setAccessibleName(l.companyLanguagesDefault());
    // Clearing and refilling move the current index; the blocker keeps the combo box from
    // signalling that until the function ends.
    const QSignalBlocker quiet(m_defaultBox);
    m_defaultBox->clear();
    for (const QString &code : m_selected)
        m_defaultBox->addItem(companyLanguageName(l, code), code);
    // The index is -1, so no entry is current, when the default is not in the list, as with an
    // empty selection.
    m_defaultBox->setCurrentIndex(int(m_selected.indexOf(m_default)));
}

// Starts with every known language selected, so a complete picker can be built before a reply
// arrives.
CompanyLanguagesScreen::CompanyLanguagesScreen(CompanyLanguagesServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services), m_languages(companyLanguageCodes())
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, loadCompanyLanguages(), "Loading the company languages failed: "); });
    m_body = new ui::LoadingBody(kLoading);
    m_intro = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_intro->setWordWrap(true);
    m_body->column()->addWidget(m_intro);
    // A layout of its own keeps the picker's place between the intro and the save button when it
    // is replaced.
    m_pickerPlace = new QVBoxLayout;
    m_pickerPlace->setContentsMargins(0, 0, 0, 0);
    m_body->column()->addLayout(m_pickerPlace);
    auto *saveRow = new QHBoxLayout;
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_save, &QPushButton::clicked, this, [this] { ui::startDetached(this, saveCompanyLanguages(), "Saving the company languages failed: "); });
    saveRow->addWidget(m_save);
    saveRow->addStretch();
    m_body->column()->addLayout(saveRow);
    m_body->column()->addStretch();
    scaffold.addBody(m_body);
    rebuildPicker();
    applyTextsAndStyle();
}

// The load and the save are given this mount; it is unmounted while the members and child widgets
// still exist.
CompanyLanguagesScreen::~CompanyLanguagesScreen() { m_mount.unmount(); }

// The picker is left out because it redraws its own texts when the language changes.
void CompanyLanguagesScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.setupStepLanguages());
    m_intro->setText(l.companyLanguagesIntro());
    m_save->setText(l.companyLanguagesSave());
}

void CompanyLanguagesScreen::applyCompanyLanguages(const CompanyLanguages &read)
{
    m_languages = read.languages;
    m_defaultLanguage = read.defaultLanguage;
}

void CompanyLanguagesScreen::rebuildPicker()
{
    // Gives for example "en,zh|en": the languages in order, then the default, so a change in
    // either part counts.
    const QString key = m_languages.join(u',') + u'|' + m_defaultLanguage;
    if (m_picker && key == m_pickerKey)
        return;
    // The focused widget's name must be read before the delete below destroys that widget.
    const bool hadFocus = m_picker && m_picker->isAncestorOf(focusWidget());
    const QString focusKey = hadFocus ? focusWidget()->objectName() : QString();
    delete m_picker;
    m_pickerKey = key;
    m_picker = ui::keyed(new CompanyLanguagePicker(m_languages, m_defaultLanguage), QString::fromLatin1(kPicker));
    // The handler only stores the values. Calling rebuildPicker from here could delete the picker
    // while it is still emitting.
    connect(m_picker, &CompanyLanguagePicker::changed, this, [this](const QStringList &languages, const QString &defaultLanguage) {
        m_languages = languages;
        m_defaultLanguage = defaultLanguage;
    });
    m_pickerPlace->addWidget(m_picker);
    if (!focusKey.isEmpty()) {
        if (auto *again = m_picker->findChild<QWidget *>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> CompanyLanguagesScreen::loadCompanyLanguages()
{
    ScreenLoad load;
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanySetupApi(m_services.client).fetchCompanyLanguages(); };
    load.apply = [this](json::Object reply) {
        applyCompanyLanguages(readCompanyLanguagesReply(reply));
        rebuildPicker();
    };
    // Ends the loading state without looking at the argument.
    load.finish = [this](const std::optional<QString> &) {
        m_loading = false;
        m_body->setLoading(false);
    };
    // Moved in because fetch is a coroutine lambda: its captures live in the closure, and a local
    // would be gone once this function returns.
    return runScreenLoad(ActionHost(this, m_mount, m_services.session, m_services.client), std::move(load));
}

QCoro::Task<void> CompanyLanguagesScreen::saveCompanyLanguages()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    host.useFlag(m_busy, [this] { m_buttons.set(m_busy, {m_save}); });
    ConfirmedAction action;
    // The identity confirmation is ignored, so this save sends none. The fields are read when the
    // call runs, not when the action is set up.
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanySetupApi(m_services.client).putCompanyLanguages(m_languages, m_defaultLanguage);
    };
    // What the reply says replaces what was sent, also in the picker.
    action.apply = [this](json::Object reply) {
        applyCompanyLanguages(readCompanyLanguagesReply(reply));
        rebuildPicker();
        // In the language of the screen when it was saved.
        const QString saved = l10n::catalogueOf(this).companyLanguagesSaved();
        if (settings::LocaleController *locale = m_services.locale) {
            // The application's own list follows at once, and its language when no longer offered.
            const QStringList languages = m_languages;
            const QString defaultLanguage = m_defaultLanguage;
            // Both calls get the same local pair, even if the first one leads to a change of the
            // members.
            locale->applySiteLanguages(languages, defaultLanguage);
            locale->setCompanyLanguages(languages, defaultLanguage);
        }
        return saved;
    };
    return runConfirmedAction(std::move(host), std::move(action));
}

} // namespace company
