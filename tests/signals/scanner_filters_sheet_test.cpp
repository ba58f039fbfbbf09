// The filters sheet: a working copy that Clear filters resets, Cancel and dismissal drop and
// Apply writes into the state (saved, nothing sent); the slider's steps; a value outside the
// offered list staying.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "settings/app_theme.h"
#include "signals/intelligence/scanner_filters_sheet.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

// Drives the real filters sheet over a test window and checks what reaches the state, the stored
// preferences and the backend. Tests open the sheet through openWith(), act on its controls by
// object name, wait for the sheet to vanish and then compare the state with the settings it
// started from. The sheet edits its own copy, so copy() and the state's settings may differ until
// Apply. The rig is rebuilt for each test and holds the window, session and backend that the
// helpers share.
class ScannerFiltersSheetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;

    static QString key(const char *k) { return QString::fromLatin1(k); }

    // The state with a reply held and the sheet open over the window.
    std::unique_ptr<sig::ScannerIntelligenceState> openWith(const sig::ScannerLeaderboardSettings &settings)
    {
        // The reply has to be in place before load() asks for it. Requests and the stored
        // preferences are reset once the settings are applied, so what a test finds there later
        // comes from the sheet. The sheet is given a reference to the state, so the caller keeps
        // the returned pointer until the sheet has gone.
        rig->serve(fixture(QStringLiteral("leaders")));
        auto s = std::make_unique<sig::ScannerIntelligenceState>(rig->api, rig->session);
        run(s->load());
        s->applyLeaderboardSettings(settings);
        rig->backend.clearRequests();
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences), QString());
        ui::startDetached(rig->window.get(), sig::openScannerFiltersSheet(rig->window.get(), *s), "Error opening the sheet: ");
        QTest::qWaitFor([this] { return sheet() != nullptr; }, 5000);
        return s;
    }

    // Looked up afresh on every call, so null means that no sheet is open; the tests poll this to
    // see it close.
    sig::ScannerFiltersSheet *sheet()
    {
        return findOrNull<sig::ScannerFiltersSheet>(rig->window->window(), key(sig::ScannerFiltersSheet::kSheet));
    }

private Q_SLOTS:
    void init()
    {
        settings::applyAppThemes();
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
    }
    void cleanup() { rig.reset(); }

    void clearThenCancelChangesNothing()
    {
        const sig::ScannerLeaderboardSettings before{QStringLiteral("BEARISH"), QStringLiteral("FAILED"), 35, QStringLiteral("stability"), 25};
        auto s = openWith(before);
        QVERIFY(sheet());
        click(require<QPushButton>(sheet(), key(sig::ScannerFiltersSheet::kClear)));
        QCOMPARE(sheet()->copy(), sig::ScannerLeaderboardSettings{});
        // Clearing changes the sheet's copy, while the state still holds the old values.
        QCOMPARE(s->leaderboardSettings(), before);
        click(require<QPushButton>(sheet(), key(sig::ScannerFiltersSheet::kCancel)));
        QTRY_VERIFY(!sheet());
        QCOMPARE(s->leaderboardSettings(), before);
        QVERIFY(rig->storedRecord().isEmpty());
    }

    void dismissalChangesNothing()
    {
        const sig::ScannerLeaderboardSettings before{};
        auto s = openWith(before);
        // Gives the working copy a change to lose; without it the comparison at the end would
        // prove nothing.
        require<QSlider>(sheet(), key(sig::ScannerFiltersSheet::kConfidence))->setValue(7);
        // Closes the dialog without going through either of its buttons.
        ui::popDialog(sheet());
        QTRY_VERIFY(!sheet());
        QCOMPARE(s->leaderboardSettings(), before);
    }

    void applySavesAndSendsNothing()
    {
        const sig::ScannerLeaderboardSettings before{};
        auto s = openWith(before);
        auto *slider = require<QSlider>(sheet(), key(sig::ScannerFiltersSheet::kConfidence));
        // A step is worth 5 points: position 7 reads 35, and the last position, 20, stands for
        // 100.
        QCOMPARE(slider->maximum(), 20);
        slider->setValue(7);
        QCOMPARE(sheet()->copy().minimumConfidence, 35.0);
        QCOMPARE(require<QLabel>(sheet(), key(sig::ScannerFiltersSheet::kConfidenceText))->text(), QStringLiteral("Minimum confidence: 35"));
        require<ui::CompactDropdown>(sheet(), key(sig::ScannerFiltersSheet::kSize))->setValue(9999);
        click(require<QPushButton>(sheet(), key(sig::ScannerFiltersSheet::kApply)));
        QTRY_VERIFY(!sheet());
        QCOMPARE(s->leaderboardSettings().minimumConfidence, 35.0);
        QVERIFY(!rig->storedRecord().isEmpty());
        // That nothing was sent can't be polled for, so a late request gets 50 ms to show up.
        QTest::qWait(50);
        QCOMPARE(rig->requests().size(), 0);
    }

    void applyUnchangedStillSaves()
    {
        auto s = openWith({});
        click(require<QPushButton>(sheet(), key(sig::ScannerFiltersSheet::kApply)));
        QTRY_VERIFY(!sheet());
        // Apply writes the whole record even when no control was touched, exactly as the writer
        // produces it from the state's preferences.
        QCOMPARE(rig->storedRecord(), sig::writeScannerIntelligencePreferences(s->preferences()));
        QCOMPARE(rig->requests().size(), 0);
    }

    void valueOutsideTheListStays()
    {
        auto s = openWith({QStringLiteral("ALL"), QStringLiteral("WATCH"), 0, QStringLiteral("opportunity"), 12});
        auto *event = require<ui::CompactDropdown>(sheet(), key(sig::ScannerFiltersSheet::kEvent));
        // WATCH is not on offer, so the dropdown has no selection; Apply must keep the copy's
        // value rather than take one from the list.
        QCOMPARE(event->selectedIndex(), -1);
        click(require<QPushButton>(sheet(), key(sig::ScannerFiltersSheet::kApply)));
        QTRY_VERIFY(!sheet());
        QCOMPARE(s->leaderboardSettings().event, QStringLiteral("WATCH"));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        auto s = openWith({QStringLiteral("BULLISH"), QStringLiteral("CONFIRMED"), 40, QStringLiteral("confidence"), 25});
        QVERIFY(sheet());
        // Lets the sheet finish opening and painting before it is captured.
        pump(200);
        saveScreenshot(sheet()->window(), QStringLiteral("scanner_filters_sheet_%1").arg(dark ? "dark" : "light"));
        click(require<QPushButton>(sheet(), key(sig::ScannerFiltersSheet::kCancel)));
        QTRY_VERIFY(!sheet());
        // The theme is shared by the whole process, so the mode is set back to Dark instead of
        // staying on the row's.
        ui::theme().setMode(ui::ThemeMode::Dark);
    }
};

QV_TEST_CLASS(ScannerFiltersSheetTest)
#include "scanner_filters_sheet_test.moc"
