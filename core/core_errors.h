#pragma once

#include "platform/automation/library_error.h"

namespace qv::core_errors {

// The errors that libquorvel.so raises itself: one entry each, with the
// number its description shows, its source and its fixed text (see
// library_error.h for how the description is made). A new error of the core
// is a new entry here; tests name the codes as core_errors::kX.code.

// A Tree's loads and saves. The subject is the tree's PhysicalPath (text
// files) or Name (databases, saves).
inline constexpr LibraryError kTextLoad{1100, "Quorvel.Tree", "unable to load '%s'"};
inline constexpr LibraryError kDatabaseLoad{1101, "Quorvel.Tree", "unable to load '%s'"};
inline constexpr LibraryError kTextShortCut{1102, "Quorvel.Tree", "unable to load '%s'"};
inline constexpr LibraryError kDatabaseShortCut{1103, "Quorvel.Tree", "unable to load '%s'"};
inline constexpr LibraryError kEmptyPhysicalPath{1110, "Quorvel.Tree", "The Physical path property is empty"};
inline constexpr LibraryError kInvalidPhysicalPath{1111, "Quorvel.Tree", "Invalid Physical path"};
inline constexpr LibraryError kTextSave{1200, "Quorvel.Tree", "unable to save the tree '%s'"};
inline constexpr LibraryError kDatabaseSave{1201, "Quorvel.Tree", "unable to save the tree '%s'"};

// The registry. The subject of 1104 is the configuration file's path, of
// 1300 the index a page passed. 1104 writes "error" in lower case, as it
// always has.
inline constexpr LibraryError kConfigLoad{1104, "Quorvel.TreeDb", "Unable to load '%s'", "error"};
inline constexpr LibraryError kConfigSave{1202, "Quorvel.TreeDb", "unable to save quorvel.ini"};
inline constexpr LibraryError kInvalidTreeName{1300, "Quorvel.Trees", "invalid Tree Name '%s'"};

// The Navigator. The subject of 1400 is the count of URLs or bytes, of 1401
// the base URL as given, of 1402 the item ID asked for.
inline constexpr LibraryError kSitemapUrls{
    1400, "Quorvel.Navigator", "the sitemap would hold %s URLs, more than the 50000 of one sitemap file"};
inline constexpr LibraryError kSitemapBytes{
    1400, "Quorvel.Navigator", "the sitemap would be %s bytes, more than the 52428800 of one sitemap file"};
inline constexpr LibraryError kInvalidBaseUrl{1401, "Quorvel.Navigator", "invalid base URL '%s'"};
inline constexpr LibraryError kNoVisibleItem{1402, "Quorvel.Navigator", "no visible item with ID %s"};
// The tree guard of editing pages. The subject is the tree's Name.
inline constexpr LibraryError kLockTree{1210, "Quorvel.TreeGuard", "unable to lock the tree '%s'"};
// A checked save found another version in the store than the one it was
// given, and wrote nothing; the cause names both versions.
inline constexpr LibraryError kSaveConflict{1211, "Quorvel.TreeGuard", "the tree '%s' was changed since it was read"};
// A checked save of a store that cannot be written (a legacy editor file).
inline constexpr LibraryError kReadOnlyStore{1212, "Quorvel.TreeGuard", "the tree '%s' cannot be saved"};
// A versioned load found the store changed by another program on every try.
inline constexpr LibraryError kUnsettledStore{1213, "Quorvel.TreeGuard", "the tree '%s' kept changing while it was read"};
// The store checker: the store could not be read at all (a missing file, a
// failing connection or query). The subject is the file, or the tree's Name
// for a database.
inline constexpr LibraryError kUnableToCheck{1410, "Quorvel.TreeCheck", "unable to check '%s'"};

}  // namespace qv::core_errors
