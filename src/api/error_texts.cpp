/*
 * Turns a failure, whether it arrives as an exception, an exception pointer, a JSON value or a
 * plain text, into one sentence in the user's language. The localizedErrorMessage overloads sort
 * it into two paths. A structured error goes through errorCodeMessage, which tries the table of
 * codes, then the codes with values, then the "http_" codes. A text goes through errorText and
 * plainTextRule, which knows patterns and whole sentences. When no rule fits, the backend's own
 * words, the caller's fallback or the general error text stand in. The hook that names the site's
 * company is the one state that can change between calls.
 */
#include "api/error_texts.h"

#include "api/api_error.h"
#include "core/json_coercion.h"
#include "l10n/app_localizations.h"
#include "platform/time_zone_name.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace api {

namespace {

// One slot for the whole process, empty until setSiteCompanyNameHook fills it, so a reader must
// test it before calling. Being inside a function, it is ready on first use even if another file's
// start-up code sets it.
std::function<std::optional<QString>()> &siteCompanyNameHook()
{
    static std::function<std::optional<QString>()> hook;
    return hook;
}

} // namespace

// A later call replaces the earlier hook, and an empty function removes it. The hook is asked each
// time a message needs the name and its answer is not kept, so it may give another name later, or
// nothing.
void setSiteCompanyNameHook(std::function<std::optional<QString>()> hook) { siteCompanyNameHook() = std::move(hook); }

