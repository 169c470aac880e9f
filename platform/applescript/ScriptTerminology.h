#pragma once
// The words each application understands, as its scripting dictionary would
// give them: commands (with their Apple Event and named parameters),
// properties and element classes. A script compiles a word as a term only
// inside a tell block of an application that has it, as on the Mac; the
// commands every application answers (activate, open, quit) are known
// everywhere.

#include "platform/foundation/MacTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace platform::applescript {

struct NamedParameterTerm {
    QString word;       // "to"
    AEKeyword keyword;  // keyAEInsertHere
};

struct CommandTerm {
    QStringList words;  // {"log", "out"}
    AEEventClass eventClass;
    AEEventID eventID;
    bool takesDirectParameter;
    std::vector<NamedParameterTerm> parameters;
};

struct ClassTerm {
    QStringList words;  // {"current", "pane"}
    DescType code;
};

struct Terminology {
    std::vector<CommandTerm> commands;
    std::vector<ClassTerm> properties;
    std::vector<ClassTerm> elements;
    std::vector<ClassTerm> plurals; // {"windows"}: every element of the class
};

// The commands every application answers.
const Terminology &standardTerminology();

// The dictionary of the application with that name or bundle identifier
// (case ignored); nullptr for an application this engine has no dictionary
// of, whose commands must then be written as raw events.
const Terminology *applicationTerminology(const QString &nameOrIdentifier);

} // namespace platform::applescript
