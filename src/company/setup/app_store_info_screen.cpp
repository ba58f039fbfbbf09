/*
 * Edits the app store names and descriptions, with one section for each language in m_languages.
 * The members hold the state and the widgets are disposable: an edit is written to m_mainName or
 * m_fields at once, and rebuild() deletes the form and makes it again from them after a load, a
 * save, a language change or a style change. Saving therefore reads the members, not the widgets.
 * Replies go through applyAppStoreNames() and become visible with the next rebuild(). Typing the
 * main name runs only followMainName(), which updates the parts that depend on it.
 */
#include "company/setup/app_store_info_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/common/company_api.h"
#include "company/common/page_parts.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace company {

// The comparison is exact, so zh_Hant is not taken for zh. A code that matches none of the three
// gets the English name, whatever it is.
QString appStoreLanguageName(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("zh"))
        return l.appStoreLangZh();
    if (code == QLatin1String("zh_Hant"))
        return l.appStoreLangZhHant();
    if (code == QLatin1String("ms"))
        return l.appStoreLangMs();
    return l.appStoreLangEn();
}

AppStoreInfoScreen::AppStoreInfoScreen(AppStoreInfoServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    ui::PageScaffold scaffold = hostedPageScaffold(this, kScreen, kTitle, {}, m_title);
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, loadAppStoreInfo(), "Loading the app store info failed: "); });
    m_body = loadingStack(kLoading, m_ring);
    m_form = plainPageContent(m_formColumn);
    // Has to become the second page: rebuild() shows index 0 while loading and index 1 for the
    // form.
    m_body->addWidget(ui::plainScrollArea(m_form));
    scaffold.addBody(m_body);
    applyTextsAndStyle();
}

// Unmounts while the members still exist; the hosts of the load and the save were given m_mount,
// and their lambdas use this screen.
AppStoreInfoScreen::~AppStoreInfoScreen() { m_mount.unmount(); }

void AppStoreInfoScreen::retranslate()
{
    m_title->setText(l10n::catalogueOf(this).setupAppStore());
    rebuild();
}

// The icon colour and the line-based heights are fixed when the form is built, so a new style
// needs a new form. Typed text survives because it is kept in the members.
void AppStoreInfoScreen::restyle() { rebuild(); }

void AppStoreInfoScreen::applyAppStoreNames(const AppStoreInfo &info)
{
    m_mainName = info.mainName;
    m_fallbackName = info.fallbackName;
    m_appId = info.appId;
    m_ready = info.ready;
    m_defaultLanguage = info.defaultLanguage;
    m_languages = info.languages;
    // Only the languages in the reply are overwritten, typed text included; an entry for another
    // code keeps what it held. A language with no entry at all reads as empty fields through
    // m_fields.value().
    for (auto it = info.listings.cbegin(); it != info.listings.cend(); ++it)
        m_fields[it.key()] = it.value();
}

QCoro::Task<void> AppStoreInfoScreen::loadAppStoreInfo()
{
    ScreenLoad load;
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanyApi(m_services.client).fetchAppStoreInfo(); };
    load.apply = [this](json::Object reply) {
        applyAppStoreNames(readAppStoreInfoReply(reply));
    };
    // The form is rebuilt here and not in the apply step. The argument is ignored, so the loading
    // page gives way to the form whatever it carries.
    load.finish = [this](const std::optional<QString> &) {
        m_loading = false;
        rebuild();
    };
    return runScreenLoad(ActionHost(this, m_mount, m_services.session, m_services.client), std::move(load));
}

QCoro::Task<void> AppStoreInfoScreen::saveAppStoreInfo()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // The button is passed by its key, not as a pointer, because rebuild() deletes it and creates
    // another one under the same key.
    host.useFlagEnabling(m_saving, kSave);
    ConfirmedAction action;
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        json::Object listings;
        // Sends an entry for every listed language, with empty strings where nothing was typed;
        // codes held in m_fields but not listed are skipped. Trimming affects only what is sent: "
        // Shop " goes out as "Shop", while the member keeps the spaces.
        for (const QString &code : m_languages) {
            const LanguageFields fields = m_fields.value(code);
            json::Object listing;
            listing["app_name"] = json::str(fields.name.trimmed());
            listing["short_description"] = json::str(fields.shortText.trimmed());
            listing["full_description"] = json::str(fields.fullText.trimmed());
            listings[code.toStdString()] = std::move(listing);
        }
        co_return co_await CompanyApi(m_services.client).putAppStoreInfo(m_mainName.trimmed(), std::move(listings));
    };
    action.apply = [this](json::Object reply) {
        // The values in the reply replace what was typed, and the fields show them only once the
        // form is rebuilt.
        applyAppStoreNames(readAppStoreInfoReply(reply));
        rebuild();
        return l10n::catalogueOf(this).appStoreSaved();
    };
    return runConfirmedAction(std::move(host), std::move(action));
}

