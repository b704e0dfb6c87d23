#pragma once

#include <httplib.h>

#include "http_support.h"

namespace kb::cloud {

// The service API the desktop client talks to.
void addApiRoutes(httplib::Server& http, Context& ctx);
// Test control under /admin/.
void addAdminRoutes(httplib::Server& http, Context& ctx);

// Release channels the service knows.
bool isReleaseChannel(const std::string& channel);
// Names of files under /downloads/: no folders, no hidden files.
bool isDownloadName(const std::string& name);

}  // namespace kb::cloud
