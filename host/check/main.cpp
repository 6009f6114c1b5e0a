// zorvi-check-helper: runs the application's lesson checks in a process of
// their own (app/learn/CheckHelper.h), so that a rule which runs away can be
// ended with the process. The application starts it from the folder it lies in.

#include "app/learn/CheckHelper.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#elif defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char **argv) {
#if defined(Q_OS_LINUX)
    // Nothing of ours outlives the application, even when it is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#elif defined(Q_OS_WIN)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    const int code = zorvi::serveChecks(stdin, stdout);
    // Given-up threads may still be matching: end here, without destructors.
    std::fflush(stdout);
    std::_Exit(code);
}
