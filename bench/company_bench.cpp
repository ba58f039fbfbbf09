// The company and platform administration lists at 1280 x 800.
//   BM_UsersAdminList: 10,000 or 20,000 decoded account records (every chip kind among them, a
//     text every 500th) put into the users list and its first frame painted. Only the rows in view
//     are built; the reply itself is decoded on a worker thread by the backend client. Budget 30 ms.
//   BM_<Kind>List/20000: a screen whose reply of 20,000 rows comes from the fake backend, from the
//     decoded reply handed over on the UI thread to the painted window (list_bench_rig.h): company
//     members, invitations, sign-up approvals, the audit trail, device risk, member coins, coin
//     requests and the Telegram groups' audiences (20,000 member groups in each of four cards).
//     Goal 100 ms.
//   BM_<Kind>Scroll/20000: one wheel notch down that list, the rows coming into view built and the
//     window painted. Goal well under 16 ms.
//   BM_SignInPreviewRender: one edit of the sign-in designer's draft (the corner radius) with the
//     split layout and a background picture, the Desktop preview re-rendered and its picture drawn
//     scaled to 700 px; the page is updated in place, not built again. Budget 16 ms.
//   BM_DocumentPreviewPaint: the approximate document preview at 460 px wide, modern template,
//     every flag on and a three-line note, painted once. Budget 4 ms.
#include "bench_main.h"
#include "list_bench_rig.h"

#include "auth/sign_in_page_frame.h"
#include "company/documents/document_preview_view.h"
#include "company/sign_in_designer/designer_preview.h"
#include "company/coins/coin_request_screen.h"
#include "company/coins/company_coins_screen.h"
#include "company/members/company_members_screen.h"
#include "company/members/signup_approval_screen.h"
#include "company/telegram/telegram_groups_screen.h"
#include "company/users/admin_users_list_view.h"
#include "company/users/audit_log_screens.h"
#include "company/users/audit_log_state.h"
#include "company/users/device_risk_screen.h"
#include "company/users/device_risk_state.h"
#include "company/users/users_admin_screen.h"
#include "company/users/users_admin_state.h"
#include "support/long_lists.h"
#include "settings/company_site_settings.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace company_bench_parts {

// Builds an account list in which each field follows its own divisor of the index, so the flags
// fall in changing combinations and two calls with the same count give the same list. Row 0 is an
// inactive admin and subadmin with approval pending, because only is_active is tested with != 0.
json::Array benchUsers(int count)
{
    // Upper and lower case are mixed, so a reader of these records meets both spellings of a
    // level.
    static const char *levels[] = {"NONE", "low", "MEDIUM", "high", "CRITICAL"};
    json::Array users;
    for (int i = 0; i < count; ++i) {
        // Puts a text at indices 499, 999 and so on: 20 of them in 10,000 entries, 40 in 20,000.
        // The array still has count entries, and usersKind waits for a list of exactly that many
        // rows, so a text has to take up a row too.
        if (i % 500 == 499) {
            users.push_back("not a record");
            continue;
        }
        json::Object user;
        // The id comes from the index and not from the number of records, so a text leaves a gap:
        // index 498 has id 499, and the next record, index 500, has id 501.
        user["id"] = i + 1;
        user["email"] = json::str(QStringLiteral("user%1@acme.test").arg(i));
        user["is_active"] = i % 3 != 0;
        user["is_admin"] = i % 97 == 0;
        user["is_subadmin"] = i % 7 == 0;
        user["approval_pending"] = i % 11 == 0;
        user["totp_enabled"] = i % 2 == 0;
        user["telegram_subscribed"] = i % 5 == 0;
        user["device_risk_level"] = levels[i % 5];
        // Gives the reader both number forms. Index 3 is "high" with the fraction 37.5, index 4 is
        // "CRITICAL" with the integer 4; apart from the fraction, the score runs from 0 to 99
        // whatever the level says.
        user["device_risk_score"] = i % 5 == 3 ? json::Value(37.5) : json::Value(i % 100);
        users.push_back(user);
    }
    return users;
}

// Times setRecords, the event passes after it and one render into an image. The decoded records
// are made once before the loop, while each step gets a new list widget, so no step finds rows
// built by the one before.
void BM_UsersAdminList(benchmark::State &state)
{
    // The reply as the state holds it once it applied the decoded list (moved in, not copied).
    const company::AdminUserRows users = company::readAdminUsersReply(benchUsers(int(state.range(0))));
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<company::AdminUsersListView>();
        list->resize(1280, 800);
        list->show();
        // Handles the events of showing the empty list while the clock is stopped; otherwise they
        // would run in the first timed pass below.
        QApplication::processEvents();
        state.ResumeTiming();
        list->setRecords(users, {}, nullptr);
        // The delayed layout, the rows in view built, then the frame.
        QApplication::processEvents();
        QApplication::processEvents();
        QPainter painter(&frame);
        list->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        // Guards the measurement: a list that built no rows would paint an empty frame and report
        // a very good time. The check and the teardown below are untimed, and the clock must run
        // again before the step ends.
        if (list->builtRowCount() == 0)
            state.SkipWithError("no row was built");
        list.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UsersAdminList)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// ---- Screens over a reply of many rows -----------------------------------------------------------

