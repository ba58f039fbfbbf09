/*
 * Shows the company's profile as an editable form, fills it from the backend and writes it back.
 * Loading and saving each hand a set of callbacks to a shared runner, and both end in
 * fillCompanyProfileForm, so after a save the form holds the server's answer instead of the typed
 * text. Two flags, m_loading and m_saving, carry the state, and showSaving turns them into what
 * the user sees. The field widgets are stored under the keys of companyProfileFieldKeys, the list
 * that the request body and the reply reader also walk.
 */
#include "company/setup/company_profile_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/setup/company_setup_api.h"
#include "company/setup/country_list.h"
#include "company/setup/country_picker.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_reload.h"
#include "ui/widgets/page_scaffold.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace company {

namespace {

constexpr int kProfileFieldMinLength = 2;

// The fields in a wrapping flow: one column below 700 px, two equal ones from 700 px.
class ProfileFields : public QWidget {
public:
    ProfileFields()
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(kProfileColumnGap);
        m_grid->setVerticalSpacing(kProfileRowGap);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Places at once, so a field added after the first layout still gets its cell.
    void addField(QWidget *field)
    {
        m_items << field;
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place()
    {
        // A width of 699 gives one column, 700 gives two.
        const int columns = width() >= kProfileTwoColumnWidth ? 2 : 1;
        // Resizing calls this constantly, so the grid is rebuilt only when the column count
        // changes or a field was added since the last placing. m_columns starts at 0, which
        // matches neither layout, so the first call gets through.
        if (columns == m_columns && m_placed == m_items.size())
            return;
        m_columns = columns;
        m_placed = int(m_items.size());
        // removeWidget only takes the item out of the grid and leaves it a child of this widget.
        // Every item comes out first because its cell depends on the new column count.
        for (QWidget *item : m_items)
            m_grid->removeWidget(item);
        // Fills row by row: with two columns, index 3 lands in row 1, column 1, and the country
        // picker, added last at index 10, stands alone in row 5, column 0.
        for (int i = 0; i < m_items.size(); ++i)
            m_grid->addWidget(m_items[i], i / columns, i % columns, Qt::AlignTop);
        // Both columns are set each time, so that going from two columns to one takes the stretch
        // away from the second.
        for (int c = 0; c < 2; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
        // The columns stay equal whatever their contents ask for.
        m_grid->setColumnMinimumWidth(0, 0);
    }

    QGridLayout *m_grid;
    QList<QWidget *> m_items;
    int m_columns = 0;
    int m_placed = 0;
};

// Holds the form centred at its greatest width: the side margins take what is left over.
class CentredForm : public QWidget {
public:
    explicit CentredForm(QWidget *form)
    {
        m_row = new QVBoxLayout(this);
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->addWidget(form);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // A width of 1300 leaves (1300 - 900) / 2 = 200 on each side. Below 900 the difference is
        // negative and is clamped to 0, so the form takes the whole width.
        const int side = qMax(0, (event->size().width() - kProfileFormMaxWidth) / 2);
        m_row->setContentsMargins(side, 0, side, 0);
        QWidget::resizeEvent(event);
    }

private:
    QVBoxLayout *m_row;
};

} // namespace

// Uses the same threshold and gap as ProfileFields. Integer division drops an odd pixel: 700 and
// 701 both give 340.
int profileFieldWidth(int formWidth)
{
    return formWidth < kProfileTwoColumnWidth ? formWidth : (formWidth - kProfileColumnGap) / 2;
}

// Builds the widget tree once. retranslate and showSaving use these widgets without null checks,
// so applyTextsAndStyle has to stay the last step.
CompanyProfileScreen::CompanyProfileScreen(CompanyProfileServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_reload = new ui::PageReload(this, [this] { ui::startDetached(this, loadCompanyProfile(), "Loading the company profile failed: "); });
    m_body = new ui::LoadingBody(kLoading, ui::kSpacingXl);

    auto *form = ui::keyed(new QWidget, QString::fromLatin1(kForm));
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(ui::kSpacingL);
    m_idLine = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kCompanyId));
    // The id comes from the backend, and plain text keeps characters that look like markup
    // literal.
    m_idLine->setTextFormat(Qt::PlainText);
    m_idLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    formColumn->addWidget(m_idLine);

