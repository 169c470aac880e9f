#include "cloner/AppController.h"

void AppController::applicationDidFinishLaunching()
{
}

bool AppController::applicationShouldHandleReopen(bool)
{
    return false;
}