using testsupport::long_lists::auditPage;
using testsupport::long_lists::coinRequests;
using testsupport::long_lists::companyCoins;
using testsupport::long_lists::defaultCoins;
using testsupport::long_lists::deviceRisk;
using testsupport::long_lists::invitations;
using testsupport::long_lists::membersPage;
using testsupport::long_lists::registrationPending;
using testsupport::long_lists::telegramGroups;

// One list kind: the replies it needs, the screen, its list and when its rows are in.
struct ListKind {
    // Must run before make, so that the routes already answer when the new screen asks for its
    // data.
    std::function<void(testsupport::FakeBackend &, int rows)> serve;
    // Returns a new screen without a parent; the benchmarks hand it on to the rig.
    std::function<QWidget *(list_bench::Rig &)> make;
    // Casts the widget without a check, so it may only be given a screen that make of the same
    // kind created. The result can be null, and callers test it before use.
    std::function<ui::VirtualList *(QWidget *screen)> list;
    bool lines = false;  // the list's rows are lines of several items
};

// Fills the member list and leaves the invitations of the same screen empty, so that the rows
// measured are the members.
ListKind membersKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                b.onJson("GET", QStringLiteral("/company/members"), 200, membersPage(rows));
                b.onJson("GET", QStringLiteral("/company/invitations"), 200, "[]");
            },
            [](list_bench::Rig &r) -> QWidget * { return new company::CompanyMembersScreen({r.session, r.client, {}}); },
            [](QWidget *s) { return static_cast<company::CompanyMembersScreen *>(s)->memberRows(); }};
}

// The counterpart of membersKind on the same screen: one member and many invitations, with the
// invitation list as the one watched.
ListKind invitationsKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                b.onJson("GET", QStringLiteral("/company/members"), 200, membersPage(1));
                b.onJson("GET", QStringLiteral("/company/invitations"), 200, invitations(rows));
            },
            [](list_bench::Rig &r) -> QWidget * { return new company::CompanyMembersScreen({r.session, r.client, {}}); },
            [](QWidget *s) { return static_cast<company::CompanyMembersScreen *>(s)->invitationRows(); }};
}

ListKind signUpsKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                b.onJson("GET", QStringLiteral("/company/registration"), 200, registrationPending(rows));
            },
            [](list_bench::Rig &r) -> QWidget * { return new company::SignUpApprovalScreen({r.session, r.client}); },
            [](QWidget *s) { return static_cast<company::SignUpApprovalScreen *>(s)->cards(); }};
}

ListKind usersKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                // The records are encoded to text here, so this kind takes the whole way through
                // the client and its decoding, where BM_UsersAdminList starts from records already
                // read.
                b.onJson("GET", QStringLiteral("/admin/users"), 200, json::encode(json::Value(benchUsers(rows))));
            },
            [](list_bench::Rig &r) -> QWidget * { return new company::UsersAdminScreen({r.session, r.client, {}, nullptr}); },
            [](QWidget *s) { return static_cast<company::UsersAdminScreen *>(s)->list()->rows(); }};
}

ListKind auditKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                // The ready test wants the full row count before anything scrolls, so this one
                // answer has to bring all the rows.
                b.onJson("GET", QStringLiteral("/admin/audit-logs"), 200, auditPage(rows, rows));
            },
            [](list_bench::Rig &r) -> QWidget * { return new company::AuditTrailScreen({r.session, r.client, {}, nullptr}); },
            [](QWidget *s) { return static_cast<company::AuditTrailScreen *>(s)->rows(); }};
}

ListKind deviceRiskKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                // The user id in the route must be the 7 given to the screen below; with another
                // id the screen would ask for a path that has no answer here.
                b.onJson("GET", QStringLiteral("/admin/users/7/device-risk"), 200, deviceRisk(rows));
            },
            [](list_bench::Rig &r) -> QWidget * {
                return new company::DeviceRiskScreen({r.session, r.client, {}, nullptr}, 7, QStringLiteral("user7@acme.test"));
            },
            [](QWidget *s) { return static_cast<company::DeviceRiskScreen *>(s)->deviceCards(); }};
}