namespace {

using L = l10n::AppLocalizations;
using PlainText = QString (L::*)() const;

// Codes whose text takes no values.
const QHash<QString, PlainText> &plainCodeTexts()
{
    // Each entry holds a pointer to a method and not its text, so one table serves every language:
    // errorCodeMessage calls the method on the localisations it is given. Codes may share a text,
    // as "company_smtp_from_invalid" and "company_smtp_username_invalid" do. Only methods without
    // parameters fit the PlainText type, so a code whose sentence needs a value belongs in
    // codeTextWithValues. This table is looked up first; a code entered in both places would lose
    // its values.
    static const QHash<QString, PlainText> table{
        {"oidc_cancelled", &L::oidcCancelled},
        {"oidc_provider_unavailable", &L::oidcProviderUnavailable},
        {"oidc_request_invalid", &L::oidcRequestInvalid},
        {"oidc_request_expired", &L::oidcRequestExpired},
        {"oidc_verification_failed", &L::oidcVerificationFailed},
        {"oidc_email_unverified", &L::oidcEmailUnverified},
        {"oidc_account_exists_link_required", &L::oidcAccountExistsLinkRequired},
        {"oidc_admin_password_only", &L::oidcAdminPasswordOnly},
        {"oidc_identity_linked_elsewhere", &L::oidcIdentityLinkedElsewhere},
        {"oidc_provider_already_linked", &L::oidcProviderAlreadyLinked},
        {"oidc_identity_mismatch", &L::oidcIdentityMismatch},
        {"oidc_unlink_requires_password", &L::oidcUnlinkRequiresPassword},
        {"oidc_not_linked", &L::oidcNotLinked},
        {"reauthentication_required", &L::reauthenticationRequired},
        {"email_already_registered", &L::emailAlreadyRegistered},
        {"account_creation_unavailable", &L::accountCreationUnavailable},
        {"account_pending_approval", &L::accountPendingApproval},
        {"account_inactive", &L::accountInactive},
        {"account_locked", &L::accountLocked},
        {"account_locked_failed_attempts", &L::accountLockedFailedAttempts},
        {"incorrect_email_or_password", &L::incorrectEmailOrPassword},
        {"incorrect_password", &L::incorrectPassword},
        {"invalid_reset_code", &L::invalidResetCode},
        {"password_used_recently", &L::passwordUsedRecently},
        {"user_not_found", &L::userNotFound},
        {"reset_code_sent", &L::resetCodeSent},
        {"account_reset_successful", &L::accountResetSuccessful},
        {"password_updated", &L::passwordUpdated},
        {"authenticator_request_invalid", &L::authenticatorRequestInvalid},
        {"authenticator_code_invalid", &L::authenticatorCodeInvalid},
        {"authenticator_setup_expired", &L::authenticatorSetupExpired},
        {"email_2fa_removed", &L::email2faRemoved},
        {"authenticator_code_required", &L::authenticatorCodeRequired},
        {"authenticator_setup_required", &L::authenticatorSetupRequired},
        {"authenticator_configured", &L::authenticatorConfigured},
        {"authenticator_reset_successful", &L::authenticatorResetSuccessful},
        {"access_token_expired", &L::sessionExpired},
        {"invalid_session", &L::sessionExpired},
        {"invalid_token", &L::invalidToken},
        {"token_missing", &L::tokenMissing},
        {"unauthorized_or_token_expired", &L::unauthorizedOrTokenExpired},
        {"administrator_access_required", &L::administratorAccessRequired},
        {"administrator_self_deactivation_forbidden", &L::administratorSelfDeactivationForbidden},
        {"logout_successful", &L::logoutSuccessful},
        {"app_close_recorded", &L::appCloseRecorded},
        {"api_welcome", &L::apiWelcome},
        {"tenant_access_denied", &L::tenantAccessDenied},
        {"tenant_write_access_required", &L::tenantWriteAccessRequired},
        {"tenant_manage_access_required", &L::tenantManageAccessRequired},
        {"company_context_required", &L::companyContextRequired},
        {"no_company_workspace", &L::noCompanyWorkspace},
        {"personal_workspace_not_found", &L::personalWorkspaceUnavailable},
        {"personal_workspace_not_available", &L::personalWorkspaceUnavailable},
        {"company_membership_suspended", &L::companyMembershipSuspended},
        {"company_member_not_found", &L::companyMemberNotFound},
        {"company_owner_workflow_required", &L::companyOwnerWorkflowRequired},
        {"company_member_self_update_forbidden", &L::companyMemberSelfUpdateForbidden},
        {"company_admin_delegation_forbidden", &L::companyAdminDelegationForbidden},
        {"company_not_available", &L::companyNotAvailable},
        {"company_not_found", &L::companyNotAvailable},
        {"company_not_active", &L::companyNotActive},
        {"company_owner_unavailable", &L::companyOwnerUnavailable},
        {"company_owner_access_required", &L::companyOwnerAccessRequired},
        {"company_ownership_transfer_required", &L::companyOwnershipTransferRequired},
        {"company_ownership_target_invalid", &L::companyOwnershipTargetInvalid},
        {"company_ownership_state_invalid", &L::companyOwnershipStateInvalid},
        {"company_membership_not_active", &L::companyMembershipNotActive},
        {"company_invitation_required", &L::companyInvitationRequired},
        {"company_invitation_invalid", &L::companyInvitationInvalid},
        {"company_invitation_email_mismatch", &L::companyInvitationEmailMismatch},
        {"company_invitation_member_exists", &L::companyInvitationMemberExists},
        {"company_invitation_not_found", &L::companyInvitationNotFound},
        {"company_invitation_not_revocable", &L::companyInvitationNotRevocable},
        {"company_join_email_invalid", &L::enterValidEmailAddress},
        {"company_join_too_many_codes", &L::companyJoinTooManyCodes},
        {"company_join_code_invalid", &L::companyJoinCodeInvalid},
        {"company_join_code_expired", &L::companyJoinCodeExpired},
        {"company_join_token_invalid", &L::companyJoinTokenInvalid},
        {"company_email_unavailable", &L::companyEmailUnavailable},
        {"company_signup_not_pending", &L::companySignupNotPending},
        {"company_join_request_not_found", &L::companyJoinRequestNotFound},
        {"company_join_request_already_decided", &L::companyJoinRequestAlreadyDecided},
        {"company_join_applicant_unavailable", &L::companyJoinApplicantUnavailable},
        {"company_corp_id_invalid", &L::companyCorpIdInvalid},
        {"company_corp_id_exists", &L::companyCorpIdExists},
        {"company_name_invalid", &L::companyNameInvalid},
        {"company_profile_invalid", &L::companyProfileInvalid},
        {"company_website_invalid", &L::companyWebsiteInvalid},
        {"company_business_email_invalid", &L::invalidEmailAddress},
        {"invalid_email_address", &L::invalidEmailAddress},
        {"company_telephone_invalid", &L::companyTelephoneInvalid},
        {"company_country_invalid", &L::companyCountryInvalid},
        {"company_registration_id_exists", &L::companyRegistrationIdExists},
        {"company_telegram_link_invalid", &L::companyTelegramLinkInvalid},
        {"company_link_invalid", &L::companyLinkInvalid},
        {"company_contact_not_configured", &L::companyContactNotConfigured},
        {"company_languages_required", &L::companyLanguagesRequired},
        {"company_default_language_invalid", &L::companyDefaultLanguageInvalid},
        {"company_agreement_changed", &L::companyAgreementChanged},
        {"company_agreement_too_long", &L::companyAgreementTooLong},
        {"company_site_invalid", &L::companySiteInvalid},
        {"company_regions_invalid", &L::companyRegionsInvalid},
        {"company_site_platform_domain", &L::companySitePlatformDomain},
        {"company_site_taken", &L::companySiteTaken},
        {"company_app_name_too_long", &L::companyAppNameTooLong},
        {"company_app_short_description_too_long", &L::companyAppShortDescriptionTooLong},
        {"company_app_full_description_too_long", &L::companyAppFullDescriptionTooLong},
        {"company_app_store_language_invalid", &L::companyAppStoreLanguageInvalid},
        {"company_app_icon_invalid", &L::companyAppIconInvalid},
        {"company_app_icon_too_large", &L::companyAppIconTooLarge},
        {"company_app_icon_not_square", &L::companyAppIconSizeInvalid},
        {"company_app_icon_size_invalid", &L::companyAppIconSizeInvalid},
        {"company_logo_invalid", &L::companyLogoInvalid},
        {"company_logo_too_large", &L::companyLogoTooLarge},
        {"company_logo_size_invalid", &L::companyLogoSizeInvalid},
        {"company_auth_design_version_not_found", &L::companyAuthDesignVersionNotFound},
        {"company_auth_design_image_invalid", &L::companyAuthDesignImageInvalid},
        {"company_auth_design_image_too_large", &L::companyAuthDesignImageTooLarge},
        {"company_auth_design_image_too_small", &L::companyAuthDesignImageTooSmall},
        {"company_auth_design_image_missing", &L::companyAuthDesignImageMissing},
        {"company_auth_design_image_limit", &L::companyAuthDesignImageLimit},
        {"company_domain_required_first", &L::companyDomainRequiredFirst},
        {"company_domain_reserved", &L::companyDomainReserved},
        {"company_domain_public_mail", &L::companyDomainPublicMail},
        {"company_domain_invalid", &L::companyDomainInvalid},
        {"company_domain_taken", &L::companyDomainTaken},
        {"company_smtp_from_other_company_domain", &L::companyDomainTaken},
        {"company_smtp_from_not_company_domain", &L::companySmtpFromNotCompanyDomain},
        {"company_smtp_from_platform_domain", &L::companySmtpFromPlatformDomain},
        {"company_smtp_host_invalid", &L::companySmtpHostInvalid},
        {"company_smtp_host_unresolvable", &L::companySmtpHostInvalid},
        {"company_smtp_host_not_public", &L::companySmtpHostNotPublic},
        {"company_smtp_port_invalid", &L::companySmtpPortInvalid},
        {"company_smtp_from_invalid", &L::companySmtpSettingsInvalid},
        {"company_smtp_from_name_invalid", &L::companySmtpSettingsInvalid},
        {"company_smtp_username_invalid", &L::companySmtpSettingsInvalid},
        {"company_smtp_security_invalid", &L::companySmtpSettingsInvalid},
        {"company_smtp_password_required", &L::companySmtpPasswordRequired},
        {"company_smtp_password_unreadable", &L::companySmtpPasswordRequired},
        {"company_smtp_test_failed", &L::companySmtpTestFailed},
        {"company_smtp_not_configured", &L::companySmtpNotConfigured},
        {"company_smtp_encryption_unavailable", &L::companySmtpEncryptionUnavailable},
        {"company_group_name_invalid", &L::companyGroupNameInvalid},
        {"company_group_name_taken", &L::companyGroupNameTaken},
        {"company_group_coin_limit_invalid", &L::companyGroupCoinLimitInvalid},
        {"company_group_timeframe_invalid", &L::companyGroupTimeframeInvalid},
        {"company_group_standard_fixed", &L::companyGroupStandardFixed},
        {"company_group_in_use", &L::companyGroupInUse},
        {"company_group_unavailable", &L::companyGroupUnavailable},
        {"company_group_not_found", &L::companyGroupNotFound},
        {"company_telegram_interval_invalid", &L::companyTelegramIntervalInvalid},
        {"company_telegram_interval_unavailable", &L::companyTelegramIntervalUnavailable},
        {"company_telegram_chat_invalid", &L::companyTelegramChatInvalid},
        {"company_telegram_token_required", &L::companyTelegramTokenRequired},
        {"company_telegram_token_invalid", &L::companyTelegramTokenInvalid},
        {"company_telegram_unreachable", &L::companyTelegramUnreachable},
        {"company_telegram_group_unavailable", &L::companyTelegramGroupUnavailable},
        {"company_telegram_invite_failed", &L::companyTelegramInviteFailed},
        {"company_telegram_unsubscribe_failed", &L::companyTelegramUnsubscribeFailed},
        {"company_telegram_choose_group", &L::companyTelegramChooseGroup},
        {"company_telegram_not_for_your_group", &L::companyTelegramNotForYourGroup},
        {"company_telegram_audience_required", &L::companyTelegramAudienceRequired},
        {"company_coin_not_found", &L::companyCoinNotFound},
        {"company_default_coins_too_many", &L::companyDefaultCoinsTooMany},
        {"company_default_coin_not_in_catalog", &L::companyDefaultCoinNotInCatalog},
        {"invalid_binance_coin", &L::invalidBinanceCoin},
        {"binance_verification_failed", &L::binanceVerificationFailed},
        {"coin_not_found_or_not_owned", &L::coinNotFoundOrNotOwned},
        {"coin_request_already_decided", &L::coinRequestAlreadyDecided},
        {"coin_deleted", &L::coinDeleted},
        {"no_closed_trades", &L::noClosedTrades},
        {"trade_symbol_required", &L::tradeSymbolRequired},
        {"trade_entry_time_invalid", &L::tradeEntryTimeInvalid},
        {"trade_stop_loss_invalid", &L::tradeStopLossInvalid},
        {"trade_not_found", &L::tradeNotFound},
        {"trade_already_closed", &L::tradeAlreadyClosed},
        {"trade_exit_price_required", &L::tradeExitPriceRequired},
        {"trade_stop_loss_direction_invalid", &L::tradeStopLossDirectionInvalid},
        {"trade_take_profit_direction_invalid", &L::tradeTakeProfitDirectionInvalid},
        {"report_generation_failed", &L::reportGenerationFailed},
        {"invalid_macd_profile_configuration", &L::invalidMacdProfileConfiguration},
        {"invalid_macd_profile_preset", &L::invalidMacdProfilePreset},
        {"macd_profile_backfill_failed", &L::macdProfileBackfillFailed},
        {"app_release_invalid", &L::appReleaseInvalid},
        {"app_release_duplicate", &L::appReleaseDuplicate},
        {"app_release_not_found", &L::appReleaseNotFound},
        {"api_region_invalid", &L::apiRegionInvalid},
        {"api_region_duplicate", &L::apiRegionDuplicate},
        {"api_region_not_found", &L::apiRegionNotFound},
        {"user_role_filter_invalid", &L::userRoleFilterInvalid},
        {"user_status_filter_invalid", &L::userStatusFilterInvalid},
        {"announcement_message_required", &L::announcementMessageRequired},
        {"announcement_not_found", &L::announcementNotFound},
        {"contact_support_not_configured", &L::contactSupportNotConfigured},
        {"contact_severity_invalid", &L::contactSeverityInvalid},
        {"contact_category_invalid", &L::contactCategoryInvalid},
        {"contact_attachment_unsupported", &L::contactAttachmentUnsupported},
        {"contact_attachment_too_large", &L::contactAttachmentTooLarge},
        {"contact_request_submitted", &L::contactRequestSubmitted},
        {"network_unavailable", &L::networkUnavailable},
        {"request_timeout", &L::requestTimeout},
        {"reply_too_large", &L::replyTooLarge},
        {"invalid_timezone", &L::invalidTimezone},
        {"invalid_date_format", &L::invalidDateFormat},
        {"validation_failed", &L::validationFailed},
        {"record_not_found", &L::recordNotFound},
        {"record_fetch_not_supported", &L::recordFetchNotSupported},
        {"company_support_email_invalid", &L::companySupportEmailInvalid},
    };
    return table;
}

// Sentences of older endpoints and the messages that replace them, compared in this order.
const QList<std::pair<QString, PlainText>> &legacySentences()
{
    // Some entries are bare codes, such as "request_timeout": they serve a failure that arrives as
    // text and so does not meet the table of codes. Sentences are compared whole and with case, so
    // one changed letter or a missing full stop lets the text pass unrecognised. Not only failures
    // are listed: "Coin deleted successfully" is translated in the same way when it is passed in.
    static const QList<std::pair<QString, PlainText>> table{
        {QStringLiteral("network_unavailable"), &L::networkUnavailable},
        {QStringLiteral("request_timeout"), &L::requestTimeout},
        {QStringLiteral("app_release_invalid"), &L::appReleaseInvalid},
        {QStringLiteral("app_release_duplicate"), &L::appReleaseDuplicate},
        {QStringLiteral("app_release_not_found"), &L::appReleaseNotFound},
        {QStringLiteral("api_region_invalid"), &L::apiRegionInvalid},
        {QStringLiteral("api_region_duplicate"), &L::apiRegionDuplicate},
        {QStringLiteral("api_region_not_found"), &L::apiRegionNotFound},
        {QStringLiteral("User account is locked. Contact administrator."), &L::accountLocked},
        {QStringLiteral("User account is inactive. Contact administrator."), &L::accountInactive},
        {QStringLiteral("User account is pending administrator approval."), &L::accountPendingApproval},
        {QStringLiteral("User account is locked after 3 failed login attempts."), &L::accountLockedFailedAttempts},
        {QStringLiteral("Administrator access required"), &L::administratorAccessRequired},
        {QStringLiteral("Administrators cannot deactivate their own account."), &L::administratorSelfDeactivationForbidden},
        {QStringLiteral("Invalid or expired account reset code"), &L::invalidResetCode},
        {QStringLiteral("Password was used recently. Choose a different password."), &L::passwordUsedRecently},
        {QStringLiteral("Account access reset successfully"), &L::accountResetSuccessful},
        {QStringLiteral("If the account exists, a reset code was sent."), &L::resetCodeSent},
        {QStringLiteral("Access token expired"), &L::sessionExpired},
        {QStringLiteral("Invalid session"), &L::sessionExpired},
        {QStringLiteral("invalid_binance_coin"), &L::invalidBinanceCoin},
        {QStringLiteral("This coin is either new or not listed in the Binance Exchange"), &L::invalidBinanceCoin},
        {QStringLiteral("unable_to_verify_binance_futures"), &L::binanceVerificationFailed},
        {QStringLiteral("Email already registered"), &L::emailAlreadyRegistered},
        {QStringLiteral("Incorrect email or password"), &L::incorrectEmailOrPassword},
        {QStringLiteral("2FA code sent to your email"), &L::twoFactorCodeSent},
        {QStringLiteral("2FA code resent"), &L::codeResentSuccessfully},
        {QStringLiteral("Unable to send 2FA code. Please try again later."), &L::verificationCodeSendFailed},
        {QStringLiteral("Invalid or expired 2FA code"), &L::invalidOrExpiredTwoFactorCode},
        {QStringLiteral("User not found"), &L::userNotFound},
        {QStringLiteral("Invalid token"), &L::invalidToken},
        {QStringLiteral("Invalid timezone"), &L::invalidTimezone},
        {QStringLiteral("Invalid date format. Expected YYYY-MM-DD"), &L::invalidDateFormat},
        {QStringLiteral("Password updated successfully"), &L::passwordUpdated},
        {QStringLiteral("Coin deleted successfully"), &L::coinDeleted},
        {QStringLiteral("Coin not found or not owned by user"), &L::coinNotFoundOrNotOwned},
        {QStringLiteral("Invalid table name"), &L::invalidTableName},
        {QStringLiteral("Record fetch not supported for scanner_summary"), &L::recordFetchNotSupported},
        {QStringLiteral("Record not found"), &L::recordNotFound},
        {QStringLiteral("No closed trades on this date."), &L::noClosedTrades},
        {QStringLiteral("Error generating report"), &L::reportGenerationFailed},
        {QStringLiteral("Token missing"), &L::tokenMissing},
        {QStringLiteral("Unauthorized Access or Token Expired"), &L::unauthorizedOrTokenExpired},
        {QStringLiteral("Field required"), &L::validationFailed},
        {QStringLiteral("value is not a valid email address"), &L::validationFailed},
        {QStringLiteral("Invalid email address"), &L::invalidEmailAddress},
        {QStringLiteral("Unsupported contact attachment type"), &L::contactAttachmentUnsupported},
        {QStringLiteral("Contact attachment must be 5 MB or smaller"), &L::contactAttachmentTooLarge},
        {QStringLiteral("Contact support is not configured"), &L::contactSupportNotConfigured},
    };
    return table;
}

// A parameter's text form: texts as they are, numbers in plain decimal, nothing for null or absent.
QString companyForSiteAccess(const json::Object &params)
{
    // A parameter of blanks alone counts as missing, but a name that is used is returned as sent,
    // with any blanks around it.
    const QString given = json::memberText(params, "company");
    if (!given.trimmed().isEmpty())
        return given;
    // This is a copy, so the function stays alive while it runs even if it replaces the hook
    // through the setter.
    const auto hook = siteCompanyNameHook();
    return hook ? hook().value_or(QString()) : QString();
}

// Words the codes whose sentence has values filled in, read from the parameters by name. The
// comparisons are exact and with case, and nothing comes back for a code not listed, which lets
// errorCodeMessage try its next step. A missing parameter does not stop a sentence: a missing
// number, for instance, becomes 0 through intParam.
std::optional<QString> codeTextWithValues(const L &l, const ApiErrorInfo &info)
{
    const QString &code = info.code;
    const json::Object &p = info.params;
    // This code has two sentences. With both times present the text tells when the last change was
    // and when the next is allowed; with either missing, that sentence cannot be filled and the
    // one with the number from `limit` is used.
    if (code == u"coin_deletion_limit_exceeded") {
        if (p.contains("next_allowed_at") && p.contains("last_change_at")) {
            // The zone is chosen once for both times, so the reader can compare them. UTC applies
            // only when the member is absent; contains() does not ask whether the name is usable.
            const QString zone = p.contains("timezone") ? json::memberText(p, "timezone") : QStringLiteral("UTC");
            return l.coinDeletionLimitExceeded(formatInTimeZone(l, json::memberText(p, "next_allowed_at"), zone),
                                               formatInTimeZone(l, json::memberText(p, "last_change_at"), zone));
        }
        return l.coinDeletionRollingLimit(intParam(p, QStringLiteral("limit")));
    }
    // This code, "coin_limit_reached" and "coin_already_exists" each have a twin among the
    // patterns of plainTextRule that leads to the same message, so a change to one wording or its
    // values concerns both places.
    if (code == u"login_attempts_remaining")
        return l.loginAttemptsRemaining(intParam(p, QStringLiteral("count")));
    if (code == u"coin_limit_reached")
        return l.coinLimitReached(intParam(p, QStringLiteral("count")));
    // The field goes through fieldLabel, so "subject" appears as the translated word; a limit that
    // is absent is shown as 0.
    if (code == u"field_length_invalid")
        return l.fieldLengthInvalid(fieldLabel(l, json::memberText(p, "field")), intParam(p, QStringLiteral("minimum")),
                                    intParam(p, QStringLiteral("maximum")));
    if (code == u"company_site_access_denied")
        return l.companySiteAccessDenied(companyForSiteAccess(p));
    if (code == u"coin_already_exists")
        return l.coinAlreadyExists(json::memberText(p, "symbol"));
    if (code == u"coin_not_available_in_company_catalog")
        return l.coinNotAvailableInCompanyCatalog(json::memberText(p, "symbol"));
    if (code == u"coin_request_required")
        return l.coinRequestRequired(json::memberText(p, "symbol"));
    if (code == u"coin_already_in_catalog")
        return l.coinAlreadyInCatalog(json::memberText(p, "symbol"));
    if (code == u"coin_unlisted") {
        // Trimming comes before the test, so a reason of blanks alone picks the sentence without a
        // reason.
        const QString reason = json::memberText(p, "reason").trimmed();
        return reason.isEmpty() ? l.coinUnlisted(json::memberText(p, "symbol"))
                                : l.coinUnlistedWithReason(json::memberText(p, "symbol"), reason);
    }
    if (code == u"trade_symbol_already_open")
        return l.tradeSymbolAlreadyOpen(json::memberText(p, "symbol"), json::memberText(p, "trade_id"));
    if (code == u"trade_symbol_not_configured")
        return l.tradeSymbolNotConfigured(json::memberText(p, "symbol"), l.myCoins());
    // Both values go in as text, because intParam gives whole numbers and a price needs its
    // decimals.
    if (code == u"trade_stop_loss_beyond_liquidation")
        return l.stopLossBeyondLiquidation(json::memberText(p, "leverage"), json::memberText(p, "liquidation_price"));
    // A `max_days` sent by the backend wins; 366 stands in only when it is absent.
    if (code == u"pnl_report_range_invalid")
        return l.reportRangeInvalid(p.contains("max_days") ? json::memberText(p, "max_days") : QStringLiteral("366"));
    return std::nullopt;
}

// The match is whole only because the patterns passed in carry their own ^ and $; one without them
// would also be found in the middle of a longer text. `match` is filled only on success, so read
// its captures only after a true result.
bool wholeMatch(const QRegularExpression &re, const QString &text, QRegularExpressionMatch *match = nullptr)
{
    QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    if (match)
        *match = m;
    return true;
}

// The rules for plain texts; nothing when none matches.
std::optional<QString> plainTextRule(const L &l, const QString &text)
{
    // The patterns are built once, on first use. The counts stop at 18 digits because the largest
    // such number, 999999999999999999, still fits a qint64, so toLongLong cannot overflow. A count
    // of 19 digits does not match, and the text goes on to the later rules.
    static const QRegularExpression coinExists(QStringLiteral("^([A-Z0-9]+) coin already exists!$"));
    static const QRegularExpression coinLimit(QStringLiteral("^Coin limit reached\\. You can add up to ([0-9]{1,18}) coins\\.$"));
    static const QRegularExpression attempts(
        QStringLiteral("^Incorrect email or password\\. ([0-9]{1,18}) attempts remaining\\.$"));
    static const QRegularExpression status(QStringLiteral("^[0-9]{3}$"));
    static const QRegularExpression trendSummary(QStringLiteral("^Failed to trigger trend summary api: ([0-9]{3})$"));

    QRegularExpressionMatch m;
    // "BTCUSDT coin already exists!" gives the symbol "BTCUSDT"; a symbol in lower case does not
    // match.
    if (wholeMatch(coinExists, text, &m))
        return l.coinAlreadyExists(m.captured(1));
    if (wholeMatch(coinLimit, text, &m))
        return l.coinLimitReached(m.captured(1).toLongLong());
    // From "Incorrect email or password. 2 attempts remaining." the 2 is taken. The listed
    // sentence "Incorrect email or password" is compared whole, so it does not catch this longer
    // text and the count is kept.
    if (wholeMatch(attempts, text, &m))
        return l.loginAttemptsRemaining(m.captured(1).toLongLong());
    // Exactly three digits are read as an HTTP status. raiseApiError makes such a text, for
    // example "502", when a reply carries no reason; "50" or "5020" is left to the later rules.
    if (wholeMatch(status, text))
        return l.requestFailedWithStatus(text);
    // Two translated parts are joined by a colon, so the 503 in "Failed to trigger trend summary
    // api: 503" is worded just like a bare "503".
    if (wholeMatch(trendSummary, text, &m))
        return l.failedToTriggerTrendSummary() + QStringLiteral(": ") + l.requestFailedWithStatus(m.captured(1));
    for (const auto &[sentence, message] : legacySentences()) {
        if (text == sentence)
            return (l.*message)();
    }
    // Only the beginning counts here, so whatever the backend adds after these words still matches
    // and is left out of the message.
    if (text.startsWith(u"Unable to verify coin with Binance"))
        return l.binanceVerificationFailed();
    return std::nullopt;
}

// Steps for a value that gave no usable structured error.
QString fromPlainText(const L &l, const QString &raw, const std::optional<QString> &fallback)
{
    // The order is rule, fallback, cleaned text. A rule wins over the caller's fallback because it
    // names the actual cause; the fallback wins over the text, which may not be in the user's
    // language. An empty text, such as what remains of "Exception: " alone, gives the fallback or
    // the general error.
    const QString text = errorText(raw);
    if (!text.isEmpty()) {
        if (auto rule = plainTextRule(l, text))
            return *rule;
        return fallback.value_or(text);
    }
    return fallback.value_or(l.error());
}

// Here the backend's message comes before the fallback, the reverse of fromPlainText, so a code
// unknown to the tables still shows what the backend said about it. With the message "Try later"
// such a code gives "Try later" even if the caller passed a fallback. An empty message counts as
// absent; then the fallback is used, and without one the general error text.
QString fromStructured(const L &l, const ApiErrorInfo &info, const std::optional<QString> &fallback)
{
    if (auto text = errorCodeMessage(l, info))
        return *text;
    if (info.message && !info.message->isEmpty())
        return *info.message;
    return fallback.value_or(l.error());
}

// The text form of a JSON value that is not a structured error.
QString valueText(const json::Value &value) { return json::textOf(&value).value_or(QString()); }

// The locale and the numeric date and hour-and-minute patterns of each catalogue language.
std::pair<QLocale, QString> dateTimeFormatFor(const QString &localeTag)
{
    // The locale supplies the words for morning and afternoon, the pattern their place. "h" with
    // "AP" is a twelve-hour clock and "HH" a padded twenty-four-hour one: 13:05 is "1:05" with the
    // marker in front for zh_Hant, "13:05" for zh, and "1:05" with the marker behind for ms and
    // English.
    if (localeTag == u"zh_Hant")
        return {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan), QStringLiteral("yyyy/M/d APh:mm")};
    if (localeTag == u"zh")
        return {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China), QStringLiteral("yyyy/M/d HH:mm")};
    if (localeTag == u"ms")
        return {QLocale(QLocale::Malay, QLocale::Malaysia), QStringLiteral("d/M/yyyy h:mm AP")};
    // A tag not named above ends here, so a new language needs its own branch or its dates get the
    // American order of month before day.
    return {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("M/d/yyyy h:mm AP")};
}

} // namespace

