#pragma once
// frestle-quit: quits every running copy of Frestle, found by its bundle
// identifier, and reports on standard output.

#include <QList>
#include <QtGlobal>

// The packed serial numbers of the running copies, in walk order.
QList<quint64> getPSNsToQuit();

// Sends each copy the quit event, one line per copy; when any send went
// through, waits up to 6 x 0.2 s for the copies to go, then reports a copy
// that a fresh walk still finds. True when no send failed and no copy was
// reported.
bool quitAllCopies();
