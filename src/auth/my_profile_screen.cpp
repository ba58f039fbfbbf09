/*
 * Loads the user's profile into a form and saves the name and time zone back. Both requests end
 * the same way: the reply is copied into the session, the form and m_profile, and showState()
 * redraws the page from the members. The loading and saving flags decide which page of the stack
 * is shown and which controls are enabled. A load failure goes to the messenger, while a save
 * failure goes to the form, beside the field it concerns where there is one.
 */
#include "auth/my_profile_screen.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "auth/session_state.h"
#include "auth/string_coercion.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/widgets/timezone_dropdown.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace auth {
namespace {

constexpr int kMyProfileMessageMs = 4000;

const QString kMyProfileNameField = QStringLiteral("name");
const QString kMyProfileTimezoneField = QStringLiteral("timezone");

// Strict on purpose of the type: a missing key, null, 1 or the text "true" all read as false.
bool myProfileFlag(const json::Object &reply, const char *key)
{
    const json::Value *value = json::find(reply, QString::fromLatin1(key));
    return value && value->is_bool() && value->get_bool();
}

std::optional<QString> myProfileText(const json::Object &reply, const char *key)
{
    return json::textOf(json::find(reply, QString::fromLatin1(key)));
}

// A caption over a read-only value.
QWidget *myProfileReadOnly(QLabel *&caption, QLabel *&value, const char *key)
{
    // The two labels go back through the reference parameters so that retranslate() can fill them
    // later; the holder becomes their parent.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    caption = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    value = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(key));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(caption);
    column->addWidget(value);
    return holder;
}

} // namespace

void applyProfileToSession(SessionState &session, const QString &email, bool isActive, bool isAdmin, bool isSubadmin,
                           const std::optional<QString> &name, const QString &timezone)
{
    // Starts from a copy of the current profile, so the fields not set below keep their values.
    SessionProfile profile = session.profile();
    profile.email = email;
    profile.displayName = collapseWhitespaceOrNull(name);
    profile.isAdmin = isAdmin;
    profile.isSubadmin = isSubadmin;
    profile.isActive = isActive;
    profile.timezone = timezone;
    // The stored copies are written only for a remembered session; otherwise the preferences are
    // left untouched.
    if (session.rememberMe()) {
        platform::PreferenceStore &prefs = platform::preferences();
        prefs.setString(QString::fromLatin1(kUserEmailPref), email);
        // A profile without a name removes the stored one, so an old name does not linger there.
        if (profile.displayName)
            prefs.setString(QString::fromLatin1(kUserNamePref), *profile.displayName);
        else
            prefs.remove(QString::fromLatin1(kUserNamePref));
        prefs.setString(QString::fromLatin1(kUserTimezonePref), timezone);
    }
    session.setProfile(std::move(profile));
}