ApiErrorInfo parseStructuredError(const ApiError &error)
{
    return {error.code(), error.message(), error.params()};
}

// Looks for a non-empty `code` at the top, then inside `error`, then inside `message_info`, so
// both a bare error object and a whole reply can be passed. {"error": {"code": "trade_not_found"}}
// has no code at the top, so the call repeats on the inner object and yields "trade_not_found".
// Nothing comes back for a value that is no object or holds no code there, which sends
// localizedErrorMessage down the path for plain texts.
std::optional<ApiErrorInfo> parseStructuredError(const json::Value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const json::Object &obj = value.get_object();
    if (const auto it = obj.find("code"); it != obj.end() && it->value().is_string() && !it->value().get_string().empty()) {
        ApiErrorInfo info;
        info.code = json::toQString(it->value().get_string());
        // The code alone is enough: a message or parameters of the wrong type are left out and do
        // not spoil the error.
        if (const auto m = obj.find("message"); m != obj.end() && m->value().is_string())
            info.message = json::toQString(m->value().get_string());
        if (const auto p = obj.find("params"); p != obj.end() && p->value().is_object())
            info.params = p->value().get_object();
        return info;
    }
    // The first wrapper found decides: when `error` is an object without a code, `message_info` is
    // not tried.
    if (const auto e = obj.find("error"); e != obj.end() && e->value().is_object())
        return parseStructuredError(e->value());
    if (const auto mi = obj.find("message_info"); mi != obj.end() && mi->value().is_object())
        return parseStructuredError(mi->value());
    return std::nullopt;
}

