#pragma once

// The one entry point of the application library ("app.so"): the runtime
// resolves it by name, calls it once on the UI thread and hosts the widget it
// returns as the root view (the runtime owns it from then on).
//
//   ZORVI_APP_ENTRY(launch) { return new MyRoot(*launch); }
//
// A root that has nothing worth showing yet sets the property
// ZORVI_APP_HOLD_FIRST_FRAME to true before it is returned, and to false once
// it has: until then the runtime draws no first frame, and a host that waits
// for that frame does not show its window.

#include "app/platform/Plugins.h"

#include <QString>
#include <QStringList>

class QWidget;

#if defined(_WIN32)
#define ZORVI_APP_EXPORT __declspec(dllexport)
#else
#define ZORVI_APP_EXPORT __attribute__((visibility("default")))
#endif

#define ZORVI_APP_DEFAULT_ENTRY "zorvi_app_main"
#define ZORVI_APP_HOLD_FIRST_FRAME "zorviHoldFirstFrame"

namespace zorvi {

// Everything the host hands the application through the runtime. Valid only
// during the call; copy what is kept.
struct AppLaunch {
    QStringList arguments; // the entry point's arguments, without the program path
    QString dataPath;      // the folder "data", absolute
    QString assetsPath;    // the asset folder inside it ("bundle"), absolute
    QString icuDataPath;   // "data/icudtl.dat" (it may not exist where the web engine uses the system's ICU)
    PlatformPlugins plugins; // what the host's plugins registered; any member may be empty
};

} // namespace zorvi

extern "C" {
typedef QWidget *(*ZorviAppEntryFn)(const zorvi::AppLaunch *launch);
}

#define ZORVI_APP_ENTRY(launch) extern "C" ZORVI_APP_EXPORT QWidget *zorvi_app_main(const zorvi::AppLaunch *launch)
