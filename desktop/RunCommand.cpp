#include "desktop/Commands.h"

#include "desktop/PrivateDesktop.h"
#include "desktop/loginwindow/LoginItems.h"

#include <QProcess>

#include <cstdio>

namespace desktop {

std::optional<int> runCommand(QStringList arguments)
{
    QString home;
    if (arguments.value(0) == QLatin1String("--home")) {
        if (arguments.size() < 2)
            return std::nullopt;
        home = arguments.at(1);
        arguments = arguments.mid(2);
    }
    if (arguments.value(0) != QLatin1String("--") || arguments.size() < 2)
        return std::nullopt;
    arguments.removeFirst();

    const std::unique_ptr<PrivateDesktop> desktop = PrivateDesktop::start(home);
    if (!desktop)
        return 1;
    // Desktop start: the login window opens the login items.
    startLoginWindow();
    QProcess command;
    command.setProgram(arguments.takeFirst());
    command.setArguments(arguments);
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.setInputChannelMode(QProcess::ForwardedInputChannel);
    command.start();
    if (!command.waitForStarted(-1)) {
        std::fprintf(stderr, "desktop: cannot run %s: %s\n", qPrintable(command.program()),
                     qPrintable(command.errorString()));
        return 127;
    }
    command.waitForFinished(-1);
    desktop->end();
    // As a shell reports it: a command ended by a signal gives 128 + its number.
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : 128 + command.exitCode();
}

} // namespace desktop
