#pragma once
// "Languages": which of the four languages the company's members may use, and the default that a
// member whose own language is not offered gets. The check boxes and the default drop-down are
// one control, CompanyLanguagePicker; after a save the application's own language list follows
// at once (and switches to the default when its language is no longer offered).
#include "company/setup/busy_buttons.h"
#include "company/setup/company_setup_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace l10n { class AppLocalizations; }
namespace settings { class LocaleController; }
namespace ui { class LoadingBody; class PageReload; }

namespace company {

// "en", "zh", "zh_Hant", "ms": the fixed order.
const QStringList &companyLanguageCodes();
// A language's name in the catalogue's language ("" for a code outside the four).
QString companyLanguageName(const l10n::AppLocalizations &l, const QString &code);

// The check boxes (one per code in the fixed order, "company_language_<code>") and the drop-down
// "Default language" over the ticked ones. At least one language stays ticked; when the default
// is unticked it moves to the first ticked language.
class CompanyLanguagePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr char kBoxPrefix[] = "company_language_";  // + code
    static constexpr char kDefault[] = "company_default_language";

    CompanyLanguagePicker(const QStringList &languages, const QString &defaultLanguage, QWidget *parent = nullptr);

    const QStringList &selected() const { return m_selected; }
    const QString &defaultLanguage() const { return m_default; }

Q_SIGNALS:
    void changed(const QStringList &languages, const QString &defaultLanguage);

private:
    void toggle(const QString &code, bool ticked);
    void chooseDefault(const QString &code);
    void showState();

    QStringList m_selected;
    QString m_default;
    QList<QCheckBox *> m_boxes;
    QLabel *m_defaultLabel = nullptr;
    QComboBox *m_defaultBox = nullptr;
};

struct CompanyLanguagesServices {
    auth::SessionState &session;
    api::ApiClient &client;
    settings::LocaleController *locale = nullptr;  // none: the application's languages stay
};

class CompanyLanguagesScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "CompanyLanguagesScreen";
    static constexpr char kTitle[] = "company-languages-title";
    static constexpr char kLoading[] = "company-languages-loading";
    static constexpr char kPicker[] = "company-languages-picker";
    static constexpr char kSave[] = "company_languages_save";

    explicit CompanyLanguagesScreen(CompanyLanguagesServices services, QWidget *parent = nullptr);
    ~CompanyLanguagesScreen() override;

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const QStringList &languages() const { return m_languages; }
    const QString &defaultLanguage() const { return m_defaultLanguage; }
    CompanyLanguagePicker *picker() const { return m_picker; }

    QCoro::Task<void> loadCompanyLanguages();
    QCoro::Task<void> saveCompanyLanguages();

protected:
    void retranslate() override;

private:
    void applyCompanyLanguages(const CompanyLanguages &read);
    void rebuildPicker();

    CompanyLanguagesServices m_services;
    ui::Mount m_mount;
    BusyButtons m_buttons;
    ui::PageReload *m_reload = nullptr;
    bool m_loading = true;
    bool m_busy = false;
    QStringList m_languages;
    QString m_defaultLanguage = QStringLiteral("en");
    QString m_pickerKey;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_intro = nullptr;
    QVBoxLayout *m_pickerPlace = nullptr;
    CompanyLanguagePicker *m_picker = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace company
