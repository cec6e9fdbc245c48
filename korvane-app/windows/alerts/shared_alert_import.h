#pragma once
// Reading an alert share link back into an alert, and turning a shared alert into one of the
// importing user's own. A link comes from someone else: everything in it is checked, and
// nothing of the sender's account (user id, positions, orders) is taken over.
#include <expected>
#include <string>
#include <string_view>

#include "korvane-app/alerts/alert_record.h"

namespace korvane::windows {

// "korvane://alert/" + base64url of the share document: name, message, trigger mode and
// condition. The alert comes back with a fresh id, active, untriggered and with the delivery
// of a new alert (notify_in_app and notify_sound on, nothing else); its per-user kinds carry
// the nil user id, which the create operation replaces with the signed-in user's. Kinds bound
// to the sender's own positions or orders are refused.
std::expected<alerts::AlertRecord, std::string> decode_alert_share_link(std::string_view link);

}  // namespace korvane::windows
