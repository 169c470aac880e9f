// desktop: the user's hands on the stand-in desktop.
#include "desktop/Commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: desktop run [--home DIR] -- CMD [ARG...]\n"
               "       desktop ps --json\n"
               "       desktop launch [--new] PATH-OR-BUNDLE-ID\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();
    std::optional<int> status;
    if (command == QLatin1String("run"))
        status = desktop::runCommand(arguments);
    else if (command == QLatin1String("ps"))
        status = desktop::psCommand(arguments);
    else if (command == QLatin1String("launch"))
        status = desktop::launchCommand(arguments);
    return status ? *status : usage();
}
