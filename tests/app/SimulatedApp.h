#pragma once
// The application started on a simulated logger, as a user plugs one in.
#include "settings/SettingsKeys.h"
#include "tests/app/AppDriving.h"
#include "tools/LoggerSimulator.h"

namespace {
// The application on a simulated logger of this model with its records at link, once the download
// is shown.
inline std::unique_ptr<App> downloaded(LoggerSimulator &sim, const QString &link, int model, int records) {
    sim.setModel(model);
    sim.generateHistory(records, 1718000000);
    EXPECT_TRUE(sim.start(link));
    setSetting(keys::myautoupload, "1");
    auto app = std::make_unique<App>(link);
    EXPECT_TRUE(waitFor([&] { return app->events.contains("14"); }, 60000));
    return app;
}
} // namespace
