/* The UI runtime ("engine") as a plain C API, so that a host can drive it
 * without any Qt header. On Linux the host is itself a Qt program and may
 * take the view as a QWidget (ZorviRuntimeViewGetWidget); a host without Qt
 * uses the native window id instead.
 *
 * Threading: every function must be called on the thread that runs the UI
 * event loop; callbacks arrive on that thread.
 */
#ifndef ZORVI_RUNTIME_H
#define ZORVI_RUNTIME_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(ZORVI_RUNTIME_BUILDING)
#    define ZORVI_RUNTIME_EXPORT __declspec(dllexport)
#  else
#    define ZORVI_RUNTIME_EXPORT __declspec(dllimport)
#  endif
#else
#  define ZORVI_RUNTIME_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZorviRuntimeProject *ZorviRuntimeProjectRef;
typedef struct ZorviRuntimeEngine *ZorviRuntimeEngineRef;
typedef struct ZorviRuntimeViewController *ZorviRuntimeViewControllerRef;
typedef struct ZorviRuntimeView *ZorviRuntimeViewRef;
typedef struct ZorviRuntimePluginRegistrar *ZorviRuntimePluginRegistrarRef;
typedef void *ZorviRuntimeMonitorRef;

/* The start-up project for the folder `data_folder` (a relative path is taken
 * against the folder of the program file). Inside it: the asset folder
 * "bundle", the ICU data file "icudtl.dat" and the application library
 * "app.so". The entry point is the application's default one and there are no
 * entry-point arguments until set. Never returns NULL. */
ZORVI_RUNTIME_EXPORT ZorviRuntimeProjectRef ZorviRuntimeProjectCreate(const char *data_folder);
/* Replaces the entry point's arguments: `argc` UTF-8 texts (NULL counts as an empty text). */
ZORVI_RUNTIME_EXPORT void ZorviRuntimeProjectSetArguments(ZorviRuntimeProjectRef project, int argc,
                                                          const char *const *argv);
/* The name of the application library's entry point; NULL restores the default. */
ZORVI_RUNTIME_EXPORT void ZorviRuntimeProjectSetEntryPoint(ZorviRuntimeProjectRef project, const char *name);
/* The paths the project resolved to (valid while the project lives). */
ZORVI_RUNTIME_EXPORT const char *ZorviRuntimeProjectGetAssetsPath(ZorviRuntimeProjectRef project);
ZORVI_RUNTIME_EXPORT const char *ZorviRuntimeProjectGetIcuDataPath(ZorviRuntimeProjectRef project);
ZORVI_RUNTIME_EXPORT const char *ZorviRuntimeProjectGetLibraryPath(ZorviRuntimeProjectRef project);
ZORVI_RUNTIME_EXPORT void ZorviRuntimeProjectDestroy(ZorviRuntimeProjectRef project);

/* Starts an engine for `project` (copied; the project may be destroyed
 * afterwards) and creates its view of `width` x `height` logical pixels.
 * Returns NULL when the application library cannot be loaded or lacks its
 * entry point. The application's entry runs on the next turn of the event
 * loop, so plugins registered right after creation reach the application. */
ZORVI_RUNTIME_EXPORT ZorviRuntimeViewControllerRef ZorviRuntimeViewControllerCreate(int width, int height,
                                                                                    ZorviRuntimeProjectRef project);
/* Destroys the view (and so the application's root view) and stops the engine. */
ZORVI_RUNTIME_EXPORT void ZorviRuntimeViewControllerDestroy(ZorviRuntimeViewControllerRef controller);
ZORVI_RUNTIME_EXPORT ZorviRuntimeEngineRef ZorviRuntimeViewControllerGetEngine(ZorviRuntimeViewControllerRef controller);
ZORVI_RUNTIME_EXPORT ZorviRuntimeViewRef ZorviRuntimeViewControllerGetView(ZorviRuntimeViewControllerRef controller);
/* Asks for a frame at once. While the view's window is not shown yet, the
 * frame is drawn off screen, so a host can wait for it before showing. */
ZORVI_RUNTIME_EXPORT void ZorviRuntimeViewControllerForceRedraw(ZorviRuntimeViewControllerRef controller);
/* Offers a top-level window message to the view controller first. Qt handles
 * its own windows' messages, so on Linux this never handles one and returns
 * false; *result is left unchanged. */
ZORVI_RUNTIME_EXPORT bool ZorviRuntimeViewControllerHandleTopLevelWindowProc(ZorviRuntimeViewControllerRef controller,
                                                                           void *window, unsigned int message,
                                                                           uintptr_t wparam, intptr_t lparam,
                                                                           intptr_t *result);

/* The native window id of the view (an X11 window on Linux). Asking for it
 * makes the view a native child window. */
ZORVI_RUNTIME_EXPORT uintptr_t ZorviRuntimeViewGetNativeWindow(ZorviRuntimeViewRef view);
/* The view as a QWidget*, for a Qt host; opaque here. */
ZORVI_RUNTIME_EXPORT void *ZorviRuntimeViewGetWidget(ZorviRuntimeViewRef view);

/* Calls `callback(user_data)` once, after the engine has drawn its next frame
 * (the first one if none has been drawn yet). Replaces a callback not yet
 * called; NULL cancels it. */
ZORVI_RUNTIME_EXPORT void ZorviRuntimeEngineSetNextFrameCallback(ZorviRuntimeEngineRef engine,
                                                                 void (*callback)(void *user_data), void *user_data);
/* The system's fonts changed: re-reads them and redraws. */
ZORVI_RUNTIME_EXPORT void ZorviRuntimeEngineReloadSystemFonts(ZorviRuntimeEngineRef engine);
/* The registrar for the plugin named `plugin_name`, owned by the engine.
 * Returns NULL for a NULL or empty name. */
ZORVI_RUNTIME_EXPORT ZorviRuntimePluginRegistrarRef ZorviRuntimeEngineGetPluginRegistrar(ZorviRuntimeEngineRef engine,
                                                                                         const char *plugin_name);
ZORVI_RUNTIME_EXPORT const char *ZorviRuntimePluginRegistrarGetName(ZorviRuntimePluginRegistrarRef registrar);

/* The monitor nearest to a point in logical pixels (never NULL while a screen
 * exists), and its DPI: 96 at a scale of 100 %. */
ZORVI_RUNTIME_EXPORT ZorviRuntimeMonitorRef ZorviRuntimeMonitorFromPoint(int x, int y);
ZORVI_RUNTIME_EXPORT unsigned int ZorviRuntimeGetDpiForMonitor(ZorviRuntimeMonitorRef monitor);

/* The host reopened standard output or standard error: flush and reset the
 * engine's C and C++ streams so that later output reaches the new files. */
ZORVI_RUNTIME_EXPORT void ZorviRuntimeResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

#endif
