/*
 * Runs the company setup wizard against a fake backend and checks its step cards, its follow-up
 * message and the choice behind the app step. Rig opens the wizard with stub pages from StepPages,
 * which note each opening. A test changes the status reply while a step page is open and then
 * closes the page; the wizard reads the status again and compares it with what it knew. The number
 * of status reads runs through a test, so each closeStep call has to be given the count reached so
 * far.
 */
#include "company_access_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/setup/company_setup_wizard.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/tappable_row.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

const QString kSetupStatusPath = QStringLiteral("/company/setup-status");

// Both arguments go into the JSON as they are. steps is a list of objects without the brackets,
// and next must bring its own quotes, as in "profile" with them, or be the bare word null.
QByteArray setupStatus(const QString &steps, const QString &next)
{
    return QStringLiteral(R"({"steps":[%1],"complete":false,"next_step":%2})").arg(steps, next).toUtf8();
}

// A page of a step that records that it was opened and closes when the test pops it.
struct StepPages {
    // Keys in the order of opening, repeats included, so a test can compare the whole course at
    // once.
    QStringList opened;
    // The factories keep a pointer to this object, so it must stay alive and in place while the
    // wizard can still open a page. Each call makes a new widget.
    company::CompanySetupPages pages()
    {
        const auto page = [this](const QString &name) {
            return [this, name]() -> QWidget * {
                opened << name;
                auto *w = new QWidget;
                // The tests recognise the page on top by this name, for example step-page-email.
                w->setObjectName(QStringLiteral("step-page-") + name);
                return w;
            };
        };
        company::CompanySetupPages p;
        p.profile = page(QStringLiteral("profile"));
        p.email = page(QStringLiteral("email"));
        p.languages = page(QStringLiteral("languages"));
        p.support = page(QStringLiteral("support"));
        p.agreement = page(QStringLiteral("agreement"));
        p.signup = page(QStringLiteral("signup"));
        // The app step has two pages, icon and store, which is why there are eight pages for seven
        // steps.
        p.appIcon = page(QStringLiteral("icon"));
        p.appStore = page(QStringLiteral("store"));
        return p;
    }
};

// Object name of a step's row; with kChipSuffix added it becomes the name of that row's status
// chip.
QString stepKey(const QString &key) { return QString::fromLatin1(company::CompanySetupWizard::kStepPrefix) + key; }

} // namespace

class SetupWizardTest : public QObject {
    Q_OBJECT

    struct Rig : CompanyAccessRig {
        StepPages steps;
        company::CompanySetupWizard *wizard = nullptr;
        // The role and the reply come before the wizard, which reads its status when it opens. The
        // wait ends once that first read is over, so loads() is then 1.
        void start(const QByteArray &firstStatus)
        {
            prepare(QStringLiteral("OWNER"));
            backend().onJson("GET", kSetupStatusPath, 200, firstStatus);
            wizard = open(new company::CompanySetupWizard({session(), client(), steps.pages()}), QStringLiteral("company-setup"));
            QTest::qWaitFor([this] { return !wizard->loading(); }, 10000);
        }
        int loads() const { return backend().countOf(kSetupStatusPath); }
        QString chipOf(const QString &key)
        {
            return require<ui::InfoChip>(wizard, stepKey(key) + QString::fromLatin1(company::CompanySetupWizard::kChipSuffix))->label();
        }
        // Closes the step page on top and waits for the status read that follows.
        bool closeStep(int loadsBefore)
        {
            navigator->pop();
            return QTest::qWaitFor([&] { return loads() == loadsBefore + 1 && navigator->currentPage() == wizard; }, 10000);
        }
    };

private Q_SLOTS:
    void cardsFollowTheStatus()
    {
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/setup_status_four_done.json")));
        QVERIFY(!r.wizard->loading());
        QStringList chips;
        for (const QString &key : company::companySetupStepKeys())
            chips << r.chipOf(key);
        // The later "languages" item wins; "default" is optional; unknown keys are not cards.
        QCOMPARE(chips, (QStringList{"Done", "To do", "Done", "Optional", "Done", "To do", "Done"}));
        // Counts the four "Done" chips above. "Optional" does not count as done, but the step
        // stays in the total of 7.
        QCOMPARE(require<QLabel>(r.wizard, company::CompanySetupWizard::kProgress)->text(), QStringLiteral("Setup: 4 of 7 done"));
        QVERIFY(!findOrNull(r.wizard, stepKey(QStringLiteral("billing"))));
        // A failed read keeps what is shown and says why.
        r.backend().onJson("GET", kSetupStatusPath, 500, R"({"detail":"boom"})");
        click(require<QWidget>(r.wizard, company::CompanySetupWizard::kRefresh));
        QTRY_COMPARE(r.loads(), 2);
        QTRY_COMPARE(r.messages().size(), 1);
        // The error body held no steps, so a chip that still says "Done" comes from the first
        // read.
        QCOMPARE(r.chipOf(QStringLiteral("profile")), QStringLiteral("Done"));
    }

