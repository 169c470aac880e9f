// frestle-quit: quits every running copy of Frestle. It takes no arguments
// and always ends with status 0; what happened is on standard output.
#include "quit/QuitTool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // The desktop bus wants an application object.
    QCoreApplication application(argc, argv);
    quitAllCopies();
    return 0;
}
