#pragma once
// The alert sounds installed for the user: the audio files of the sound
// folders (platform/files/SoundFolders.h), named by their path below their
// folder without the extension.

#include <QStringList>

namespace TNUtils {

// Each name once, sorted without regard to case. Invisible items (Launch
// Services' invisible flag) are left out; links that lead out of a sound
// folder are never followed.
QStringList tnArrayWithInstalledSoundNames();

} // namespace TNUtils
