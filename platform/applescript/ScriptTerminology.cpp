/*
 * Holds fixed vocabulary tables that tie script words to Apple Event and class codes, and finds
 * the table for a named application. The tables are function-local statics, built on first use and
 * never changed, so the references and pointers handed out stay valid until static destruction and
 * callers must not free them.
 */
#include "platform/applescript/ScriptTerminology.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"

namespace platform::applescript {

const Terminology &standardTerminology()
{
    // The braces fill Terminology by position: commands, properties, elements, plurals. The last
    // three have the same type, so swapping two of them would still compile.
    static const Terminology terms{
        {
            {{QStringLiteral("activate")}, kAEMiscStandards, kAEActivate, false, {}},
            {{QStringLiteral("open")}, kCoreEventClass, kAEOpenDocuments, true, {}},
            {{QStringLiteral("quit")}, kCoreEventClass, kAEQuitApplication, false, {}},
        },
        {},
        {},
        {},
    };
    return terms;
}

const Terminology *applicationTerminology(const QString &nameOrIdentifier)
{
    // One class may have several spellings: "window" and "Finder window" both give cFinderWindow,
    // and each has its plural in the last list.
    static const Terminology finder{
        {
            {{QStringLiteral("delete")}, kAECoreSuite, kAEDelete, true, {}},
            {{QStringLiteral("move")}, kAECoreSuite, kAEMove, true, {{QStringLiteral("to"), keyAEInsertHere}}},
            {{QStringLiteral("reveal")}, kAEMiscStandards, kAEMakeObjectsVisible, true, {}},
            {{QStringLiteral("select")}, kAEMiscStandards, kAESelect, true, {}},
        },
        {{{QStringLiteral("information"), QStringLiteral("window")}, pInformationWindow},
         {{QStringLiteral("name")}, pName}},
        {{{QStringLiteral("window")}, cFinderWindow}, {{QStringLiteral("Finder"), QStringLiteral("window")}, cFinderWindow}},
        {{{QStringLiteral("windows")}, cFinderWindow}, {{QStringLiteral("Finder"), QStringLiteral("windows")}, cFinderWindow}},
    };
    static const Terminology systemPreferences{
        {},
        {{{QStringLiteral("current"), QStringLiteral("pane")}, pCurrentPane}},
        {{{QStringLiteral("pane")}, cPreferencePane}},
        {},
    };
    static const Terminology systemEvents{
        {{{QStringLiteral("log"), QStringLiteral("out")}, kCoreEventClass, kAELogOut, false, {}}},
        {},
        {},
        {},
    };
    // Rebuilt on each call, but its pointers refer to the statics above, so the result outlives
    // this array.
    const struct {
        QString name;
        QString identifier;
        const Terminology *terms;
    } known[] = {
        {QStringLiteral("Finder"), QStringLiteral("com.apple.finder"), &finder},
        {QStringLiteral("System Preferences"), QStringLiteral("com.apple.systempreferences"), &systemPreferences},
        {QStringLiteral("System Events"), QStringLiteral("com.apple.systemevents"), &systemEvents},
    };
    // The whole name or identifier must match: "finder" and "COM.APPLE.FINDER" both find the first
    // entry, "Find" none.
    for (const auto &application : known) {
        if (nameOrIdentifier.compare(application.name, Qt::CaseInsensitive) == 0
            || nameOrIdentifier.compare(application.identifier, Qt::CaseInsensitive) == 0)
            return application.terms;
    }
    return nullptr;
}

} // namespace platform::applescript