MyProfileScreen::MyProfileScreen(SessionState &session, api::ApiClient &client, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_client(client)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();

    // The order of the pages matters: showState() selects the loading page as index 0 and the form
    // as index 1.
    m_body = new QStackedWidget;
    auto *loadingHolder = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingHolder);
    loadingColumn->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);

    auto *form = new QWidget;
    form->setMaximumWidth(ui::kFormWidth);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingL);
    column->addWidget(myProfileReadOnly(m_emailCaption, m_email, kEmail));
    m_name = new ui::FormField;
    ui::keyed(m_name->input(), QString::fromLatin1(kName));
    m_name->input()->setMaxLength(kNameMaxLength);
    column->addWidget(m_name);
    m_adminRow = myProfileReadOnly(m_adminCaption, m_admin, kAdmin);
    column->addWidget(m_adminRow);
    column->addWidget(myProfileReadOnly(m_activeCaption, m_active, kActive));
    m_zone = ui::keyed(new settings::TimezoneDropdown, QString::fromLatin1(kTimezone));
    // The zone's error line sits right under it (the column's gap is between the fields).
    auto *zoneBlock = new QVBoxLayout;
    zoneBlock->setSpacing(ui::kSpacingXs);
    zoneBlock->addWidget(m_zone);
    QLabel *zoneError = ui::fieldErrorLine();
    zoneBlock->addWidget(zoneError);
    column->addLayout(zoneBlock);
    // The form's refusals: under the field they name, else on the line above Save.
    m_form = new ui::FormSave(
        this,
        [](const QObject *form, std::exception_ptr failure) {
            ui::FormRefusal refusal = api::formRefusal(form, std::move(failure));
            // Under its field a refusal stands alone; on the form's line it follows "Error: ".
            if (refusal.field != kMyProfileNameField && refusal.field != kMyProfileTimezoneField)
                refusal.text = l10n::catalogueOf(form).error() + QStringLiteral(": ") + refusal.text;
            return refusal;
        },
        "Saving the profile failed: ");
    // The page stays open after a save and shows the values that came back.
    m_form->setClosesOnSuccess(false);
    // These names must match the ones tested in the failure handler above and the one
    // saveMyProfile() passes to showRefusal().
    m_form->addField(kMyProfileNameField, m_name);
    m_form->addField(kMyProfileTimezoneField, m_zone->field(), zoneError);
    ui::keyed(m_form->message(), QString::fromLatin1(kMessage));
    column->addWidget(m_form->statusLine());
    auto *saveRow = new QHBoxLayout;
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_savingRing = ui::keyed(new ui::BusyRing(ui::kSmallIconSize), QString::fromLatin1(kSaving));
    m_savingRing->hide();
    saveRow->addWidget(m_savingRing);
    saveRow->addWidget(m_save, 1);
    column->addLayout(saveRow);
    column->addStretch();
    auto *centre = new QWidget;
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    centreRow->addWidget(form, 1, Qt::AlignHCenter);
    m_body->addWidget(ui::plainScrollArea(centre));
    scaffold.addBody(m_body);

    // m_timezone is what a save sends and what showState() writes back into the dropdown. Without
    // this copy the next showState() would undo the user's choice.
    m_zone->setOnChanged([this](const QString &zone) {
        if (zone != m_timezone)
            m_timezone = zone;
    });
    auto save = [this] { ui::startDetached(this, saveMyProfile(), "Saving the profile failed: "); };
    connect(m_save, &QPushButton::clicked, this, save);
    connect(m_name->input(), &QLineEdit::returnPressed, this, save);
    // showState() also runs retranslate() and restyle(), which use the widgets unchecked, so it
    // comes after all of them are built.
    showState();
    applyTextsAndStyle();
    ui::onFirstShow(this, [this] { ui::startDetached(this, loadMyProfile(), "Unable to load the profile: "); });
}

QCoro::Task<void> MyProfileScreen::loadMyProfile()
{
    QPointer<MyProfileScreen> self(this);
    m_loading = true;
    showState();
    try {
        // Thrown inside the try so that a missing token ends like a failed request, with the
        // loading page closed and the message shown.
        if (!m_session.hasToken())
            throw api::StateError(l10n::catalogueOf(this).noTokenFound());
        api::Call call;
        call.path = QStringLiteral("/profile");
        json::Object reply = co_await m_client.fetchObject(std::move(call));
        if (!self)
            co_return;
        // A reply without a time zone gives "UTC", both in the session and in the form.
        const QString zone = myProfileText(reply, "timezone").value_or(QStringLiteral("UTC"));
        applyProfileToSession(m_session, myProfileText(reply, "email").value_or(QString()), myProfileFlag(reply, "is_active"),
                              myProfileFlag(reply, "is_admin"), myProfileFlag(reply, "is_subadmin"),
                              myProfileText(reply, "name"), zone);
        m_name->input()->setText(myProfileText(reply, "name").value_or(QString()));
        // Moving the reply empties it, so this follows the last read from it. It also precedes
        // showState(), which reads m_profile.
        m_profile = std::move(reply);
        m_timezone = zone;
        m_loading = false;
        showState();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // After a failure the form appears with whatever m_profile held before. The flag has to be
        // cleared before showState(), or the ring would stay.
        m_loading = false;
        showState();
        showError(e);
    }
}