ListKind coinsKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                // Both replies carry the full number of coins, yet the ready test expects the list
                // to hold that number once, not the sum of the two.
                b.onJson("GET", QStringLiteral("/company/coins"), 200, companyCoins(rows));
                b.onJson("GET", QStringLiteral("/company/default-coins"), 200, defaultCoins(rows));
            },
            [](list_bench::Rig &r) -> QWidget * { return new company::CompanyCoinsScreen({r.session, r.client}); },
            [](QWidget *s) { return static_cast<company::CompanyCoinsScreen *>(s)->coinRows(); }};
}

ListKind coinRequestsKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                b.onJson("GET", QStringLiteral("/company/coin-requests"), 200, coinRequests(rows));
            },
            [](list_bench::Rig &r) -> QWidget * { return new company::RequestCoinScreen({r.session, r.client}); },
            [](QWidget *s) { return static_cast<company::RequestCoinScreen *>(s)->requestRows(); }};
}

// Watches the audience list of one card, "trend_status". The closing true sets lines: this list
// counts lines with several groups each, so its count cannot be compared with the number of groups
// served.
ListKind telegramKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                b.onJson("GET", QStringLiteral("/company/telegram-groups"), 200, telegramGroups(rows));
            },
            [](list_bench::Rig &r) -> QWidget * { return new company::TelegramGroupsScreen({r.session, r.client, nullptr}); },
            [](QWidget *s) { return static_cast<company::TelegramGroupsScreen *>(s)->audienceRows(QStringLiteral("trend_status")); },
            true};
}

// Makes a new screen for every step on one rig whose routes are set once. The kind comes as a
// function because the registrations below capture it, and the ListKind itself is built only when
// the benchmark runs.
void BM_ListFirstFrame(benchmark::State &state, ListKind (*kind)())
{
    list_bench::Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    const ListKind k = kind();
    k.serve(rig.backend, int(state.range(0)));
    // Becomes null by itself when the screen is deleted, so the ready test below cannot reach into
    // a screen that is already gone.
    QPointer<QWidget> screen;
    for (auto _ : state) {
        // The first function makes the screen and also stores it in the pointer that the second
        // one reads. The loop body has no timing of its own: the benchmark state goes to
        // firstFrame, and the registrations use manual time.
        const bool shown = rig.firstFrame(
            state, [&] { return (screen = k.make(rig)).data(); },
            [&] {
                ui::VirtualList *list = screen ? k.list(screen) : nullptr;
                // For 20,000 rows the count must be exactly 20,000, or more than 1 for a list of
                // lines. The count alone is not enough: a virtual list knows its length before it
                // has built a row, hence the test of builtCount.
                return list && (k.lines ? list->count() > 1 : list->count() == int(state.range(0))) && list->builtCount() > 0;
            });
        if (!shown)
            break;
    }
}

// Loads one screen, waits untimed until its rows are in, then leaves the timed loop to scrollStep.
// The screen stays the same for the whole run, so the cost of loading never enters the result.
void BM_ListScroll(benchmark::State &state, ListKind (*kind)())
{
    list_bench::Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    const ListKind k = kind();
    k.serve(rig.backend, int(state.range(0)));
    QWidget *screen = k.make(rig);
    rig.show(screen);
    ui::VirtualList *list = nullptr;
    // Asks the screen for its list again at every poll, as it may be null at first. The variable
    // is captured by reference, so after a successful wait it holds the list that scrollStep
    // needs.
    if (!list_bench::Rig::spinUntil([&] {
            list = k.list(screen);
            return list && (k.lines ? list->count() > 1 : list->count() == int(state.range(0))) && list->builtCount() > 0;
        })) {
        state.SkipWithError("the rows were not shown within 20 s");
        return;
    }
    // Runs what the arrival of the rows still left queued, so that the first notch does not pay
    // for it.
    QCoreApplication::processEvents();
    rig.scrollStep(state, list);
}