    auto *fields = new ProfileFields;
    for (const QString &key : companyProfileFieldKeys()) {
        auto *field = new ui::FormField;
        QLineEdit *input = ui::keyed(field->input(), QString::fromLatin1(kFieldPrefix) + key);
        // These hints only steer the input method. What validate checks is the length of the text,
        // not its form.
        if (key == QLatin1String("business_email"))
            input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        else if (key == QLatin1String("website"))
            input->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
        else if (key == QLatin1String("telephone"))
            input->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        connect(input, &QLineEdit::returnPressed, this, [this] { ui::startDetached(this, saveCompanyProfile(), "Saving the company profile failed: "); });
        m_fields.insert(key, field);
        fields->addField(field);
    }
    m_country = new CountryPicker(kCountry);
    // Saving reads m_countryCode, not the picker, so each pick has to be copied here.
    connect(m_country, &CountryPicker::picked, this, [this](const QString &code) { m_countryCode = code; });
    fields->addField(m_country);
    formColumn->addWidget(fields);

    auto *saveRow = new QHBoxLayout;
    saveRow->setSpacing(ui::kSpacingS);
    saveRow->addStretch();
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // While saving, the ring stands where the icon is (the icon leaves its room empty).
    m_saveRing = new ui::BusyRing(kProfileSaveRingSize, m_save);
    // The ring is in no layout: showSaving positions it by hand and shows it.
    m_saveRing->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { ui::startDetached(this, saveCompanyProfile(), "Saving the company profile failed: "); });
    saveRow->addWidget(m_save);
    formColumn->addLayout(saveRow);

    m_body->column()->addWidget(new CentredForm(form));
    m_body->column()->addStretch();
    scaffold.addBody(m_body);
    applyTextsAndStyle();
}

// Runs while the members still exist: the load and the save both hand m_mount to their ActionHost,
// so it is unmounted before anything is destroyed.
CompanyProfileScreen::~CompanyProfileScreen() { m_mount.unmount(); }

void CompanyProfileScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.editCompanyInformation());
    m_idLine->setText(l.companyProfileId() + QStringLiteral(": ") + m_companyId);
    // A key missing from this table gets an empty label, so a new entry in companyProfileFieldKeys
    // needs a line here too.
    const QHash<QString, QString> labels{
        {QStringLiteral("name"), l.companyProfileName()},
        {QStringLiteral("registration_id"), l.companyProfileRegistrationId()},
        {QStringLiteral("business_email"), l.companyProfileEmail()},
        {QStringLiteral("website"), l.companyProfileWebsite()},
        {QStringLiteral("telephone"), l.companyProfileTelephone()},
        {QStringLiteral("address_line1"), l.companyProfileAddressLine1()},
        {QStringLiteral("address_line2"), l.companyProfileAddressLine2()},
        {QStringLiteral("city"), l.companyProfileCity()},
        {QStringLiteral("state_region"), l.companyProfileStateRegion()},
        {QStringLiteral("postal_code"), l.companyProfilePostalCode()},
    };
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        it.value()->setLabel(labels.value(it.key()));
        // Only errors already on show are put into the new language; changing the language
        // validates nothing.
        if (it.value()->hasError())
            it.value()->setError(l.companyProfileValidationFailed());
    }
    m_country->setLabel(l.companyProfileCountry());
    m_country->setHint(l.companyProfileCountryHint());
    m_save->setText(l.companyProfileSave());
}

void CompanyProfileScreen::restyle() { showSaving(); }

// Brings the body, the save button and the ring in line with the two flags. It may be called at
// any time and must follow every change of either flag.
void CompanyProfileScreen::showSaving()
{
    m_body->setLoading(m_loading);
    m_buttons.set(m_saving, {m_save});
    // Made afresh on each call, so that restyle picks up the current theme's colour.
    const QIcon icon = ui::materialIcon(QStringLiteral("save"), ui::theme().colors().onPrimary, ui::kSmallIconSize);
    if (m_saving) {
        QPixmap room(m_save->iconSize());
        room.fill(Qt::transparent);
        m_save->setIcon(QIcon(room));
        // Reckons where the centred icon and text begin. With a button 120 wide and content of 80,
        // left is 20; an 18 px icon then puts the 16 px ring at 20 + (18 - 16) / 2 = 21.
        const int content = m_save->iconSize().width() + ui::kSpacingXs + m_save->fontMetrics().horizontalAdvance(m_save->text());
        const int left = qMax(0, (m_save->width() - content) / 2);
        m_saveRing->move(left + (m_save->iconSize().width() - kProfileSaveRingSize) / 2, (m_save->height() - kProfileSaveRingSize) / 2);
    } else {
        m_save->setIcon(icon);
    }
    m_saveRing->setVisible(m_saving);
}

