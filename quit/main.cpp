// frestle-quit: quits every running copy of Frestle; what happened is on
// standard output. It exits 0 when every copy was sent the quit event and
// has gone, 1 when a send failed or a copy stayed, and 2 for an argument it
// does not know; --help and --version answer as GNU tools do.
#include "quit/QuitTool.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kQuitFailed = 1;
constexpr int kMisused = 2;

const char kUsage[] = "Usage: frestle-quit [--help | --version]\n"
                      "Quits every running copy of Frestle and writes one line for each:\n"
                      "\"Quitting Frestle succeeded.\" or \"Quitting Frestle failed.\", then\n"
                      "\"ERROR: Could not quit all Frestle processes.\" when a copy is still there\n"
                      "1.2 seconds later.\n"
                      "\n"
                      "Exit status: 0 when every copy has quit (or none ran), 1 when one could not\n"
                      "be quit, 2 for a wrong command line.\n";

} // namespace

int main(int argc, char **argv)
{
    // The first argument decides, as for GNU tools: help, the version, or a
    // usage error.
    if (argc > 1) {
        const char *argument = argv[1];
        if (std::strcmp(argument, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::printf("frestle-quit %s\n", FRESTLE_VERSION);
            return 0;
        }
        std::fprintf(stderr, "frestle-quit: %s '%s'\nTry 'frestle-quit --help' for more information.\n",
                     argument[0] == '-' ? "unrecognized option" : "extra operand", argument);
        return kMisused;
    }
    // The desktop bus wants an application object.
    QCoreApplication application(argc, argv);
    return quitAllCopies() ? 0 : kQuitFailed;
}