// Checks the name locally, sends name and zone, and takes the reply as the new truth for session
// and form. A failed save leaves m_profile and the typed values as they were.
QCoro::Task<void> MyProfileScreen::saveMyProfile()
{
    // The button and the Return key both lead here, so a second trigger during a save is dropped.
    if (m_saving)
        co_return;
    // "  Ann   Lee " becomes "Ann Lee", and a name of spaces alone becomes empty and is refused
    // without a request.
    const QString name = m_name->input()->text().simplified();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Clears the last refusal first, so it does not stand beside the outcome of this attempt.
    m_form->clearRefusal();
    if (name.isEmpty()) {
        m_form->showRefusal({kMyProfileNameField, l.nameRequired()});
        co_return;
    }
    QPointer<MyProfileScreen> self(this);
    m_saving = true;
    // Disables the name, the zone and Save while the request is pending, so the user cannot edit
    // values that the reply is about to overwrite.
    showState();
    try {
        if (!m_session.hasToken())
            throw api::StateError(l.noTokenFound());
        api::Call call;
        call.method = "PUT";
        call.path = QStringLiteral("/profile");
        json::Object body;
        body["name"] = json::str(name);
        body["timezone"] = json::str(m_timezone);
        call.body = json::Value(std::move(body));
        json::Object reply = co_await m_client.fetchObject(std::move(call));
        if (!self)
            co_return;
        // Falls back from the reply to the last known address, then to an empty one. It needs the
        // old m_profile, so it must run before the reply is moved there.
        const QString email = myProfileText(reply, "email")
                                  .value_or(myProfileText(m_profile, "email").value_or(QString()));
        const std::optional<QString> replyZone = myProfileText(reply, "timezone");
        applyProfileToSession(m_session, email, myProfileFlag(reply, "is_active"), myProfileFlag(reply, "is_admin"),
                              myProfileFlag(reply, "is_subadmin"), myProfileText(reply, "name"),
                              replyZone.value_or(m_timezone));
        // If the reply has no name, the field shows the tidied name that was sent.
        m_name->input()->setText(myProfileText(reply, "name").value_or(name));
        if (replyZone)
            m_timezone = *replyZone;
        m_profile = std::move(reply);
        // Cleared before showState(), which would otherwise leave the controls disabled.
        m_saving = false;
        showState();
        if (ui::Messenger *messenger = ui::messengerOf(this))
            messenger->showText(l10n::catalogueOf(this).profileUpdated(), kMyProfileMessageMs);
    } catch (const std::exception &) {
        if (!self)
            co_return;
        m_saving = false;
        showState();
        // Passes on the exception itself, not just its text, so the form's handler can work out
        // which field it concerns. This works only inside the catch block.
        m_form->showFailure(std::current_exception());
    }
}

void MyProfileScreen::showError(const std::exception &error)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(l.error() + QStringLiteral(": ") + api::localizedErrorMessage(l, error), kMyProfileMessageMs);
}

// Brings all widgets in line with the members, so each change of m_loading, m_saving, m_profile or
// m_timezone is followed by a call. The name field's text is not set here, which keeps what the
// user typed through a failed save.
void MyProfileScreen::showState()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    m_name->setEnabled(!m_saving);
    m_zone->setEnabled(!m_saving);
    m_zone->setValue(m_timezone);
    m_save->setEnabled(!m_saving);
    m_savingRing->setVisible(m_saving);
    // Follows the last profile reply, not the session, so the row is hidden until a reply has
    // is_admin true.
    m_adminRow->setVisible(myProfileFlag(m_profile, "is_admin"));
    retranslate();
    restyle();
}

void MyProfileScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.myProfile());
    m_emailCaption->setText(l.emailAddress());
    const QString email = myProfileText(m_profile, "email").value_or(QString());
    m_email->setText(email.isEmpty() ? QStringLiteral("-") : email);
    m_name->setLabel(l.name());
    m_adminCaption->setText(l.isAdmin());
    // A fixed text is enough, as the row is visible only to administrators.
    m_admin->setText(l.administrator());
    m_activeCaption->setText(l.isActive());
    m_active->setText(myProfileFlag(m_profile, "is_active") ? l.active() : l.inactive());
    m_zone->setLabel(l.timezone());
    m_save->setText(l.save());
}

// Called from showState() too, because the icon depends on m_saving: it gives way to the ring
// during a save and returns in the current theme's colour.
void MyProfileScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_save->setIcon(m_saving ? QIcon() : ui::materialIcon(QStringLiteral("save"), c.onPrimary));
}

} // namespace auth