// Replaces everything typed so far; a key the profile lacks empties its field. The id is kept in
// m_companyId because retranslate builds the line again from it.
void CompanyProfileScreen::fillCompanyProfileForm(const CompanyProfile &profile)
{
    m_companyId = profile.companyId;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        it.value()->input()->setText(profile.fields.value(it.key()));
    m_countryCode = profile.countryCode;
    m_country->setValue(m_countryCode);
    m_idLine->setText(l10n::catalogueOf(this).companyProfileId() + QStringLiteral(": ") + m_companyId);
}

QCoro::Task<void> CompanyProfileScreen::loadCompanyProfile()
{
    ScreenLoad load;
    // A coroutine lambda reaches this through its closure, which must live until the request ends,
    // so it is stored in load and moved to the runner with it.
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanySetupApi(m_services.client).fetchCompanyProfile(); };
    load.apply = [this](json::Object profile) {
        fillCompanyProfileForm(readCompanyProfileReply(profile));
    };
    // m_loading starts true and is cleared only here, so a later reload leaves the form in view.
    load.finish = [this](const std::optional<QString> &) {
        m_loading = false;
        showSaving();
    };
    return runScreenLoad(ActionHost(this, m_mount, m_services.session, m_services.client), std::move(load));
}

// Goes through all fields instead of stopping at the first refusal, so every error shows at once,
// and the focus goes to the first refused field in key order. The country is checked separately in
// saveCompanyProfile.
bool CompanyProfileScreen::validate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    bool valid = true;
    ui::FormField *firstRefused = nullptr;
    for (const QString &key : companyProfileFieldKeys()) {
        ui::FormField *field = m_fields.value(key);
        const bool required = key != QLatin1String("address_line2");
        // Trims as companyProfileBody does, so the length measured is the length sent: " A "
        // counts as 1 and is refused, "AB" passes.
        const bool refused = required && field->text().trimmed().size() < kProfileFieldMinLength;
        // The empty string clears an error left by an earlier attempt.
        field->setError(refused ? l.companyProfileValidationFailed() : QString());
        if (refused && !firstRefused)
            firstRefused = field;
        valid = valid && !refused;
    }
    if (firstRefused)
        firstRefused->input()->setFocus(Qt::OtherFocusReason);
    return valid;
}

QCoro::Task<void> CompanyProfileScreen::saveCompanyProfile()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    // Loading counts as busy too, since the fields are still empty before the first reply fills
    // them.
    host.busy = [this] { return m_saving || m_loading; };
    host.setBusy = [this](bool on) {
        m_saving = on;
        showSaving();
    };
    ConfirmedAction action;
    // The country is looked at only once all fields pass, so its message never competes with the
    // field errors.
    action.check = [this] {
        if (!validate())
            return false;
        if (!isKnownCountryCode(m_countryCode)) {
            showSnackBarKeepingCurrent(this, l10n::catalogueOf(this).companyProfileChooseCountry());
            return false;
        }
        return true;
    };
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        // The texts go in untrimmed; companyProfileBody trims them and decides about the optional
        // address line.
        QHash<QString, QString> typed;
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
            typed.insert(it.key(), it.value()->text());
        co_return co_await CompanySetupApi(m_services.client).putCompanyProfile(companyProfileBody(typed, m_countryCode));
    };
    // The reply to the PUT has the shape of a loaded profile and goes through the same reader.
    action.apply = [this](json::Object stored) {
        fillCompanyProfileForm(readCompanyProfileReply(stored));
        return l10n::catalogueOf(this).companyProfileUpdated();
    };
    return runConfirmedAction(std::move(host), std::move(action));
}

} // namespace company