void AppStoreInfoScreen::followMainName()
{
    // The languages' fallback follows the main name as it is typed.
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString typed = m_mainName.trimmed();
    // A main name made of blanks counts as none and gives m_fallbackName, while " Shop " gives
    // "Shop".
    const QString fallback = typed.isEmpty() ? m_fallbackName : typed;
    for (const QString &code : m_languages) {
        // Looked up by key because rebuild() replaces the widgets, so a stored pointer would
        // dangle; a widget that is not found is passed over.
        if (auto *help = findChild<QLabel *>(QString::fromLatin1(kNameHelpPrefix) + code))
            help->setText(l.appStoreNameOptional(fallback));
        if (auto *field = findChild<QLineEdit *>(QString::fromLatin1(kNamePrefix) + code))
            field->setPlaceholderText(fallback);
    }
    // Counts what is in the field, spaces included, as the input's own length limit does: " Shop "
    // counts as 6 although the fallback is the 4 letters "Shop".
    if (auto *counter = findChild<QLabel *>(QString::fromLatin1(kNameCounter)))
        counter->setText(QStringLiteral("%1/%2").arg(m_mainName.size()).arg(kAppNameMaxLength));
}

void AppStoreInfoScreen::rebuild()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    // takeAt() hands over only the layout item, and a widget belongs to its parent widget, not to
    // the layout, so both are deleted by hand. Deleting at once instead of with deleteLater()
    // matters: the new widgets reuse the keys, and findChild() could otherwise return an old one.
    // It also means that rebuild() must not be called directly from a signal of a widget in the
    // form.
    while (QLayoutItem *item = m_formColumn->takeAt(0)) {
        // The save row is added as a bare layout, so its widgets are cleared first. One level is
        // enough because the other rows sit inside widgets of their own.
        if (item->layout()) {
            while (QLayoutItem *inner = item->layout()->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const auto text = [](const QString &s, ui::TextRole role = ui::TextRole::Body, ui::Tone tone = ui::Tone::Normal) {
        QLabel *label = ui::label(role, s, tone);
        label->setWordWrap(true);
        return label;
    };
    m_formColumn->addWidget(text(l.appStoreIntro(), ui::TextRole::Body, ui::Tone::Muted));
    if (m_appId)
        m_formColumn->addWidget(ui::keyed(text(l.appStoreAppId(*m_appId)), QString::fromLatin1(kAppId)));
    auto *status = ui::keyed(new QWidget, QString::fromLatin1(kStatus));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(ui::kSpacingS);
    auto *statusIcon = new QLabel;
    statusIcon->setPixmap(ui::materialIcon(m_ready ? QStringLiteral("check_circle") : QStringLiteral("info"),
                                           m_ready ? c.primary : c.onSurfaceVariant)
                              .pixmap(ui::kIconSize, ui::kIconSize));
    statusRow->addWidget(statusIcon, 0, Qt::AlignTop);
    statusRow->addWidget(text(m_ready ? l.appStoreReady() : l.appStoreNotReady()), 1);
    m_formColumn->addWidget(status);

    auto *main = new ui::FormField;
    main->setLabel(l.appStoreAppName());
    QLineEdit *mainInput = ui::keyed(main->input(), QString::fromLatin1(kName));
    mainInput->setMaxLength(kAppNameMaxLength);
    mainInput->setText(m_mainName);
    mainInput->setPlaceholderText(m_fallbackName);
    m_formColumn->addWidget(main);
    auto *counter = ui::keyed(ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted), QString::fromLatin1(kNameCounter));
    m_formColumn->addWidget(counter, 0, Qt::AlignRight);
    m_formColumn->addWidget(text(l.appStoreAppNameHelp(), ui::TextRole::BodySmall, ui::Tone::Muted));
    // Connected after setText(), so filling the field is not taken for typing. The slot does not
    // call rebuild(), which would delete the field being typed in.
    connect(mainInput, &QLineEdit::textChanged, this, [this](const QString &typed) {
        m_mainName = typed;
        followMainName();
    });

    for (const QString &code : m_languages) {
        auto *section = ui::keyed(new QWidget, QString::fromLatin1(kSectionPrefix) + code);
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, ui::kSpacingS, 0, 0);
        column->setSpacing(ui::kSpacingS);
        const QString name = appStoreLanguageName(l, code);
        column->addWidget(ui::label(ui::TextRole::SectionTitle, code == m_defaultLanguage ? l.appStoreLanguageDefault(name) : name));
        const LanguageFields fields = m_fields.value(code);
        auto *own = new ui::FormField;
        own->setLabel(l.appStoreAppNameFor(name));
        QLineEdit *ownInput = ui::keyed(own->input(), QString::fromLatin1(kNamePrefix) + code);
        ownInput->setMaxLength(kAppNameMaxLength);
        ownInput->setText(fields.name);
        column->addWidget(own);
        // Left empty here; followMainName() finds it by its key at the end of rebuild() and fills
        // it in.
        QLabel *help = ui::keyed(text(QString(), ui::TextRole::BodySmall, ui::Tone::Muted), QString::fromLatin1(kNameHelpPrefix) + code);
        column->addWidget(help);
        auto *shortField = new ui::FormField;
        shortField->setLabel(l.appStoreShort());
        QLineEdit *shortInput = ui::keyed(shortField->input(), QString::fromLatin1(kShortPrefix) + code);
        shortInput->setMaxLength(kAppShortMaxLength);
        shortInput->setText(fields.shortText);
        column->addWidget(shortField);
        column->addWidget(ui::label(ui::TextRole::BodySmall, l.appStoreFull(), ui::Tone::Muted));
        auto *full = ui::keyed(new QPlainTextEdit, QString::fromLatin1(kFullPrefix) + code);
        full->setAccessibleName(l.appStoreFull());
        full->setTabChangesFocus(true);
        full->setPlainText(fields.fullText);
        const int line = full->fontMetrics().lineSpacing();
        full->setMinimumHeight(line * kAppFullMinLines + 2 * ui::kSpacingS);
        full->setMaximumHeight(line * kAppFullMaxLines + 2 * ui::kSpacingS);
        column->addWidget(full);
        m_formColumn->addWidget(section);
        // The code is copied because the loop variable refers into m_languages, which the next
        // reply replaces. m_fields[code] creates the entry if the language had none.
        connect(ownInput, &QLineEdit::textChanged, this, [this, code](const QString &typed) { m_fields[code].name = typed; });
        connect(shortInput, &QLineEdit::textChanged, this, [this, code](const QString &typed) { m_fields[code].shortText = typed; });
        // QPlainTextEdit has no maximum length setting as QLineEdit does, so the limit is kept in
        // this slot, before the text is stored.
        connect(full, &QPlainTextEdit::textChanged, this, [this, code, full] {
            QString typed = full->toPlainText();
            if (typed.size() > kAppFullMaxLength) {
                // At most 4000 characters: what goes beyond is not taken.
                typed.truncate(kAppFullMaxLength);
                // Without the blocker setPlainText() would run this slot again; nothing is lost by
                // it, as the shortened text is stored below.
                const QSignalBlocker quiet(full);
                full->setPlainText(typed);
                full->moveCursor(QTextCursor::End);
            }
            m_fields[code].fullText = typed;
        });
    }
    auto *saveRow = new QHBoxLayout;
    QPushButton *save = ui::keyed(ui::filledButton(l.appStoreSave()), QString::fromLatin1(kSave));
    // A language or style change can rebuild the form during a save, and the new button then has
    // to start disabled.
    save->setEnabled(!m_saving);
    saveRow->addWidget(save);
    saveRow->addStretch();
    m_formColumn->addLayout(saveRow);
    m_formColumn->addStretch();
    connect(save, &QPushButton::clicked, this, [this] { ui::startDetached(this, saveAppStoreInfo(), "Saving the app store info failed: "); });
    // Fills the help texts, the languages' placeholders and the counter, so it must come after
    // their widgets have been created.
    followMainName();
}

} // namespace company
