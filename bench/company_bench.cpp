// The company and platform administration lists at 1280 x 800.
//   BM_UsersAdminList: 10,000 decoded account records (every chip kind among them, a text every
//     500th) put into the users list and its first frame painted. Only the rows in view are built;
//     the reply itself is decoded on a worker thread by the backend client. Budget 30 ms.
//   BM_SignInPreviewRender: one edit of the sign-in designer's draft (the corner radius) with the
//     split layout and a background picture, the Desktop preview re-rendered and its picture drawn
//     scaled to 700 px; the page is updated in place, not built again. Budget 16 ms.
//   BM_DocumentPreviewPaint: the approximate document preview at 460 px wide, modern template,
//     every flag on and a three-line note, painted once. Budget 4 ms.
#include "bench_main.h"

#include "auth/sign_in_page_frame.h"
#include "company/documents/document_preview_view.h"
#include "company/sign_in_designer/designer_preview.h"
#include "company/users/admin_users_list_view.h"
#include "settings/company_site_settings.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace company_bench_parts {

json::Array benchUsers(int count)
{
    static const char *levels[] = {"NONE", "low", "MEDIUM", "high", "CRITICAL"};
    json::Array users;
    for (int i = 0; i < count; ++i) {
        if (i % 500 == 499) {
            users.push_back("not a record");
            continue;
        }
        json::Object user;
        user["id"] = i + 1;
        user["email"] = json::str(QStringLiteral("user%1@acme.test").arg(i));
        user["is_active"] = i % 3 != 0;
        user["is_admin"] = i % 97 == 0;
        user["is_subadmin"] = i % 7 == 0;
        user["approval_pending"] = i % 11 == 0;
        user["totp_enabled"] = i % 2 == 0;
        user["telegram_subscribed"] = i % 5 == 0;
        user["device_risk_level"] = levels[i % 5];
        user["device_risk_score"] = i % 5 == 3 ? json::Value(37.5) : json::Value(i % 100);
        users.push_back(user);
    }
    return users;
}

void BM_UsersAdminList(benchmark::State &state)
{
    const json::Array users = benchUsers(int(state.range(0)));
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<company::AdminUsersListView>();
        list->resize(1280, 800);
        list->show();
        QApplication::processEvents();
        state.ResumeTiming();
        list->setRecords(&users, {}, nullptr);
        // The delayed layout, the rows in view built, then the frame.
        QApplication::processEvents();
        QApplication::processEvents();
        QPainter painter(&frame);
        list->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        if (list->builtRowCount() == 0)
            state.SkipWithError("no row was built");
        list.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UsersAdminList)->Arg(10000)->Unit(benchmark::kMillisecond);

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
    preview.resize(700, 700 * company::kPreviewHeight / int(company::kPreviewDesktopWidth) + 60);
    preview.show();
    preview.renderNow();
    QApplication::processEvents();
    QImage frame(700, preview.height(), QImage::Format_ARGB32_Premultiplied);
    int radius = 0;
    const int builds = preview.frame()->builds();
    for (auto _ : state) {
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
        if (!preview.frame()->geometry().panel)
            state.SkipWithError("the Desktop preview shows no side panel");
        if (preview.frame()->builds() != builds)
            state.SkipWithError("the edit built the page again instead of updating it");
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SignInPreviewRender)->Unit(benchmark::kMillisecond);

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
    preview.setDesign(design, QStringLiteral("en"));
    preview.resize(460, preview.heightForWidth(460));
    QImage frame(preview.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        preview.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    if (preview.signatureRect().isEmpty() || preview.stampRect().isEmpty())
        state.SkipWithError("the flags did not show");
}
BENCHMARK(BM_DocumentPreviewPaint)->Unit(benchmark::kMillisecond);

} // namespace company_bench_parts

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
