#pragma once
// The workspace's requests that the Finder carries out, as on the Mac:
// selecting an item in a Finder window, and opening an item as a
// double-click in the Finder does (a folder in a window, an application
// launched, a document opened by its application). Each brings the Finder
// forward (launching it when it does not run), sends it the event and waits
// for its answer; the answer is whether the Finder did it.
//
// And Launch Services' choice of the application that opens a document,
// which the Finder makes for every document it opens.

#include <QString>

#include <optional>

class NSWorkspace
{
public:
    static NSWorkspace &sharedWorkspace();

    // Selects the item at fullPath in a Finder window on its folder.
    // inFileViewerRootedAtPath is empty or a folder that holds the item;
    // false for any other, and when the item does not exist.
    bool selectFile(const QString &fullPath, const QString &inFileViewerRootedAtPath);

    // Opens the item at fullPath with the Finder; false when it does not
    // exist or nothing can open it.
    bool openFile(const QString &fullPath);

private:
    NSWorkspace() = default;
};

namespace platform {

// The bundle of the application that opens a document: the first in the
// application folders (ApplicationLaunch.h) whose "CFBundleDocumentTypes"
// lists the document's extension, in any case, among its
// "CFBundleTypeExtensions", else the first that lists "*". Nothing for a
// document without an extension that no application takes whole.
std::optional<QString> applicationForDocument(const QString &path);

} // namespace platform