// Name replaces the name the capture would give, and Arg adds the row count to it. The first-frame
// runs use manual time and exactly five steps, as each step loads a whole screen; the scroll runs
// let the library choose the number of steps.
BENCHMARK_CAPTURE(BM_ListFirstFrame, CompanyMembersList, membersKind)->Name("BM_CompanyMembersList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, CompanyMembersScroll, membersKind)->Name("BM_CompanyMembersScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFirstFrame, CompanyInvitationsList, invitationsKind)->Name("BM_CompanyInvitationsList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, CompanyInvitationsScroll, invitationsKind)->Name("BM_CompanyInvitationsScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFirstFrame, SignUpApprovalList, signUpsKind)->Name("BM_SignUpApprovalList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, SignUpApprovalScroll, signUpsKind)->Name("BM_SignUpApprovalScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFirstFrame, UsersAdminScreenList, usersKind)->Name("BM_UsersAdminScreenList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, UsersAdminScroll, usersKind)->Name("BM_UsersAdminScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFirstFrame, AuditTrailList, auditKind)->Name("BM_AuditTrailList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, AuditTrailScroll, auditKind)->Name("BM_AuditTrailScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFirstFrame, DeviceRiskList, deviceRiskKind)->Name("BM_DeviceRiskList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, DeviceRiskScroll, deviceRiskKind)->Name("BM_DeviceRiskScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFirstFrame, MemberCoinsList, coinsKind)->Name("BM_MemberCoinsList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, MemberCoinsScroll, coinsKind)->Name("BM_MemberCoinsScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFirstFrame, CoinRequestsList, coinRequestsKind)->Name("BM_CoinRequestsList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, CoinRequestsScroll, coinRequestsKind)->Name("BM_CoinRequestsScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListFirstFrame, TelegramAudienceList, telegramKind)->Name("BM_TelegramAudienceList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ListScroll, TelegramAudienceScroll, telegramKind)->Name("BM_TelegramAudienceScroll")->Arg(20000)->Unit(benchmark::kMillisecond);

// Changes one value of the draft per step and times the update, the render and the painting into
// an image. The site settings and the designer are declared before the preview that is built on
// them, so they are destroyed after it.
void BM_SignInPreviewRender(benchmark::State &state)
{
    settings::CompanySiteSettings site;
    company::SignInDesignerState designer;
    settings::SignInPageDesignChanges start;
    start.layout = settings::SignInLayout::Split;
    start.backgroundImage = std::optional<QString>(QStringLiteral("0123456789abcdef0123456789abcdef"));
    designer.updateDesign(designer.design().copyWith(start));
    designer.setPreviewWidth(company::kPreviewDesktopWidth);
    company::DesignerPreview preview(designer, site);
    // Keeps the proportions of the Desktop page at a width of 700, plus 60 px of height. The
    // multiplication comes before the division, so that the ratio is not rounded first.
    preview.resize(700, 700 * company::kPreviewHeight / int(company::kPreviewDesktopWidth) + 60);
    preview.show();
    // The first render builds the page outside the loop; the build count read below is the
    // baseline that every edit must leave unchanged.
    preview.renderNow();
    QApplication::processEvents();
    QImage frame(700, preview.height(), QImage::Format_ARGB32_Premultiplied);
    int radius = 0;
    const int builds = preview.frame()->builds();
    for (auto _ : state) {
        // Runs 2, 4 and so on to 28, then 0 and 2 again, so each step differs from the one before
        // and the edit is always a real change.
        radius = (radius + 2) % 30;
        settings::SignInPageDesignChanges edit;
        edit.radius = double(radius);
        designer.updateDesign(designer.design().copyWith(edit));
        preview.renderNow();
        QPainter painter(&frame);
        preview.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        // Checks that the split layout is what was drawn; without its side panel the time would
        // belong to a simpler page.
        if (!preview.frame()->geometry().panel)
            state.SkipWithError("the Desktop preview shows no side panel");
        if (preview.frame()->builds() != builds)
            state.SkipWithError("the edit built the page again instead of updating it");
        // Events queued by the edit run while the clock is stopped, so they do not add to the next
        // step.
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SignInPreviewRender)->Unit(benchmark::kMillisecond);

// Paints one unchanged preview over and over into the same image. The design is set once before
// the loop, so only the painting is timed.
void BM_DocumentPreviewPaint(benchmark::State &state)
{
    json::Object show;
    for (const char *flag : {"registration", "address", "telephone", "email", "website", "stamp", "bill_to_email",
                             "payment_details", "computer_generated", "signature"})
        show[flag] = true;
    json::Object design;
    design["template"] = "modern";
    design["colors"] = json::Object{{"accent", "#0B5394"}, {"panel", "#EEF3F8"}};
    design["show"] = show;
    design["text"] = json::Object{
        {"en", json::Object{{"footer_note", "Bank: Maybank 5140 1234 5678\nPayment within 14 days\nThank you for your custom"}}}};
    company::ApproximateDocumentPreview preview;
    // The language has to match the "en" key of the text above for the note to be found. The
    // height is asked for after this call, so that it fits this design, and the image then takes
    // its size from the widget.
    preview.setDesign(design, QStringLiteral("en"));
    preview.resize(460, preview.heightForWidth(460));
    QImage frame(preview.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        preview.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Looks at two of the ten flags after the loop: an empty signature or stamp area means the
    // design was not applied and the times are for a barer page.
    if (preview.signatureRect().isEmpty() || preview.stampRect().isEmpty())
        state.SkipWithError("the flags did not show");
}
BENCHMARK(BM_DocumentPreviewPaint)->Unit(benchmark::kMillisecond);

} // namespace company_bench_parts

// The benchmarks are registered before main starts but run only inside runBenchmarks, when the
// application object, the preference store and the themes are in place.
int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when it is
    // constructed. A value already set in the environment is kept, so the same run can be done on
    // a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
