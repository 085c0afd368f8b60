#pragma once

#include "FakeINatServer.h"
#include "INatClient.h"

#include <chrono>

/// The client's settings for a test against Server: short time-outs and 429 waits, no pacing.
inline TINatSettings FastSettingsFor(const TFakeINatServer& Server) {
    using namespace std::chrono_literals;
    TINatSettings settings = TINatSettings::Default();
    settings.ApiUrl = Server.ApiUrl();
    settings.ConnectTimeout = 2s;
    settings.ResponseTimeout = 5s;
    settings.DefaultRetryAfter = 30ms;
    settings.RefillInterval = 0ms;
    return settings;
}
