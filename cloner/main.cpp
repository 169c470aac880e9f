// Frestle: a background application without windows; its delegate does the
// work on launch and on reopen.
#include "cloner/AppController.h"

int main(int argc, char **argv)
{
    AppController controller;
    return NSApplicationMain(argc, argv, &controller);
}
