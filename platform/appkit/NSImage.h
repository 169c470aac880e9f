#pragma once
// Images as the application kit keeps them: a size in points and a list of
// bitmap representations, each at its own pixel size, and the workspace's
// icons of files and file types as such images.
//
// Icons come from where a Linux desktop takes them:
//  - an item with a custom icon (IconServices.h) shows it, from the icon
//    family's elements that Qt's image readers read (PNG, and JPEG where
//    an element holds one; not the older run-length bitmaps nor JPEG 2000);
//  - a bundle shows its own icon file from its resources
//    ("CFBundleIconFile"), when Qt reads it;
//  - anything else the freedesktop icon theme's icon for its MIME type
//    (QMimeDatabase's icon name, then its generic icon name), then Qt's
//    file icon provider, then the style's plain file or folder icon.
// Every icon carries representations at 16, 32, 48 and 128 pixels, the
// sizes the Finder draws icons at. Main thread only: these use Qt GUI.

#include "platform/files/IconServices.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSizeF>

#include <memory>

class NSImage
{
public:
    NSImage() = default;
    explicit NSImage(QSizeF size) : m_size(size) {}

    QSizeF size() const { return m_size; }
    void setSize(QSizeF size) { m_size = size; }

    const QList<QImage> &representations() const { return m_representations; }
    void addRepresentation(const QImage &image);
    void removeRepresentation(qsizetype index);
    bool isValid() const { return !m_representations.isEmpty(); }

    // The representations as one Qt icon, for widgets.
    QIcon icon() const;
    // The representation nearest the pixel size (the smallest at least as
    // large, else the largest), scaled to it; a null image when there is none.
    QImage imageForPixelSize(int pixels) const;

private:
    QSizeF m_size;
    QList<QImage> m_representations;
};

using NSImageRef = std::shared_ptr<NSImage>;

namespace platform {

// The pixel sizes every icon is made at.
inline constexpr int kIconPixelSizes[] = {16, 32, 48, 128};

// The workspace's icon of the item at the path (its size 32 by 32), or
// nullptr when the path names no item.
NSImageRef iconForFile(const QString &path);

// The workspace's icon for a file type: a type identifier ("public.png"),
// a MIME type ("image/png"), an extension ("png"), or a quoted HFS type
// code ("'TEXT'"), whose own icon Linux does not have (a document's).
// The generic document icon for a type nothing knows.
NSImageRef iconForFileType(const QString &fileType);

// An image of the icons of an icon family that Qt reads, one
// representation per pixel size, in the family's order; nullptr when
// the bytes are no icon family or Qt reads none of its icons.
NSImageRef imageWithIconFamily(const QByteArray &family);

// The icon reference drawn into a new dimension-by-dimension image;
// nullptr when there is nothing to draw (a NULL reference, a family with no
// readable icon) or the dimension is not a positive size.
NSImageRef imageWithIconRef(const IconRef &iconRef, float dimension);

} // namespace platform
