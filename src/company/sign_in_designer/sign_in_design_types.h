#pragma once
// The sign-in design reply as the designer applies it: the draft, whether it differs from the
// published design, and how many members sign in with Google alone.
#include "core/json.h"
#include "settings/sign_in_page_design.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace company {

struct SignInDesignReply {
    settings::SignInPageDesign draft;  // the standard design when the reply has none
    bool hasUnpublishedChanges = false;
    // Set only for a number that is a count (a fraction is cut off): anything else leaves the
    // count shown as it was.
    std::optional<qint64> googleOnlyMembers;
};

// "draft" through the design reader; "has_unpublished_changes" only when it is the JSON true;
// "google_only_members" when it is a number within the range of a count's type.
inline SignInDesignReply readSignInDesignReply(const json::Object &reply)
{
    SignInDesignReply read;
    read.draft = settings::parseSignInPageDesign(json::find(reply, QStringLiteral("draft")));
    const json::Value *unpublished = json::find(reply, QStringLiteral("has_unpublished_changes"));
    read.hasUnpublishedChanges = unpublished && unpublished->is_bool() && unpublished->as_bool();
    const json::Value *google = json::find(reply, QStringLiteral("google_only_members"));
    if (!google)
        return read;
    // A number outside the range has no count to become (its conversion would be undefined).
    if (google->is_int64()) {
        read.googleOnlyMembers = google->as_int64();
    } else if (google->is_uint64()) {
        if (google->as_uint64() <= std::uint64_t(std::numeric_limits<qint64>::max()))
            read.googleOnlyMembers = qint64(google->as_uint64());
    } else if (google->is_double()) {
        const double whole = std::trunc(google->as_double());
        if (whole >= -9.2e18 && whole <= 9.2e18)
            read.googleOnlyMembers = qint64(whole);
    }
    return read;
}

} // namespace company
