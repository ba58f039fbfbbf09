/*
 * Checks how localizedErrorMessage turns a failure into text, whether it arrives as an ApiError, a
 * string, a JSON value or an exception. Table rows give a language, the failure, a fallback and
 * the expected text; two helpers turn table strings into optional values and JSON objects. Read
 * together, the rows fix an order: a code or sentence that is recognised gives its own translated
 * text, and only after that come the fallback and the general word for error. Where a failure can
 * arrive in two forms, the same row is checked through both.
 */
#include "support/test_registry.h"

#include "api/api_error.h"
#include "api/error_texts.h"
#include "l10n/catalogue.h"

#include <QTest>

namespace {

// Marks a value as absent, since a table column of strings can't say so itself. An empty string
// remains a value of its own: as a message it is present but empty.
const QString kNone = QStringLiteral("<none>");

std::optional<QString> optional(const QString &s)
{
    return s == kNone ? std::nullopt : std::optional<QString>(s);
}

// Rows without parameters use empty text, which is not valid JSON, so it gives an empty object
// without being decoded.
json::Object objectOf(const QString &text)
{
    if (text.isEmpty())
        return {};
    return json::decode(text.toUtf8()).as_object();
}

} // namespace

// Failures and backend messages to texts, in the order of the rules, in several languages.
class ErrorTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void apiErrors_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");

        // The text of a known code wins over the message sent with it, so "ignored" must not show
        // up.
        QTest::newRow("known code") << "en" << "account_locked" << "ignored" << "" << kNone
                                    << "Your account is locked. Use Reset to unlock it.";
        QTest::newRow("known code, Malay") << "ms" << "account_locked" << kNone << "" << kNone
                                           << "Akaun anda dikunci. Gunakan Tetapkan Semula untuk membukanya.";
        QTest::newRow("shared entry") << "zh_Hant" << "invalid_session" << kNone << "" << kNone
                                      << "您的工作階段已過期。請重新登入。";
        // For an unknown code the message is shown as it came, neither translated nor escaped: the
        // tags stay in.
        QTest::newRow("unknown code with message") << "ms" << "brand_new_code" << "Backend <b>says</b> so" << "" << kNone
                                                   << "Backend <b>says</b> so";
        QTest::newRow("unknown code, no message") << "en" << "brand_new_code" << kNone << "" << kNone << "Error";
        // An empty message counts as none, so the result is the general word in the language asked
        // for.
        QTest::newRow("unknown code, empty message, Malay") << "ms" << "brand_new_code" << "" << "" << kNone << "Ralat";
        // The fallback takes the place of the general word and is not translated: it stays English
        // in a Chinese catalogue.
        QTest::newRow("unknown code, fallback") << "zh" << "brand_new_code" << kNone << "" << "Login failed" << "Login failed";
        QTest::newRow("time-out") << "en" << "request_timeout" << kNone << "" << kNone
                                  << "The request timed out. Please try again.";
        QTest::newRow("no network, Malay") << "ms" << "network_unavailable" << kNone << "" << kNone
                                           << "Tiada sambungan internet. Sila semak rangkaian anda dan cuba lagi.";
        // Without parameters the number is taken from the code itself, http_502. In the next row
        // status_code is given and wins, so the text says 503.
        QTest::newRow("http_ code") << "en" << "http_502" << kNone << "" << kNone << "Request failed with status 502";
        QTest::newRow("http_ code with status") << "ms" << "http_502" << kNone << R"({"status_code": 503})" << kNone
                                                << "Permintaan gagal dengan status 503";
        // A count may arrive as text as well as a number.
        QTest::newRow("attempts") << "en" << "login_attempts_remaining" << kNone << R"({"count": "2"})" << kNone
                                  << "Incorrect email or password. 2 attempts remaining.";
        // The fraction is cut off, not rounded: 12.9 gives 12.
        QTest::newRow("coin limit from count") << "zh" << "coin_limit_reached" << kNone << R"({"count": 12.9})" << kNone
                                               << "已达代币上限。您最多可添加 12 个代币。";
        // A count that can't be read becomes 0, and the sentence is still shown.
        QTest::newRow("coin limit, unreadable count") << "en" << "coin_limit_reached" << kNone << R"({"count": "many"})" << kNone
                                                      << "Coin limit reached. You can add up to 0 coins.";
        // One code has two texts. A limit among the parameters selects the rolling-limit text,
        // which leaves next_allowed_at out; without a limit, the text with times is used, as in
        // the next row.
        QTest::newRow("rolling limit") << "en" << "coin_deletion_limit_exceeded" << kNone
                                       << R"({"limit": 3, "next_allowed_at": "2026-01-02T15:04:00Z"})" << kNone
                                       << "You may remove up to 3 coins within any rolling 24-hour period.";
        // Z and +00:00 both mean UTC, so the hours do not shift: 15:04 reads 3:04 PM, in the
        // English order of month, day and year.
        QTest::newRow("change limit with times") << "en" << "coin_deletion_limit_exceeded" << kNone
                                                 << R"({"next_allowed_at": "2026-01-02T15:04:00Z", "last_change_at": "2026-01-01T09:30:00+00:00", "timezone": "Etc/UTC"})"
                                                 << kNone
                                                 << "You have exceeded the coin change limit for the last 24 hours. Please try again after "
                                                    "1/2/2026 3:04 PM (UTC). Last coin change: 1/1/2026 9:30 AM (UTC).";
        // A time that can't be parsed is put in as it stands, so soon appears in the sentence. The
        // other time follows the Chinese form with a 24-hour clock, and is labelled UTC though no
        // timezone was given.
        QTest::newRow("change limit, time not a date") << "zh" << "coin_deletion_limit_exceeded" << kNone
                                                       << R"({"next_allowed_at": "soon", "last_change_at": "2026-01-01T09:30:00Z"})"
                                                       << kNone
                                                       << "您已超过过去 24 小时内的代币变更上限。请在 soon 之后再试。上次代币变更：2026/1/1 09:30 (UTC)。";
        // A field with a known name is translated, here subject to 主旨. The next row shows that an
        // unknown one, phone, keeps the name it came with.
        QTest::newRow("field length, Traditional") << "zh_Hant" << "field_length_invalid" << kNone
                                                   << R"({"field": "subject", "minimum": 3, "maximum": 320})" << kNone
                                                   << "主旨必須為 3 到 320 個字元。";
        QTest::newRow("field length, Malay, other field") << "ms" << "field_length_invalid" << kNone
                                                          << R"({"field": "phone", "minimum": 1, "maximum": 9})" << kNone
                                                          << "phone mesti mengandungi antara 1 hingga 9 aksara.";
        // With no max_days the range ends at 366; the next row shows a given 31 being used.
        QTest::newRow("report range default") << "en" << "pnl_report_range_invalid" << kNone << "" << kNone
                                              << "Choose a range of 1 to 366 days.";
        QTest::newRow("report range") << "zh" << "pnl_report_range_invalid" << kNone << R"({"max_days": 31})" << kNone
                                      << "请选择1到31天的期间。";
        QTest::newRow("company site access") << "ms" << "company_site_access_denied" << kNone << R"({"company": "Acme"})" << kNone
                                             << "Akaun ini belum menjadi ahli Acme. Minta jemputan daripada Acme untuk menyertainya, atau daftar dengan alamat e-mel yang lain.";
        // Values are not escaped, so the tags appear as characters; a screen must show this text
        // as plain text.
        QTest::newRow("symbol as plain text") << "en" << "coin_already_exists" << kNone << R"({"symbol": "<i>X</i>"})" << kNone
                                              << "<i>X</i> coin already exists!";
        // A reason made only of blanks counts as missing and selects the sentence without one. In
        // the next row the blanks around delisted are trimmed.
        QTest::newRow("unlisted without reason") << "en" << "coin_unlisted" << kNone << R"({"symbol": "LUNA", "reason": "  "})" << kNone
                                                 << "LUNA is no longer offered.";
        QTest::newRow("unlisted with reason") << "en" << "coin_unlisted" << kNone << R"({"symbol": "LUNA", "reason": " delisted "})" << kNone
                                              << "LUNA is no longer offered: delisted";
        QTest::newRow("open trade") << "en" << "trade_symbol_already_open" << kNone << R"({"symbol": "BTC", "trade_id": 42})" << kNone
                                    << "BTC already has an open trade (#42).";
        QTest::newRow("not configured names My Coins") << "ms" << "trade_symbol_not_configured" << kNone << R"({"symbol": "ETH"})" << kNone
                                                       << "ETH belum dikonfigurasikan. Sila tambahkannya di bawah Syiling Saya dahulu.";
        // The leverage comes as a number and the price as text; the price keeps its digits and
        // gets no separators.
        QTest::newRow("liquidation") << "zh" << "trade_stop_loss_beyond_liquidation" << kNone
                                     << R"({"leverage": 20, "liquidation_price": "61234.5"})" << kNone
                                     << "在20倍杠杆下，仓位会在约61234.5被强平，早于止损。请降低杠杆或把止损设得更近。";
    }
    void apiErrors()
    {
        QFETCH(QString, tag);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, params);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        const auto l = l10n::lookupAppLocalizations(tag);
        const api::ApiError error(code, optional(message), objectOf(params));
        QCOMPARE(api::localizedErrorMessage(*l, error, optional(fallback)), expected);
        // The same error reaching a screen as a caught exception.
        QCOMPARE(api::localizedErrorMessage(*l, std::make_exception_ptr(error), optional(fallback)), expected);
    }

    void plainTexts_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");

        // Three digits alone are taken for a status. 4040 has four, so it is ordinary text and is
        // shown as it is, or gives way to a fallback.
        QTest::newRow("status") << "en" << "404" << kNone << "Request failed with status 404";
        QTest::newRow("status, Traditional") << "zh_Hant" << "404" << kNone << "請求失敗，狀態碼 404";
        QTest::newRow("four digits") << "en" << "4040" << kNone << "4040";
        QTest::newRow("four digits with fallback") << "en" << "4040" << "Login failed" << "Login failed";
        QTest::newRow("device code as text") << "ms" << "request_timeout" << kNone << "Permintaan telah tamat masa. Sila cuba lagi.";
        QTest::newRow("coin exists") << "zh_Hant" << "BTC coin already exists!" << kNone << "BTC 代幣已存在！";
        // The sentence is recognised only with an upper-case symbol; btc leaves it unrecognised,
        // so it comes back in English.
        QTest::newRow("coin exists, lower case") << "zh_Hant" << "btc coin already exists!" << kNone << "btc coin already exists!";
        // The number is lifted out of the English sentence and set into the Malay one: 7 stays 7.
        QTest::newRow("coin limit sentence") << "ms" << "Coin limit reached. You can add up to 7 coins." << kNone
                                             << "Had syiling dicapai. Anda boleh menambah sehingga 7 syiling.";
        QTest::newRow("attempts sentence") << "zh" << "Incorrect email or password. 2 attempts remaining." << kNone
                                           << "邮箱或密码错误。还剩 2 次尝试机会。";
        // What follows the colon is translated in its turn: 502 is taken for a status, and its
        // Malay text ends the sentence.
        QTest::newRow("trend summary") << "ms" << "Failed to trigger trend summary api: 502" << kNone
                                       << "Gagal mencetuskan ringkasan trend: Permintaan gagal dengan status 502";
        // Old sentences are replaced in English too, so the result can differ from the input even
        // when the language is the same.
        QTest::newRow("legacy sentence") << "en" << "Password updated successfully" << kNone << "Password updated";
        QTest::newRow("legacy sentence, Malay") << "ms" << "2FA code resent" << kNone << "Kod berjaya dihantar semula";
        QTest::newRow("legacy sentence, Traditional") << "zh_Hant" << "2FA code resent" << kNone << "驗證碼已重新傳送至信箱";
        // A recognised sentence wins over the fallback, whereas 4040 above, which is not
        // recognised, loses to it.
        QTest::newRow("legacy beats fallback") << "en" << "Incorrect email or password" << "Login failed" << "Incorrect email or password";
        // The outer blanks have to go as well as the prefix, since the text does not begin with
        // Exception: until they are trimmed.
        QTest::newRow("exception prefix removed") << "en" << "  Exception: Invalid token " << kNone << "Invalid token";
        QTest::newRow("Binance prefix") << "en" << "Unable to verify coin with Binance: timeout" << kNone
                                        << "Unable to verify coin with Binance Futures";
        QTest::newRow("unknown text") << "en" << "Something odd" << kNone << "Something odd";
        // Blanks alone count as empty text, which gives the general word, or the fallback if there
        // is one.
        QTest::newRow("empty") << "zh" << "   " << kNone << "错误";
        QTest::newRow("empty with fallback") << "zh" << "" << "Login failed" << "Login failed";
    }
    void plainTexts()
    {
        QFETCH(QString, tag);
        QFETCH(QString, text);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        const auto l = l10n::lookupAppLocalizations(tag);
        // The string and the ApiPlainFailure that wraps it must give the same text.
        QCOMPARE(api::localizedErrorMessage(*l, text, optional(fallback)), expected);
        QCOMPARE(api::localizedErrorMessage(*l, api::ApiPlainFailure(text), optional(fallback)), expected);
    }

    void jsonValues_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");

        // The code inside message_info is used before the message beside it.
        QTest::newRow("message_info") << "en" << R"({"message": "Password updated successfully", "message_info": {"code": "password_updated"}})"
                                      << kNone << "Password updated";
        QTest::newRow("nested error") << "ms" << R"({"error": {"code": "coin_limit_reached", "params": {"count": 5}}})" << kNone
                                      << "Had syiling dicapai. Anda boleh menambah sehingga 5 syiling.";
        // An empty code does not end the search; the one in message_info is tried next.
        QTest::newRow("empty code falls through") << "en" << R"({"code": "", "message_info": {"code": "coin_deleted"}})" << kNone
                                                  << "Coin deleted successfully";
        // With no code and no fallback the value is written out as compact JSON, so the blank
        // after the colon disappears.
        QTest::newRow("no usable code") << "en" << R"({"detail": "x"})" << kNone << R"({"detail":"x"})";
        QTest::newRow("no usable code, fallback") << "en" << R"({"detail": "x"})" << "Login failed" << "Login failed";
        // This decodes to a JSON number, not a string, and is still read as a status.
        QTest::newRow("status number") << "en" << "500" << kNone << "Request failed with status 500";
        // The inner quotes are part of the JSON, so this decodes to a string and is matched like
        // plain text.
        QTest::newRow("text") << "zh" << R"("Record not found")" << kNone << "未找到记录";
        QTest::newRow("null") << "ms" << "null" << kNone << "Ralat";
    }
    void jsonValues()
    {
        QFETCH(QString, tag);
        QFETCH(QString, json);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        const auto l = l10n::lookupAppLocalizations(tag);
        QCOMPARE(api::localizedErrorMessage(*l, json::decode(json.toUtf8()), optional(fallback)), expected);
    }

    void otherFailures()
    {
        const auto en = l10n::lookupAppLocalizations(u"en");
        // The text of a standard exception goes through the plain-text rules one after the other:
        // the prefix is removed, then the 503 that is left is read as a status.
        QCOMPARE(api::localizedErrorMessage(*en, std::runtime_error("Exception: 503")), QStringLiteral("Request failed with status 503"));
        // A thrown int carries no text, so only the general word is left.
        QCOMPARE(api::localizedErrorMessage(*en, std::make_exception_ptr(42)), QStringLiteral("Error"));
        // An empty exception pointer must not be rethrown, which would be undefined; the call has
        // to notice it and use the fallback.
        QCOMPARE(api::localizedErrorMessage(*en, std::exception_ptr(), QStringLiteral("Nothing")), QStringLiteral("Nothing"));
    }
};

QV_TEST_CLASS(ErrorTextsTest)
#include "error_texts_test.moc"