// Nothing as the result means that no step knows the code; the caller then has to choose a
// substitute, as fromStructured does with the backend's message.
std::optional<QString> errorCodeMessage(const l10n::AppLocalizations &l, const ApiErrorInfo &info)
{
    const auto &plain = plainCodeTexts();
    if (const auto it = plain.constFind(info.code); it != plain.constEnd())
        return (l.*(it.value()))();
    if (auto text = codeTextWithValues(l, info))
        return text;
    // This covers statuses without an entry for each. mid(5) drops the five characters of "http_",
    // so "http_404" gives "404"; a `status_code` parameter, when present, wins over the number in
    // the code.
    if (info.code.startsWith(u"http_")) {
        const QString status = info.params.contains("status_code") ? json::memberText(info.params, "status_code") : info.code.mid(5);
        return l.requestFailedWithStatus(status);
    }
    return std::nullopt;
}

// Removes one "Exception: ", eleven characters with its blank, and trims the rest: "Exception:
// Invalid token" becomes "Invalid token". The comparisons in plainTextRule take whole texts, so
// without this step they would miss it. Only the first occurrence goes.
QString errorText(const QString &text)
{
    QString t = text;
    const qsizetype at = t.indexOf(u"Exception: ");
    if (at >= 0)
        t.remove(at, 11);
    return t.trimmed();
}

