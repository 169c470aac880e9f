#pragma once
// Bundles as the Mac's NSBundle sees them: a folder with Contents/Info.plist
// (XML or binary), its information dictionary and the usual paths.
//
// A bundle exists only with a readable Info.plist whose root is a
// dictionary; a missing, malformed, huge or deep one means no bundle
// (nullptr), found fast. Keys of the wrong type read as absent (null
// QString), so a damaged Info.plist never breaks a caller.

#include "platform/foundation/PropertyListValue.h"

#include <QString>

#include <memory>

class NSBundle {
public:
    // The path is standardised (tilde, "." and ".." as the Mac does it).
    static std::shared_ptr<NSBundle> bundleWithPath(const QString &path);
    // Why bundleWithPath gives no bundle for path, in words: no Info.plist,
    // or what is wrong with it. Empty when it gives one.
    static QString whyNoBundleAtPath(const QString &path);
    // The bundle around the running program's executable
    // (<bundle>/Contents/MacOS/<exe>), or nullptr when it is in none.
    static std::shared_ptr<NSBundle> mainBundle();
    // The bundle that an executable at <bundle>/Contents/MacOS/<exe> is in.
    static std::shared_ptr<NSBundle> bundleForExecutablePath(const QString &executablePath);

    QString bundlePath() const { return m_path; }
    std::shared_ptr<const platform::PlistDictionary> infoDictionary() const { return m_info; }
    platform::PlistRef objectForInfoDictionaryKey(const QString &key) const;

    QString bundleIdentifier() const;   // CFBundleIdentifier
    QString bundleName() const;         // CFBundleName
    QString executableName() const;     // CFBundleExecutable
    QString bundleVersion() const;      // CFBundleVersion
    QString shortVersionString() const; // CFBundleShortVersionString
    QString iconFile() const;           // CFBundleIconFile

    QString contentsPath() const { return m_path + QStringLiteral("/Contents"); }
    QString infoPlistPath() const { return contentsPath() + QStringLiteral("/Info.plist"); }
    QString resourcePath() const { return contentsPath() + QStringLiteral("/Resources"); }
    // Contents/MacOS/<CFBundleExecutable>; empty when the key is missing or
    // is not one plain file name (no "/", not "." or "..").
    QString executablePath() const;
    // Resources/<name>[.<extension>] when that file exists, else empty.
    QString pathForResource(const QString &name, const QString &extension = {}) const;
    // The icon file in Resources, when it exists, else empty; a name with no
    // extension is looked for with ".icns", then ".png".
    QString iconPath() const;

    NSBundle(QString path, std::shared_ptr<const platform::PlistDictionary> info)
        : m_path(std::move(path)), m_info(std::move(info)) {}

private:
    QString m_path;
    std::shared_ptr<const platform::PlistDictionary> m_info;
};
