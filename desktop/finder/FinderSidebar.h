#pragma once
// A Finder window's sidebar: the places a user goes to most (Home, Desktop,
// Documents, Applications). The place a window shows is highlighted; a
// window on any other folder highlights none.

#include <QString>

class QListWidget;

namespace finder {

// The folder a place stands for is its item's Qt::UserRole data.
QListWidget *makeSidebar();

// Highlights the place that is the folder at target (the same folder by
// any path to it), or none.
void showCurrentPlace(QListWidget &sidebar, const QString &target);

} // namespace finder
