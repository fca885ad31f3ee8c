#pragma once

#include <string_view>
#include <vector>

#include "platform/NetworkInterfaces.h"

// The usable default routes in the text of /proc/net/route, in the order the
// kernel lists them. Rejecting routes and lines that do not parse are left out.
std::vector<DefaultRoute> ParseDefaultRoutes(std::string_view procNetRoute);