    // Sets up the wizard by hand because start answers with 200. With no earlier status to fall
    // back on, the cards must still appear, all of them to do.
    void aFailedFirstLoadShowsEveryStepToDo()
    {
        Rig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", kSetupStatusPath, 500, R"({"detail":"boom"})");
        r.wizard = r.open(new company::CompanySetupWizard({r.session(), r.client(), r.steps.pages()}), QStringLiteral("company-setup"));
        QTRY_VERIFY(!r.wizard->loading());
        QCOMPARE(require<QLabel>(r.wizard, company::CompanySetupWizard::kProgress)->text(), QStringLiteral("Setup: 0 of 7 done"));
        QCOMPARE(r.chipOf(QStringLiteral("app")), QStringLiteral("To do"));
        QTRY_COMPARE(r.messages().size(), 1);
    }

    // The follow-up needs a step that was not done before its page opened and is done after it
    // closed, and a next step that the wizard knows. The later parts take away one condition at a
    // time.
    void aStepThatBecomesDonePointsToTheNext()
    {
        Rig r;
        r.start(setupStatus(R"({"key":"profile","status":"todo"})", R"("profile")"));
        click(require<ui::TappableRow>(r.wizard, stepKey(QStringLiteral("profile"))));
        QTRY_COMPARE(r.navigator->currentPage()->objectName(), QStringLiteral("step-page-profile"));
        r.backend().onJson("GET", kSetupStatusPath, 200, setupStatus(R"({"key":"profile","status":"done"})", R"("languages")"));
        QVERIFY(r.closeStep(1));
        QTRY_VERIFY(r.messenger->isShowing());
        QCOMPARE(require<QLabel>(r.messenger, ui::Messenger::kText)->text(), QStringLiteral("Step done. Next: Languages"));
        QCOMPARE(r.messenger->currentActionLabel(), QStringLiteral("Open"));
        QCOMPARE(r.chipOf(QStringLiteral("profile")), QStringLiteral("Done"));
        // The theme is shared by the whole process, so it is set here to keep the picture the same
        // whatever ran before.
        ui::theme().setMode(ui::ThemeMode::Light);
        QTRY_VERIFY(isShown(r.wizard, stepKey(QStringLiteral("app"))));
        pump(20);
        saveScreenshotAndMalay(r.window(), QStringLiteral("company_setup_next"));
        // "Open" opens the next step and follows up again when it closes.
        click(require<QPushButton>(r.messenger, ui::Messenger::kAction));
        QTRY_COMPARE(r.navigator->currentPage()->objectName(), QStringLiteral("step-page-languages"));
        r.backend().onJson("GET", kSetupStatusPath, 200,
                           setupStatus(R"({"key":"profile","status":"done"},{"key":"languages","status":"done"})", R"("support")"));
        QVERIFY(r.closeStep(2));
        QTRY_VERIFY(r.messenger->isShowing());
        // The wait is on the text, because the message for Languages may still be showing when
        // isShowing() is already true.
        QTRY_COMPARE(require<QLabel>(r.messenger, ui::Messenger::kText)->text(), QStringLiteral("Step done. Next: Support & legal"));
        // Clears the message so that the checks below cannot mistake it for a new one.
        r.messenger->clearSnackBars();
        // A step that was already done never brings the follow-up.
        click(require<ui::TappableRow>(r.wizard, stepKey(QStringLiteral("profile"))));
        QTRY_COMPARE(r.navigator->currentPage()->objectName(), QStringLiteral("step-page-profile"));
        // The reply still says done, as it did before the page opened, so there is no change to
        // report although the status is read a fourth time.
        QVERIFY(r.closeStep(3));
        pump(50);
        QVERIFY(!r.messenger->isShowing());
        // Done with a next step that is no step: nothing either.
        r.backend().onJson("GET", kSetupStatusPath, 200, setupStatus(R"({"key":"email","status":"done"})", R"("billing")"));
        click(require<ui::TappableRow>(r.wizard, stepKey(QStringLiteral("email"))));
        QTRY_COMPARE(r.navigator->currentPage()->objectName(), QStringLiteral("step-page-email"));
        QVERIFY(r.closeStep(4));
        pump(50);
        QVERIFY(!r.messenger->isShowing());
        // languages appears once, opened through the message's action and not through its card.
        QCOMPARE(r.steps.opened, (QStringList{"profile", "languages", "profile", "email"}));
    }