// A field that is not listed comes back under the backend's own name, so the sentence still says
// which one is meant; a new field needs a branch here to be translated.
QString fieldLabel(const l10n::AppLocalizations &l, const QString &field)
{
    if (field == u"name")
        return l.name();
    if (field == u"subject")
        return l.subject();
    if (field == u"description")
        return l.description();
    return field;
}

// The result 0 stands both for a real zero and for a parameter that is missing or gives no whole
// number; a caller that must tell them apart has to look at `params` itself.
qint64 intParam(const json::Object &params, const QString &key)
{
    return json::coerceInt(json::find(params, key)).value_or(0);
}

// Writes an ISO date and time on the clock of the given zone, in the numeric style of the user's
// language, with the zone's name in brackets. For an English user, 12:30 in UTC becomes 8:30 PM in
// a zone eight hours ahead.
QString formatInTimeZone(const l10n::AppLocalizations &l, const QString &dateTime, const QString &zone)
{
    // The text is trimmed because blanks around it would spoil the parsing. If it still is no ISO
    // date and time, the text is returned as it came, so the sentence shows what was sent instead
    // of a gap.
    QDateTime when = QDateTime::fromString(dateTime.trimmed(), Qt::ISODateWithMs);
    if (!when.isValid())
        return dateTime;
    const QString zoneName = platform::normalizeTimeZoneName(zone);
    const QTimeZone tz(zoneName.toUtf8());
    when = tz.isValid() ? when.toTimeZone(tz) : when.toUTC();
    // The format follows the language of `l` and not the device's settings, so the date fits the
    // sentence around it.
    const auto [locale, pattern] = dateTimeFormatFor(l.localeTag());
    return locale.toString(when, pattern) + QStringLiteral(" (") + zoneName + QLatin1Char(')');
}

