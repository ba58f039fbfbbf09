#pragma once
// What the root hands the Source Agreement widget.
#include <QtGlobal>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace platform { class PreferenceStore; }
namespace settings { class CardLayoutStore; }

namespace analytics {

struct SourceAgreementServices {
    // The backend client bound to the session.
    api::ApiClient *client = nullptr;
    auth::SessionState *session = nullptr;
    // The card / list choice of the coin cards; null: the collection has no store and shows a list.
    settings::CardLayoutStore *cardLayouts = nullptr;
    // The window, sort and legend choices; null: the platform's store.
    platform::PreferenceStore *preferences = nullptr;
};

} // namespace analytics
