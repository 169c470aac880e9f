#pragma once
// Finding one text in another without regard to case, as "contains" does,
// in time proportional to the two texts whatever they hold. (A search that
// compares the part at each place, as the library's does for long parts,
// takes the product of the lengths on a text of "a"s and a part of "a"s
// that ends in "b": hours for texts a script may build.)

#include <QStringView>

namespace platform::applescript {

// Whether part occurs in text, each text case-folded as a whole (a
// surrogate pair folded as its character) and then compared unit by unit:
// as QString's search without regard to case, except for a part that
// begins with the second half of a pair, which QString folds alone.
bool containsWithoutCase(QStringView text, QStringView part);

} // namespace platform::applescript
