// Any bytes as the company members reply (and as the invitations list and an invitation's
// creation reply): decoded, read as the state reads a page, then every row read as the members
// screen builds its card, dates line and action menu for each session role, and every invitation
// as its row does (the pure readers; the widgets are left out). Nothing may fault.
// Seeds: tests/fixtures/company/{members_page,invitations,invitation_created}.json.
#include "company/members/company_member_types.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"

#include <cstdint>
#include <cstdlib>

using namespace company;

namespace {

void readMember(const l10n::AppLocalizations &l, const CompanyMember &member)
{
    (void)memberUserId(member);
    (void)memberTitle(member);
    (void)memberEmail(member);
    (void)roleText(l, memberRole(member));
    (void)memberStatusText(l, memberStatus(member));
    for (const char *zone : {"UTC", "Asia/Kuala_Lumpur", "", "Not/AZone"})
        (void)memberDatesText(l, member, QString::fromLatin1(zone));
    for (const std::optional<QString> &role : {std::optional<QString>(), std::optional<QString>(QString::fromLatin1(kRoleOwner)),
                                               std::optional<QString>(QString::fromLatin1(kRoleAdmin)),
                                               std::optional<QString>(QString::fromLatin1(kRoleMember))}) {
        if (!canManageMember(member, role))
            continue;
        for (const QString &choice : memberActionChoices(member, role)) {
            (void)memberActionText(l, member, choice);
            (void)memberChangeFor(member, choice);
        }
    }
}

void readInvitation(const l10n::AppLocalizations &l, const json::Object &row)
{
    const CompanyInvitation invitation = readCompanyInvitation(row);
    (void)invitationId(invitation);
    (void)isValidInvitationEmail(invitationEmail(invitation));
    (void)roleText(l, invitationRole(invitation));
    (void)invitationStatusText(l, invitation.status);
    (void)invitationOffersResend(invitation);
    (void)invitationOffersRevoke(invitation);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<json::Value> decoded = json::tryDecode(bytes);
    if (!decoded)
        return 0;
    const l10n::AppLocalizations &l = *english;
    if (decoded->is_object()) {
        const json::Object &reply = decoded->get_object();
        const MembersPageReply page = readMembersPage(reply);
        for (const CompanyMember &member : page.rows)
            readMember(l, member);
        (void)memberCountText(l, page.total);
        for (const int size : kMembersPageSizes)
            for (const int shown : {1, 2, 1000000}) {
                const RowRange range = rowRangeOf(shown, size, page.total);
                if (range.first < 0 || range.last < 0)
                    std::abort();
            }
        const CreatedInvitation created = readCreatedInvitation(reply);
        (void)invitationUrlOf(created);
        (void)invitationWasEmailed(created);
    } else if (decoded->is_array()) {
        for (const json::Value &item : decoded->get_array())
            if (item.is_object())
                readInvitation(l, item.get_object());
    }
    return 0;
}