    // The app step asks which page to open before it opens one. Dismissing that choice counts as
    // coming back from the step, so it also leads to a new read.
    void theAppChooser()
    {
        Rig r;
        r.start(setupStatus(R"({"key":"app","status":"todo"})", "null"));
        // Dismissed: nothing opens, the status is read again.
        click(require<ui::TappableRow>(r.wizard, stepKey(QStringLiteral("app"))));
        QTRY_VERIFY(ui::currentModal(r.window()));
        QWidget *sheet = ui::currentModal(r.window());
        QVERIFY(findOrNull(sheet, company::CompanySetupWizard::kAppIcon));
        QVERIFY(activateWindowOf(sheet));
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Read 1 was the opening and read 2 follows the dismissal, which is why closeStep is given
        // 2 further down.
        QTRY_COMPARE(r.loads(), 2);
        QVERIFY(r.steps.opened.isEmpty());
        // By keyboard: the store choice focused and pressed.
        click(require<ui::TappableRow>(r.wizard, stepKey(QStringLiteral("app"))));
        QTRY_VERIFY(ui::currentModal(r.window()));
        auto *store = require<ui::TappableRow>(ui::currentModal(r.window()), company::CompanySetupWizard::kAppStore);
        // A widget gets the keyboard focus only in an active window, so this has to come before
        // setFocus.
        QVERIFY(activateWindowOf(store));
        store->setFocus();
        QTest::keyClick(store, Qt::Key_Space);
        QTRY_COMPARE(r.navigator->currentPage()->objectName(), QStringLiteral("step-page-store"));
        QVERIFY(r.closeStep(2));
        QCOMPARE(r.steps.opened, QStringList{"store"});
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        // The mode is set before the wizard is built, so its widgets start out in the theme to be
        // pictured.
        ui::theme().setMode(theme == QLatin1String("dark") ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/setup_status_four_done.json")));
        QTRY_VERIFY(isShown(r.wizard, stepKey(QStringLiteral("app"))));
        pump(20);
        saveScreenshotAndMalay(r.window(), QStringLiteral("company_setup_wizard_") + theme);
        // Puts the shared theme back to light, so the dark row does not carry over into tests that
        // run later.
        ui::theme().setMode(ui::ThemeMode::Light);
    }
};

QV_TEST_CLASS(SetupWizardTest)
#include "setup_wizard_test.moc"