// The real type of the object decides the path, so pass the caught exception by reference; a copy
// made as std::exception would have lost its code. ApiError needs its own branch because its
// what() is a technical form such as "ApiError(account_locked)", which no text rule knows.
QString localizedErrorMessage(const l10n::AppLocalizations &l, const std::exception &error,
                              const std::optional<QString> &fallback)
{
    if (const auto *api = dynamic_cast<const ApiError *>(&error))
        return fromStructured(l, parseStructuredError(*api), fallback);
    if (const auto *plain = dynamic_cast<const ApiPlainFailure *>(&error))
        return fromPlainText(l, plain->message(), fallback);
    // Other exceptions, FormatError and StateError among them, are known only by their text. It is
    // read as UTF-8, the encoding in which toStdString stored it in those two classes.
    return fromPlainText(l, QString::fromUtf8(error.what()), fallback);
}

// Serves an error that was stored and is shown later. Rethrowing gives access to the object behind
// the pointer and keeps its real type, which the overload above needs for its casts. A null
// pointer, or a thrown object that is no std::exception, gives the fallback or the general error.
QString localizedErrorMessage(const l10n::AppLocalizations &l, std::exception_ptr error,
                              const std::optional<QString> &fallback)
{
    if (!error)
        return fallback.value_or(l.error());
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return localizedErrorMessage(l, e, fallback);
    } catch (...) {
        return fallback.value_or(l.error());
    }
}

// A value counts as structured as soon as parseStructuredError finds a code in it. Otherwise its
// text form is treated like a plain text, and a value without one becomes an empty text, which
// ends in the fallback or the general error.
QString localizedErrorMessage(const l10n::AppLocalizations &l, const json::Value &value,
                              const std::optional<QString> &fallback)
{
    if (auto info = parseStructuredError(value))
        return fromStructured(l, *info, fallback);
    return fromPlainText(l, valueText(value), fallback);
}

// The text is not parsed as JSON, so an error object must be decoded first and passed to the
// overload above, or its code is not seen. A bare code is recognised here only if legacySentences
// lists it: "request_timeout" is translated, "trade_not_found" is not.
QString localizedErrorMessage(const l10n::AppLocalizations &l, const QString &text,
                              const std::optional<QString> &fallback)
{
    return fromPlainText(l, text, fallback);
}

} // namespace api
