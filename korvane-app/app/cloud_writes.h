#pragma once
// One backend write as a background job: the mirrors, the chart templates and the saved themes
// all send their rows through it. A refused write is logged under what it was.
#include <string>

#include "korvane-app/auth/backend_client.h"
#include "korvane-app/cloud_sync/table_mirror.h"
#include "korvane-core/net/task.h"

namespace korvane::app {

struct App;

// Starts the write on the runtime; the job reports true once the server took it.
cloud_sync::WriteJob spawn_cloud_write(App& app, net::Task<auth::BackendResult<void>> op, std::string what);

}  // namespace korvane::app
